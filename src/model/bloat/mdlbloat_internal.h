// Unaligned little-endian reads and appends shared by the expansion modules.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace mdlbloat {

template <typename T>
T Get(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
void Put(std::vector<uint8_t>* out, T value) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), p, p + sizeof(T));
}

}  // namespace mdlbloat
