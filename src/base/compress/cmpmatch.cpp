#include "base/compress/cmpmatch.h"

#include <algorithm>

// The level hashes have a vector form where the compiler can target AVX-512.
#if defined(__x86_64__) && defined(__GNUC__)
#define CMP_WIDE_HASH 1
#include <immintrin.h>
#endif

#include "base/compress/cmpcodes.h"
#include "base/containers/hash_internal.h"
#include "base/core/cpufeat.h"

namespace {

constexpr uint32_t kCollisionLimit = 24;  // prefix-chain nodes skipped before walking instead
constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// A level's hash key: the first `level` bytes at p, which must have 16 readable
// bytes. Lengths up to 8 are the first word shifted up; 9 and 10 fold the bytes past
// it in lower down. Lanes are rows (level 3 first), so that a vector form can shift
// all eight at once.
constexpr uint32_t kKeyShift0[CmpMatchFinder::kLevels] = {40, 32, 24, 16, 8, 0, 0, 0};
constexpr uint32_t kKeyShift1[CmpMatchFinder::kLevels] = {64, 64, 64, 64, 64, 64, 56, 48};
constexpr uint32_t kKeyFold = 5;

// Where each level's head for the string at p lies in the level tables.
void HashLevels(const uint8_t* p, uint32_t bits, uint32_t* slots) {
    static_assert(CmpMatchFinder::kLevels == 8 && kKeyShift0[0] == 40 && kKeyShift1[6] == 56 && kKeyShift1[7] == 48);
    const uint64_t first = Load64(p), second = Load64(p + 8);
    const uint32_t shift = 64 - bits, rowSize = 1u << bits;
    const auto slot = [&](uint64_t key, uint32_t row) {
        return row * rowSize + static_cast<uint32_t>((key * kMix) >> shift);
    };
    slots[0] = slot(first << 40, 0);
    slots[1] = slot(first << 32, 1);
    slots[2] = slot(first << 24, 2);
    slots[3] = slot(first << 16, 3);
    slots[4] = slot(first << 8, 4);
    slots[5] = slot(first, 5);
    slots[6] = slot(first ^ ((second << 56) >> kKeyFold), 6);
    slots[7] = slot(first ^ ((second << 48) >> kKeyFold), 7);
}

#if CMP_WIDE_HASH
// GCC 12's vector intrinsics start from an undefined register, which it then warns about.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The same eight hashes in one vector: they are most of what an insertion costs.
__attribute__((target("avx512f,avx512dq"), always_inline)) inline void HashLevelsWideInline(const uint8_t* p,
                                                                                          uint32_t bits,
                                                                                          uint32_t* slots) {
    const __m512i first = _mm512_set1_epi64(static_cast<long long>(Load64(p)));
    const __m512i second = _mm512_set1_epi64(static_cast<long long>(Load64(p + 8)));
    const __m512i shift0 = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeyShift0)));
    const __m512i shift1 = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeyShift1)));
    const __m512i key = _mm512_xor_si512(_mm512_sllv_epi64(first, shift0),
                                         _mm512_srli_epi64(_mm512_sllv_epi64(second, shift1), kKeyFold));
    const __m512i hash = _mm512_srl_epi64(_mm512_mullo_epi64(key, _mm512_set1_epi64(static_cast<long long>(kMix))),
                                          _mm_cvtsi32_si128(static_cast<int>(64 - bits)));
    const __m512i rows = _mm512_sll_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm_cvtsi32_si128(static_cast<int>(bits)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots), _mm512_cvtepi64_epi32(_mm512_add_epi64(hash, rows)));
}

__attribute__((target("avx512f,avx512dq"))) void HashLevelsWide(const uint8_t* p, uint32_t bits, uint32_t* slots) {
    HashLevelsWideInline(p, bits, slots);
}

