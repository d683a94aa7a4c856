// Test helper: file bytes as a vector and little-endian words read or patched in them.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"

inline std::vector<uint8_t> Bytes(const TArray<uint8_t>& a) { return {a.begin(), a.end()}; }
inline uint32_t Rd32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
inline void Wr32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
