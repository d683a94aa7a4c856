// The PCM format the sound system passes between decoders, filters and devices:
// the fields of the platform's wave-format record in their order, without extra
// bytes. The sound system only makes 16-bit PCM (format tag 1).
#pragma once
#include <cstdint>

struct SndFormat {
    uint16_t formatTag;  // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

constexpr uint16_t kSndFormatPcm = 1;