// The slots of `count` positions from p, a row of kLevels each, in one call: a call
// per position cost as much as its hashes.
__attribute__((target("avx512f,avx512dq"))) void HashLevelsWideRun(const uint8_t* p, uint32_t bits, uint32_t count,
                                                                    uint32_t* slots) {
    for (uint32_t k = 0; k < count; ++k) HashLevelsWideInline(p + k, bits, slots + k * CmpMatchFinder::kLevels);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Hands each position from first to stop, with its row of level slots, to
// each(position, slots): hashed eight positions a call, as a call a position cost
// as much as its hashes. Every position needs 16 bytes to hash.
template <class Each>
inline __attribute__((always_inline)) void CmpEachLevelSlots(const uint8_t* src, uint32_t bits, uint32_t first,
                                                             uint32_t stop, Each each) {
    uint32_t slots[8 * CmpMatchFinder::kLevels];
    for (uint32_t p = first; p < stop;) {
        const uint32_t count = std::min(stop - p, 8u);
        HashLevelsWideRun(src + p, bits, count, slots);
        for (uint32_t k = 0; k < count; ++k, ++p) each(p, slots + k * CmpMatchFinder::kLevels);
    }
}

bool g_wideHash = CpuHasAvx512Dq();
#endif

// Sets the heads older than the window to `past`; a large input passes every head
// here each kSlideEvery positions, which wider vectors do in half the steps.
inline __attribute__((always_inline)) void SlideHeads(uint16_t* heads, uint32_t n, uint16_t now, uint16_t past) {
    for (uint32_t k = 0; k < n; ++k)
        heads[k] = static_cast<uint16_t>(now - heads[k]) > CmpMatchFinder::kWindow ? past : heads[k];
}

#if CMP_WIDE_HASH
__attribute__((target("avx2"))) void SlideWide(uint16_t* heads, uint32_t n, uint16_t now, uint16_t past) {
    SlideHeads(heads, n, now, past);
}

const bool g_wideSlide = CpuHasAvx2();
#endif

}  // namespace

void CmpMatchUseWideHash(bool on) {
#if CMP_WIDE_HASH
    g_wideHash = on && CpuHasAvx512Dq();
#else
    (void)on;
#endif
}

// The chains need no clearing: a slot is written when its position is inserted,
// before any search can reach it. Short inputs need only short chains and tables.
CmpMatchFinder::CmpMatchFinder(const uint8_t* src, uint32_t size, uint32_t levelBits)
    : src_(src), size_(size), head_(size, kNoPosition),
      adaptive_(!levelBits && size >= kLevelsFrom) {
    const uint32_t slots = std::max(std::min(size, kWindow), 1u);
    chain_ = static_cast<Node*>(CmpScratchTake(CmpScratch::kChain, slots * sizeof(Node)));
    levelBits_ = levelBits ? levelBits : std::clamp<uint32_t>(std::bit_width(slots) - 1, 8, 14);
    if (levelBits) LevelsOn(0);
}

// The prefix chains are built from the positions still in the window, as if they
// had been kept all along: older ones can no longer be reached anyway.
void CmpMatchFinder::LevelsOn(uint32_t i) {
    const uint32_t heads = kLevels << levelBits_;
    if (!levelHeads_) {
        const uint32_t slots = std::max(std::min(size_, kWindow), 1u);
        levelSteps_ = static_cast<uint16_t*>(CmpScratchTake(CmpScratch::kLevelSteps, slots * 2 * kLevels));
        levelHeads_ = static_cast<uint16_t*>(CmpScratchTake(CmpScratch::kLevelHeads, heads * 2));
        orders_ = static_cast<uint16_t*>(CmpScratchTake(CmpScratch::kOrders, slots * 2));
    }
    levelsOn_ = true;
    quietReviews_ = 0;
    const uint32_t first = i > kWindow ? i - kWindow : 0;
    // Orders count from the oldest node of each chain still in the window: only
    // differences along a chain inside it are ever read.
    for (uint32_t p = first; p < i; ++p) {
        const uint32_t step = chain_[p & kChainMask].back[0];
        orders_[p & kChainMask] =
            step <= p - first ? static_cast<uint16_t>(orders_[(p - step) & kChainMask] + 1) : uint16_t{0};
    }
    // Read at the first position, this is a head just past the window.
    std::fill(levelHeads_, levelHeads_ + heads, static_cast<uint16_t>(first - kWindow - 1));
    uint32_t p = first;
#if CMP_WIDE_HASH
    // Hashed eight positions a call, as insertions in runs are.
    if (g_wideHash) {
        const uint32_t stop = std::max(first, size_ >= 16 ? std::min(i, size_ - 15) : 0);
        CmpEachLevelSlots(src_, levelBits_, first, stop, [&](uint32_t at, const uint32_t* slots) {
            if (at % kSlideEvery == 0) Slide(at);
            LevelLink(levelHeads_, levelSteps_, slots, at, kLevels);
        });
        p = stop;
    }
#endif
    for (; p < i; ++p) LevelInsert(p);
}

