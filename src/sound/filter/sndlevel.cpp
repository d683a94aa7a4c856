// The level filter's envelope: per window of one millisecond the peak pulls the
// level through a velocity whose change is limited, so speech moves the value
// smoothly.
#include "sound/filter/sndlevel.h"

#include <cstring>

#include "base/core/edassert.h"

namespace {
// A full-scale peak of 32768 gives a target of 0.9, well over kMaxLevel, so peaks from about 14564
// up all drive the level towards the 0.4 cap.
constexpr float kPeakScale = 2.7465820e-5f;  // 0.9 / 32768
constexpr float kMaxFall = -0.00004f;
constexpr float kMaxRise = 0.00009f;
constexpr float kMaxLevel = 0.4f;
}  // namespace

CSndLevelFilter::~CSndLevelFilter() { delete[] ring_; }

void CSndLevelFilter::Init(const SndFormat* fmt, uint32_t slots) {
    CSndFilter::Init(fmt, slots);
    Reset();
    delete[] ring_;
    ring_ = slots ? new std::atomic<float>[slots] : nullptr;
    for (uint32_t i = 0; i < slots; ++i) ring_[i].store(0.0f, std::memory_order_relaxed);
    writeIndex_.store(0, std::memory_order_release);
    windowLength_ = fmt->samplesPerSec / 1000;
}

void CSndLevelFilter::Reset() {
    // Rings of 200 slots or fewer would start outside themselves.
    readIndex_.store(slotCount ? kSndLevelReadStart % slotCount : 0, std::memory_order_relaxed);
}

void CSndLevelFilter::CloseWindow() {
    float level = level_.load(std::memory_order_relaxed);
    // The change is the velocity still missing to land on the target in one window. From rest, a
    // full-scale peak is cut to 0.00009, so the level goes 0.00009, 0.00027, 0.00054.
    float change = peak_ * kPeakScale - level - velocity_;
    if (change <= kMaxFall) change = kMaxFall;
    else if (change >= kMaxRise) change = kMaxRise;
    velocity_ += change;
    level += velocity_;
    // Dropping the velocity at either bound lets the next window leave it at once, without first
    // working off the speed gathered on the way.
    if (level < 0.0f) {
        level = 0.0f;
        velocity_ = 0.0f;
    } else if (level > kMaxLevel) {
        level = kMaxLevel;
        velocity_ = 0.0f;
    }
    level_.store(level, std::memory_order_relaxed);
    if (ring_) {
        uint32_t w = writeIndex_.load(std::memory_order_relaxed);
        ring_[w].store(level, std::memory_order_relaxed);
        // Release order publishes the slot before the index, so a reader that acquires this index
        // also sees the level stored above.
        writeIndex_.store((w + 1) % slotCount, std::memory_order_release);
    }
    counted_ = 0;
    peak_ = 0.0f;
}

void CSndLevelFilter::Process(const void* samples, uint32_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(samples);
    for (uint32_t i = 0; i + 2 <= bytes; i += 2) {
        // A full window closes only when the next sample arrives, so windows carry over between
        // calls of any size.
        if (counted_ == windowLength_) CloseWindow();
        int16_t sample;
        std::memcpy(&sample, p + i, 2);
        // Negating as float keeps -32768 exact, since +32768 does not fit in an int16_t.
        float magnitude = sample < 0 ? -float(sample) : float(sample);
        if (magnitude > peak_) peak_ = magnitude;
        ++counted_;
    }
    processed_.store(true, std::memory_order_release);
}

void CSndLevelFilter::GetValue(float* out) {
    if (readStep == 0 || !processed_.load(std::memory_order_acquire) || !ring_) {
        *out = level_.load(std::memory_order_relaxed);
        return;
    }
    uint32_t write = writeIndex_.load(std::memory_order_acquire);
    uint32_t read = readIndex_.load(std::memory_order_relaxed);
    // The reader has caught up: it reports silence and stays put until another window is written.
    if (read == write) {
        *out = 0.0f;
        return;
    }
    *out = ring_[read].load(std::memory_order_relaxed);
    // The index advances by readStep but stops at the write index. With a step of 16 and 5 slots
    // left, it moves 5.
    for (uint32_t step = 0; step < readStep; ++step) {
        read = (read + 1) % slotCount;
        if (read == write) break;
    }
    readIndex_.store(read, std::memory_order_relaxed);
}
