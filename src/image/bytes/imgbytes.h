// ImgBytes: reading and writing the little- and big-endian integers of image file
// headers at byte offsets, so every file module packs fields the same way. Pure
// inline functions: any thread.
#pragma once
#include <cstdint>

inline uint16_t ImgRdLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ImgRdLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ImgRdBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t ImgRdBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void ImgWrLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void ImgWrLe32(uint8_t* p, uint32_t v) {
    ImgWrLe16(p, v);
    ImgWrLe16(p + 2, v >> 16);
}
inline void ImgWrBe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void ImgWrBe32(uint8_t* p, uint32_t v) {
    ImgWrBe16(p, v >> 16);
    ImgWrBe16(p + 2, v);
}
