// The start-up window toolkit: a 512 x 360 (or any size) drawn window whose controls
// are painted in software into its 24-bit bitmap, with keyboard focus, the default
// button, hovering (500 ms on a control gives it the focus), pressing and activation.
// Used by the splash, the error box and the archive pages before the game's interface
// exists. One dialog belongs to the thread that created it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/splash/dnimages.h"
#include "platform/drawwin/drawwin.h"

enum class DnCtlKind : uint8_t {
    Background, Image, ShadingImage, Button, Panel, Frame, Bar, PercentBar, Text, Option, Link, Glint
};

// Control flags.
constexpr uint32_t DnCtlActivate = 0x1;
constexpr uint32_t DnCtlDefault = 0x4;
constexpr uint32_t DnCtlHover = 0x8;
constexpr uint32_t DnCtlTabStop = 0x10;
constexpr uint32_t DnCtlShownDefault = 0x20;
constexpr uint32_t DnCtlPressed = 0x40;
constexpr uint32_t DnCtlFocus = 0x80;
constexpr uint32_t DnCtlHovered = 0x100;

// Text flags.
constexpr uint32_t DnTextCenter = 0x1, DnTextRight = 0x2, DnTextVCenter = 0x4, DnTextBottom = 0x8,
                   DnTextWrap = 0x10, DnTextBold = 0x20, DnTextUnderline = 0x40, DnTextMedium = 0x80,
                   DnTextLarge = 0x100;

// Colours are 0xAARRGGBB.
constexpr uint32_t DnRgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

struct DnControl {
    DnCtlKind kind = DnCtlKind::Text;
    uint32_t id = 0;
    uint32_t flags = 0;
    OsRect rect{};
    std::string text;
    uint32_t value = 0;
    uint32_t colours[4]{};
    uint32_t textFlags = 0;
    std::shared_ptr<const DnImage> image;  // image and shading image
};

class DnDlg : public COsWindow {
public:
    virtual ~DnDlg();
    // False (logged) when no window can be made.
    bool Create(const char* title, int32_t width, int32_t height, bool closable);
    void Add(const DnControl& control);
    void RemoveAll();
    void SetValue(uint32_t id, uint32_t value);
    void SetText(uint32_t id, const char* text);
    // One window message, or a pending redraw; 0 once the window is gone.
    uint32_t Pump();
    void Destroy();
    bool Exists() const;
    const std::vector<DnControl>& Controls() const { return controls_; }

    // COsWindow
    void Message(const OsInputRecord& record) override;
    void Draw(uint8_t* pixels, uint32_t width) override;

    // The control's index, or -1.
    int32_t Find(uint32_t id) const;

protected:
    virtual void OnActivate(DnControl&) {}
    // A device arrived (code 1) or went (0): a disc may have been inserted.
    virtual void OnDeviceChange(uint32_t code) {}
    // The lines of a text as drawn (during a paint only: text is measured then).
    std::vector<std::string> WrapLines(uint32_t font, const std::string& text, bool wrap, int32_t maxWidth);
    // The font for text flags (size and style).
    uint32_t Font(uint32_t textFlags) const;

private:
    void FocusFirst();
    void MoveFocus(bool forwards);
    void MarkDefaults();
    void SetFocus(size_t index);
    void DrawImage(const DnControl& c, uint8_t* pixels, uint32_t width, bool shade);
    int32_t HitTest(int32_t x, int32_t y) const;
    void Activate(size_t index);
    void DrawText(const DnControl& c, uint8_t* pixels, uint32_t colour, uint32_t flags, const OsRect& rect);

    std::vector<DnControl> controls_;
    uint32_t fonts_[9]{};
    int32_t width_ = 0, height_ = 0;
    bool created_ = false;
    bool dirty_ = false;
    bool timer_ = false;
};

// Background (grey stripes two pixels wide) over the rectangle.
DnControl DnBackground(const OsRect& rect);
DnControl DnPanel(const OsRect& rect, uint32_t colour);
DnControl DnFrame(const OsRect& rect, uint32_t colour);
DnControl DnText(const OsRect& rect, uint32_t colour, uint32_t textFlags, const char* text, uint32_t id = 0);
DnControl DnButton(uint32_t id, const OsRect& rect, uint32_t face, uint32_t textColour, const char* text,
                   uint32_t flags = 0);
DnControl DnBar(uint32_t id, const OsRect& rect, uint32_t colour);
// A web address: colour, hover colour; always underlined.
DnControl DnLink(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t hover, uint32_t textFlags, const char* text);
DnControl DnPercentBar(uint32_t id, const OsRect& rect, uint32_t barColour, uint32_t textColour);
// An activatable text: colour, the colour while focused; underlined while hovered.
DnControl DnOption(uint32_t id, const OsRect& rect, uint32_t colour, uint32_t focus, uint32_t textFlags,
                   const char* text);
// A built-in image tiled over the rectangle (null image when it cannot be decoded).
DnControl DnImageCtl(const OsRect& rect, DnImageId image, bool shading = false);
// The logo centred on the pages' logo area (28,50-488,186), kept inside the window.
DnControl DnLogo();
// The glint band: colours peak, low, high; its value is set by id.
DnControl DnGlint(uint32_t id, const OsRect& rect, uint32_t peak, uint32_t low, uint32_t high);
