// The developers' text-style dialog: a top-level window listing the interface's fifteen
// text styles, each with a sample line and a description of its font, effects, colour
// and line height, then one sample line per named markup colour. Game thread only.
#pragma once
#include <cstdint>
#include <string>

#include "frame/api/frapi.h"

// The description lines of one style as the dialog prints them.
struct DlgDevTextStyle {
    uint32_t index;      // style 0..14
    uint32_t font;       // the style's font index
    uint32_t effects;    // effect word
    uint32_t red, green, blue;
    float height;        // line height of the font
};
std::string DlgDevTextDescribe(const DlgDevTextStyle& style);
// Just the effects part: "    * Effects: 0x11 (Bold, Shadow)".
std::string DlgDevTextEffects(uint32_t effects);
// "0xABC (10, 11, 12)".
std::string DlgDevTextColour(uint32_t red, uint32_t green, uint32_t blue);
// Names, empty outside the named ranges.
const char* DlgDevTextStyleName(uint32_t index);
const char* DlgDevTextFontName(uint32_t index);
inline constexpr uint32_t DlgDevTextMarkupCount = 15;
const char* DlgDevTextMarkupName(uint32_t index);   // "@CinName" ...

// Top-level; child 0 is the scroll view of lines.
uint32_t DlgDevTextProc(const FrameMsg* msg, void* arg, void* out);
