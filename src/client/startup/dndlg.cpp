/*
 * Runs a small dialog whose controls live in one list and are painted in software into a 24-bit
 * bitmap. Drawing goes through the list forwards and hit testing backwards, so a control added
 * later lies on top. Message turns input into flags on the controls, and a completed press reaches
 * the derived window through OnActivate. Changes mark the window dirty, and the next Pump asks for
 * the redraw. The builder functions at the end make the controls that Add takes.
 */
#include "client/startup/dndlg.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "base/diag/log.h"
#include "client/splash/dnsplashdraw.h"
#include "platform/input/osinput.h"

namespace {

constexpr uint32_t kKeyTab = 22, kKeyDown = 28, kKeyLeft = 29, kKeyRight = 30, kKeyUp = 31;
// Small, medium and large, in the order of the size index that Font computes.
constexpr int32_t kFontHeights[3] = {15, 18, 22};
// How long the pointer must rest on a hover control before the focus moves there.
constexpr uint32_t kHoverMs = 500;

// Rows follow each other without padding, three bytes per pixel. There is no bounds check, so
// callers clip first.
uint8_t* Pixel(uint8_t* pixels, uint32_t width, int32_t x, int32_t y) {
    return pixels + (size_t(y) * width + size_t(x)) * 3;
}

// Blends the colour's channels over the pixel by its alpha; the bitmap is blue,
// green, red.
void Blend(uint8_t* p, uint32_t argb) {
    const uint32_t a = argb >> 24;
    const uint32_t c[3] = {argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF};
    // Adding 127 rounds to the nearest value: 64 at alpha 192 over 115 gives 19660 / 255 = 77.
    // Alpha 255 yields the colour exactly.
    for (int i = 0; i < 3; ++i) p[i] = uint8_t((c[i] * a + p[i] * (255 - a) + 127) / 255);
}

// A rectangle wholly outside comes back with its sides crossed, and the loops over it then run
// zero times.
OsRect Clip(const OsRect& r, int32_t width, int32_t height) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
}

void FillBlend(uint8_t* pixels, uint32_t width, int32_t height, const OsRect& rect, uint32_t argb) {
    const OsRect r = Clip(rect, int32_t(width), height);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) Blend(Pixel(pixels, width, x, y), argb);
}

// Adds delta to every channel (clamped): the button's bevel.
void Shade(uint8_t* pixels, uint32_t width, int32_t height, const OsRect& rect, int32_t delta) {
    const OsRect r = Clip(rect, int32_t(width), height);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            uint8_t* p = Pixel(pixels, width, x, y);
            // The sum is an int, so it can pass below 0 or above 255 before the clamp brings it
            // back.
            for (int i = 0; i < 3; ++i) p[i] = uint8_t(std::clamp(p[i] + delta, 0, 255));
        }
}

// Draws a dotted outline. A side cut off by the clip is drawn at the bitmap's edge instead.
void Dotted(uint8_t* pixels, uint32_t width, int32_t height, const OsRect& rect) {
    const OsRect r = Clip(rect, int32_t(width), height);
    auto dot = [&](int32_t x, int32_t y) {
        // The parity of x + y keeps the dots alternating round the corners. Corner pixels are
        // visited twice, which is harmless since they are set, not blended.
        if (((x + y) & 1) == 0) {
            uint8_t* p = Pixel(pixels, width, x, y);
            p[0] = p[1] = p[2] = 0;
        }
    };
    for (int32_t x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
}

}  // namespace

DnDlg::~DnDlg() { Destroy(); }

