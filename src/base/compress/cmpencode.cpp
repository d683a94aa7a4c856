// Encoders of the dictionary coder: hash chains over the data already coded (and,
// in reference mode, over the reference), one step of lazy evaluation, and the
// token block that writes Huffman-coded blocks. The choices here decide how well
// data compresses, never whether it can be read.
#include <algorithm>

#include "base/compress/cmpblock.h"
#include "base/compress/cmpcodes.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphash.h"
#include "base/compress/cmpmatch.h"
#include "base/compress/cmprefindex.h"

namespace {

constexpr int64_t kReanchor = 261;  // reference bias 5 + 256

// kWhole: the input fits the match finder's window, whose walks then test less.
template <bool kWhole>
void EncodePlain(CmpIoWriter& writer, const uint8_t* src, uint32_t size) {
    CmpMatchFinder matches(src, size);
    CmpTokenBlock block(writer, false, size);

    CmpMatch pending;
    bool quiet = true;  // the last search found nothing
    uint32_t i = 0;
    while (i < size && !block.hopeless) {
        if (quiet && !pending.length) {
            // Runs of positions with nothing to find become literals in one loop, up
            // to the block's next checkpoint; the block's fields kept in registers.
            // Tried only after a search found nothing: where matches are common the
            // first position would only fall back here.
            quiet = false;
            uint16_t* const tokens = block.tokens;
            uint32_t* const freq = block.literalFreq;
            uint32_t count = block.count;
            const uint32_t room = kCmpBlockUnit - count % kCmpBlockUnit;
            const uint32_t next = matches.template InsertUnmatched<kWhole>(i, size - i > room ? i + room : size, [&](uint32_t p) {
                tokens[count++] = src[p];
                ++freq[src[p]];
            });
            if (next != i) {
                block.count = count;
                if (count % kCmpBlockUnit == 0) CmpTokenBlockCheck(block);
                i = next;
                continue;
            }
        }
        // A pending match that nothing here can beat is taken without searching.
        const bool unbeatable = pending.length >= std::min(kCmpMaxMatch, size - i);
        CmpMatch found;
        if (unbeatable)
            matches.Insert(i);
        else
            found = matches.template FindAndInsert<kWhole>(i, pending.length);
        if (pending.length && pending.length >= found.length) {
            // The match found one byte earlier is at least as long: take it.
            CmpTokenAddMatch(block, pending.length, pending.distance);
            matches.InsertRun(i + 1, i - 1 + pending.length);
            i = i - 1 + pending.length;
            pending = {};
            continue;
        }
        if (pending.length)
            CmpTokenAddLiteral(block, src[i - 1]);
        else if (found.length == 0)
            CmpTokenAddLiteral(block, src[i]);
        quiet = found.length == 0;
        pending = found;
        ++i;
    }
    CmpTokenBlockFlush(block);
}

}  // namespace

void CmpDictEncode(CmpIoWriter& writer, const uint8_t* src, uint32_t size) {
    writer.Write(2, 4);  // match bias: matches are 3 bytes or more
    if (size == 0) return;
    if (size <= CmpMatchFinder::kWindow)
        EncodePlain<true>(writer, src, size);
    else
        EncodePlain<false>(writer, src, size);
}

void CmpDictEncodeRef(CmpIoWriter& writer, const uint8_t* src, uint32_t size, const uint8_t* ref,
                      uint32_t refSize) {
    writer.Write(2, 4);  // match bias
    writer.Write(5, 4);  // reference bias: copies are 6 bytes or more
    if (size == 0) return;
    const CmpRefIndex index(ref, refSize, src, size);
    CmpMatchFinder matches(src, size);
    CmpHashRing ring(src, size);  // the reference's 6-byte hashes at each search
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
        const bool unbeatable = pending.length >= std::min(kCmpMaxRefCopy, size - i);
        if (!unbeatable) ring.AdvanceTo(i);
        const CmpRefCopy copy = unbeatable ? CmpRefCopy{} : index.Find(i, ring);
        const CmpMatch match = unbeatable ? CmpMatch{} : matches.Find(i, pending.length);
        if (pending.length && pending.length >= std::max(match.length, copy.length)) {
            if (pending.copy) {
                CmpTokenAddRefCopy(block, pending.length, static_cast<int32_t>(pending.offset));
                lastCopy = pending.position;
            } else {
                CmpTokenAddMatch(block, pending.length, pending.distance);
            }
            matches.InsertRun(i, i - 1 + pending.length);
            predicted = pending.nextPredicted;
            i = i - 1 + pending.length;
            pending = {};
            continue;
        }
        if (pending.length)
            CmpTokenAddLiteral(block, src[i - 1]);
        else if (match.length == 0 && copy.length == 0)
            CmpTokenAddLiteral(block, src[i]);
        matches.Insert(i);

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
