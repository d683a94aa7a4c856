// Test helper: file bytes as a vector and little-endian words read or patched in them.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "image/bytes/imgbytes.h"

inline std::vector<uint8_t> VectorOf(const TArray<uint8_t>& a) { return {a.begin(), a.end()}; }
inline uint32_t Rd32(const std::vector<uint8_t>& b, size_t at) { return ImgRdLe32(b.data() + at); }
inline void Wr32(std::vector<uint8_t>& b, size_t at, uint32_t v) { ImgWrLe32(b.data() + at, v); }
