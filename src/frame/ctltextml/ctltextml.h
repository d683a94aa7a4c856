// The markup text control: a multi-line text whose decoded form carries a small markup
// language (colours, fonts, flags, indents, bullets, breaks, images, links), laid out by
// one engine in four passes: drawing, measuring, making image and link children, and
// collecting link texts. Faults in a text are logged with their context and skipped.
// Texts are decoded with literal parameters quoted, so names stay text. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HGrMaterial = Handle;
using HGrTexture = Handle;

inline constexpr uint32_t CtlTextMlStyleSingleLine = 0x800;
inline constexpr uint32_t CtlTextMlStyleNoLinks = 0x1000;

enum : uint32_t {
    CtlMsgTextMlRedecode = 64,
    CtlMsgTextMlLinkText = 65,      // arg: uintptr_t {link id, buffer length}; out: char16_t buffer
    CtlMsgTextMlGetDecoded = 66,    // out: TArray<char16_t>
    CtlMsgTextMlGetSource = 67,     // out: TArray<char16_t>
    CtlMsgTextMlLinkColour = 68,    // arg: const uint32_t*
    CtlMsgTextMlLinkFormat = 69,    // arg: u32
    CtlMsgTextMlHoverColour = 70,   // arg: const uint32_t*
    CtlMsgTextMlTextColour = 71,    // arg: const uint32_t*
    CtlMsgTextMlParentEdits = 72,   // arg: u32
    CtlMsgTextMlTextFlags = 73,     // arg: u32
    CtlMsgTextMlSetText = 75,       // arg: encoded text
    CtlMsgTextMlSetTextImages = 76, // arg: CtlTextMlImageText
    CtlMsgTextMlSetLiteral = 77,    // arg: the program's own markup, shown without decoding
};
inline constexpr uint32_t CtlNotifyTextMlLinks = 6;     // arg: CtlTextMlLinkReport*
inline constexpr uint32_t CtlNotifyTextMlLink = 7;      // arg: link id
inline constexpr uint32_t CtlNotifyTextMlEdit = 8;      // arg: TArray<char16_t>*
inline constexpr uint32_t CtlNotifyTextMlDecoded = 9;   // arg: cookie

// Nine words, in this order.
struct CtlTextMlStyle {
    int32_t linkId;
    uint32_t linkColour;
    uint32_t linkFormat;
    uint32_t linkHover;
    uint32_t textColour;   // 0: the font's
    uint32_t textFlags;
    int32_t font;          // text style index, -1 the frame's
    uint32_t indent;
    uint32_t inLink;
};
static_assert(sizeof(CtlTextMlStyle) == 36);
inline constexpr CtlTextMlStyle CtlTextMlDefaultStyle = {-1, 0xFF64BEEB, 256, 0xFF78D2FF, 0, 0, -1, 0, 0};

struct CtlTextMlImageText {
    const char16_t* encoded;
    uint32_t imageCount;
    const char16_t* const* imageFiles;
};
struct CtlTextMlLink {
    uint32_t linkId;
    const char16_t* text;
};
struct CtlTextMlLinkReport {
    const CtlTextMlLink* links;   // null when there are none
    uint32_t count;
};

// Layout callbacks. pen: {x from the left edge, y from the line top (never positive)};
// count: in, the characters offered; out, those taken.
using CtlTextMlTextFn = void (*)(const CtlTextMlStyle& style, const float rect[4], float pen[2], float extent[4],
                                 uint32_t* count, const char16_t* text, void* user);
using CtlTextMlImageFn = void (*)(const CtlTextMlStyle& style, HGrMaterial material, const float pos[2],
                                  const float size[2], const float artSize[2], const float viewPos[2],
                                  const float viewSize[2], void* user);

namespace CtlTextMl {
// Lays out the decoded text; extent {x0, y0, x1, y1} or empty (x0 > x1) when nothing.
void Markup(const CtlTextMlStyle& initial, const float bounds[4], float baseFontHeight, float* outExtent,
            const char16_t* text, const HGrMaterial* images, uint32_t imageCount, CtlTextMlImageFn image,
            CtlTextMlTextFn textFn, void* user);
}  // namespace CtlTextMl

// Base CtlDefProc; the create parameter, when not null, is an encoded text.
uint32_t CtlTextMlProc(const FrameMsg* msg, void* arg, void* out);

void CtlTextMlSetText(FrameId frame, const char16_t* encoded);
void CtlTextMlSetLiteral(FrameId frame, const char16_t* markup);
void CtlTextMlGetDecoded(FrameId frame, TArray<char16_t>* out);
void CtlTextMlGetSource(FrameId frame, TArray<char16_t>* out);
// The program's bullet; file null clears it. Sizes are {w, h}, positions {x, y}.
void CtlTextMlSetBullet(const char16_t* file, const float artSize[2], const float viewPos[2], const float viewSize[2],
                        const float offset[2]);
// The same with a texture the caller made (a new reference is kept); null clears it.
void CtlTextMlSetBulletTexture(HGrTexture texture, const float artSize[2], const float viewPos[2],
                               const float viewSize[2], const float offset[2]);
// Whether a bullet is set (start-up and tests).
bool CtlTextMlHasBullet();
