// The spawn ghosts of characters that rise out of the ground: one endless ghost per
// agent, kept in a table by agent id until the character leaves its spawn state or
// its view goes. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

// Makes the view's spawn ghost: false while transformed or for a profession without
// one, true when it exists (made now or before).
bool CharViewSpawnGhost(CharView* view);
void CharViewDropSpawnGhost(CharView* view);
// The frame step: outside its named states (12, 13) a character's spawn links and
// ghost go.
void CharViewEndSpawnState(CharView* view);
void CharSpawnGhostsDropAll();
uint32_t CharSpawnGhostCount();

constexpr uint32_t CharViewSpawnLinked = 0x40;
constexpr uint32_t CharViewSpawnGhostMade = 0x80;