// Must succeed before the dialog can show or pump; on failure created_ stays false, and Pump and
// Destroy then do nothing.
bool DnDlg::Create(const char* title, int32_t width, int32_t height, bool closable) {
    if (!OsWindowCreate(this, title, width, height, closable)) {
        LogPrintfA(2, "DnDlg: no window for \"%s\"", title);
        return false;
    }
    created_ = true;
    width_ = width;
    height_ = height;
    // Nine fonts, three styles per size: plain, bold, underlined. Medium bold is 1 * 3 + 1 = 4;
    // Font relies on this layout.
    for (uint32_t size = 0; size < 3; ++size)
        for (uint32_t style = 0; style < 3; ++style)
            fonts_[size * 3 + style] = OsWindowAddFont(this, -kFontHeights[size], style == 1, style == 2);
    return true;
}

// Adding a control resets the focus to the first tab stop in the list. The button that should
// start with the focus must therefore be added before the others, as the location page does with
// OK before Change.
void DnDlg::Add(const DnControl& control) {
    DnControl c = control;
    if (c.kind == DnCtlKind::Button) c.flags |= DnCtlActivate | DnCtlTabStop;
    controls_.push_back(std::move(c));
    FocusFirst();
    dirty_ = true;
}

void DnDlg::RemoveAll() {
    controls_.clear();
    // The hovered control is gone, so a pending hover timer has nothing left to focus.
    if (timer_) {
        OsWindowKillTimer(this);
        timer_ = false;
    }
    dirty_ = true;
}

// Sets all controls that carry the id; an unknown id changes no value.
void DnDlg::SetValue(uint32_t id, uint32_t value) {
    for (DnControl& c : controls_)
        if (c.id == id) c.value = value;
    dirty_ = true;
}

void DnDlg::SetText(uint32_t id, const char* text) {
    for (DnControl& c : controls_)
        if (c.id == id) c.text = text ? text : "";
    dirty_ = true;
}

// One turn of the window: redraw if needed, then handle waiting input. Returns 0 when the window
// is gone, before or after the input.
uint32_t DnDlg::Pump() {
    if (!Exists()) return 0;
    if (dirty_) {
        // Cleared before the redraw request, so a change made during it is kept for the next turn.
        dirty_ = false;
        OsWindowRedraw(this);
    }
    OsWindowPump(false);
    return Exists() ? 1 : 0;
}

void DnDlg::Destroy() {
    if (!created_) return;
    // Cleared first, so a nested or later call returns at once and the window is destroyed a
    // single time.
    created_ = false;
    OsWindowDestroy(this);
}

// created_ is tested first, so the platform is not asked about a window that was never made.
bool DnDlg::Exists() const { return created_ && OsWindowHandle(this) != 0; }

void DnDlg::FocusFirst() {
    for (DnControl& c : controls_) c.flags &= ~(DnCtlFocus | DnCtlShownDefault);
    for (DnControl& c : controls_)
        if (c.flags & DnCtlTabStop) {
            c.flags |= DnCtlFocus;
            break;
        }
    MarkDefaults();
}

// Chooses who shows the default border: the focused control if it can be activated, otherwise
// those marked DnCtlDefault. Callers clear the old DnCtlShownDefault flags first; this method only
// sets them.
void DnDlg::MarkDefaults() {
    for (DnControl& c : controls_)
        if ((c.flags & DnCtlFocus) && (c.flags & DnCtlActivate)) {
            c.flags |= DnCtlShownDefault;
            return;
        }
    for (DnControl& c : controls_)
        if (c.flags & DnCtlDefault) c.flags |= DnCtlShownDefault;
}

// The index must be valid; it is not checked. Afterwards exactly one control has the focus.
void DnDlg::SetFocus(size_t index) {
    for (DnControl& c : controls_) c.flags &= ~(DnCtlFocus | DnCtlShownDefault);
    controls_[index].flags |= DnCtlFocus;
    MarkDefaults();
}

int32_t DnDlg::Find(uint32_t id) const {
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].id == id) return int32_t(i);
    return -1;
}

