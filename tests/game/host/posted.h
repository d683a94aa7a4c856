// A notification the game state posted to the frame engine as the tests record it:
// its code and the payload's words (pointers left out), printable in failures.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

struct GamePosted {
    uint32_t code;
    std::vector<uint32_t> words;
    bool operator==(const GamePosted&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const GamePosted& p) {
    os << std::hex << "0x" << p.code << std::dec << " {";
    for (uint32_t w : p.words) os << " " << w;
    return os << " }";
}
