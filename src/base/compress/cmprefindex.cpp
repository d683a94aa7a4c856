#include "base/compress/cmprefindex.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/compress/cmpmatch.h"
#include "base/containers/space.h"
#include "base/core/edassert.h"

namespace {

constexpr uint32_t kH6Mask = 0x3FFFF;
constexpr uint32_t kMaxRefCopy = 261;
constexpr uint32_t kMaxProbes = 255;
constexpr uint32_t kGoodRefCopy = 12;  // longer copies stop the walk at the next quarter
constexpr uint32_t kKeysPerStep = 16;

inline bool QuarterStop(uint32_t probe, uint32_t best, uint32_t good) {
    return (probe == 63 || probe == 127 || probe == 191) && best > good;
}

// The positions that start an indexed string: each has a seventh byte after it.
inline uint32_t Indexed(uint32_t refSize) { return refSize >= 7 ? refSize - 6 : 0; }

// A block of at least `bytes` bytes; sizes past the allocator's reach are fatal
// rather than wrapped.
void* AllocBlock(uint64_t bytes) {
    ED_ASSERT_MSG(bytes < 0x7FFFFFFF, "CmpRefIndex: reference too large");
    return SpaceAlloc(static_cast<uint32_t>(std::max<uint64_t>(bytes, 1)), false);
}

// A fold of the six bytes at p: strings with different keys differ.
inline uint16_t Key(const uint8_t* p) {
    uint32_t low;
    uint16_t high;
    memcpy(&low, p, 4);
    memcpy(&high, p + 4, 2);
    const uint64_t x = low | uint64_t{high} << 32;
    return static_cast<uint16_t>((x * 0x9E3779B97F4A7C15ull) >> 48);
}

// Bit k set where keys[k] == key, for the 16 keys from keys.
inline uint32_t KeyHits(const uint16_t* keys, uint16_t key) {
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi16(static_cast<short>(key));
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys)), k);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 8)), k);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
#else
    uint32_t hits = 0;
    for (uint32_t k = 0; k < kKeysPerStep; ++k) hits |= uint32_t{keys[k] == key} << k;
    return hits;
#endif
}

}  // namespace

// The hash chains as the rules describe them, kept only for FindByWalk.
struct CmpRefIndex::Chains {
    CmpHeadTable head;
    int32_t* chain;

    Chains(const uint8_t* ref, uint32_t refSize)
        : head(18, refSize, -1), chain(static_cast<int32_t*>(AllocBlock(uint64_t{refSize} * 4))) {
        if (refSize < 7) return;  // no string here can be examined anyway
        CmpHashRing ring(ref, refSize);
        for (uint32_t j = 0; j + 7 <= refSize; ++j) {
            int32_t& h = head.At(ring.Hash(j, 6) & kH6Mask);
            chain[j] = h;
            h = static_cast<int32_t>(j);
            ring.Advance(j);
        }
    }
    ~Chains() { SpaceFree(chain); }
    Chains(const Chains&) = delete;
    Chains& operator=(const Chains&) = delete;
};

// A counting sort of the indexed positions by hash: the first pass numbers the hash
// values in order of appearance and counts each, the second places every position
// just below the end of its bucket's remaining room, so that a bucket reads from the
// latest position down, in the order its chain would be walked.
CmpRefIndex::CmpRefIndex(const uint8_t* ref, uint32_t refSize, const uint8_t* src, uint32_t size)
    : ref_(ref), refSize_(refSize), src_(src), size_(size), limit_(std::min(refSize, size)),
      bucket_(18, Indexed(refSize), -1) {
    const uint32_t n = Indexed(refSize);
    if (n == 0) return;
    const uint32_t maxBuckets = std::min(n, kH6Mask + 1);
    block_ = AllocBlock(uint64_t{maxBuckets + 1} * 4 + uint64_t{n} * 4 + (uint64_t{n} + kKeysPerStep) * 2);
    start_ = static_cast<uint32_t*>(block_);
    positions_ = start_ + maxBuckets + 1;
    keys_ = reinterpret_cast<uint16_t*>(positions_ + n);
    std::fill(keys_ + n, keys_ + n + kKeysPerStep, uint16_t{0});

    uint32_t buckets = 0;
    CmpHashRing ring(ref, refSize);
    for (uint32_t j = 0; j < n; ++j) {
        int32_t& b = bucket_.At(ring.Hash(j, 6) & kH6Mask);
        if (b < 0) {
            b = static_cast<int32_t>(buckets);
            start_[buckets++] = 0;
        }
        ++start_[b];
        ring.Advance(j);
    }
    for (uint32_t b = 0, end = 0; b < buckets; ++b) start_[b] = end += start_[b];
    start_[buckets] = n;

    CmpHashRing again(ref, refSize);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t slot = --start_[bucket_.Get(again.Hash(j, 6) & kH6Mask)];
        positions_[slot] = j;
        keys_[slot] = Key(ref + j);
        again.Advance(j);
    }
}

