/*
 * Derives ranges, window sizes and draw radii from two constant tables, and holds the process-wide
 * detail level.
 */
#include "map/zones/znlevels.h"

#include "base/core/edassert.h"

namespace {
constexpr uint32_t kRange[ZnLevels] = {1920, 4416, 7296, 12288, 15360};
constexpr uint32_t kExtra[ZnLevels] = {4, 1, 1, 1, 1};
uint32_t g_detail = 1;
}  // namespace

uint32_t ZnRangeUnits(uint32_t level, uint32_t q) {
    ED_ASSERT(level < ZnLevels);
    // At q 2 level 0 reaches 7680, not the 3840 its table entry would give.
    if (level == 0 && q >= 2) return 3840 * q;
    return q * kRange[level];
}

uint32_t ZnHalfSize(uint32_t level, uint32_t q) { return kExtra[level] + ZnRangeUnits(level, q) / ZnCellSize(level); }

// Level 1 at q 1 has 1 + 4416 / 192 = 24 cells, so the radius is 23 x 192 = 4416.
uint32_t ZnLevelRadius(uint32_t level, uint32_t q) { return (ZnHalfSize(level, q) - 1) * ZnCellSize(level); }

void ZnSetDetailLevel(uint32_t value) { g_detail = value ? value : 1; }
uint32_t ZnDetailLevel() { return g_detail; }
