// The drawn windows over SDL2 and FreeType: starts SDL's video and timers and
// installs the window system of platform/drawwin. Events of other windows (the game
// window) still reach the game's window procedure. Game thread only.
#pragma once

// Null driver: SDL's choice ("dummy" or "offscreen" run without a display). False,
// logged, when SDL's video or FreeType cannot start.
bool SdlDrawStartup(const char* videoDriver);
void SdlDrawShutdown();
// After start-up: whether the windows would be seen by no one. Without a display SDL
// falls back to a driver that draws off screen; a driver named by the program or by
// the user's SDL_VIDEODRIVER is taken as meant. False before start-up.
bool SdlDrawUnseen();
