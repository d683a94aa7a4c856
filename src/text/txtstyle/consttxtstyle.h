// The named text styles: a font style, flags, a colour and a name per style id,
// registered with the frame engine at start-up. Immutable data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstTextStyleCount = 15;

// Layout: u32 style id (= row), u32 font style 0..7, u32 flags, u32 red, green, blue,
// pointer to the wide name (empty for unnamed styles).
struct TextStyleRow {
    uint32_t id;
    uint32_t fontStyle;
    uint32_t flags;
    uint32_t red, green, blue;
    const char16_t* name;
};

const TextStyleRow* ConstGetTextStyle(uint32_t row);  // 0..14
// The style's colour as ArgbColor with alpha 255: bytes blue, green, red, 255 in
// memory, 0xFFRRGGBB as a number.
uint32_t ConstTextStyleArgb(uint32_t row);
