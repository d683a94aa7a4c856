// The game window over SDL2: starts SDL's video, makes the window, and serves the
// input layer's window operations, the input-method context and the clipboard from
// SDL. SDL events become the window messages of the input queue as they are pumped.
// Game thread only (SDL's video thread), except the asynchronous key state.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"

struct SDL_Window;

// Null driver: SDL's choice ("dummy" or "offscreen" run without a display). False,
// logged, when SDL's video cannot start.
bool SdlInputStartup(const char* videoDriver);
void SdlInputShutdown();

// The game window; 0 when SDL refuses (logged). Its size arrives as the first message.
OsWindow SdlWindowCreate(const char* title, int32_t width, int32_t height, uint32_t sdlFlags);
SDL_Window* SdlWindowGet(OsWindow window);
// SDL_DestroyWindow that leaves the thread's GL context current on the window it was
// current on (SDL may drop it while tearing down another window).
void SdlWindowDestroy(SDL_Window* window);
