// Bit writer and reader of the compressed stream: 32-bit little-endian words, each
// read from its most significant bit down. Internal to the compressor; every writer
// and reader belongs to one call and touches only the caller's buffer.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/core/edassert.h"

static_assert(std::endian::native == std::endian::little, "stream words are stored little-endian");

inline uint32_t CmpLoadWord(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

inline void CmpStoreWord(uint8_t* p, uint32_t w) { memcpy(p, &w, 4); }

// Fills whole words into the destination up to the source size rounded down to a
// word. Words that would land past that are dropped: the output then counts as not
// saving anything and the caller stores the data raw.
class CmpIoWriter {
public:
    CmpIoWriter(void* destination, uint32_t sourceSize)
        : start_(static_cast<uint8_t*>(destination)),
          next_(start_),
          end_(start_ + (sourceSize & ~3u)) {}

    // Writes the low `bits` bits of value, most significant first.
    // The pending bits sit at the bottom of a 64-bit register, so a write is a shift
    // and an or whether or not it completes a word.
    void Write(uint32_t value, uint32_t bits) {
        ED_ASSERT(bits <= 31);
        ED_ASSERT((value >> bits) == 0);
        pending_ = pending_ << bits | value;
        used_ += bits;
        if (used_ >= 32) {
            used_ -= 32;
            Store(static_cast<uint32_t>(pending_ >> used_));
        }
    }

    // Write for a width and value that hold Write's conditions by construction: the
    // block coder's codes and extra bits, which pass here several times a token.
    void WriteFitting(uint32_t value, uint32_t bits) {
        pending_ = pending_ << bits | value;
        used_ += bits;
        if (used_ >= 32) {
            used_ -= 32;
            Store(static_cast<uint32_t>(pending_ >> used_));
        }
    }

    // Stores a partly filled last word, padded with zero bits.
    void Finish() {
        if (used_ > 0) Store(static_cast<uint32_t>(pending_ << (32 - used_)));
        used_ = 0;
        pending_ = 0;
    }

    uint32_t BytesWritten() const { return static_cast<uint32_t>(next_ - start_); }

private:
    void Store(uint32_t word) {
        if (next_ < end_) {
            CmpStoreWord(next_, word);
            next_ += 4;
        }
    }

    uint8_t* start_;
    uint8_t* next_;
    uint8_t* end_;
    uint64_t pending_ = 0;  // the last used_ bits are the word being filled
    uint32_t used_ = 0;     // below 32 between writes
};

// Copies data stored raw. Large copies go in pieces: the C library copies a whole
// megabyte or more another way, which measured slower here than these pieces.
inline void CmpCopyStored(uint8_t* to, const uint8_t* from, uint32_t size) {
    constexpr uint32_t kPiece = 64 << 10;
    while (size > 0) {
        const uint32_t n = std::min(kPiece, size);
        memcpy(to, from, n);
        to += n;
        from += n;
        size -= n;
    }
}

// A 64-bit look-ahead over the stream. Past the last whole word every bit reads as
// zero, so reading never fails and never leaves the buffer; the decoders' range
// checks are what find corrupt data.
class CmpIoReader {
public:
    CmpIoReader(const void* source, uint32_t size)
        : next_(static_cast<const uint8_t*>(source)),
          end_(next_ + (size & ~3u)) {
        if (Remaining() >= 1) window_ = uint64_t{Fetch()} << 32;
        window_ |= Fetch();
    }

    // The next 32 bits of the stream, without consuming them.
    uint32_t Peek32() const { return static_cast<uint32_t>(window_ >> 32); }
    // The next 32 bits or more at the top, zeros below them.
    uint64_t Window() const { return window_; }

    // Consumes and returns the next `bits` bits (0 to 31).
    uint32_t Read(uint32_t bits) {
        const uint32_t value = static_cast<uint32_t>((window_ >> 32) >> (32 - bits));
        Skip(bits);
        return value;
    }

    // Consumes `bits` bits (0 to 31) and returns the last `low` of them: a code and
    // its extra bits in one step.
    uint32_t ReadLast(uint32_t bits, uint32_t low) {
        const uint64_t top = window_ >> 32;
        Skip(bits);
        return static_cast<uint32_t>(top >> (32 - bits)) & ((1u << low) - 1);
    }

    void Skip(uint32_t bits) {
        window_ <<= bits;
        avail_ -= static_cast<int32_t>(bits);
        if (avail_ < 32) {
            window_ |= uint64_t{Fetch()} << (32 - avail_);
            avail_ += 32;
        }
    }

private:
    uint32_t Remaining() const { return static_cast<uint32_t>(end_ - next_) / 4; }

    uint32_t Fetch() {
        if (next_ < end_) {
            const uint32_t w = CmpLoadWord(next_);
            next_ += 4;
            return w;
        }
        return 0;
    }

    const uint8_t* next_;
    const uint8_t* end_;
    uint64_t window_ = 0;
    int32_t avail_ = 64;  // valid bits in the window, 32 or more between reads
};
