// Characters in water: a character view's in-water and below-the-line bits follow its
// feet against the map's water level. The focus character entering the water splashes
// and gets its water ghost, a ripple that follows it on the surface, plays the moving
// or standing ripple as it walks or stops, and ends when it leaves the water or dies.
// Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

// The splash and ripple models of a water kind (0..3); 0 when the kind has none.
uint32_t CharWaterSplashModel(uint32_t kind);
uint32_t CharWaterRippleModel(uint32_t kind);
constexpr uint32_t CharWaterMoving = 0x58EF8DB8, CharWaterStanding = 0xC45A93E0;

// The frame's water step: the bits, and on entering the splash and the water ghost.
void CharViewWater(CharView* view);
// The character started or stopped moving: in water its ghost plays the matching ripple.
void CharViewWaterMotion(CharView* view, bool moving);
// The character's water ghost ends (shown or still waiting for its file).
void CharViewEndWaterGhost(CharView* view);
