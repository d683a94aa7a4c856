// World flags: up to four flag models planted on the map as ghosts with no end, one
// per flag number 0..3. Game thread only; AvFlagsShutdown frees the table.
#pragma once
#include <cstdint>

#include "game/host/mapops.h"

struct AvGhost;

constexpr uint32_t AvFlagMax = 3;
// The archive files of the flag models.
constexpr uint32_t AvFlagModelIds[AvFlagMax + 1] = {254690, 254695, 254696, 254697};

// Plants flag 0..3 at a point (height from the ground there), replacing the flag's
// model; while selection is suspended it only removes it. A flag above 3 (server
// data) is logged at level 2 and ignored. With downloads on, the model's file is asked
// for first and the flag planted by AvFlagsPoll once it has arrived.
void AvFlagShow(uint32_t flag, const PathPosition& at);
// Per frame: plants the flags whose files have arrived.
void AvFlagsPoll();
bool AvFlagWaits(uint32_t flag);
void AvFlagRemove(uint32_t flag);
void AvFlagsShutdown();
// The table: its length and the ghost of a flag (null when none).
uint32_t AvFlagCount();
AvGhost* AvFlagGhost(uint32_t flag);