CmpRefIndex::~CmpRefIndex() {
    if (block_) SpaceFree(block_);
}

// The walk over a bucket, 16 keys at a time: only positions whose key matches can
// pass the walk's test of the first six bytes, and every other node is a probe that
// changes nothing. Those that match take the walk's own tests, at their own probe
// numbers, so the answer is the walk's. The walk's early ends become one bound.
CmpRefCopy CmpRefIndex::Find(uint32_t i, const CmpHashRing& ring) const {
    CmpRefCopy best;
    uint32_t bestLength = 5;
    if (uint64_t{i} + bestLength >= size_) return best;
    const int32_t b = bucket_.Get(ring.Hash(i, 6) & kH6Mask);
    if (b < 0) return best;
    const uint32_t first = start_[b];
    const uint16_t* keys = keys_ + first;
    const uint32_t* positions = positions_ + first;
    const uint8_t* cur = src_ + i;
    const uint16_t key = Key(cur);
    // Nothing is longer than this: the walk stops on reaching it.
    const uint32_t longest = std::min(kMaxRefCopy, size_ - i);
    uint32_t stopAt = std::min(start_[b + 1] - first, kMaxProbes);
    for (uint32_t base = 0; base < stopAt; base += kKeysPerStep) {
        for (uint32_t hits = KeyHits(keys + base, key); hits; hits &= hits - 1) {
            const uint32_t probe = base + static_cast<uint32_t>(std::countr_zero(hits));
            if (probe >= stopAt) return best;
            const uint32_t at = positions[probe];
            if (at + bestLength >= limit_) continue;
            const uint8_t* cand = ref_ + at;
            if (cand[bestLength] != cur[bestLength] || memcmp(cand, cur, 6) != 0) continue;
            const uint32_t limit = std::min(longest, refSize_ - at);
            const uint32_t length = 6 + CmpCommonLength(cand + 6, cur + 6, limit - 6);
            if (length > bestLength) {
                bestLength = length;
                best = {length, at};
                if (length == longest) return best;
                if (length > kGoodRefCopy) stopAt = std::min(stopAt, (probe + 1) | 63);
            }
        }
    }
    return best;
}

CmpRefCopy CmpRefIndex::FindByWalk(uint32_t i, const CmpHashRing& ring) const {
    if (!chains_) chains_ = std::make_unique<Chains>(ref_, refSize_);
    const int32_t* chain = chains_->chain;
    CmpRefCopy best;
    uint32_t bestLength = 5;
    if (uint64_t{i} + bestLength >= size_) return best;
    const uint8_t* cur = src_ + i;
    int32_t j = chains_->head.Get(ring.Hash(i, 6) & kH6Mask);
    for (uint32_t probe = 0; j >= 0; ++probe, j = chain[j]) {
        if (i + bestLength >= size_) break;
        if (probe == kMaxProbes || QuarterStop(probe, bestLength, kGoodRefCopy)) break;
        const uint32_t at = static_cast<uint32_t>(j);
        if (at + bestLength >= limit_) continue;
        const uint8_t* cand = ref_ + at;
        if (cand[bestLength] != cur[bestLength] || memcmp(cand, cur, 6) != 0) continue;
        const uint32_t limit = std::min({kMaxRefCopy, refSize_ - at, size_ - i});
        const uint32_t length = 6 + CmpCommonLength(cand + 6, cur + 6, limit - 6);
        if (length > bestLength) {
            bestLength = length;
            best = {length, at};
            if (length == kMaxRefCopy) break;
        }
    }
    return best;
}
