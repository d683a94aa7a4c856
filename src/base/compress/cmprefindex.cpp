#include "base/compress/cmprefindex.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/compress/cmpcodes.h"
#include "base/compress/cmpmatch.h"
#include "base/containers/space.h"
#include "base/core/edassert.h"

namespace {

constexpr uint32_t kH6Mask = 0x3FFFF;
constexpr uint32_t kGoodRefCopy = 12;  // longer copies stop the walk at the next quarter
constexpr uint32_t kEntriesPerStep = 16;
constexpr uint32_t kWalkBelow = 4096;         // positions; fewer keep plain chains
constexpr uint32_t kNumberedUpTo = 1u << 18;  // positions; more are bucketed by hash directly
constexpr uint32_t kGroupBuckets = 1024;      // a group's region stays within the caches
constexpr uint32_t kAhead = 16;               // reference bytes asked for this many ahead

// A walk never reaches past the first kCmpMaxProbes nodes of a chain: each bucket
// keeps only its latest positions.
inline uint32_t Kept(uint32_t count) { return std::min(count, kCmpMaxProbes); }

// The positions that start an indexed string: each has a seventh byte after it.
inline uint32_t Indexed(uint32_t refSize) { return refSize >= 7 ? refSize - 6 : 0; }

// A block of at least `bytes` bytes; sizes past the allocator's reach are fatal
// rather than wrapped.
void* AllocBlock(uint64_t bytes) {
    ED_ASSERT_MSG(bytes < 0x7FFFFFFF, "CmpRefIndex: reference too large");
    return SpaceAlloc(static_cast<uint32_t>(std::max<uint64_t>(bytes, 1)), false);
}

// A block for the build alone.
class Scratch {
public:
    explicit Scratch(uint64_t bytes) : block_(AllocBlock(bytes)) {}
    ~Scratch() { SpaceFree(block_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    template <typename T>
    T* As() const { return static_cast<T*>(block_); }

private:
    void* block_;
};

// A string's key: 8 bits folded from its first six bytes, then for each of bytes
// 6 to 11 four bits folded from the bytes from 6 up to it (in a product, byte k
// depends on the multiplicand's bytes up to k alone). A copy longer than bestLength
// agrees on every byte up to bestLength, so it agrees on the key under
// KeyMask(bestLength); bytes past a buffer's end read as zero, which only touches
// strings too short to be longer.
inline uint32_t Key(const uint8_t* p, uint32_t avail) {
    uint64_t first, next;
    if (avail >= 12) [[likely]] {
        memcpy(&first, p, 8);
        memcpy(&next, p + 4, 8);
    } else {
        uint8_t bytes[12] = {};
        memcpy(bytes, p, avail);
        memcpy(&first, bytes, 8);
        memcpy(&next, bytes + 4, 8);
    }
    const uint64_t head = (first << 16) * 0x9E3779B97F4A7C15ull;  // the six bytes, on top
    const uint64_t folds = (((next >> 16) * 0xC2B2AE3D27D4EB4Full) >> 4) & 0x0F0F0F0F0F0Full;
    const uint64_t pairs = folds | folds >> 4;  // byte k holds folds k and k + 1, k even
    const uint64_t packed = (pairs & 0xFF) | (pairs >> 8 & 0xFF00) | (pairs >> 16 & 0xFF0000);
    return static_cast<uint32_t>(head >> 56) | static_cast<uint32_t>(packed) << 8;
}

inline uint32_t KeyMask(uint32_t bestLength) {
    const uint32_t bytes = std::min(bestLength, 11u) - 5;  // of bytes 6 to 11 known equal
    return bytes == 6 ? 0xFFFFFFFFu : 0xFFu | ((1u << (4 * bytes)) - 1) << 8;
}

// Bit k set where entry k's key, under mask, is key, for the 16 entries from e.
inline uint32_t KeyHits(const uint64_t* e, uint32_t key, uint32_t mask) {
#if defined(__SSE2__)
    const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
    const __m128i want = _mm_set1_epi32(static_cast<int>(key & mask));
    uint32_t hits = 0;
    for (uint32_t q = 0; q < kEntriesPerStep / 4; ++q) {
        const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 4 * q)));
        const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 4 * q + 2)));
        const __m128i keys = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i equal = _mm_cmpeq_epi32(_mm_and_si128(keys, m), want);
        hits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(equal))) << (4 * q);
    }
    return hits;
