// Match search over the data already coded: the longest earlier string of 3 bytes or
// more at a position, as the dictionary coder's rules define it (a walk of at most
// 255 hash-chain nodes, cut at the next quarter once a match is good, the most recent
// of equals winning). Internal to the compressor; one finder per buffer and call.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/compress/cmpcodes.h"
#include "base/compress/cmphash.h"

struct CmpMatch {
    uint32_t length = 0;  // 0: none
    uint32_t distance = 0;
};

// Bytes equal at a and b, up to limit.
inline uint32_t CmpCommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<uint32_t>(std::countr_zero(x ^ y)) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Tests: whether the prefix tables' hashes may take the vector form, where the
// processor has it (the default); either form finds the same matches.
void CmpMatchUseWideHash(bool on);

// Finds the same match as the walk without visiting every node: exact-prefix chains
// for each length from 3 to 10 give the most recent position one byte longer than
// the best so far, and a node's probe number in the walk is the difference of two
// running counts along its hash chain. Only matches of 10 or more still walk.
class CmpMatchFinder {
public:
    // levelBits sizes the prefix tables and builds them at once (tests make them
    // tiny to force collisions). By default they are sized by the input and built
    // once walking costs enough, or soon after the start for data that repeats
    // much; never for short inputs, which only walk.
    CmpMatchFinder(const uint8_t* src, uint32_t size, uint32_t levelBits = 0);
    ~CmpMatchFinder();
    CmpMatchFinder(const CmpMatchFinder&) = delete;
    CmpMatchFinder& operator=(const CmpMatchFinder&) = delete;

    // Positions are inserted once each, in order, after any search at them.
    void Insert(uint32_t i) { InsertOne<false>(i); }
    void InsertRun(uint32_t first, uint32_t end);

    // The match at i, every position before i having been inserted. A caller that
    // only wants a match longer than atLeast bytes may get a shorter one instead.
    // Inline, with the insertion, so that an encoder's step keeps its state in registers.
    __attribute__((always_inline)) CmpMatch Find(uint32_t i, uint32_t atLeast = 0) const {
        ++searches_;
        return levelsOn_ ? FindByLevels(i, atLeast) : Walk(i, atLeast);
    }
    // Find(i, atLeast) then Insert(i): in walk-only mode the two share the position's
    // hash and head, which the encoder's stores between them would make reload.
    // kWhole: the input is no longer than the window (see WalkFrom).
    template <bool kWhole = false>
    __attribute__((always_inline)) CmpMatch FindAndInsert(uint32_t i, uint32_t atLeast = 0) {
        if (levelsOn_ || (adaptive_ && i >= nextReview_) || uint64_t{i} + 3 >= size_) {
            const CmpMatch found = Find(i, atLeast);
            Insert(i);
            return found;
        }
        ++searches_;
        const uint32_t hash = Hash3(src_ + i);
        const int32_t head = head_.Get(hash);
        const CmpMatch found = WalkFrom<kWhole>(i, head, atLeast);
        Link(chain_, i, head, repeats_);
        head_.Set(hash, i);
        return found;
    }
    // From `first`, while a search would find nothing (walk-only mode: no node its
    // walk visits starts with the position's 3 bytes), inserts each position and
    // hands it to literal(i), up to `end`, the next review and the last positions.
    // Returns the first position left to search, not yet inserted. Most positions
    // of data that rarely repeats pass here, on local copies of the fields.
    template <bool kWhole = false, class Literal>
    __attribute__((always_inline)) uint32_t InsertUnmatched(uint32_t first, uint32_t end, Literal literal);
    // The same answer by walking the hash chain node by node, as the rules read.
    CmpMatch FindByWalk(uint32_t i) const;

