// Encoders of the dictionary coder: hash chains over the data already coded (and,
// in reference mode, over the reference), one step of lazy evaluation, and the
// token block that writes Huffman-coded blocks. The choices here decide how well
// data compresses, never whether it can be read.
#include <algorithm>
#include <cstring>

#include "base/cmpblock.h"
#include "base/cmpdict.h"
#include "base/cmphash.h"
#include "base/mem.h"
#include "base/space.h"

namespace {

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kChainMask = kWindow - 1;
constexpr uint32_t kH3Mask = 0x7FFF;
constexpr uint32_t kH6Mask = 0x3FFFF;
constexpr int32_t kNoPosition = -32769;   // always out of the window
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kMaxRefCopy = 261;
constexpr uint32_t kMaxProbes = 255;
constexpr uint32_t kGoodMatch = 9;         // longer matches stop the walk at the next quarter
constexpr uint32_t kGoodRefCopy = 12;
constexpr int64_t kReanchor = 261;         // reference bias 5 + 256

inline bool QuarterStop(uint32_t probe, uint32_t best, uint32_t good) {
    return (probe == 63 || probe == 127 || probe == 191) && best > good;
}

// Bytes equal at a and b, up to limit.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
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

struct Match {
    uint32_t length = 0;  // 0: none
    uint32_t distance = 0;
};

// Hash chains over the data already coded, with the rolling hash that also serves
// the reference search of the same position.
class OwnChains {
public:
    // The chain needs no clearing: a slot is written when its position is inserted,
    // before any walk can reach it. Short inputs need only a short chain.
    OwnChains(const uint8_t* src, uint32_t size)
        : src_(src), size_(size), ring_(src, size),
          head_(static_cast<int32_t*>(MEM_ALLOC(kWindow * 4, 0))),
          chain_(static_cast<int32_t*>(SpaceAlloc(std::min(size, kWindow) * 4, false))) {
        std::fill(head_, head_ + kWindow, kNoPosition);
    }
    ~OwnChains() {
        MemFree(head_);
        SpaceFree(chain_);
    }
    OwnChains(const OwnChains&) = delete;
    OwnChains& operator=(const OwnChains&) = delete;

    const CmpHashRing& Ring() const { return ring_; }

    // The last three positions start no 3-byte string and are never inserted.
    void Insert(uint32_t i) {
        if (uint64_t{i} + 3 >= size_) return;
        int32_t& head = head_[ring_.Hash(i, 3) & kH3Mask];
        chain_[i & kChainMask] = head;
        head = static_cast<int32_t>(i);
        ring_.Advance(i);
    }

    void InsertRun(uint32_t first, uint32_t end) {
        for (uint32_t i = first; i < end; ++i) Insert(i);
    }

    // The longest match of 3 or more bytes at i; the most recent wins among equals.
    Match Find(uint32_t i) const {
        Match best;
        uint32_t bestLength = 2;
        if (uint64_t{i} + bestLength >= size_) return best;
        const uint8_t* cur = src_ + i;
        const uint32_t limit = std::min(kMaxMatch, size_ - i);
        int32_t j = head_[ring_.Hash(i, 3) & kH3Mask];
        for (uint32_t probe = 0;; ++probe) {
            if (static_cast<int64_t>(i) - j > kWindow) break;
            if (i + bestLength >= size_) break;
            if (probe == kMaxProbes || QuarterStop(probe, bestLength, kGoodMatch)) break;
            const uint8_t* cand = src_ + j;
            if (j + bestLength < size_ && cand[bestLength] == cur[bestLength] && cand[0] == cur[0] &&
                cand[1] == cur[1] && cand[2] == cur[2]) {
                const uint32_t length = 3 + CommonLength(cand + 3, cur + 3, limit - 3);
                if (length > bestLength) {
                    bestLength = length;
                    best = {length, i - static_cast<uint32_t>(j)};
                    if (length == kMaxMatch) break;
                }
            }
            j = chain_[static_cast<uint32_t>(j) & kChainMask];
        }
        return best;
    }

private:
    const uint8_t* src_;
    uint32_t size_;
    CmpHashRing ring_;
    int32_t* head_;   // latest position by 3-byte hash
    int32_t* chain_;  // the position before, by position mod the window
};

struct RefCopy {
    uint32_t length = 0;  // 0: none
    uint32_t position = 0;
};

// Hash chains over every 6-byte string of the reference, most recent first.
class RefIndex {
public:
    RefIndex(const uint8_t* ref, uint32_t refSize, const uint8_t* src, uint32_t size)
        : ref_(ref), refSize_(refSize), src_(src), size_(size), limit_(std::min(refSize, size)) {
        head_ = static_cast<int32_t*>(MEM_ALLOC((kH6Mask + 1 + refSize) * 4, 0));
        chain_ = head_ + kH6Mask + 1;
        std::fill(head_, head_ + kH6Mask + 1, -1);
        if (refSize < 7) return;  // no string here can be examined anyway
        CmpHashRing ring(ref, refSize);
        for (uint32_t j = 0; j + 7 <= refSize; ++j) {
            int32_t& head = head_[ring.Hash(j, 6) & kH6Mask];
            chain_[j] = head;
            head = static_cast<int32_t>(j);
            ring.Advance(j);
        }
    }
    ~RefIndex() { MemFree(head_); }
    RefIndex(const RefIndex&) = delete;
    RefIndex& operator=(const RefIndex&) = delete;