#else
    uint32_t hits = 0;
    for (uint32_t k = 0; k < kEntriesPerStep; ++k)
        hits |= uint32_t{((static_cast<uint32_t>(e[k] >> 32) ^ key) & mask) == 0} << k;
    return hits;
#endif
}

}  // namespace

// The hash chains as the rules describe them: each position leads to the previous
// one with the same hash, and through `twice` to the one before that, so that a walk
// waits on memory once in two nodes.
struct CmpRefIndex::Chains {
    CmpHeadTable head;
    int32_t* chain;
    int32_t* twice;

    Chains(const uint8_t* ref, uint32_t refSize)
        : head(18, refSize, -1), chain(static_cast<int32_t*>(AllocBlock(uint64_t{refSize} * 8))),
          twice(chain + refSize) {
        if (refSize < 7) return;  // no string here can be examined anyway
        CmpHashRing ring(ref, refSize);
        for (uint32_t j = 0; j + 7 <= refSize; ++j) {
            int32_t& h = head.At(ring.Hash(j, 6) & kH6Mask);
            chain[j] = h;
            twice[j] = h >= 0 ? chain[h] : -1;
            h = static_cast<int32_t>(j);
            ring.Advance(j);
        }
    }
    ~Chains() { SpaceFree(chain); }
    Chains(const Chains&) = delete;
    Chains& operator=(const Chains&) = delete;
};

// Below kWalkBelow positions the chains and the data they lead to stay in the caches,
// and building them costs less than laying out buckets saves.
CmpRefIndex::CmpRefIndex(const uint8_t* ref, uint32_t refSize, const uint8_t* src, uint32_t size, Form form)
    : ref_(ref), refSize_(refSize), src_(src), size_(size), limit_(std::min(refSize, size)) {
    const uint32_t n = Indexed(refSize);
    if (form == Form::kBySize)
        form = n < kWalkBelow ? Form::kChains : n <= kNumberedUpTo ? Form::kNumbered : Form::kByHash;
    if (form == Form::kChains) {
        chains_ = std::make_unique<Chains>(ref, refSize);
        walks_ = true;
        return;
    }
    if (n == 0) return;
    if (form == Form::kNumbered)
        BuildNumbered(n);
    else
        BuildByHash(n);
}

// The block for the entries and the bucket starts.
void CmpRefIndex::Allocate(uint64_t entries, uint32_t buckets) {
    block_ = AllocBlock((entries + kEntriesPerStep) * 8 + (uint64_t{buckets} + 1) * 4);
    entries_ = static_cast<uint64_t*>(block_);
    start_ = reinterpret_cast<uint32_t*>(entries_ + entries + kEntriesPerStep);
}

// Places the buckets from their counts; returns the most a group of buckets keeps.
uint32_t CmpRefIndex::Layout(const uint32_t* count, uint32_t buckets) {
    uint32_t largest = 0;
    for (uint32_t b = 0, at = 0, group = 0; b <= buckets; ++b) {
        if (b % kGroupBuckets == 0) group = at;
        start_[b] = at;
        if (b < buckets) at += Kept(count[b]);
        largest = std::max(largest, at - group);
    }
    // A scan reads whole steps of entries; those past the last bucket match nothing.
    std::fill(entries_ + start_[buckets], entries_ + start_[buckets] + kEntriesPerStep, uint64_t{0});
    return largest;
}

