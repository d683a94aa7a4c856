// Match search over the data already coded: the longest earlier string of 3 bytes or
// more at a position, as the dictionary coder's rules define it (a walk of at most
// 255 hash-chain nodes, cut at the next quarter once a match is good, the most recent
// of equals winning). Internal to the compressor; one finder per buffer and call.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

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
    void Insert(uint32_t i);
    void InsertRun(uint32_t first, uint32_t end);

    // The match at i, every position before i having been inserted. A caller that
    // only wants a match longer than atLeast bytes may get a shorter one instead.
    CmpMatch Find(uint32_t i, uint32_t atLeast = 0) const;
    // The same answer by walking the hash chain node by node, as the rules read.
    CmpMatch FindByWalk(uint32_t i) const;

    // The rolling hash, current at the next position to insert.
    const CmpHashRing& Ring() const { return ring_; }

    static constexpr uint32_t kLowLevel = 3, kTopLevel = 10;
    static constexpr uint32_t kLevels = kTopLevel - kLowLevel + 1;
    static constexpr uint32_t kLevelsFrom = 1536;  // input size
    static constexpr uint32_t kFirstReview = 512, kReviewEvery = 4096;  // positions
    // At the first review the chains are built when more than one position in
    // kRepeatsPer repeats a 3-byte hash still in the window and more than one in
    // kSearchesPer was searched.
    static constexpr uint32_t kRepeatsPer = 2, kSearchesPer = 8;
    static constexpr uint64_t kProbesPerPosition = 8, kProbesPerSearch = 20;
    static constexpr uint32_t kQuietSearches = 48, kQuietReviews = 8;
    static constexpr uint32_t kSlideEvery = 16384;

private:
    struct Hit {
        int32_t at;       // position, or out of the window when none
        uint32_t length;  // 0: none
        bool giveUp;      // too many collisions: walk instead
    };
    const uint32_t* Slots(uint32_t i) const;
    void InsertOne(uint32_t i);
    void LevelInsert(uint32_t i);
    void LevelsOn(uint32_t i);
    void Review(uint32_t i);
    void Slide(uint32_t i);
    Hit LevelHead(uint32_t level, uint32_t slot, const uint8_t* cur, uint32_t limit, int64_t lowest) const;

    const uint8_t* src_;
    uint32_t size_;
    CmpHashRing ring_;
    CmpThreadHeads head_;  // latest position by 3-byte hash
    // A position's place on its hash chain, by position mod the window; together,
    // since a walk or an insertion that reads one reads the others.
    struct Node {
        // How far back the positions one and two before lie; distances past the
        // window read as 0xFFFF, which leaves it just as surely.
        uint16_t step, step2;
        // Nodes before this one, counted from where the chain last entered the
        // window; two nodes' difference is how many lie between them.
        uint16_t order;
    };
    Node* chain_;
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
