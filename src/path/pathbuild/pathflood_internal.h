// The bloat-time flood grid shared by the flood's files.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

namespace pathflood {

inline constexpr float kCell = 96.0f;

enum Flag : uint32_t {
    Blocked = 1,
    Steep = 2,
    Visited = 4,
    Protected = 0x10,
    NearProtected = 0x20,
};

struct Entry {
    float slope;
    uint32_t flags;
};

struct Grid {
    uint32_t cols = 0, rows = 0, n = 0;  // n: entries per row
    float x0 = 0, y1 = 0;                // top-left corner
    TArray<Entry> e;
    Entry& At(uint32_t col, uint32_t row, uint32_t tri) { return e[row * n + 2 * col + tri]; }
    bool CellProtected(uint32_t col, uint32_t row) {
        return ((At(col, row, 0).flags | At(col, row, 1).flags) & Protected) != 0;
    }
};

struct LoopVertex {
    float x, y;
    uint32_t flags;
};

// Simplifies one closed loop (last vertex equal to the first); false when the
// result breaks an invariant. out is empty when the loop gives nothing.
bool Simplify(Grid& g, const TArray<LoopVertex>& loop, TArray<LoopVertex>* out);

}  // namespace pathflood
