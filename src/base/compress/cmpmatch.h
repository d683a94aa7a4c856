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

class CmpMatchFinder {
public:
    CmpMatchFinder(const uint8_t* src, uint32_t size);
    ~CmpMatchFinder();
    CmpMatchFinder(const CmpMatchFinder&) = delete;
    CmpMatchFinder& operator=(const CmpMatchFinder&) = delete;

    // Positions are inserted once each, in order, after any search at them.
    void Insert(uint32_t i);
    void InsertRun(uint32_t first, uint32_t end) {
        for (uint32_t i = first; i < end; ++i) Insert(i);
    }

    // The match at i, every position before i having been inserted.
    CmpMatch Find(uint32_t i) const;
    // The same answer by walking the hash chain node by node, as the rules read.
    CmpMatch FindByWalk(uint32_t i) const;

    // The rolling hash, current at the next position to insert.
    const CmpHashRing& Ring() const { return ring_; }

private:
    const uint8_t* src_;
    uint32_t size_;
    CmpHashRing ring_;
    CmpHeadTable head_;  // latest position by 3-byte hash
    // How far back the position before lies, by position mod the window; distances
    // past the window read as 0xFFFF, which leaves it just as surely.
    uint16_t* chain_;
};