    static constexpr uint32_t kLowLevel = 3, kTopLevel = 10;
    static constexpr uint32_t kLevels = kTopLevel - kLowLevel + 1;
    static constexpr uint32_t kLevelsFrom = 1024;  // input size
    static constexpr uint32_t kFirstReview = 512, kReviewEvery = 4096;  // positions
    // At the first review the chains are built when more than one position in
    // kRepeatsPer repeats a 3-byte hash still in the window and more than one in
    // kSearchesPer was searched.
    static constexpr uint32_t kRepeatsPer = 2, kSearchesPer = 8;
    // ... and the walks so far, scaled to the window the input fills, would average
    // more than kLookaheadProbes probes a search (where, at the walk's cost a probe,
    // walking text of 8 KiB is still cheaper than building the chains).
    static constexpr uint64_t kLookaheadProbes = 18;
    // ... and the walks so far averaged kShortWalkProbes probes a search or more, or,
    // scaled as above, would average more than kShortLookaheadProbes (where text whose
    // walks start very short gains from about 26 KiB on).
    static constexpr uint64_t kShortWalkProbes = 4, kShortLookaheadProbes = 50;
    // Later reviews build them when a stretch's walks cost more probes than this a
    // position and a search would, and kLatePayback times the positions in the
    // window remain.
    static constexpr uint64_t kProbesPerPosition = 10, kProbesPerSearch = 20, kLatePayback = 3;
    static constexpr uint32_t kQuietSearches = 48, kQuietReviews = 8;
    static constexpr uint32_t kSlideEvery = 16384;
    static constexpr uint32_t kWindow = 32768;  // farthest distance back

private:
    static constexpr uint32_t kChainMask = kWindow - 1;
    static constexpr uint32_t kH3Mask = (1u << CmpThreadHeads::kBits) - 1;
    static constexpr int32_t kNoPosition = -32769;  // always out of the window
    static constexpr uint32_t kFarBack = 0xFFFF;     // a chain step past the window
    static constexpr uint32_t kGoodMatch = 9;  // longer matches stop the walk at the next quarter

    struct Hit {
        int32_t at;       // position, or out of the window when none
        uint32_t length;  // 0: none
        bool giveUp;      // too many collisions: walk instead
    };
    const uint32_t* Slots(uint32_t i) const;
    // Where a loop inserting from the current position may run to: before the next
    // review and while each position starts a 3-byte string.
    uint32_t RunStop(uint32_t end) const {
        const uint32_t stop = size_ > 3 ? std::min(end, size_ - 3) : 0;
        return adaptive_ ? std::min(stop, nextReview_) : stop;
    }
    // The encoders' rolling hash of 3 bytes, summed from the bytes at p: summing
    // three words costs less than keeping a running sum across match bodies.
    static uint32_t Hash3(const uint8_t* p) {
        return (kHashWords[p[0]] + kHashWords[p[1]] + kHashWords[p[2]]) & kH3Mask;
    }
    CmpMatch Walk(uint32_t i, uint32_t atLeast = 0) const {
        return uint64_t{i} + 2 >= size_ ? CmpMatch{} : WalkFrom(i, head_.Get(Hash3(src_ + i)), atLeast);
    }
    // The walk from head, the latest position with i's 3-byte hash. kWhole: the
    // input is no longer than the window, so that every position lies in it and a
    // chain step leads either to a position or below zero.
    template <bool kWhole = false>
    CmpMatch WalkFrom(uint32_t i, int32_t head, uint32_t atLeast = 0) const;
    CmpMatch FindByLevels(uint32_t i, uint32_t atLeast) const;
    // The prefix chains' step is inlined where insertions come in runs.
    template <bool kInlineLevels>
    void InsertOne(uint32_t i);
    template <bool kWhole>
    uint32_t InsertWalkOnly(uint32_t first, uint32_t end);
    uint32_t InsertWithLevels(uint32_t first, uint32_t end);
    static void LevelLink(uint16_t* heads, uint16_t* steps, const uint32_t* slots, uint32_t i, uint32_t rows);
    void LevelInsert(uint32_t i);
    void LevelInsertOut(uint32_t i);
    void LevelsOn(uint32_t i);
    void Review(uint32_t i);
    void Slide(uint32_t i);
    Hit LevelHead(uint32_t level, uint32_t slot, const uint8_t* cur, uint32_t limit, int64_t lowest) const;

