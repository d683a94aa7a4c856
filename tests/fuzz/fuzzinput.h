// Helpers of the libFuzzer targets: take numbers and pieces from the front of an
// input, and keep the log quiet (every parser logs what it refuses).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/diag/log.h"

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : at_(data), left_(size) {}
    uint32_t U8() { return Take(1); }
    uint32_t U16() { return Take(2); }
    uint32_t U32() { return Take(4); }
    // A piece of up to `most` bytes, its length taken from the input.
    const uint8_t* Piece(uint32_t most, uint32_t* length) {
        *length = left_ ? U16() % (most + 1) : 0;
        if (*length > left_) *length = uint32_t(left_);
        const uint8_t* piece = at_;
        at_ += *length;
        left_ -= *length;
        return piece;
    }
    const uint8_t* Rest(uint32_t* length) {
        *length = uint32_t(left_);
        return at_;
    }
    size_t Left() const { return left_; }

private:
    uint32_t Take(uint32_t bytes) {
        uint32_t value = 0;
        const uint32_t n = left_ < bytes ? uint32_t(left_) : bytes;
        std::memcpy(&value, at_, n);
        at_ += n;
        left_ -= n;
        return value;
    }
    const uint8_t* at_;
    size_t left_;
};

// Drains the log lines a round wrote, so the capture stays small.
class FuzzQuietLog {
public:
    FuzzQuietLog() : reader_(LogCaptureOpen(0)) {}
    ~FuzzQuietLog() { Drain(); LogCaptureClose(reader_); }
    void Drain() {
        int32_t level;
        while (LogCaptureNext(reader_, &level)) {
        }
    }

private:
    LogReader* reader_;
};