// Searches that walk long chains are what the prefix chains save; keeping them costs
// every insertion. Once the walks of a stretch cost more than that, they are built;
// after a long stretch of few searches they are dropped until walking costs again.
void CmpMatchFinder::Review(uint32_t i) {
    if (!levelsOn_) {
        const bool first = i == kFirstReview;
        const uint32_t stretch = first ? kFirstReview : kReviewEvery;
        // Early on the chains are still short and walks cheap, so the first review
        // looks ahead instead: data that mostly repeats, and is searched often, will
        // walk long chains soon. Chains grow with the positions in the window, so the
        // walks so far, scaled to the window the input fills, say how long on average;
        // text short enough to keep them short walks faster than it builds the chains.
        // Walks that start very short (text repeating its words close by) grow too
        // slowly to pay for the chains unless most of a window or many windows follow;
        // later reviews still build them once the walks cost more.
        const uint64_t span = std::min(size_, kWindow);
        const auto longer = [&](uint64_t probes) { return walkProbes_ * span > 2 * probes * stretch * searches_; };
        const bool lookahead = first && repeats_ > stretch / kRepeatsPer && searches_ > stretch / kSearchesPer &&
                               longer(kLookaheadProbes) &&
                               (uint64_t{size_} - i >= kLatePayback * kWindow ||
                                walkProbes_ > kShortWalkProbes * searches_ || longer(kShortLookaheadProbes));
        // Chains built over the window cost about what inserting its positions again
        // would, and save a fraction of each search after: they pay only while several
        // times as many positions remain.
        const bool worthLate = uint64_t{size_} - i >= kLatePayback * std::min(i, kWindow);
        if ((worthLate && walkProbes_ > kProbesPerPosition * stretch + kProbesPerSearch * searches_) || lookahead)
            LevelsOn(i);
    } else {
        quietReviews_ = searches_ < kQuietSearches ? quietReviews_ + 1 : 0;
        if (quietReviews_ == kQuietReviews) levelsOn_ = false;
    }
    walkProbes_ = 0;
    searches_ = 0;
    repeats_ = 0;
    nextReview_ = i + kReviewEvery;
}

CmpMatchFinder::~CmpMatchFinder() {
    if (levelHeads_) {
        CmpScratchGive(CmpScratch::kLevelHeads, levelHeads_);
        CmpScratchGive(CmpScratch::kLevelSteps, levelSteps_);
        CmpScratchGive(CmpScratch::kOrders, orders_);
    }
    CmpScratchGive(CmpScratch::kChain, chain_);
}

// A search and the insertion after it want the same slots: the last ones are kept.
inline __attribute__((always_inline)) const uint32_t* CmpMatchFinder::Slots(uint32_t i) const {
    if (slotsAt_ == i) return slots_;
    uint8_t padded[16] = {};
    const uint8_t* p = src_ + i;
    if (uint64_t{i} + 16 > size_) p = static_cast<uint8_t*>(memcpy(padded, p, size_ - i));
#if CMP_WIDE_HASH
    if (g_wideHash)
        HashLevelsWide(p, levelBits_, slots_);
    else
#endif
        HashLevels(p, levelBits_, slots_);
    slotsAt_ = i;
    return slots_;
}

// A head keeps its position's low 16 bits, read back as an age below 65536. Every
// kSlideEvery positions, heads older than the window are set to just past it, so no
// age can wrap before the next pass.
void CmpMatchFinder::Slide(uint32_t i) {
    const uint16_t now = static_cast<uint16_t>(i), past = static_cast<uint16_t>(i - kWindow - 1);
#if CMP_WIDE_HASH
    if (g_wideSlide) return SlideWide(levelHeads_, kLevels << levelBits_, now, past);
#endif
    SlideHeads(levelHeads_, kLevels << levelBits_, now, past);
}

// Puts position i at the head of its first `rows` levels' chains.
inline __attribute__((always_inline)) void CmpMatchFinder::LevelLink(uint16_t* heads, uint16_t* steps,
                                                                     const uint32_t* slots, uint32_t i,
                                                                     uint32_t rows) {
    steps += (i & kChainMask) * kLevels;
    const uint16_t now = static_cast<uint16_t>(i);
    for (uint32_t row = 0; row < rows; ++row) {
        uint16_t& head = heads[slots[row]];
        steps[row] = static_cast<uint16_t>(now - head);  // past the window if over 32768
        head = now;
    }
}

inline __attribute__((always_inline)) void CmpMatchFinder::LevelInsert(uint32_t i) {
    const uint32_t* slots = Slots(i);
    if (i % kSlideEvery == 0) Slide(i);
    if (uint64_t{i} + kTopLevel <= size_)
        LevelLink(levelHeads_, levelSteps_, slots, i, kLevels);
    else  // a string running past the end is in no level
        LevelLink(levelHeads_, levelSteps_, slots, i, size_ - i - kLowLevel + 1);
}

