// Inside the SDL form of the drawn windows: the FreeType fonts and the hand-over of
// SDL events between the game window and the drawn windows.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/drawwin/drawwin.h"

bool SdlFontStartup();
void SdlFontShutdown();
uintptr_t SdlFontCreate(int32_t height, bool bold, bool underline);
void SdlFontDestroy(uintptr_t font);
int32_t SdlFontMeasure(uintptr_t font, const char16_t* text, uint32_t count, int32_t maxWidth, uint32_t* fit);
void SdlFontDraw(uintptr_t font, const OsDrawTarget& target, int32_t x, int32_t y, const OsRect& clip,
                 const char16_t* text, uint32_t count, const uint8_t colour[3]);

// Hands an event of a drawn window to its procedure; false for any other event.
bool SdlDrawDispatch(const SDL_Event& event);
