// The byte writer the model writers share: little-endian appends to a growing buffer.
#pragma once
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "model/write/mdlwrite.h"

namespace mdlwrite {

struct Out {
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v) { U8(v), U8(v >> 8); }
    void U32(uint32_t v) { U16(v), U16(v >> 16); }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Zero(uint64_t n) { b.insert(b.end(), n, 0); }
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    }
    void Bytes(const std::vector<uint8_t>& from, uint32_t begin, uint32_t end) {
        b.insert(b.end(), from.begin() + begin, from.begin() + end);
    }
    void Bytes(const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
    }
    // Overwrites the bytes written since `from` with `data` when it is not empty (it
    // must be exactly as long).
    void Fill(size_t from, const std::vector<uint8_t>& data) {
        if (data.empty()) return;
        if (data.size() != b.size() - from) throw std::length_error("MdlWrite: record bytes of the wrong size");
        std::copy(data.begin(), data.end(), b.begin() + std::ptrdiff_t(from));
    }
    void Mark(std::vector<MdlSectionEnd>* ends, uint32_t code) {
        if (ends) ends->push_back({code, uint32_t(b.size())});
    }
};

}  // namespace mdlwrite
