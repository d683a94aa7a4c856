// What the game state asks of the frame engine: broadcasting a game notification
// (a UiNotifyCode with its payload) to every frame registered for the code. Until
// the frame engine installs its table, notifications reach no one. Installed on
// the game thread before use.
#pragma once
#include <cstdint>

struct GameFrameOps {
    // FrNotify: the payload is handed over unchanged; a record only lives for the
    // call, and some codes carry a plain 32-bit value in the pointer instead.
    void (*notify)(uint32_t code, const void* payload);
};

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void GameSetFrameOps(const GameFrameOps* ops);
const GameFrameOps& GameFrame();
