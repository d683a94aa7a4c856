// Text layout of the frame engine: texts broken into lines that fit an area, aligned,
// snapped to the pixel grid and made into one text model per line; the same layout
// measures texts without drawing them. Also decodes encoded texts for frames and hands
// each result back as message 48. Areas are {x0, y0, x1, y1} with y growing upward.
// Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HGrModel = Handle;

// A surrogate pair is one character: editing, counting and line breaks step over both
// units. The start of the character ending at `i`, and the end of the one starting there
// (`n` units in all).
constexpr bool FrTextIsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool FrTextIsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr uint32_t FrTextCharBefore(const char16_t* t, uint32_t i) {
    if (i == 0) return 0;
    return i >= 2 && FrTextIsLowSurrogate(t[i - 1]) && FrTextIsHighSurrogate(t[i - 2]) ? i - 2 : i - 1;
}
constexpr uint32_t FrTextCharAfter(const char16_t* t, uint32_t n, uint32_t i) {
    if (i >= n) return n;
    return i + 1 < n && FrTextIsHighSurrogate(t[i]) && FrTextIsLowSurrogate(t[i + 1]) ? i + 2 : i + 1;
}

enum : uint32_t {
    FrTextCentre = 0x1,
    FrTextRight = 0x2,
    FrTextMiddle = 0x4,
    FrTextBottom = 0x8,
    FrTextSingleLine = 0x10,
};

enum : uint32_t {
    FrTextOutExtent = 0x1,
    FrTextOutConsumed = 0x2,
    FrTextOutLines = 0x4,
    FrTextOutFlow = 0x8,
};

struct FrTextLine {
    const char16_t* first;
    uint32_t drawn;    // characters drawn
    uint32_t advance;  // characters up to the start of the next line
    float rect[4];
};

struct FrTextOutput {
    uint32_t flags = 0;
    float* extent = nullptr;               // FrTextOutExtent: {x0, y0, x1, y1}
    uint32_t* consumed = nullptr;          // FrTextOutConsumed
    std::vector<FrTextLine>* lines = nullptr;  // FrTextOutLines, appended to
    float* flow = nullptr;                 // FrTextOutFlow: {x, y}, read and written
};

inline constexpr uint32_t FrameMsgTextDecoded = 48;
struct FrameTextDecoded {
    uint32_t cookie;
    const char16_t* text;  // valid during the message only
};

// budget: the most characters to lay out, -1 for all; style -1: the frame's; colour
// with alpha 0: the style's. At least one of out and models is given.
void FrameLayoutText(FrameId frame, const char16_t* text, int32_t budget, const float area[4], uint32_t layoutFlags,
                     int32_t style, uint32_t effectFlags, uint32_t colour, const FrTextOutput* out,
                     TArray<HGrModel>* models);
// Engine-internal: FrameLayoutText into models, where the first line may take the
// geometry of `reuse` (a text model of one line that only the caller holds) instead of
// a new model; `reuse` is then in `models`, else it is closed.
void FrLayoutTextReusing(FrameId frame, const char16_t* text, int32_t budget, const float area[4],
                         uint32_t layoutFlags, int32_t style, uint32_t effectFlags, uint32_t colour,
                         TArray<HGrModel>* models, HGrModel reuse);
// {width, height} of the laid-out extent, {0, 0} when nothing was laid out.
void FrameMeasureText(float size[2], FrameId frame, const char16_t* text, int32_t budget, const float area[4],
                      uint32_t layoutFlags, int32_t style, uint32_t effectFlags, const FrTextOutput* out);

// Effect flags after combining: of 0x1, 0x8, 0x40 and 0x10 only the first present stays.
uint32_t FrTextCombineEffects(uint32_t flags);
// 1 when a line may break between `before` and `at` (before 0: the start of the text).
uint32_t FrTextCanBreak(char16_t before, char16_t at, bool textStart);

// options: the text system's TextDecode* options (markup readers quote literals).
void FrameDecodeText(FrameId frame, const char16_t* encoded, uint32_t cookie, uint32_t options = 0);
uint32_t FrTextPendingDecodes();
// Destruction: the frame's pending decodes are cancelled. Asked only for a frame with the
// FrHookText bit (frame_internal.h).
void FrTextFrameReleased(FrameId frame);
// The end of a frame's creation: answers that came while its handlers attached reach it.
void FrTextFrameCreated(FrameId frame);
