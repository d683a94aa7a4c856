// The character object's route and timers, shared by its notification handler.
#pragma once
#include <cstdint>

#include "game/char/chobject.h"

void ChCliMoveClearRoute(ChCliBase* object);
void ChCliMoveArmFacing(ChCliBase* object);
void ChCliMoveArmMovement(ChCliBase* object);
void ChCliMoveOnArrive(ChCliBase* object, uint32_t sequence);