// Steps through the tab stops in list order and wraps at both ends. Without a current focus the
// first stop is taken in either direction.
void DnDlg::MoveFocus(bool forwards) {
    std::vector<size_t> stops;
    size_t current = SIZE_MAX;
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].flags & DnCtlTabStop) {
            if (controls_[i].flags & DnCtlFocus) current = stops.size();
            stops.push_back(i);
        }
    if (stops.empty()) return;
    size_t next = 0;
    // Adding the size before subtracting 1 keeps the unsigned index from wrapping: from stop 0 of
    // 3, backwards gives (0 + 2) % 3 = 2.
    if (current != SIZE_MAX) next = forwards ? (current + 1) % stops.size() : (current + stops.size() - 1) % stops.size();
    SetFocus(stops[next]);
}

// Returns the topmost control under the point or -1. Right and bottom edges lie outside, and plain
// texts and panels count too, hiding what is under them.
int32_t DnDlg::HitTest(int32_t x, int32_t y) const {
    for (size_t i = controls_.size(); i-- > 0;) {
        const OsRect& r = controls_[i].rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return int32_t(i);
    }
    return -1;
}

void DnDlg::Activate(size_t index) {
    // The handler may clear or extend the list, which would leave a reference into it dangling, so
    // it gets a copy.
    DnControl copy = controls_[index];
    OnActivate(copy);
}

void DnDlg::Message(const OsInputRecord& r) {
    // Set for any input, so flag changes made below need no marking of their own.
    dirty_ = true;
    switch (r.kind) {
    case OsInputKeyDown:
        // Enter cancels a pending hover, so the focus does not jump to the hovered control between
        // press and release.
        if (r.code == OsKeyEnter && timer_) {
            OsWindowKillTimer(this);
            timer_ = false;
        }
        // Key down only marks a control as pressed; the action waits for key up. The focused
        // control comes first, and Enter alone falls back to the one showing the default border.
        if (r.code == OsKeyEnter || r.code == OsKeySpace) {
            for (DnControl& c : controls_)
                if ((c.flags & DnCtlFocus) && (c.flags & DnCtlActivate)) {
                    c.flags |= DnCtlPressed;
                    return;
                }
            if (r.code == OsKeyEnter)
                for (DnControl& c : controls_)
                    if (c.flags & DnCtlShownDefault) {
                        c.flags |= DnCtlPressed;
                        return;
                    }
        } else if (r.code == kKeyTab) {
            // Tab moves forwards, or backwards while Shift is held.
            MoveFocus(!OsInputIsShiftDown(OsKeyShift));
        } else if (r.code == kKeyLeft || r.code == kKeyUp) {
            MoveFocus(false);
        } else if (r.code == kKeyRight || r.code == kKeyDown) {
            MoveFocus(true);
        }
        return;
    case OsInputKeyUp:
        if (r.code == OsKeyEnter || r.code == OsKeySpace) {
            // The first pressed control that can be activated is remembered, and all pressed flags
            // are cleared before Activate, because the handler may replace the list.
            size_t pressed = SIZE_MAX;
            for (size_t i = 0; i < controls_.size(); ++i) {
                if ((controls_[i].flags & DnCtlPressed) && (controls_[i].flags & DnCtlActivate) && pressed == SIZE_MAX)
                    pressed = i;
                controls_[i].flags &= ~DnCtlPressed;
            }
            if (pressed != SIZE_MAX) Activate(pressed);
        }
        return;
    case OsInputMouseMove: {
        const int32_t hit = HitTest(r.x, r.y);
        const bool hover = hit >= 0 && (controls_[size_t(hit)].flags & DnCtlHover);
        if (hover && (controls_[size_t(hit)].flags & DnCtlHovered)) return;  // the timer runs on
        for (DnControl& c : controls_) c.flags &= ~DnCtlHovered;
        // Entering a hover control starts the wait again; moving onto anything else stops it.
        if (hover) {
            controls_[size_t(hit)].flags |= DnCtlHovered;
            OsWindowSetTimer(this, kHoverMs);
            timer_ = true;
        } else if (timer_) {
            OsWindowKillTimer(this);
            timer_ = false;
        }
        return;
    }
    case OsInputTimer:
        // The timer is stopped on its first message, so one rest of the pointer moves the focus
        // once.
        if (timer_) {
            OsWindowKillTimer(this);
            timer_ = false;
        }
        for (size_t i = 0; i < controls_.size(); ++i)
            if (controls_[i].flags & DnCtlHovered) {
                SetFocus(i);
                break;
            }
        return;
    case OsInputDeviceChange: OnDeviceChange(r.code); return;
    // Any control under the pointer gets the pressed mark, even one that cannot be activated; the
    // release sorts that out.
    case OsInputButtonDown: {
        const int32_t hit = HitTest(r.x, r.y);
        if (hit >= 0) controls_[size_t(hit)].flags |= DnCtlPressed;
        return;
    }
    case OsInputButtonUp: {
        const int32_t hit = HitTest(r.x, r.y);
        // Counts as a click only if the release falls on the control that was pressed; sliding off
        // first cancels it. Worked out before the flags are cleared.
        const bool activate = hit >= 0 && (controls_[size_t(hit)].flags & DnCtlPressed) &&
                              (controls_[size_t(hit)].flags & DnCtlActivate);
        for (DnControl& c : controls_) c.flags &= ~DnCtlPressed;
        if (activate) Activate(size_t(hit));
        return;
    }
    default: return;
    }
}