// Small references number their buckets in order of appearance, and their index
// is small enough to fill in one pass; a bucket's remaining count is its number of
// later positions, the walk's probe number.
void CmpRefIndex::BuildNumbered(uint32_t n) {
    bucket_.emplace(18, n, -1);
    const Scratch scratch(uint64_t{n} * 8);
    uint32_t* bucketAt = scratch.As<uint32_t>();
    uint32_t* count = bucketAt + n;
    uint32_t buckets = 0;
    CmpHashRing ring(ref_, refSize_);
    for (uint32_t j = 0; j < n; ++j) {
        int32_t& b = bucket_->At(ring.Hash(j, 6) & kH6Mask);
        if (b < 0) {
            b = static_cast<int32_t>(buckets);
            count[buckets++] = 0;
        }
        ++count[b];
        bucketAt[j] = static_cast<uint32_t>(b);
        ring.Advance(j);
    }
    uint64_t kept = 0;
    for (uint32_t b = 0; b < buckets; ++b) kept += Kept(count[b]);
    Allocate(kept, buckets);
    Layout(count, buckets);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t b = bucketAt[j];
        const uint32_t later = --count[b];
        if (later < kCmpMaxProbes) entries_[start_[b] + later] = j | uint64_t{Key(ref_ + j, refSize_ - j)} << 32;
    }
}

// Large references are filled in two passes that each write near where they wrote
// last, rather than one that writes all over the index: the first sends every kept
// position, in order, to the region of its group of buckets with its slot there;
// the second puts each group's positions in place within the group's region.
void CmpRefIndex::BuildByHash(uint32_t n) {
    const uint32_t buckets = kH6Mask + 1, groups = buckets / kGroupBuckets;
    const Scratch counts(uint64_t{buckets + groups} * 4);
    uint32_t* count = counts.As<uint32_t>();
    uint32_t* cursor = count + buckets;
    std::fill(count, count + buckets, 0u);
    CmpHashRing ring(ref_, refSize_);
    for (uint32_t j = 0; j < n; ++j) {
        ++count[ring.Hash(j, 6) & kH6Mask];
        ring.Advance(j);
    }
    uint64_t kept = 0;
    for (uint32_t b = 0; b < buckets; ++b) kept += Kept(count[b]);
    Allocate(kept, buckets);
    const uint32_t largest = Layout(count, buckets);

    for (uint32_t g = 0; g < groups; ++g) cursor[g] = start_[g * kGroupBuckets];
    CmpHashRing again(ref_, refSize_);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t b = again.Hash(j, 6) & kH6Mask;
        const uint32_t later = --count[b];
        if (later < kCmpMaxProbes) {
            const uint32_t g = b / kGroupBuckets;
            const uint32_t slot = start_[b] + later - start_[g * kGroupBuckets];
            entries_[cursor[g]++] = j | uint64_t{slot} << 32;
        }
        again.Advance(j);
    }

    const Scratch group(uint64_t{largest} * 8);
    uint64_t* sent = group.As<uint64_t>();
    for (uint32_t g = 0; g < groups; ++g) {
        uint64_t* region = entries_ + start_[g * kGroupBuckets];
        const uint32_t length = start_[(g + 1) * kGroupBuckets] - start_[g * kGroupBuckets];
        std::copy(region, region + length, sent);
        for (uint32_t k = 0; k < length; ++k) {
            if (k + kAhead < length) __builtin_prefetch(ref_ + static_cast<uint32_t>(sent[k + kAhead]));
            const auto j = static_cast<uint32_t>(sent[k]);
            region[sent[k] >> 32] = j | uint64_t{Key(ref_ + j, refSize_ - j)} << 32;
        }
    }
}

CmpRefIndex::~CmpRefIndex() {
    if (block_) SpaceFree(block_);
}

