// Unaligned little-endian reads and appends shared by the expansion modules.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace mdlbloat {

// Copies plain values between byte buffers and typed variables through memcpy, so no address has
// to be aligned. T must be trivially copyable. Cursor builds its checked reads on Get, while Set32
// and Set16 overwrite bytes that are already in the vector.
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

namespace mdlbloat {

// A bounded reader over source bytes: every read checks first, in 64 bits.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;

    bool Has(uint64_t n) const { return uint64_t(end - p) >= n; }
    template <typename T>
    bool Read(T* value) {
        if (!Has(sizeof(T))) return false;
        *value = Get<T>(p);
        p += sizeof(T);
        return true;
    }
    // `at` points into the source buffer and lasts only as long as it does; a failed take moves
    // neither the cursor nor `at`.
    bool Take(uint64_t n, const uint8_t** at) {
        if (!Has(n)) return false;
        *at = p;
        p += n;
        return true;
    }
    bool Copy(uint64_t n, std::vector<uint8_t>* out) {
        const uint8_t* at;
        if (!Take(n, &at)) return false;
        out->insert(out->end(), at, at + n);
        return true;
    }
};

// The bytes from `at` on must already exist: neither setter grows the vector or checks the
// position.
inline void Set32(std::vector<uint8_t>* out, size_t at, uint32_t value) { std::memcpy(out->data() + at, &value, 4); }
inline void Set16(std::vector<uint8_t>* out, size_t at, uint16_t value) { std::memcpy(out->data() + at, &value, 2); }

}  // namespace mdlbloat