// Splits the text at line feeds and, with wrap, also where a line is wider than maxWidth. Widths
// come from the window's font, so the window must exist.
std::vector<std::string> DnDlg::WrapLines(uint32_t font, const std::string& text, bool wrap, int32_t maxWidth) {
    std::vector<std::string> lines;
    const char* p = text.c_str();
    const bool anywhere = OsWindowBreaksAnywhere();
    while (true) {
        const char* end = p;
        while (*end && *end != '\n') ++end;
        std::string line(p, end);
        if (wrap) {
            while (!line.empty() && OsWindowTextWidth(this, font, line.c_str()) > maxWidth) {
                // Break after the last blank that fits, else (and always where words
                // have no blanks between them) after the last character that fits.
                size_t fit = 1;
                // The search starts from a length of 1, so each pass removes something and the
                // loop ends even when a single character is too wide.
                while (fit < line.size() && OsWindowTextWidth(this, font, line.substr(0, fit + 1).c_str()) <= maxWidth)
                    ++fit;
                // The search includes position fit, just past what fits: for "ab cd" with fit 2
                // the blank at 2 lets "ab" stand whole. A blank at position 0 is ignored, as
                // cutting there would remove nothing.
                const size_t blank = anywhere ? std::string::npos : line.rfind(' ', fit);
                const size_t cut = (blank != std::string::npos && blank > 0) ? blank : fit;
                lines.push_back(line.substr(0, cut));
                line.erase(0, cut);
                while (!line.empty() && line[0] == ' ') line.erase(0, 1);
            }
        }
        // Pushed even when empty: blank lines keep their height, and empty text still gives one
        // line.
        lines.push_back(line);
        if (!*end) break;
        p = end + 1;
    }
    return lines;
}

// Large wins over medium and bold over underline; no font is both bold and underlined.
uint32_t DnDlg::Font(uint32_t textFlags) const {
    const uint32_t size = (textFlags & DnTextLarge) ? 2 : (textFlags & DnTextMedium) ? 1 : 0;
    const uint32_t style = (textFlags & DnTextBold) ? 1 : (textFlags & DnTextUnderline) ? 2 : 0;
    return fonts_[size * 3 + style];
}