// The single insertions made outside this file take the prefix chains' step here.
void CmpMatchFinder::LevelInsertOut(uint32_t i) { LevelInsert(i); }

// Most positions are inserted here, as the body of a match. A match one byte back
// covers a run of one byte, where every position's three bytes are the last one's:
// its head is the position before, so its node follows from that one's alone.
void CmpMatchFinder::InsertRun(uint32_t first, uint32_t end) {
    uint32_t i = first;
    if (i > 0 && !levelsOn_ && uint64_t{i} + 3 < size_) {
        uint32_t word;
        memcpy(&word, src_ + i - 1, 4);
        if (word == (word & 0xFF) * 0x01010101u) {
            // Reviews read the counts as they stand at their position.
            uint32_t stop = std::min(end, size_ - 3);
            if (adaptive_) stop = std::min(stop, nextReview_);
            // Locals, so that the stores below need not reload them.
            const uint8_t* const src = src_;
            Node* const chain = chain_;
            const uint8_t byte = src[i];
            const uint32_t hash = Hash3(src + i);
            uint32_t p = i;
            for (; p < stop && p < i + kNodeSteps && src[p + 2] == byte; ++p)
                After(chain[p & kChainMask], chain[(p - 1) & kChainMask], 1);
            // From the run's kNodeSteps-th position on, every node is the same.
            const Node same = chain[(p - 1) & kChainMask];
            for (; p < stop && src[p + 2] == byte; ++p) chain[p & kChainMask] = same;
            if (p > i) {
                repeats_ += p - i;
                head_.Set(hash, p - 1);
                i = p;
            }
        }
    }
    if (!levelsOn_) i = size_ <= kWindow ? InsertWalkOnly<true>(i, end) : InsertWalkOnly<false>(i, end);
#if CMP_WIDE_HASH
    else if (g_wideHash)
        i = InsertWithLevels(i, end);
#endif
    for (; i < end; ++i) InsertOne<true>(i);
}

#if CMP_WIDE_HASH
// InsertOne's step with the prefix chains, on local copies of the finder's fields
// as above, the level slots hashed eight positions a call, up to the next review and
// while every position has 16 bytes to hash.
uint32_t CmpMatchFinder::InsertWithLevels(uint32_t first, uint32_t end) {
    uint32_t stop = size_ >= 16 ? std::min(end, size_ - 15) : 0;
    if (adaptive_) stop = std::min(stop, nextReview_);
    if (first >= stop) return first;
    const uint8_t* const src = src_;
    Node* const chain = chain_;
    CmpThreadHeads::Local heads = head_.Localized();
    uint16_t* const levelHeads = levelHeads_;
    uint16_t* const levelSteps = levelSteps_;
    uint16_t* const orders = orders_;
    const uint32_t bits = levelBits_;
    uint32_t repeats = 0;
    CmpEachLevelSlots(src, bits, first, stop, [&](uint32_t i, const uint32_t* slots) {
        const uint32_t hash = Hash3(src + i);
        const int32_t head = heads.Get(hash);
        Link(chain, i, head, repeats);
        LinkOrder(orders, i, head);
        if (i % kSlideEvery == 0) Slide(i);
        LevelLink(levelHeads, levelSteps, slots, i, kLevels);
        heads.Set(hash, i);
    });
    repeats_ += repeats;
    return stop;
}
#endif

// InsertOne's walk-only step on local copies of the finder's fields, up to the next
// review: the node and head stores could alias the fields, which InsertOne then
// reloads at every position. The 3-byte hash is the ring's sum taken from the bytes.
// kWhole: the input fits the window, so that a head from this call is always in it.
template <bool kWhole>
inline __attribute__((always_inline)) uint32_t CmpMatchFinder::InsertWalkOnly(uint32_t first, uint32_t end) {
    const uint32_t stop = RunStop(end);
    if (first >= stop) return first;
    const uint8_t* const src = src_;
    Node* const chain = chain_;
    CmpThreadHeads::Local heads = head_.Localized();
    uint32_t repeats = 0;
    uint32_t* const table = heads.table;
    const uint32_t base = heads.base;
    // The head's distance comes straight from the stored value; one from an earlier
    // call, or out of the window, ends the chain as the absent head would.
    for (uint32_t i = first; i < stop; ++i) {
        const uint32_t hash = Hash3(src + i);
        const uint32_t stored = table[hash];
        const uint32_t now = base + i;
        table[hash] = now;
        const uint32_t step = now - stored;
        Node& node = chain[kWhole ? i : i & kChainMask];
        if (stored >= base && (kWhole || step <= kWindow)) {
            After(node, chain[kWhole ? stored - base : (i - step) & kChainMask], step);
            ++repeats;
        } else {
            node = kFarNode;
        }
    }
    repeats_ += repeats;
    return stop;
}

