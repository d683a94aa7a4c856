// Encoders of the dictionary coder: hash chains over the data already coded (and,
// in reference mode, over the reference), one step of lazy evaluation, and the
// token block that writes Huffman-coded blocks. The choices here decide how well
// data compresses, never whether it can be read.
#include <algorithm>
#include <cstring>

#include "base/compress/cmpblock.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphash.h"
#include "base/core/mem.h"
#include "base/containers/space.h"

namespace {

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kChainMask = kWindow - 1;
constexpr uint32_t kH3Mask = 0x7FFF;
constexpr uint32_t kH6Mask = 0x3FFFF;
constexpr int32_t kNoPosition = -32769;   // always out of the window
constexpr uint32_t kFarBack = 0xFFFF;      // a chain step past the window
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

// The four bytes ending at p[n], n being 3 or more; p[n] alone for shorter n.
inline uint32_t LoadTail(const uint8_t* p, uint32_t n) {
    if (n < 3) return p[n];
    uint32_t w;
    memcpy(&w, p + n - 3, 4);
    return w;
}

struct Match {
    uint32_t length = 0;  // 0: none
    uint32_t distance = 0;
};

// Hash chains over the data already coded, with the rolling hash that also serves
// the reference search of the same position.
struct CmpMatchChains {
    // The chain needs no clearing: a slot is written when its position is inserted,
    // before any walk can reach it. Short inputs need only a short chain.
    CmpMatchChains(const uint8_t* src, uint32_t size)
        : src(src), size(size), ring(src, size), head(15, size, kNoPosition),
          chain(static_cast<uint16_t*>(SpaceAlloc(std::min(size, kWindow) * 2, false))) {}
    ~CmpMatchChains() { SpaceFree(chain); }
    CmpMatchChains(const CmpMatchChains&) = delete;
    CmpMatchChains& operator=(const CmpMatchChains&) = delete;

    const uint8_t* src;
    uint32_t size;
    CmpHashRing ring;
    CmpHeadTable head;  // latest position by 3-byte hash
    // How far back the position before lies, by position mod the window; distances
    // past the window read as kFarBack, which leaves it just as surely. Half the
    // size of positions keeps more of the walk in cache.
    uint16_t* chain;
};

// The last three positions start no 3-byte string and are never inserted.
void CmpMatchInsert(CmpMatchChains& m, uint32_t i) {
    if (uint64_t{i} + 3 >= m.size) return;
    int32_t& head = m.head.At(m.ring.Hash(i, 3) & kH3Mask);
    m.chain[i & kChainMask] = static_cast<uint16_t>(std::min<int64_t>(int64_t{i} - head, kFarBack));
    head = static_cast<int32_t>(i);
    m.ring.Advance(i);
}

void CmpMatchInsertRun(CmpMatchChains& m, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) CmpMatchInsert(m, i);
}

// The longest match of 3 or more bytes at i; the most recent wins among equals.
// The walk ends at the probe limit, at the next quarter of it once the best is good,
// outside the window, or at a match nothing can beat.
Match CmpMatchFind(const CmpMatchChains& m, uint32_t i) {
    Match best;
    uint32_t bestLength = 2;
    if (uint64_t{i} + bestLength >= m.size) return best;
    const uint8_t* cur = m.src + i;
    const uint32_t limit = std::min(kMaxMatch, m.size - i);
    const int64_t lowest = static_cast<int64_t>(i) - kWindow;
    uint32_t stopAt = kMaxProbes;
    int32_t j = m.head.Get(m.ring.Hash(i, 3) & kH3Mask);
    // A candidate can only win if it agrees on the bytes up to the best length; the
    // four that end there and the first three rule most of them out.
    uint32_t tail = LoadTail(cur, bestLength);
    for (uint32_t probe = 0; probe != stopAt && j >= lowest; ++probe) {
        const uint8_t* cand = m.src + j;
        if (LoadTail(cand, bestLength) == tail && cand[0] == cur[0] && cand[1] == cur[1] &&
            cand[2] == cur[2]) {
            const uint32_t length = 3 + CommonLength(cand + 3, cur + 3, limit - 3);
            if (length > bestLength) {
                bestLength = length;
                best = {length, i - static_cast<uint32_t>(j)};
                if (length >= limit) break;  // the longest allowed, or up to the end
                tail = LoadTail(cur, bestLength);
                if (length > kGoodMatch) stopAt = std::min(stopAt, (probe + 1) | 63);
            }
        }
        j -= m.chain[static_cast<uint32_t>(j) & kChainMask];
    }
    return best;
}