    // The longest copy of 6 or more bytes for source position i.
    RefCopy Find(uint32_t i, const CmpHashRing& ring) const {
        RefCopy best;
        uint32_t bestLength = 5;
        if (uint64_t{i} + bestLength >= size_) return best;
        const uint8_t* cur = src_ + i;
        int32_t j = head_[ring.Hash(i, 6) & kH6Mask];
        for (uint32_t probe = 0; j >= 0; ++probe, j = chain_[j]) {
            if (i + bestLength >= size_) break;
            if (probe == kMaxProbes || QuarterStop(probe, bestLength, kGoodRefCopy)) break;
            const uint32_t at = static_cast<uint32_t>(j);
            if (at + bestLength >= limit_) continue;
            const uint8_t* cand = ref_ + at;
            if (cand[bestLength] != cur[bestLength] || memcmp(cand, cur, 6) != 0) continue;
            const uint32_t limit = std::min({kMaxRefCopy, refSize_ - at, size_ - i});
            const uint32_t length = 6 + CommonLength(cand + 6, cur + 6, limit - 6);
            if (length > bestLength) {
                bestLength = length;
                best = {length, at};
                if (length == kMaxRefCopy) break;
            }
        }
        return best;
    }

private:
    const uint8_t* ref_;
    uint32_t refSize_;
    const uint8_t* src_;
    uint32_t size_;
    uint32_t limit_;
    int32_t* head_;
    int32_t* chain_;
};

}  // namespace

void CmpDictEncode(CmpIoWriter& writer, const uint8_t* src, uint32_t size) {
    writer.Write(2, 4);  // match bias: matches are 3 bytes or more
    if (size == 0) return;
    OwnChains chains(src, size);
    CmpTokenBlock block(writer, false, size);

    Match pending;
    uint32_t i = 0;
    while (i < size && !block.Hopeless()) {
        // A pending match that nothing here can beat is taken without searching.
        const bool unbeatable = pending.length >= std::min(kMaxMatch, size - i);
        const Match found = unbeatable ? Match{} : chains.Find(i);
        if (pending.length && pending.length >= found.length) {
            // The match found one byte earlier is at least as long: take it.
            block.AddMatch(pending.length, pending.distance);
            chains.InsertRun(i, i - 1 + pending.length);
            i = i - 1 + pending.length;
            pending = {};
            continue;
        }
        if (pending.length)
            block.AddLiteral(src[i - 1]);
        else if (found.length == 0)
            block.AddLiteral(src[i]);
        chains.Insert(i);
        pending = found;
        ++i;
    }
    block.Flush();
}

void CmpDictEncodeRef(CmpIoWriter& writer, const uint8_t* src, uint32_t size, const uint8_t* ref,
                      uint32_t refSize) {
    writer.Write(2, 4);  // match bias
    writer.Write(5, 4);  // reference bias: copies are 6 bytes or more
    const RefIndex index(ref, refSize, src, size);
    if (size == 0) return;
    OwnChains chains(src, size);
    CmpTokenBlock block(writer, true, size);

    // The pending candidate starts one byte back; nextPredicted is the reference
    // position the decoder will predict once it has been emitted.
    struct Pending {
        uint32_t length = 0;  // 0: none
        bool copy = false;
        uint32_t distance = 0;      // a match's distance
        int64_t position = 0;       // a copy's reference position
        int64_t offset = 0;         // a copy's offset from the prediction
        int64_t nextPredicted = 0;
    } pending;
    int64_t predicted = 0, lastCopy = 0;  // P and Q as the decoder keeps them

    uint32_t i = 0;
    while (i < size && !block.Hopeless()) {
        const bool unbeatable = pending.length >= std::min(kMaxRefCopy, size - i);
        const RefCopy copy = unbeatable ? RefCopy{} : index.Find(i, chains.Ring());
        const Match match = unbeatable ? Match{} : chains.Find(i);
        if (pending.length && pending.length >= std::max(match.length, copy.length)) {
            if (pending.copy) {
                block.AddRefCopy(pending.length, static_cast<int32_t>(pending.offset));
                lastCopy = pending.position;
            } else {
                block.AddMatch(pending.length, pending.distance);
            }
            chains.InsertRun(i, i - 1 + pending.length);
            predicted = pending.nextPredicted;
            i = i - 1 + pending.length;
            pending = {};
            continue;
        }
        if (pending.length)
            block.AddLiteral(src[i - 1]);
        else if (match.length == 0 && copy.length == 0)
            block.AddLiteral(src[i]);
        chains.Insert(i);

        // Own-data matches win ties: they cost no offset and keep the prediction.
        if (match.length >= copy.length) {
            pending = {};
            if (match.length) {
                pending.length = match.length;
                pending.distance = match.distance;
                pending.nextPredicted = predicted + match.length;
            }
        } else {
            const int64_t x = copy.position;
            const int64_t jump = x > lastCopy ? x - lastCopy : lastCopy - x;
            pending.length = copy.length;
            pending.copy = true;
            pending.position = x;
            pending.offset = x - predicted;
            pending.nextPredicted = jump <= kReanchor ? x + copy.length : predicted + copy.length;
        }
        ++predicted;
        ++i;
    }
    block.Flush();
}