    const uint8_t* src_;
    uint32_t size_;
    CmpThreadHeads head_;  // latest position by 3-byte hash
    // A position's place on its hash chain, by position mod the window: how far back
    // the four positions before it lie; distances past the window read as 0xFFFF, which
    // leaves it just as surely. Together, so that a walk waits on memory once in four
    // nodes.
    static constexpr uint32_t kNodeSteps = 4;
    struct alignas(8) Node {
        uint16_t back[kNodeSteps];
    };
    Node* chain_;
    // Stores the node of position i, whose 3-byte hash had its latest position at head.
    static void Link(Node* chain, uint32_t i, int32_t head, uint32_t& repeats);
    // Stores the node of a position `step` (in the window) after the one whose node is
    // `before`: each distance one place on, plus the step, saturating at kFarBack. In
    // one register where the processor has 16-bit lanes, stored straight from it: a
    // node handed back by value was taken apart lane by lane.
    static void After(Node& node, const Node& before, uint32_t step) {
#if defined(__SSE2__)
        static_assert(kNodeSteps == 4 && kFarBack == 0xFFFF && kWindow <= 0xFFFF);
        const __m128i moved = _mm_slli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(before.back)), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(node.back),
                         _mm_adds_epu16(moved, _mm_set1_epi16(static_cast<int16_t>(step))));
#else
        Node next;
        next.back[0] = static_cast<uint16_t>(step);
        for (uint32_t k = 1; k < kNodeSteps; ++k)
            next.back[k] = static_cast<uint16_t>(std::min<uint32_t>(step + before.back[k - 1], kFarBack));
        node = next;
#endif
    }
    static constexpr Node kFarNode = {{kFarBack, kFarBack, kFarBack, kFarBack}};
    // Nodes before each on its chain, counted from where the chain entered the window
    // when the prefix chains were built; two nodes' difference is how many lie between
    // them. By position mod the window. Only the prefix chains read it, so it is kept
    // only while they are on, and walk-only insertion stores half as much.
    uint16_t* orders_ = nullptr;
    static void LinkOrder(uint16_t* orders, uint32_t i, int32_t head) {
        orders[i & kChainMask] = int64_t{i} - head <= kWindow
                                     ? static_cast<uint16_t>(orders[static_cast<uint32_t>(head) & kChainMask] + 1)
                                     : uint16_t{0};
    }
    uint32_t levelBits_ = 0;
    bool adaptive_;  // levels come and go with the data
    bool levelsOn_ = false;
    uint32_t nextReview_ = kFirstReview;
    uint32_t repeats_ = 0;  // positions since the last review whose hash is in the window
    uint32_t quietReviews_ = 0;
    // The searches since the last review, and the nodes their walks visited.
    mutable uint32_t searches_ = 0;
    mutable uint64_t walkProbes_ = 0;
    uint16_t* levelHeads_ = nullptr;   // [level][hash of the level's first bytes]
    // The level slots of one position, kept from its search for its insertion.
    mutable uint32_t slotsAt_ = ~0u;
    mutable uint32_t slots_[kLevels];
    uint16_t* levelSteps_ = nullptr;  // [position mod the window][level], as chain_
};

inline __attribute__((always_inline)) void CmpMatchFinder::Link(Node* chain, uint32_t i, int32_t head,
                                                                uint32_t& repeats) {
    const int64_t step = int64_t{i} - head;
    Node& node = chain[i & kChainMask];
    // The slot of a head out of the window may already hold a later position's node.
    if (step > kWindow) {
        node = kFarNode;
        return;
    }
    ++repeats;
    After(node, chain[static_cast<uint32_t>(head) & kChainMask], static_cast<uint32_t>(step));
}

