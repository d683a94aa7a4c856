// What the game controls share to draw their art: archive file ids as short file
// names, thirds nine-grids and textured rectangles into a frame's layer, solid and
// tinted pieces, and class-wide image lists made at a class's first use and released
// at its last. Game thread only.
#pragma once
#include <cstdint>

#include "base/file/fileid.h"
#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HFrameImageList = Handle;
using HGrModel = Handle;

// The short name of an archive file id, as the texture layer opens it.
struct UiArtName {
    char16_t text[3];
    explicit UiArtName(uint32_t fileId) { FileIdToName(fileId, text); }
    operator const char16_t*() const { return text; }
};

// Nine-grid with borders a third of the texture; options are the texture op and flags.
void UiCtlNineGrid(FrameId frame, const float rect[4], uint32_t fileId, uint32_t width, uint32_t height,
                   uint32_t layer, uint32_t texOp = 7, uint32_t texFlags = 0, HGrModel* outModel = nullptr);
// The piece of the texture at srcPos, srcSize stretched over the rectangle.
void UiCtlTextureRect(FrameId frame, const float rect[4], uint32_t fileId, uint32_t width, uint32_t height,
                      uint32_t srcX, uint32_t srcY, uint32_t srcW, uint32_t srcH, uint32_t layer);
// Multiplies every vertex colour of the model (white with the alpha: a tint) and
// releases the caller's reference.
void UiCtlTintAndRelease(HGrModel model, uint32_t argb);

// A class-wide image list: made at class message 5 (made already: fatal), released at 6.
struct UiCtlClassList {
    HFrameImageList list = nullptr;
    void Make(uint32_t fileId, uint32_t cellW, uint32_t cellH, uint32_t pageW, uint32_t pageH, uint32_t cells,
              uint32_t texOp = 0, uint32_t texFlags = 0);
    void Release();
};

// Writes a margins answer {left, lower, right, upper}.
void UiCtlSetMargins(void* out, float left, float lower, float right, float upper);
// A control's text record (FrameDrawTextMsg) laid out into layer 6 in the colour, with
// extra layout and effect bits.
void UiCtlDrawTextRecord(FrameId frame, const void* record, uint32_t colour, uint32_t layoutOr, uint32_t effectOr);

// A yes/no query of a control (its answer in a u32 out word, 0 when nobody answers).
bool UiCtlQueryFlag(FrameId frame, uint32_t msg);

// Grows {x0, y0, x1, y1} by the amounts on each side (left, lower, right, upper).
void UiCtlGrowRect(float out[4], const float in[4], float left, float lower, float right, float upper);
