// The five levels of the zone map: cell size 96 << L, the range each level's window
// reaches, its extra cells, and the values derived from them for a detail level Q
// (1 or 2). Pure functions; the detail level for new zone maps is process-wide.
#pragma once
#include <cstdint>

constexpr uint32_t ZnLevels = 5;

inline uint32_t ZnCellSize(uint32_t level) { return 96u << level; }
uint32_t ZnRangeUnits(uint32_t level, uint32_t q);
// n = extra cells + U / S; the window is 2n cells a side.
uint32_t ZnHalfSize(uint32_t level, uint32_t q);
// D = (n - 1) S: the distance out to which a level's placements are drawn.
uint32_t ZnLevelRadius(uint32_t level, uint32_t q);

// 0 is taken as 1; zone maps made afterwards copy it.
void ZnSetDetailLevel(uint32_t value);
uint32_t ZnDetailLevel();