struct RefCopy {
    uint32_t length = 0;  // 0: none
    uint32_t position = 0;
};

// Hash chains over every 6-byte string of the reference, most recent first.
class CmpRefIndex {
public:
    CmpRefIndex(const uint8_t* ref, uint32_t refSize, const uint8_t* src, uint32_t size)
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
    ~CmpRefIndex() { MemFree(chain_); }
    CmpRefIndex(const CmpRefIndex&) = delete;
    CmpRefIndex& operator=(const CmpRefIndex&) = delete;

    // The longest copy of 6 or more bytes for source position i.
    RefCopy Find(uint32_t i, const CmpHashRing& ring) const {
        RefCopy best;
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
    CmpHeadTable head_;
    int32_t* chain_;
};

}  // namespace

void CmpDictEncode(CmpIoWriter& writer, const uint8_t* src, uint32_t size) {
    writer.Write(2, 4);  // match bias: matches are 3 bytes or more
    if (size == 0) return;
    CmpMatchChains chains(src, size);
    CmpTokenBlock block(writer, false, size);

    Match pending;
    uint32_t i = 0;
    while (i < size && !block.hopeless) {
        // A pending match that nothing here can beat is taken without searching.
        const bool unbeatable = pending.length >= std::min(kMaxMatch, size - i);
        const Match found = unbeatable ? Match{} : CmpMatchFind(chains, i);
        if (pending.length && pending.length >= found.length) {
            // The match found one byte earlier is at least as long: take it.
            CmpTokenAddMatch(block, pending.length, pending.distance);
            CmpMatchInsertRun(chains, i, i - 1 + pending.length);
            i = i - 1 + pending.length;
            pending = {};
            continue;
        }
        if (pending.length)
            CmpTokenAddLiteral(block, src[i - 1]);
        else if (found.length == 0)
            CmpTokenAddLiteral(block, src[i]);
        CmpMatchInsert(chains, i);
        pending = found;
        ++i;
    }
    CmpTokenBlockFlush(block);
}

void CmpDictEncodeRef(CmpIoWriter& writer, const uint8_t* src, uint32_t size, const uint8_t* ref,
                      uint32_t refSize) {
    writer.Write(2, 4);  // match bias
    writer.Write(5, 4);  // reference bias: copies are 6 bytes or more
    if (size == 0) return;
    const CmpRefIndex index(ref, refSize, src, size);
    CmpMatchChains chains(src, size);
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
    while (i < size && !block.hopeless) {
        const bool unbeatable = pending.length >= std::min(kMaxRefCopy, size - i);
        const RefCopy copy = unbeatable ? RefCopy{} : index.Find(i, chains.ring);
        const Match match = unbeatable ? Match{} : CmpMatchFind(chains, i);
        if (pending.length && pending.length >= std::max(match.length, copy.length)) {
            if (pending.copy) {
                CmpTokenAddRefCopy(block, pending.length, static_cast<int32_t>(pending.offset));
                lastCopy = pending.position;
            } else {
                CmpTokenAddMatch(block, pending.length, pending.distance);
            }
            CmpMatchInsertRun(chains, i, i - 1 + pending.length);
            predicted = pending.nextPredicted;
            i = i - 1 + pending.length;
            pending = {};
            continue;
        }
        if (pending.length)
            CmpTokenAddLiteral(block, src[i - 1]);
        else if (match.length == 0 && copy.length == 0)
            CmpTokenAddLiteral(block, src[i]);
        CmpMatchInsert(chains, i);

        // Own-data matches win ties: they cost no offset and keep the prediction.
        pending = {};
        if (match.length >= copy.length) {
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
    CmpTokenBlockFlush(block);
}
