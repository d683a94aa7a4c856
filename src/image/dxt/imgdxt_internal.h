// Helpers shared by the codec's source files; no other folder includes this.
#pragma once
#include <cstdint>
#include <cstring>

#include "image/dxt/imgdxt.h"

namespace imgdxt {

inline uint32_t Load16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store64(void* p, uint64_t v) { std::memcpy(p, &v, 8); }

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr uint32_t A(uint32_t c) { return c >> 24; }
constexpr uint32_t R(uint32_t c) { return c >> 16 & 0xFF; }
constexpr uint32_t G(uint32_t c) { return c >> 8 & 0xFF; }
constexpr uint32_t B(uint32_t c) { return c & 0xFF; }

// The colour search (imgdxt_color.cpp): end points and index word of one colour
// half for the texels at or above threshold << 24.
void EncodeColor(uint32_t endpoints[2], uint32_t* indices, const ArgbColor pixels[16], uint32_t threshold);

}  // namespace imgdxt