// The walk over a bucket, 16 entries at a time: only entries whose key matches
// under the current best length can be longer, and every other node is a probe
// that changes nothing. Those that match take the walk's own tests at their own
// probe numbers, so the answer is the walk's; its early ends become one bound.
CmpRefCopy CmpRefIndex::Find(uint32_t i, const CmpHashRing& ring) const {
    if (walks_) return Walk(i, ring);
    CmpRefCopy best;
    uint32_t bestLength = 5;
    if (uint64_t{i} + bestLength >= size_ || !block_) return best;
    const uint32_t hash = ring.Hash(i, 6) & kH6Mask;
    uint32_t b = hash;
    if (bucket_) {
        const int32_t numbered = bucket_->Get(hash);
        if (numbered < 0) return best;
        b = static_cast<uint32_t>(numbered);
    }
    const uint32_t first = start_[b];
    const uint64_t* entries = entries_ + first;
    const uint8_t* cur = src_ + i;
    const uint32_t key = Key(cur, size_ - i);
    uint32_t mask = KeyMask(bestLength);
    // Nothing is longer than this: the walk stops on reaching it.
    const uint32_t longest = std::min(kCmpMaxRefCopy, size_ - i);
    uint32_t stopAt = start_[b + 1] - first;
    for (uint32_t base = 0; base < stopAt; base += kEntriesPerStep) {
        for (uint32_t hits = KeyHits(entries + base, key, mask); hits;) {
            const uint32_t probe = base + static_cast<uint32_t>(std::countr_zero(hits));
            hits &= hits - 1;
            if (probe >= stopAt) return best;
            const uint32_t at = static_cast<uint32_t>(entries[probe]);
            if (at + bestLength >= limit_) continue;
            const uint8_t* cand = ref_ + at;
            if (cand[bestLength] != cur[bestLength] || memcmp(cand, cur, 6) != 0) continue;
            const uint32_t limit = std::min(longest, refSize_ - at);
            const uint32_t length = 6 + CmpCommonLength(cand + 6, cur + 6, limit - 6);
            if (length > bestLength) {
                bestLength = length;
                best = {length, at};
                if (length == longest) return best;
                if (length > kGoodRefCopy) stopAt = std::min(stopAt, CmpQuarterEnd(probe));
                mask = KeyMask(bestLength);
                hits &= KeyHits(entries + base, key, mask);
            }
        }
    }
    return best;
}

CmpRefCopy CmpRefIndex::FindByWalk(uint32_t i, const CmpHashRing& ring) const {
    if (!chains_) chains_ = std::make_unique<Chains>(ref_, refSize_);
    return Walk(i, ring);
}

// The walk ends where the rules end it, tested once each bound moves rather than at
// every node: past the source, at the probe limit or the quarter after a good copy.
// A node can only be longer if its four bytes ending at the best length agree. Two
// nodes a step, both found from the first.
CmpRefCopy CmpRefIndex::Walk(uint32_t i, const CmpHashRing& ring) const {
    const int32_t* chain = chains_->chain;
    CmpRefCopy best;
    uint32_t bestLength = 5;
    if (uint64_t{i} + bestLength >= size_) return best;
    const uint8_t* cur = src_ + i;
    const uint32_t limit = std::min(kCmpMaxRefCopy, size_ - i);
    uint32_t tail;
    memcpy(&tail, cur + bestLength - 3, 4);
    uint32_t stopAt = kCmpMaxProbes;
    // Visits the node at j, probe number `probe`; true once the walk is over.
    const auto visit = [&](int32_t j, uint32_t probe) {
        const uint32_t at = static_cast<uint32_t>(j);
        if (at + bestLength >= limit_) return false;
        const uint8_t* cand = ref_ + at;
        uint32_t other;
        memcpy(&other, cand + bestLength - 3, 4);
        if (other != tail || memcmp(cand, cur, 6) != 0) return false;
        const uint32_t length = 6 + CmpCommonLength(cand + 6, cur + 6, std::min(limit, refSize_ - at) - 6);
        if (length <= bestLength) return false;
        bestLength = length;
        best = {length, at};
        if (length == kCmpMaxRefCopy || i + bestLength >= size_) return true;
        memcpy(&tail, cur + bestLength - 3, 4);
        if (length > kGoodRefCopy) stopAt = std::min(stopAt, CmpQuarterEnd(probe));
        return false;
    };
    const int32_t* twice = chains_->twice;
    int32_t j = chains_->head.Get(ring.Hash(i, 6) & kH6Mask);
    for (uint32_t probe = 0; j >= 0 && probe < stopAt; probe += 2) {
        const int32_t next = chain[j], after = twice[j];
        if (visit(j, probe) || next < 0 || probe + 1 >= stopAt || visit(next, probe + 1)) break;
        j = after;
    }
    return best;
}