// The last three positions start no 3-byte string and are never inserted.
template <bool kInlineLevels>
inline __attribute__((always_inline)) void CmpMatchFinder::InsertOne(uint32_t i) {
    if (uint64_t{i} + 3 >= size_) return;
    const uint32_t hash = Hash3(src_ + i);
    const int32_t head = head_.Get(hash);
    Link(chain_, i, head, repeats_);
    if (adaptive_ && i >= nextReview_) Review(i);
    if (levelsOn_) {
        LinkOrder(orders_, i, head);
        if constexpr (kInlineLevels)
            LevelInsert(i);
        else
            LevelInsertOut(i);
    }
    head_.Set(hash, i);
}

template <bool kWhole, class Literal>
inline __attribute__((always_inline)) uint32_t CmpMatchFinder::InsertUnmatched(uint32_t first, uint32_t end,
                                                                               Literal literal) {
    ED_ASSERT(!kWhole || size_ <= kWindow);
    const uint32_t stop = RunStop(end);
    if (levelsOn_ || first >= stop) return first;
    const uint8_t* const src = src_;
    Node* const chain = chain_;
    CmpThreadHeads::Local heads = head_.Localized();
    uint32_t repeats = 0;
    uint32_t probes = 0;  // kCmpMaxProbes a position at most, up to the next review
    uint32_t i = first;
    for (; i < stop; ++i) {
        const uint8_t* const cur = src + i;
        uint32_t word;
        memcpy(&word, cur, 4);
        const uint32_t hash = Hash3(cur);
        const uint32_t stored = heads.table[hash];
        const int32_t head = stored >= heads.base ? static_cast<int32_t>(stored - heads.base) : kNoPosition;
        const int64_t lowest = kWhole ? 0 : static_cast<int64_t>(i) - kWindow;
        // WalkFrom's loop and probe count, where any node starting with the same 3
        // bytes would be a match.
        const auto starts = [&](int32_t at) {
            uint32_t other;
            memcpy(&other, src + at, 4);
            return ((other ^ word) & 0xFFFFFF) == 0;
        };
        int32_t j = head;
        uint32_t probe = 0;
        bool found = false;
        while (probe < kCmpMaxProbes && j >= lowest) {
            const Node node = chain[kWhole ? static_cast<uint32_t>(j) : static_cast<uint32_t>(j) & kChainMask];
            if ((found = starts(j))) break;
            bool end = false;
#pragma GCC unroll 4
            for (uint32_t k = 0; k + 1 < kNodeSteps; ++k) {
                const int32_t next = j - node.back[k];
                end = ++probe >= kCmpMaxProbes || next < lowest;
                if (end || (found = starts(next))) break;
            }
            if (end || found) break;
            ++probe;
            j -= node.back[kNodeSteps - 1];
        }
        if (found) break;
        probes += probe;
        Link(chain, i, head, repeats);
        heads.Set(hash, i);
        literal(i);
    }
    searches_ += i - first;
    walkProbes_ += probes;
    repeats_ += repeats;
    return i;
}

