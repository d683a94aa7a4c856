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

// Copies 4 bytes or more from a source apart from the destination, and fills 16
// bytes or more with one byte, in chunks, the last one ending at the end: what
// memcpy and memset would write, without a call.
inline void CopyApart(uint8_t* to, const uint8_t* from, uint32_t length) {
    if (length < 16) {
        const uint32_t chunk = length < 8 ? 4 : 8;
        uint64_t head, tail;
        memcpy(&head, from, chunk);
        memcpy(&tail, from + length - chunk, chunk);
        memcpy(to, &head, chunk);
        memcpy(to + length - chunk, &tail, chunk);
        return;
    }
    const uint32_t last = length - 16;
    uint32_t k = 0;
    for (; k + 16 < last; k += 32) {
        memcpy(to + k, from + k, 16);
        memcpy(to + k + 16, from + k + 16, 16);
    }
    if (k < last) memcpy(to + k, from + k, 16);
    memcpy(to + last, from + last, 16);
}

inline void FillRun(uint8_t* to, uint8_t byte, uint32_t length) {
    uint8_t run[16];
    memset(run, byte, sizeof run);
    const uint32_t last = length - 16;
    for (uint32_t k = 0; k < last; k += 16) memcpy(to + k, run, 16);
    memcpy(to + last, run, 16);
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

// One stream's tables and the state of its decoding between tokens.
template <bool kRef>
struct Decoder {
    static constexpr uint32_t kLitLimit = kRef ? kCmpRefModeSymbols : kCmpPlainSymbols;
    static constexpr CmpHuffExtra kLengthCodes{kCmpMatchSymbol, kLitLimit - kCmpMatchSymbol, kLengthSymbolExtra.data()};

    uint8_t* out;
    uint32_t size;
    const uint8_t* ref;
    uint32_t refSize;
    uint32_t refBias;
    int64_t reanchor;
    // The stream's length bias folded into the length codes once.
    uint32_t lengthBase[kCmpLengthCodes];
    CmpHuffTable literals{CmpHuffTable::Unread{}}, distances{CmpHuffTable::Unread{}}, offsets{CmpHuffTable::Unread{}};

    CmpIoReader reader;
    uint32_t pos = 0;
    uint64_t tokenEnd = 0;  // the output position where the block's token count ends
    int64_t predicted = 0, lastCopy = 0;  // reference positions P and Q
    // A copy that Tokens() leaves to its caller, written at `pos - copyLength`: a
    // match's from copyDistance back, or a reference copy's from copyFrom.
    uint32_t copyDistance = 0, copyLength = 0;
    const uint8_t* copyFrom = nullptr;

    Decoder(CmpIoReader& stream, uint8_t* out, uint32_t size, const uint8_t* ref, uint32_t refSize)
        : out(out), size(size), ref(ref), refSize(refSize), reader(stream) {
        const uint32_t matchBias = reader.Read(4) + 1;
        refBias = kRef ? reader.Read(4) + 1 : 0;
        reanchor = static_cast<int64_t>(refBias) - 1 + 256;
        for (uint32_t k = 0; k < kCmpLengthCodes; ++k) lengthBase[k] = kCmpLengthBase[k] + matchBias;
    }

    enum class Exit { kBlockEnd, kToken, kCopy, kRefCopy, kCorrupt };
    Exit Tokens();
    bool Token();
};

// The common tokens: literals, matches and reference copies with first-level codes.
// It stops at any other token, unread, for Token(), and after a very short reference
// copy or a match whose copy needs more care, with the copy left to the caller.
// Nothing here calls out, so that the reader stays in registers; out of line, so
// that the calls around it cannot change that.
template <bool kRef>
__attribute__((noinline)) typename Decoder<kRef>::Exit Decoder<kRef>::Tokens() {
    CmpIoReader r = reader;
    uint32_t at = pos;
    uint64_t end = tokenEnd;
    int64_t p = predicted, last = lastCopy;
    uint8_t* const o = out;
    const uint32_t n = size;
    const uint32_t litShift = literals.WindowShift(), distShift = distances.WindowShift();
    const uint32_t offsetShift = offsets.WindowShift();
    // A literal takes a token and a byte, so the token count's end sits at a fixed
    // output position until a copy moves it on: one compare bounds each literal.
    uint32_t stop = static_cast<uint32_t>(std::min<uint64_t>(end, n));
    Exit exit = Exit::kBlockEnd;
    while (at < stop) {
        const uint64_t window = r.Window();
        const uint32_t word = literals.Word(window, litShift);
        if (word < kCmpLiteralSymbols << 16) {
            r.Skip(word & 0xFFFF);
            o[at++] = static_cast<uint8_t>(word >> 16);
            if (kRef) ++p;
            continue;
        }
        // A short code and its extra bits take 16 bits at most, and the window holds
        // 32: the next code is read before the refill. (A long code's mark would
        // shift too far; its next word is never used.)
        const uint32_t sym = word >> 16;
        const uint64_t after = window << (word & 0x1F);
        if (kRef && sym >= kCmpRefSymbol && sym < kLitLimit && !(word & 0x8000)) {
            const uint32_t offsetWord = offsets.Word(after, offsetShift);
            const uint32_t v = offsetWord >> 16;
            if ((offsetWord & 0x8000) || v >= kCmpOffsetSymbols) {
                exit = Exit::kToken;
                break;
            }
            const uint32_t length = kCmpLengthBase[sym - kCmpRefSymbol] + TakeWithExtra(r, word) + refBias;
            r.Skip(offsetWord & 0xFFFF);
            const uint32_t m = v >> 1;
            const int64_t magnitude = CmpMagnitudeBase(m) + r.Read(CmpMagnitudeExtra(m));
            const int64_t x = p + ((v & 1) ? -magnitude : magnitude);
            if (length > n - at || x < 0 || x + length > refSize) {
                exit = Exit::kCorrupt;
                break;
            }
            uint8_t* const to = o + at;
            at += length;
            end += length - 1;
            stop = static_cast<uint32_t>(std::min<uint64_t>(end, n));
            // Copies near the previous one re-anchor the prediction on the reference.
            const int64_t jump = x > last ? x - last : last - x;
            p = jump > reanchor ? p + length : x + length;
            last = x;
            if (length < 4) {
                copyFrom = ref + x;
                copyLength = length;
                exit = Exit::kRefCopy;
                break;
            }
            CopyApart(to, ref + x, length);
            continue;
        }
        const uint32_t distWord = distances.Word(after, distShift);
        const uint32_t t = distWord >> 16;
        if ((word & 0x8000) || sym >= kCmpRefSymbol || (distWord & 0x8000) || t >= kCmpDistanceSymbols) {
            exit = Exit::kToken;
            break;
        }
        const uint32_t length = lengthBase[sym - kCmpMatchSymbol] + TakeWithExtra(r, word);
        const uint32_t d = kDistanceBase[t] + TakeWithExtra(r, distWord);
        if (length > n - at || d >= at) {
            exit = Exit::kCorrupt;
            break;
        }
        uint8_t* const to = o + at;
        const uint32_t slack = n - at - length;
        at += length;
        if (kRef) p += length;
        end += length - 1;
        stop = static_cast<uint32_t>(std::min<uint64_t>(end, n));
        if (d >= 15 && slack >= 16) [[likely]] {
            CopyChunks<16>(to, to - d - 1, length);
        } else if (d >= 7 && slack >= 8) {
            CopyChunks<8>(to, to - d - 1, length);
        } else if (d == 0 && length >= 16) {
            FillRun(to, to[-1], length);
        } else {
            copyDistance = d + 1;
            copyLength = length;
            exit = Exit::kCopy;
            break;
        }
    }
    reader = r;
    pos = at;
    tokenEnd = end;
    predicted = p;
    lastCopy = last;
    return exit;
}

// Any one token, the long codes and reference copies included.
template <bool kRef>
bool Decoder<kRef>::Token() {
    const uint32_t word = literals.Word(reader.Window(), literals.WindowShift());
    int32_t sym = static_cast<int32_t>(word >> 16);
    uint32_t lengthExtra;
    if (word & 0x8000) {
        sym = literals.Decode(reader);
        const uint32_t k = static_cast<uint32_t>(sym) - kCmpMatchSymbol;
        lengthExtra = k < kLengthCodes.count ? reader.Read(kLengthSymbolExtra[k]) : 0;
    } else {
        lengthExtra = TakeWithExtra(reader, word);
    }
    if (static_cast<uint32_t>(sym) < kCmpLiteralSymbols) {
        out[pos++] = static_cast<uint8_t>(sym);
        if (kRef) ++predicted;
        return true;
    }
    if (sym < 0 || static_cast<uint32_t>(sym) >= kLitLimit) return false;

    if (static_cast<uint32_t>(sym) < kCmpRefSymbol) {
        const uint32_t k = static_cast<uint32_t>(sym) - kCmpMatchSymbol;
        const uint32_t length = lengthBase[k] + lengthExtra;
        const uint32_t distWord = distances.Word(reader.Window(), distances.WindowShift());
        int32_t t = static_cast<int32_t>(distWord >> 16);
        uint32_t distExtra;
        if (distWord & 0x8000) {
            t = distances.Decode(reader);
            if (t < 0 || static_cast<uint32_t>(t) >= kCmpDistanceSymbols) return false;
            distExtra = reader.Read(kDistanceExtra[static_cast<uint32_t>(t)]);
        } else {
            if (static_cast<uint32_t>(t) >= kCmpDistanceSymbols) return false;
            distExtra = TakeWithExtra(reader, distWord);
        }
        const uint32_t d = kDistanceBase[static_cast<uint32_t>(t)] + distExtra;
        if (length > size - pos || d >= pos) return false;
        CopyMatch(out + pos, d + 1, length, size - pos - length);
        pos += length;
        if (kRef) predicted += length;
        tokenEnd += length - 1;
        return true;
    }

    const uint32_t k = static_cast<uint32_t>(sym) - kCmpRefSymbol;
    const uint32_t length = kCmpLengthBase[k] + lengthExtra + refBias;
    const int32_t v = offsets.Decode(reader);
    if (v < 0 || static_cast<uint32_t>(v) >= kCmpOffsetSymbols) return false;
    const uint32_t m = static_cast<uint32_t>(v) >> 1;
    const int64_t magnitude = CmpMagnitudeBase(m) + reader.Read(CmpMagnitudeExtra(m));
    const int64_t x = predicted + ((v & 1) ? -magnitude : magnitude);
    if (length > size - pos || x < 0 || x + length > refSize) return false;
    memcpy(out + pos, ref + x, length);
    pos += length;
    tokenEnd += length - 1;
    // Copies near the previous one re-anchor the prediction on the reference.
    const int64_t jump = x > lastCopy ? x - lastCopy : lastCopy - x;
    predicted = jump > reanchor ? predicted + length : x + length;
    lastCopy = x;
    return true;
}

template <bool kRef>
bool Decode(CmpIoReader& stream, uint8_t* out, uint32_t size, const uint8_t* ref, uint32_t refSize) {
    Decoder<kRef> decoder(stream, out, size, ref, refSize);
    const auto done = [&](bool ok) {
        stream = decoder.reader;
        return ok;
    };
    if (size == 0) return done(true);
    while (decoder.pos < size) {
        CmpHuffReadTable(decoder.literals, decoder.reader, decoder.kLengthCodes);
        CmpHuffReadTable(decoder.distances, decoder.reader, kDistanceCodeExtra);
        if (kRef) CmpHuffReadTable(decoder.offsets, decoder.reader);
        decoder.tokenEnd = decoder.pos + uint64_t{(decoder.reader.Read(4) + 1) * kCmpBlockUnit};
        for (;;) {
            const auto exit = decoder.Tokens();
            if (exit == Decoder<kRef>::Exit::kBlockEnd) break;
            if (exit == Decoder<kRef>::Exit::kCorrupt) return done(false);
            if (exit == Decoder<kRef>::Exit::kCopy) {
                const uint32_t at = decoder.pos - decoder.copyLength;
                CopyMatch(out + at, decoder.copyDistance, decoder.copyLength, size - decoder.pos);
            } else if (exit == Decoder<kRef>::Exit::kRefCopy) {
                memcpy(out + decoder.pos - decoder.copyLength, decoder.copyFrom, decoder.copyLength);
            } else if (!decoder.Token()) {
                return done(false);
            }
        }
    }
    return done(true);
}

}  // namespace

bool CmpDictDecode(CmpIoReader& reader, uint8_t* out, uint32_t outSize) {
    return Decode<false>(reader, out, outSize, nullptr, 0);
}

bool CmpDictDecodeRef(CmpIoReader& reader, uint8_t* out, uint32_t outSize, const uint8_t* ref,
                      uint32_t refSize) {
    return Decode<true>(reader, out, outSize, ref, refSize);
}