void DnDlg::DrawText(const DnControl& c, uint8_t* pixels, uint32_t colour, uint32_t flags, const OsRect& rect) {
    (void)pixels;
    const uint32_t font = Font(flags);
    // Low byte first gives blue, green, red; the alpha byte is dropped.
    const uint8_t bgr[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
    const int32_t lineHeight = OsWindowFontHeight(this, font);
    // Laid out first so vertical alignment can use the line count.
    const std::vector<std::string> lines = WrapLines(font, c.text, (flags & DnTextWrap) != 0, rect.right - rect.left);
    const int32_t total = lineHeight * int32_t(lines.size());
    int32_t y = rect.top;
    if (flags & DnTextVCenter) y = rect.top + (rect.bottom - rect.top - total) / 2;
    else if (flags & DnTextBottom) y = rect.bottom - total;
    for (const std::string& line : lines) {
        OsRect lineRect{rect.left, y, rect.right, y + lineHeight};
        uint32_t osFlags = 0;
        if (flags & DnTextCenter) osFlags |= OsTextCenter;
        if (flags & DnTextRight) osFlags |= OsTextRight;
        // Lines are not stopped at the rectangle's bottom, so long text runs on below it.
        OsWindowDrawText(this, font, bgr, lineRect, osFlags, line.c_str(), nullptr);
        y += lineHeight;
    }
}

// Paints in list order onto what is already in the bitmap. Most kinds blend with the pixels
// beneath, so a page adds its background first.
void DnDlg::Draw(uint8_t* pixels, uint32_t width) {
    const int32_t height = height_;
    for (const DnControl& c : controls_) {
        const OsRect& r = c.rect;
        switch (c.kind) {
        case DnCtlKind::Background: {
            const OsRect k = Clip(r, int32_t(width), height);
            for (int32_t y = k.top; y < k.bottom; ++y)
                for (int32_t x = k.left; x < k.right; ++x) {
                    uint8_t* p = Pixel(pixels, width, x, y);
                    // The four colours repeat across the columns; with the pairs set by
                    // DnBackground this gives vertical stripes two pixels wide. The pixels are
                    // overwritten, not blended.
                    const uint32_t col = c.colours[uint32_t(x - k.left) % 4];
                    p[0] = uint8_t(col);
                    p[1] = uint8_t(col >> 8);
                    p[2] = uint8_t(col >> 16);
                }
            break;
        }
        case DnCtlKind::Panel: FillBlend(pixels, width, height, r, c.colours[0]); break;
        case DnCtlKind::Frame:
            // The four strips do not overlap; with a translucent colour a corner blended twice
            // would come out stronger.
            FillBlend(pixels, width, height, {r.left, r.top, r.right, r.top + 2}, c.colours[0]);
            FillBlend(pixels, width, height, {r.left, r.bottom - 2, r.right, r.bottom}, c.colours[0]);
            FillBlend(pixels, width, height, {r.left, r.top + 2, r.left + 2, r.bottom - 2}, c.colours[0]);
            FillBlend(pixels, width, height, {r.right - 2, r.top + 2, r.right, r.bottom - 2}, c.colours[0]);
            break;
        case DnCtlKind::Text: DrawText(c, pixels, c.colours[0], c.textFlags, r); break;
        case DnCtlKind::Button: {
            FillBlend(pixels, width, height, r, c.colours[0]);
            // Light falls from the top left; pressing swaps the signs, so the button looks sunken.
            const int32_t light = (c.flags & DnCtlPressed) ? -64 : 64;
            // The edges meet without sharing a pixel, so no corner is shaded twice.
            Shade(pixels, width, height, {r.left, r.top, r.right, r.top + 1}, light);
            Shade(pixels, width, height, {r.left, r.top + 1, r.left + 1, r.bottom}, light);
            Shade(pixels, width, height, {r.left + 1, r.bottom - 1, r.right, r.bottom}, -light);
            Shade(pixels, width, height, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, -light);
            if (c.flags & DnCtlShownDefault) {
                const uint32_t black = DnRgb(0, 0, 0);
                // The border replaces the bevel's outer pixels and must be drawn after it.
                FillBlend(pixels, width, height, {r.left, r.top, r.right, r.top + 1}, black);
                FillBlend(pixels, width, height, {r.left, r.bottom - 1, r.right, r.bottom}, black);
                FillBlend(pixels, width, height, {r.left, r.top, r.left + 1, r.bottom}, black);
                FillBlend(pixels, width, height, {r.right - 1, r.top, r.right, r.bottom}, black);
            }
            DrawText(c, pixels, c.colours[1], DnTextCenter | DnTextVCenter, r);
            // The outline sits 4 pixels inside each edge, so a button of 8 pixels or less has no
            // room for it.
            if ((c.flags & DnCtlFocus) && r.right - r.left > 8 && r.bottom - r.top > 8)
                Dotted(pixels, width, height, {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
            break;
        }
        case DnCtlKind::Image: DrawImage(c, pixels, width, false); break;
        case DnCtlKind::ShadingImage: DrawImage(c, pixels, width, true); break;
        case DnCtlKind::Option: {
            // Focus changes the colour and hovering adds the underline, so both can show at once.
            const uint32_t colour = (c.flags & DnCtlFocus) ? c.colours[1] : c.colours[0];
            DrawText(c, pixels, colour, c.textFlags | ((c.flags & DnCtlHovered) ? DnTextUnderline : 0), r);
            break;
        }
        case DnCtlKind::Glint: {
            // Clipped here because DnDrawGlint trusts its rectangle. The band's diagonals are
            // counted from the clipped corner.
            const OsRect k = Clip(r, int32_t(width), height);
            DnDrawGlint(pixels, width, k.left, k.top, k.right, k.bottom, c.value, c.colours[0] & 0xFFFFFF,
                        c.colours[1] & 0xFFFFFF, c.colours[2] & 0xFFFFFF);
            break;
        }
        case DnCtlKind::Link: {
            const uint32_t colour = (c.flags & DnCtlHovered) ? c.colours[1] : c.colours[0];
            DrawText(c, pixels, colour, c.textFlags | DnTextUnderline, r);
            if (c.flags & DnCtlFocus) {
                const uint32_t size = (c.textFlags & DnTextLarge) ? 2 : (c.textFlags & DnTextMedium) ? 1 : 0;
                const uint32_t font = fonts_[size * 3 + 2];
                const int32_t w = OsWindowTextWidth(this, font, c.text.c_str());
                const int32_t h = OsWindowFontHeight(this, font);
                // The outline follows the text rather than the whole rectangle, but is cut at the
                // right edge.
                Dotted(pixels, width, height, {r.left, r.top, std::min(r.left + w + 1, r.right), r.top + h});
            }
            break;
        }
        case DnCtlKind::Bar: {
            const uint32_t v = std::min<uint32_t>(c.value, 4096);
            // Full at 4096: a bar 324 wide fills 162 pixels at 2048. The 64-bit product cannot
            // overflow.
            const int32_t fill = int32_t(int64_t(r.right - r.left) * v / 4096);
            FillBlend(pixels, width, height, {r.left, r.top, r.left + fill, r.bottom}, c.colours[0]);
            break;
        }
        case DnCtlKind::PercentBar: {
            const uint32_t v = std::min<uint32_t>(c.value, 100);
            const uint32_t bar = c.colours[0];
            FillBlend(pixels, width, height, {r.left, r.top, r.right, r.top + 2}, bar);
            FillBlend(pixels, width, height, {r.left, r.bottom - 2, r.right, r.bottom}, bar);
            FillBlend(pixels, width, height, {r.left, r.top + 2, r.left + 2, r.bottom - 2}, bar);
            FillBlend(pixels, width, height, {r.right - 2, r.top + 2, r.right, r.bottom - 2}, bar);
            const int32_t inner = r.right - r.left - 4;
            // Fills the space inside the 2-pixel frame, rounded to the nearest pixel: 452 wide at
            // 33 percent gives 14966 / 100 = 149.
            const int32_t fill = int32_t((int64_t(inner) * v + 50) / 100);
            FillBlend(pixels, width, height, {r.left + 2, r.top + 2, r.left + 2 + fill, r.bottom - 2}, bar);
            // DrawText takes its text from a control, so a copy carries the number and the control
            // itself stays unchanged.
            DnControl label = c;
            char text[16];
            std::snprintf(text, sizeof text, "%u%%", v);
            label.text = text;
            DrawText(label, pixels, c.colours[1], DnTextCenter | DnTextVCenter | DnTextBold, r);
            break;
        }
        }
    }
}

// Whole 4 x 4 blocks from the top left corner that fit in the rectangle (and the
// bitmap); transparent texels leave what lies beneath.
void DnDlg::DrawImage(const DnControl& c, uint8_t* pixels, uint32_t width, bool shade) {
    // Covers an image that failed to decode, and keeps the remainders below from dividing by zero.
    if (!c.image || !c.image->width || !c.image->height) return;
    const DnImage& im = *c.image;
    const OsRect& r = c.rect;
    // Rounds the size down to whole blocks: a rectangle 18 high shows 16 rows.
    const int32_t right = r.left + (r.right - r.left) / 4 * 4;
    const int32_t bottom = r.top + (r.bottom - r.top) / 4 * 4;
    for (int32_t y = std::max(r.top, 0); y < std::min(bottom, height_); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(right, int32_t(width)); ++x) {
            // Texels are counted from the control's own corner, not the clipped one, so clipping
            // does not shift the picture. An image smaller than the rectangle repeats.
            const uint8_t* t = &im.rgba[(size_t(uint32_t(y - r.top) % im.height) * im.width +
                                         uint32_t(x - r.left) % im.width) * 4];
            if (t[3] == 0) continue;
            uint8_t* p = Pixel(pixels, width, x, y);
            for (int i = 0; i < 3; ++i) {
                const uint32_t tex = t[2 - i];  // the bitmap is blue, green, red
                // Shading multiplies: texel 255 leaves the pixel as it is, 0 makes it black, and
                // 128 turns 100 into 50.
                p[i] = shade ? uint8_t((p[i] * tex + 128) / 255) : uint8_t(tex);
            }
        }
}

// Two equal pairs of greys, which Draw spreads over the columns as stripes.
DnControl DnBackground(const OsRect& rect) {
    DnControl c;
    c.kind = DnCtlKind::Background;
    c.rect = rect;
    c.colours[0] = c.colours[1] = DnRgb(115, 115, 115);
    c.colours[2] = c.colours[3] = DnRgb(125, 125, 125);
    return c;
}

DnControl DnPanel(const OsRect& rect, uint32_t colour) {
    DnControl c;
    c.kind = DnCtlKind::Panel;
    c.rect = rect;
    c.colours[0] = colour;
    return c;
}

DnControl DnFrame(const OsRect& rect, uint32_t colour) {
    DnControl c;
    c.kind = DnCtlKind::Frame;
    c.rect = rect;
    c.colours[0] = colour;
    return c;
}

DnControl DnText(const OsRect& rect, uint32_t colour, uint32_t textFlags, const char* text, uint32_t id) {
    DnControl c;
    c.kind = DnCtlKind::Text;
    c.id = id;
    c.rect = rect;
    c.colours[0] = colour;
    c.textFlags = textFlags;
    c.text = text ? text : "";
    return c;
}

// The caller's flags are added to the button's own. Add also makes any button activatable and a
// tab stop.
DnControl DnButton(uint32_t id, const OsRect& rect, uint32_t face, uint32_t textColour, const char* text,
                   uint32_t flags) {
    DnControl c;
    c.kind = DnCtlKind::Button;
    c.id = id;
    c.flags = flags | 0x11;
    c.rect = rect;
    c.colours[0] = face;
    c.colours[1] = textColour;
    c.text = text ? text : "";
    return c;
}

// The second colour is used while the pointer is over the link, unlike DnOption, where it marks
// the focus.
DnControl DnLink(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t hover, uint32_t textFlags, const char* text) {
    DnControl c;
    c.kind = DnCtlKind::Link;
    c.id = id;
    c.flags = 0x19;
    c.rect = rect;
    c.colours[0] = colour;
    c.colours[1] = hover;
    c.textFlags = textFlags | DnTextUnderline;
    c.text = text ? text : "";
    return c;
}

DnControl DnBar(uint32_t id, const OsRect& rect, uint32_t colour) {
    DnControl c;
    c.kind = DnCtlKind::Bar;
    c.id = id;
    c.rect = rect;
    c.colours[0] = colour;
    return c;
}

// Expects values from 0 to 100; Draw caps larger ones and writes the number itself, so the
// control's own text is not used.
DnControl DnPercentBar(uint32_t id, const OsRect& rect, uint32_t barColour, uint32_t textColour) {
    DnControl c;
    c.kind = DnCtlKind::PercentBar;
    c.id = id;
    c.rect = rect;
    c.colours[0] = barColour;
    c.colours[1] = textColour;
    return c;
}

DnControl DnOption(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t focus, uint32_t textFlags,
                   const char* text) {
    // Starts as a text control and then changes kind, so the null check on the text is shared.
    DnControl c = DnText(rect, colour, textFlags, text, id);
    c.kind = DnCtlKind::Option;
    c.flags = 0x19;
    c.colours[1] = focus;
    return c;
}

namespace {

// Decoded once per process; the windows share them.
std::shared_ptr<const DnImage> Builtin(DnImageId id) {
    static std::mutex lock;
    static std::map<const DnImageRecord*, std::shared_ptr<const DnImage>> cache;
    const DnImageRecord& record = DnBuiltinImage(id);
    // Held while decoding too, so two threads asking for the same image cannot both decode it.
    std::lock_guard<std::mutex> hold(lock);
    std::shared_ptr<const DnImage>& slot = cache[&record];
    if (!slot) {
        auto image = std::make_shared<DnImage>();
        // A failed decode leaves the slot empty: the caller gets null, and the next request tries
        // again.
        if (DnImageDecode(record, image.get())) slot = std::move(image);
    }
    return slot;
}

}  // namespace

// The control shares ownership of the cached image, so copying the control does not copy the
// pixels.
DnControl DnImageCtl(const OsRect& rect, DnImageId image, bool shading) {
    DnControl c;
    c.kind = shading ? DnCtlKind::ShadingImage : DnCtlKind::Image;
    c.rect = rect;
    c.image = Builtin(image);
    return c;
}

DnControl DnLogo() {
    constexpr OsRect area{28, 50, 488, 186};
    constexpr int32_t kWindowW = 512, kWindowH = 360;
    DnControl c = DnImageCtl(area, DnImageId::Logo);
    const int32_t w = c.image ? int32_t(c.image->width) : 0, h = c.image ? int32_t(c.image->height) : 0;
    // Centres the logo on the area's middle, (258, 118), and keeps it inside the window: 256 wide
    // would start at 130. The inner max keeps the upper limit from falling below 0, which
    // std::clamp does not allow.
    const int32_t left = std::clamp((area.left + area.right - w) / 2, 0, std::max(0, kWindowW - w));
    const int32_t top = std::clamp((area.top + area.bottom - h) / 2, 0, std::max(0, kWindowH - h));
    // Without an image the size is 0 x 0 and nothing is drawn.
    c.rect = {left, top, left + w, top + h};
    return c;
}

// The colour order matters, as Draw passes the three on as peak, low and high. The band's position
// is the control's value, moved through SetValue.
DnControl DnGlint(uint32_t id, const OsRect& rect, uint32_t peak, uint32_t low, uint32_t high) {
    DnControl c;
    c.kind = DnCtlKind::Glint;
    c.id = id;
    c.rect = rect;
    c.colours[0] = peak;
    c.colours[1] = low;
    c.colours[2] = high;
    return c;
}
