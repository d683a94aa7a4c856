#include "base/compress/cmpmatch.h"

#include <algorithm>

#include "base/containers/space.h"

namespace {

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kChainMask = kWindow - 1;
constexpr uint32_t kH3Mask = 0x7FFF;
constexpr int32_t kNoPosition = -32769;  // always out of the window
constexpr uint32_t kFarBack = 0xFFFF;     // a chain step past the window
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kMaxProbes = 255;
constexpr uint32_t kGoodMatch = 9;  // longer matches stop the walk at the next quarter

// The four bytes ending at p[n], n being 3 or more; p[n] alone for shorter n.
inline uint32_t LoadTail(const uint8_t* p, uint32_t n) {
    if (n < 3) return p[n];
    uint32_t w;
    memcpy(&w, p + n - 3, 4);
    return w;
}

}  // namespace

// The chain needs no clearing: a slot is written when its position is inserted,
// before any walk can reach it. Short inputs need only a short chain.
CmpMatchFinder::CmpMatchFinder(const uint8_t* src, uint32_t size)
    : src_(src), size_(size), ring_(src, size), head_(15, size, kNoPosition),
      chain_(static_cast<uint16_t*>(SpaceAlloc(std::max(std::min(size, kWindow), 1u) * 2, false))) {}

CmpMatchFinder::~CmpMatchFinder() { SpaceFree(chain_); }

// The last three positions start no 3-byte string and are never inserted.
void CmpMatchFinder::Insert(uint32_t i) {
    if (uint64_t{i} + 3 >= size_) return;
    int32_t& head = head_.At(ring_.Hash(i, 3) & kH3Mask);
    chain_[i & kChainMask] = static_cast<uint16_t>(std::min<int64_t>(int64_t{i} - head, kFarBack));
    head = static_cast<int32_t>(i);
    ring_.Advance(i);
}

CmpMatch CmpMatchFinder::Find(uint32_t i) const { return FindByWalk(i); }

// The walk ends at the probe limit, at the next quarter of it once the best is good,
// outside the window, or at a match nothing can beat.
CmpMatch CmpMatchFinder::FindByWalk(uint32_t i) const {
    CmpMatch best;
    uint32_t bestLength = 2;
    if (uint64_t{i} + bestLength >= size_) return best;
    const uint8_t* cur = src_ + i;
    const uint32_t limit = std::min(kMaxMatch, size_ - i);
    const int64_t lowest = static_cast<int64_t>(i) - kWindow;
    uint32_t stopAt = kMaxProbes;
    int32_t j = head_.Get(ring_.Hash(i, 3) & kH3Mask);
    // A candidate can only win if it agrees on the bytes up to the best length; the
    // four that end there and the first three rule most of them out.
    uint32_t tail = LoadTail(cur, bestLength);
    for (uint32_t probe = 0; probe != stopAt && j >= lowest; ++probe) {
        const uint8_t* cand = src_ + j;
        if (LoadTail(cand, bestLength) == tail && cand[0] == cur[0] && cand[1] == cur[1] &&
            cand[2] == cur[2]) {
            const uint32_t length = 3 + CmpCommonLength(cand + 3, cur + 3, limit - 3);
            if (length > bestLength) {
                bestLength = length;
                best = {length, i - static_cast<uint32_t>(j)};
                if (length >= limit) break;  // the longest allowed, or up to the end
                tail = LoadTail(cur, bestLength);
                if (length > kGoodMatch) stopAt = std::min(stopAt, (probe + 1) | 63);
            }
        }
        j -= chain_[static_cast<uint32_t>(j) & kChainMask];
    }
    return best;
}
