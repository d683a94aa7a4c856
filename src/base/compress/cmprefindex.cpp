#include "base/compress/cmprefindex.h"

#include <algorithm>
#include <cstring>

#include "base/compress/cmpmatch.h"
#include "base/core/mem.h"

namespace {

constexpr uint32_t kH6Mask = 0x3FFFF;
constexpr uint32_t kMaxRefCopy = 261;
constexpr uint32_t kMaxProbes = 255;
constexpr uint32_t kGoodRefCopy = 12;  // longer copies stop the walk at the next quarter

inline bool QuarterStop(uint32_t probe, uint32_t best, uint32_t good) {
    return (probe == 63 || probe == 127 || probe == 191) && best > good;
}

}  // namespace

// Hash chains over every 6-byte string of the reference, most recent first.
CmpRefIndex::CmpRefIndex(const uint8_t* ref, uint32_t refSize, const uint8_t* src, uint32_t size)
    : ref_(ref), refSize_(refSize), src_(src), size_(size), limit_(std::min(refSize, size)),
      head_(18, refSize, -1),
      chain_(static_cast<int32_t*>(MEM_ALLOC(std::max<uint32_t>(refSize, 1) * 4, 0))) {
    if (refSize < 7) return;  // no string here can be examined anyway
    CmpHashRing ring(ref, refSize);
    for (uint32_t j = 0; j + 7 <= refSize; ++j) {
        int32_t& head = head_.At(ring.Hash(j, 6) & kH6Mask);
        chain_[j] = head;
        head = static_cast<int32_t>(j);
        ring.Advance(j);
    }
}

CmpRefIndex::~CmpRefIndex() { MemFree(chain_); }

CmpRefCopy CmpRefIndex::Find(uint32_t i, const CmpHashRing& ring) const {
    CmpRefCopy best;
    uint32_t bestLength = 5;
    if (uint64_t{i} + bestLength >= size_) return best;
    const uint8_t* cur = src_ + i;
    int32_t j = head_.Get(ring.Hash(i, 6) & kH6Mask);
    for (uint32_t probe = 0; j >= 0; ++probe, j = chain_[j]) {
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
