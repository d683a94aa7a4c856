// The level filter: a smoothed loudness envelope of one value (0 .. 0.4) per
// millisecond of decoded audio, read 200 slots behind its start as the sound plays.
// The decode thread writes the ring and its write index; the game thread reads.
#pragma once
#include <atomic>
#include <cstdint>

#include "sound/filter/sndfilter.h"

constexpr uint32_t kSndLevelReadStart = 200;  // slots between the envelope's start and the first read

class CSndLevelFilter final : public CSndFilter {
public:
    ~CSndLevelFilter() override;
    void Init(const SndFormat* format, uint32_t slots) override;
    void GetValue(float* out) override;
    void Process(const void* samples, uint32_t bytes) override;
    // The read index goes back to its start (reduced modulo the slot count).
    void Reset() override;

    float Level() const { return level_.load(std::memory_order_relaxed); }
    float Velocity() const { return velocity_; }
    uint32_t WindowLength() const { return windowLength_; }
    uint32_t ReadIndex() const { return readIndex_.load(std::memory_order_relaxed); }
    uint32_t WriteIndex() const { return writeIndex_.load(std::memory_order_relaxed); }
    float Slot(uint32_t index) const { return ring_[index].load(std::memory_order_relaxed); }

private:
    void CloseWindow();

    std::atomic<float>* ring_ = nullptr;
    std::atomic<uint32_t> readIndex_{kSndLevelReadStart};
    std::atomic<uint32_t> writeIndex_{0};
    uint32_t windowLength_ = 0;
    uint32_t counted_ = 0;
    float peak_ = 0.0f;
    std::atomic<float> level_{0.0f};
    float velocity_ = 0.0f;
    std::atomic<bool> processed_{false};
};
