// What the game state asks of the models subsystem: preloading a model file by its
// archive file name so that a later view finds it ready. Until models install their
// table nothing is preloaded. Installed on the game thread before use.
#pragma once

struct GameModelOps {
    void (*preload)(const char16_t* fileName);  // ModelPreload
};

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void GameSetModelOps(const GameModelOps* ops);
const GameModelOps& GameModels();
