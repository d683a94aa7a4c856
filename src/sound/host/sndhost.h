// Sound as the layers below reach it: the start-up's members of MainHostOps (device
// type, options, the category and EAX files by archive id, initialise, shut down,
// focus) and the game state's GameSoundOps, whose sounds travel as small ids that
// stand for HSound handles. Game thread only.
#pragma once

struct MainHostOps;

// Fills the sound members of the start-up's table; the caller installs it.
void SndFillMainHostOps(MainHostOps* ops);
// Installs the game state's table (null members of it keep nothing neutral).
void SndInstallGameOps();
void SndRemoveGameOps();
// Installs the map's sound table (listener, frame step, the map layers' sounds);
// removing it leaves the map silent.
void SndInstallMapOps();
void SndRemoveMapOps();
// Handles the game's ids still stand for (tests).
unsigned SndGameHandleCount();