// The walk ends at the probe limit, at the next quarter of it once the best is good,
// outside the window, or at a match nothing can beat.
template <bool kWhole>
inline __attribute__((always_inline)) CmpMatch CmpMatchFinder::WalkFrom(uint32_t i, int32_t head,
                                                                      uint32_t atLeast) const {
    ED_ASSERT(!kWhole || size_ <= kWindow);
    // The distance is as wide as a register: spilled as 32 bits, it was read back as
    // 64 when the match was built, which stalls.
    uint32_t bestLength = 2;
    uint64_t bestDistance = 0;
    if (uint64_t{i} + bestLength >= size_) return {};
    const uint8_t* const src = src_;
    const Node* const chain = chain_;
    const uint8_t* cur = src + i;
    const uint32_t limit = std::min(kCmpMaxMatch, size_ - i);
    // Positions are 64 bits wide here, so that none needs widening to address.
    // Where the input fits the window, below zero is out of it and slots never wrap.
    const int64_t lowest = kWhole ? 0 : static_cast<int64_t>(i) - kWindow;
    uint32_t stopAt = kCmpMaxProbes, left = kCmpMaxProbes;
    // A candidate can only win if it agrees on the bytes up to the best length: the
    // four that end there rule most of them out in one load, read at `ends` past the
    // candidate. Before any match those are the first three, the fourth masked off
    // (it may lie past the end of the input).
    uint32_t tail = cur[0] | cur[1] << 8 | cur[2] << 16;
    const uint8_t* ends = src;
    // A caller holding a match of atLeast bytes needs only longer ones, so the walk
    // may start as if it had found that length, up to kGoodMatch: shorter finds never
    // cut the walk short, so it still visits the same nodes and gives the same answer
    // whenever that beats atLeast.
    if (const uint32_t start = std::min(atLeast, kGoodMatch); start >= 3 && start < limit) {
        bestLength = start;
        memcpy(&tail, cur + start - 3, 4);
        ends = src + start - 3;
    }
    // After a match the four bytes compare whole, straight from memory.
    const auto rejectsFirst = [&](int64_t at) {
        uint32_t other;
        memcpy(&other, src + at, 4);
        return ((other ^ tail) & 0xFFFFFF) != 0;
    };
    const auto rejects = [&](int64_t at) {
        uint32_t other;
        memcpy(&other, ends + at, 4);
        return other != tail;
    };
    const auto examine = [&](int64_t at, uint32_t probe) {
        const uint8_t* cand = src + at;
        // While the bytes checked end within the first four, the first three were among them.
        if (ends != src && (cand[0] != cur[0] || cand[1] != cur[1] || cand[2] != cur[2])) return false;
        const uint32_t length = 3 + CmpCommonLength(cand + 3, cur + 3, limit - 3);
        if (length <= bestLength) return false;
        bestLength = length;
        bestDistance = i - static_cast<uint64_t>(at);
        if (length >= limit) return true;  // the longest allowed, or up to the end
        memcpy(&tail, cur + length - 3, 4);
        ends = src + length - 3;
        if (length > kGoodMatch && CmpQuarterEnd(probe) < stopAt) {
            left -= stopAt - CmpQuarterEnd(probe);
            stopAt = CmpQuarterEnd(probe);
        }
        return false;
    };
    const auto slot = [](int64_t at) { return kWhole ? static_cast<uint64_t>(at) : static_cast<uint64_t>(at) & kChainMask; };
    // Four nodes a step: the three after the current one are read from its node, so
    // the walk waits on memory once in four. Only the probes left are counted as it goes,
    // which leaves a register free; the probe number is stopAt - left. The walk up to
    // the first match is a loop of its own, which goes on from the node after it.
    int64_t j = head;
    bool more = true;
    if (bestLength < 3) {
        for (bool matched = false; !matched;) {
            if (!left || j < lowest) {
                more = false;
                break;
            }
            const Node node = chain[slot(j)];
            int64_t at = j;
#pragma GCC unroll 4
            for (uint32_t k = 0; k < kNodeSteps; ++k) {
                if (!rejectsFirst(at)) {
                    // A match up to the limit ends the walk at its node, uncounted.
                    more = !examine(at, stopAt - left);
                    if (more) {
                        --left;
                        j -= node.back[k];
                    }
                    matched = true;
                    break;
                }
                if (k + 1 == kNodeSteps) break;
                at = j - node.back[k];
                if (!--left || at < lowest) {
                    more = false;
                    matched = true;
                    break;
                }
            }
            if (matched) break;
            --left;
            j -= node.back[kNodeSteps - 1];
        }
    }
    while (more && left && j >= lowest) {
        // Read field by field: a whole node in one load costs more to take apart.
        const Node& node = chain[slot(j)];
        if (!rejects(j) && examine(j, stopAt - left)) break;
        bool end = false;
#pragma GCC unroll 4
        for (uint32_t k = 0; k + 1 < kNodeSteps; ++k) {
            const int64_t next = j - node.back[k];
            if (!--left || next < lowest || (!rejects(next) && examine(next, stopAt - left))) {
                end = true;
                break;
            }
        }
        if (end) break;
        --left;
        j -= node.back[kNodeSteps - 1];
    }
    walkProbes_ += stopAt - left;
    if (!bestDistance) return {};
    return {bestLength, static_cast<uint32_t>(bestDistance)};
}