// The most recent position whose first `level` bytes are cur's, with its length.
// Inlined: a hit returned through memory stalls when it is read back whole.
inline __attribute__((always_inline)) CmpMatchFinder::Hit CmpMatchFinder::LevelHead(uint32_t level, uint32_t slot, const uint8_t* cur,
                                              uint32_t limit, int64_t lowest) const {
    const uint32_t row = level - kLowLevel;
    const uint32_t i = static_cast<uint32_t>(cur - src_);
    const uint16_t age = static_cast<uint16_t>(i - levelHeads_[slot]);
    int32_t j = age > kWindow ? kNoPosition : static_cast<int32_t>(i - age);
    for (uint32_t skipped = 0; j >= lowest; ++skipped) {
        const uint32_t length = CmpCommonLength(src_ + j, cur, limit);
        if (length >= level) return {j, length, false};
        if (skipped == kCollisionLimit) return {j, 0, true};
        j -= levelSteps_[(static_cast<uint32_t>(j) & kChainMask) * kLevels + row];
    }
    return {j, 0, false};
}

// The walk's best is the most recent node of the greatest length among the nodes it
// visits; the walk visits nodes by recency up to a probe number. So the answer is
// the most recent node of length 3 or more, then the most recent one byte longer,
// and so on while each lies within 255 probes. From 10 bytes on the quarter rule
// applies, counted from the first such node, and the prefix chain of 10 is walked.
CmpMatch CmpMatchFinder::FindByLevels(uint32_t i, uint32_t atLeast) const {
    if (uint64_t{i} + 2 >= size_) return {};
    const uint8_t* cur = src_ + i;
    const uint32_t limit = std::min(kCmpMaxMatch, size_ - i);
    const int64_t lowest = static_cast<int64_t>(i) - kWindow;
    const int32_t newest = head_.Get(Hash3(src_ + i));
    if (newest < lowest) return {};
    const uint16_t newestOrder = orders_[static_cast<uint32_t>(newest) & kChainMask];
    const auto probe = [&](int32_t j) -> uint32_t {
        return static_cast<uint16_t>(newestOrder - orders_[static_cast<uint32_t>(j) & kChainMask]);
    };

    const uint32_t* slots = Slots(i);
    // Below atLeast + 1 bytes nothing counts, so the chase may start there.
    if (atLeast >= limit) return {};
    const uint32_t first = std::clamp(atLeast + 1, kLowLevel, std::min(kTopLevel, limit));
    Hit best = LevelHead(first, slots[first - kLowLevel], cur, limit, lowest);
    while (!best.giveUp && best.length && probe(best.at) < kCmpMaxProbes && best.length < kTopLevel &&
           best.length < limit) {
        const Hit longer = LevelHead(best.length + 1, slots[best.length + 1 - kLowLevel], cur, limit, lowest);
        if (longer.giveUp) return FindByWalk(i);
        if (!longer.length || probe(longer.at) >= kCmpMaxProbes) break;
        best = longer;
    }
    if (best.giveUp) return FindByWalk(i);
    if (!best.length || probe(best.at) >= kCmpMaxProbes) return {};
    CmpMatch found{best.length, i - static_cast<uint32_t>(best.at)};
    if (best.length < kTopLevel || best.length >= limit) return found;

    const uint32_t stopAt = std::min(kCmpMaxProbes, CmpQuarterEnd(probe(best.at)));
    const uint32_t row = kTopLevel - kLowLevel;
    uint32_t skipped = 0;
    for (int32_t j = best.at;;) {
        j -= levelSteps_[(static_cast<uint32_t>(j) & kChainMask) * kLevels + row];
        if (j < lowest) break;
        const uint32_t length = CmpCommonLength(src_ + j, cur, limit);
        if (length < kTopLevel) {
            if (++skipped > kCollisionLimit) return FindByWalk(i);
            continue;
        }
        if (probe(j) >= stopAt) break;
        if (length > found.length) {
            found = {length, i - static_cast<uint32_t>(j)};
            if (length >= limit) break;
        }
    }
    return found;
}

CmpMatch CmpMatchFinder::FindByWalk(uint32_t i) const { return Walk(i); }
