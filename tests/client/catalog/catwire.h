// A game-server message in its wire form, written field by field from its catalogue
// definition: the 16-bit id, then each number in its width, texts as a 16-bit length
// and the units without terminator. Shared by the game-state tests that feed CatFeed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CatWire {
public:
    explicit CatWire(uint32_t id) { U16(id); }
    CatWire& U8(uint32_t v) { return Put(v, 1); }
    CatWire& U16(uint32_t v) { return Put(v, 2); }
    CatWire& U32(uint32_t v) { return Put(v, 4); }
    CatWire& Str(const std::u16string& s) {
        U16(static_cast<uint32_t>(s.size()));
        for (char16_t ch : s) U16(ch);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    CatWire& Put(uint32_t v, uint32_t n) {
        for (uint32_t b = 0; b < n; ++b) bytes_.push_back(static_cast<uint8_t>(v >> (8 * b)));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};
