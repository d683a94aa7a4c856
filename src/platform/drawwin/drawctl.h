// Painting helpers for the simple controls of drawn windows (frames, push buttons,
// check boxes, edit boxes, wrapped paragraphs) and their hit tests. Used inside an
// owner's draw operation, on the windows' thread.
#pragma once
#include <cstdint>

#include "platform/drawwin/drawwin.h"

struct OsCanvas {
    uint8_t* pixels;
    uint32_t width;   // in pixels; rows of width * 3 bytes
    uint32_t height;
};

void OsCanvasFill(const OsCanvas& canvas, const OsRect& rect, uint32_t rgb);
void OsCanvasFrame(const OsCanvas& canvas, const OsRect& rect, uint32_t rgb);
bool OsRectContains(const OsRect& rect, int32_t x, int32_t y);

// A control's label without its mnemonic marks ("&Send" shows "Send"; "&&" shows "&").
void OsStripMnemonic(char* out, const char* label, uint32_t capacity);

void OsDrawButton(COsWindow* owner, const OsCanvas& canvas, uint32_t font, const OsRect& rect, const char* label,
                  bool isDefault, bool pressed);
void OsDrawCheckBox(COsWindow* owner, const OsCanvas& canvas, uint32_t font, const OsRect& rect, const char* label,
                    bool checked, bool enabled);
// Draws the text's lines, each wrapped to the rectangle, from the first line on, until
// the rectangle is full; returns the lines drawn.
uint32_t OsDrawParagraph(COsWindow* owner, uint32_t font, uint32_t rgb, const OsRect& rect, const char* text,
                         uint32_t firstLine = 0);
