// Decoders of the dictionary coder. Every length, distance and reference position is
// checked against the buffers before a byte moves; a stream that runs out reads as
// zero bits, whose empty tables decode as literal zeros until the output is full.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/compress/cmpcodes.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"

namespace {

// Copies `length` bytes forward in chunks of kChunk, overrunning the end by less than
// a chunk. Each chunk is read after the one before it is written, so a distance of a
// chunk or more repeats the recent bytes as a byte-by-byte copy would.
template <uint32_t kChunk>
inline void CopyChunks(uint8_t* to, const uint8_t* from, uint32_t length) {
    uint8_t* const end = to + length;
    do {
        uint8_t chunk[kChunk];
        memcpy(chunk, from, kChunk);
        memcpy(to, chunk, kChunk);
        from += kChunk;
        to += kChunk;
    } while (to < end);
}

// Output copy of a match: overlapping copies repeat the recent bytes, as a forward
// byte-by-byte copy would. `slack` is the output room past the match, which the
// chunked copies overrun into; later tokens write those bytes again.
inline void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length, uint32_t slack) {
    const uint8_t* from = to - distance;
    if (distance >= 16 && slack >= 16) [[likely]] {
        CopyChunks<16>(to, from, length);
    } else if (distance >= 8 && slack >= 8) {
        CopyChunks<8>(to, from, length);
    } else if (distance >= length) {
        memcpy(to, from, length);
    } else if (distance == 1) {
        memset(to, from[0], length);
    } else {
        for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

// A match's length and distance codes come with their extra bits in the tables'
// words: one shift takes both, and the extra bits' value is cut from the window as
// it was, off the path from one table read to the next.
constexpr auto kDistanceExtra = [] {
    std::array<uint8_t, kCmpDistanceSymbols> bits{};
    for (uint32_t t = 0; t < kCmpDistanceSymbols; ++t) bits[t] = static_cast<uint8_t>(CmpMagnitudeExtra(t));
    return bits;
}();
constexpr auto kDistanceBase = [] {
    std::array<uint32_t, kCmpDistanceSymbols> base{};
    for (uint32_t t = 0; t < kCmpDistanceSymbols; ++t) base[t] = CmpMagnitudeBase(t);
    return base;
}();
// The extra bits of the length symbols: a match's, then a reference copy's.
constexpr auto kLengthSymbolExtra = [] {
    std::array<uint8_t, kCmpRefModeSymbols - kCmpMatchSymbol> bits{};
    for (uint32_t k = 0; k < bits.size(); ++k) bits[k] = kCmpLengthExtra[k % kCmpLengthCodes];
    return bits;
}();
constexpr CmpHuffExtra kDistanceCodeExtra{0, kCmpDistanceSymbols, kDistanceExtra.data()};

// The extra bits' value of a first-level word of a table read with them.
inline uint32_t TakeWithExtra(CmpIoReader& reader, uint32_t word) {
    return reader.ReadLast(word & 0xFF, (word >> 8) & 0x1F);
}

template <bool kRef>
bool Decode(CmpIoReader& stream, uint8_t* out, uint32_t size, const uint8_t* ref, uint32_t refSize) {
    const uint32_t matchBias = stream.Read(4) + 1;
    const uint32_t refBias = kRef ? stream.Read(4) + 1 : 0;
    if (size == 0) return true;

    const uint32_t litLimit = kRef ? kCmpRefModeSymbols : kCmpPlainSymbols;
    const CmpHuffExtra lengthCodes{kCmpMatchSymbol, litLimit - kCmpMatchSymbol, kLengthSymbolExtra.data()};
    // The stream's length bias folded into the length codes once.
    uint32_t lengthBase[kCmpLengthCodes];
    for (uint32_t k = 0; k < kCmpLengthCodes; ++k) lengthBase[k] = kCmpLengthBase[k] + matchBias;
    const int64_t reanchor = static_cast<int64_t>(refBias) - 1 + 256;
    CmpHuffTable literals{CmpHuffTable::Unread{}}, distances{CmpHuffTable::Unread{}}, offsets{CmpHuffTable::Unread{}};
    uint32_t pos = 0;
    int64_t predicted = 0, lastCopy = 0;  // reference positions P and Q

    while (pos < size) {
        CmpHuffReadTable(literals, stream, lengthCodes);
        CmpHuffReadTable(distances, stream, kDistanceCodeExtra);
        if (kRef) CmpHuffReadTable(offsets, stream);
        const uint32_t tokens = (stream.Read(4) + 1) * kCmpBlockUnit;
        // A local copy whose address never escapes stays in registers, where the
        // output's byte stores cannot alias it.
        CmpIoReader reader = stream;
        const auto done = [&](bool ok) {
            stream = reader;
            return ok;
        };

        // A literal takes a token and a byte, so the token count's end sits at a fixed
        // output position until a copy moves it on: one compare bounds each literal.
        const uint32_t litShift = literals.WindowShift(), distShift = distances.WindowShift();
        uint64_t tokenEnd = pos + uint64_t{tokens};
        uint32_t stop = static_cast<uint32_t>(std::min<uint64_t>(tokenEnd, size));
        while (pos < stop) {
            const uint32_t word = literals.Word(reader.Window(), litShift);
            if (word < kCmpLiteralSymbols << 16) {
                reader.Skip(word & 0xFFFF);
                out[pos++] = static_cast<uint8_t>(word >> 16);
                if (kRef) ++predicted;
                continue;
            }
            int32_t sym = static_cast<int32_t>(word >> 16);
            uint32_t lengthExtra;
            if (word & 0x8000) {
                sym = literals.Decode(reader);
                const uint32_t k = static_cast<uint32_t>(sym) - kCmpMatchSymbol;
                lengthExtra = k < lengthCodes.count ? reader.Read(kLengthSymbolExtra[k]) : 0;
            } else {
                lengthExtra = TakeWithExtra(reader, word);
            }
            if (static_cast<uint32_t>(sym) < kCmpLiteralSymbols) {  // a literal with a long code
                out[pos++] = static_cast<uint8_t>(sym);
                if (kRef) ++predicted;
                continue;
            }
            if (sym < 0 || static_cast<uint32_t>(sym) >= litLimit) return done(false);

            if (static_cast<uint32_t>(sym) < kCmpRefSymbol) {
                const uint32_t k = static_cast<uint32_t>(sym) - kCmpMatchSymbol;
                const uint32_t length = lengthBase[k] + lengthExtra;
                const uint32_t distWord = distances.Word(reader.Window(), distShift);
                int32_t t = static_cast<int32_t>(distWord >> 16);
                uint32_t distExtra;
                if (distWord & 0x8000) {
                    t = distances.Decode(reader);
                    if (t < 0 || static_cast<uint32_t>(t) >= kCmpDistanceSymbols) return done(false);
                    distExtra = reader.Read(kDistanceExtra[static_cast<uint32_t>(t)]);
                } else {
                    if (static_cast<uint32_t>(t) >= kCmpDistanceSymbols) return done(false);
                    distExtra = TakeWithExtra(reader, distWord);
                }
                const uint32_t d = kDistanceBase[static_cast<uint32_t>(t)] + distExtra;
                if (length > size - pos || d >= pos) return done(false);
                CopyMatch(out + pos, d + 1, length, size - pos - length);
                pos += length;
                if (kRef) predicted += length;
                tokenEnd += length - 1;
                stop = static_cast<uint32_t>(std::min<uint64_t>(tokenEnd, size));
                continue;
            }

            const uint32_t k = static_cast<uint32_t>(sym) - kCmpRefSymbol;
            const uint32_t length = kCmpLengthBase[k] + lengthExtra + refBias;
            const int32_t v = offsets.Decode(reader);
            if (v < 0 || static_cast<uint32_t>(v) >= kCmpOffsetSymbols) return done(false);
            const uint32_t m = static_cast<uint32_t>(v) >> 1;
            const int64_t magnitude = CmpMagnitudeBase(m) + reader.Read(CmpMagnitudeExtra(m));
            const int64_t x = predicted + ((v & 1) ? -magnitude : magnitude);
            if (length > size - pos || x < 0 || x + length > refSize) return done(false);
            memcpy(out + pos, ref + x, length);
            pos += length;
            tokenEnd += length - 1;
            stop = static_cast<uint32_t>(std::min<uint64_t>(tokenEnd, size));
            // Copies near the previous one re-anchor the prediction on the reference.
            const int64_t jump = x > lastCopy ? x - lastCopy : lastCopy - x;
            predicted = jump > reanchor ? predicted + length : x + length;
            lastCopy = x;
        }
        stream = reader;
    }
    return true;
}

}  // namespace

bool CmpDictDecode(CmpIoReader& reader, uint8_t* out, uint32_t outSize) {
    return Decode<false>(reader, out, outSize, nullptr, 0);
}

bool CmpDictDecodeRef(CmpIoReader& reader, uint8_t* out, uint32_t outSize, const uint8_t* ref,
                      uint32_t refSize) {
    return Decode<true>(reader, out, outSize, ref, refSize);
}
