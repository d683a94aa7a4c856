/*
 * Paints flat controls into a window's 24-bit bitmap and sends their labels to OsWindowDrawText.
 * The solid parts go through OsCanvasFill, which clips to the canvas, so a frame or tick may reach
 * past its edge. Text is addressed to the owner instead of the canvas, so the canvas must describe
 * that owner's bitmap, and labels appear only during its paint.
 */
#include "platform/drawwin/drawctl.h"

namespace {

constexpr uint32_t kShadow = 0xA0A0A0;
constexpr uint32_t kDark = 0x404040;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreyText = 0x808080;

// Splits 0xRRGGBB into the bitmap's blue, green, red order: 0x112233 gives 0x33, 0x22, 0x11.
void Colour(uint32_t rgb, uint8_t out[3]) {
    out[0] = uint8_t(rgb);
    out[1] = uint8_t(rgb >> 8);
    out[2] = uint8_t(rgb >> 16);
}

}  // namespace

// The right and bottom edges are exclusive, and a rectangle that is empty after clipping paints
// nothing.
void OsCanvasFill(const OsCanvas& c, const OsRect& r, uint32_t rgb) {
    const int32_t left = r.left > 0 ? r.left : 0, top = r.top > 0 ? r.top : 0;
    const int32_t right = r.right < int32_t(c.width) ? r.right : int32_t(c.width);
    const int32_t bottom = r.bottom < int32_t(c.height) ? r.bottom : int32_t(c.height);
    uint8_t bgr[3];
    Colour(rgb, bgr);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) {
            uint8_t* p = c.pixels + (size_t(y) * c.width + size_t(x)) * 3;
            p[0] = bgr[0];
            p[1] = bgr[1];
            p[2] = bgr[2];
        }
}

// Exclusive edges put the far sides one pixel in: {0, 0, 10, 5} paints rows 0 and 4 and columns 0
// and 9.
void OsCanvasFrame(const OsCanvas& c, const OsRect& r, uint32_t rgb) {
    OsCanvasFill(c, {r.left, r.top, r.right, r.top + 1}, rgb);
    OsCanvasFill(c, {r.left, r.bottom - 1, r.right, r.bottom}, rgb);
    OsCanvasFill(c, {r.left, r.top, r.left + 1, r.bottom}, rgb);
    OsCanvasFill(c, {r.right - 1, r.top, r.right, r.bottom}, rgb);
}

bool OsRectContains(const OsRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void OsStripMnemonic(char* out, const char* label, uint32_t capacity) {
    if (!capacity) return;
    uint32_t n = 0;
    // Stopping at n + 1 keeps a byte for the terminator, so a long label is cut short.
    for (const char* p = label ? label : ""; *p && n + 1 < capacity; ++p) {
        if (*p == '&') {
            // A lone mark is dropped, even at the end; for a pair, p steps to the second, which is
            // copied: "&Save && Exit" gives "Save & Exit".
            if (p[1] != '&') continue;
            ++p;
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

void OsDrawButton(COsWindow* owner, const OsCanvas& c, uint32_t font, const OsRect& r, const char* label,
                  bool isDefault, bool pressed) {
    OsCanvasFill(c, r, pressed ? 0xD8D8D8 : 0xE6E6E6);
    OsCanvasFrame(c, r, isDefault ? kDark : kShadow);
    if (isDefault) OsCanvasFrame(c, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kShadow);
    char text[512];
    OsStripMnemonic(text, label, sizeof text);
    uint8_t black[3] = {0, 0, 0};
    OsWindowDrawText(owner, font, black, r, OsTextCenter | OsTextVCenter, text, nullptr);
}

void OsDrawCheckBox(COsWindow* owner, const OsCanvas& c, uint32_t font, const OsRect& r, const char* label,
                    bool checked, bool enabled) {
    const int32_t size = 13;
    // Centres the box in the row: for top 10 and bottom 30 it starts at 10 + (20 - 13) / 2 = 13.
    const int32_t top = r.top + (r.bottom - r.top - size) / 2;
    const OsRect box = {r.left, top, r.left + size, top + size};
    OsCanvasFill(c, box, enabled ? kWhite : 0xE0E0E0);
    OsCanvasFrame(c, box, kDark);
    if (checked) {
        // A tick of two strokes, two pixels thick.
        const uint32_t ink = enabled ? 0x000000 : kGreyText;
        // The short stroke falls through columns 3 to 5, the long one climbs through columns 6 to
        // 10.
        for (int32_t i = 0; i < 3; ++i) OsCanvasFill(c, {box.left + 3 + i, top + 6 + i, box.left + 4 + i, top + 8 + i}, ink);
        for (int32_t i = 0; i < 5; ++i) OsCanvasFill(c, {box.left + 6 + i, top + 8 - i, box.left + 7 + i, top + 10 - i}, ink);
    }
    char text[512];
    OsStripMnemonic(text, label, sizeof text);
    uint8_t colour[3];
    Colour(enabled ? 0x000000 : kGreyText, colour);
    OsWindowDrawText(owner, font, colour, {box.right + 5, r.top, r.right, r.bottom}, OsTextVCenter, text, nullptr);
}

uint32_t OsDrawParagraph(COsWindow* owner, uint32_t font, uint32_t rgb, const OsRect& rect, const char* text,
                         uint32_t firstLine) {
    uint8_t colour[3];
    Colour(rgb, colour);
    const int32_t height = OsWindowFontHeight(owner, font) + 2;
    int32_t y = rect.top;
    uint32_t drawn = 0, line = 0;
    const char* p = text ? text : "";
    // The last line's two pixels of spacing may overhang: with a 14-pixel font, three lines of 16
    // fit a height of 46.
    while (*p && y + height <= rect.bottom + 2) {
        const char* next = p;
        if (line >= firstLine) {
            OsWindowDrawText(owner, font, colour, {rect.left, y, rect.right, y + height}, OsTextWrap, p, &next);
            y += height;
            ++drawn;
        } else {
            // Skipped lines are cut as they would be drawn, without drawing them.
            OsWindowDrawText(owner, font, colour, {rect.left, -10000, rect.right, -10000 + height}, OsTextWrap, p,
                             &next);
        }
        ++line;
        // Outside a paint next comes back unchanged, and the loop would never end without this.
        if (next == p) break;
        p = next;
    }
    return drawn;
}
