// The markup engine's parts shared by the control and the layout: the tag parameters,
// the keyword tables and the program's bullet. Only the markup control's files include it.
#pragma once
#include <cstdint>

#include "frame/ctltextml/ctltextml.h"

// Tag ids: single tags 0..4, paired ones with the opening or closing bits.
inline constexpr uint32_t CtlTextMlTagOpen = 0x40000000u;
inline constexpr uint32_t CtlTextMlTagClose = 0xC0000000u;
inline constexpr uint32_t CtlTextMlTagInvalid = 13;
enum : uint32_t {
    CtlTextMlTagBr = 0, CtlTextMlTagBrx, CtlTextMlTagImg, CtlTextMlTagP, CtlTextMlTagQuote,
    CtlTextMlTagA, CtlTextMlTagB, CtlTextMlTagC, CtlTextMlTagFont, CtlTextMlTagIndent, CtlTextMlTagLi,
    CtlTextMlTagU, CtlTextMlTagS,
};
// Parameter bits.
enum : uint32_t {
    CtlTextMlParamAlign = 0, CtlTextMlParamArtSize, CtlTextMlParamConsumeV, CtlTextMlParamFileId,
    CtlTextMlParamColor, CtlTextMlParamSize, CtlTextMlParamHoverColor, CtlTextMlParamTextFlow,
    CtlTextMlParamViewPos, CtlTextMlParamViewSize, CtlTextMlParamValue,
};
enum : uint32_t { CtlTextMlAlignCenter = 1, CtlTextMlAlignLeft = 2, CtlTextMlAlignRight = 3 };

// All zero before parsing; fields in this order.
struct CtlTextMlParams {
    uint32_t mask;
    float artSize[2];
    uint32_t align;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t color;
    float size[2];
    uint32_t hoverColor;
    float viewPos[2];
    float viewSize[2];
    uint32_t value;

    bool Has(uint32_t bit) const { return (mask >> bit) & 1; }
};

namespace CtlTextMl {
// Parses the parameters from text up to ">" or the end; answers where parsing stopped
// (at the ">" or the terminator). Faults are logged with their context.
const char16_t* ConvertParamSeries(const char16_t* text, CtlTextMlParams* params);
// A tag at text ("<..."): its id (CtlTextMlTagInvalid for an unknown name) and the
// position after its name.
uint32_t MatchTag(const char16_t* text, const char16_t** after);
// The named colours; false for an unknown name.
bool FindColour(const char16_t* name, uint32_t* argb);
// Logs one markup fault at level 2: formatted into 1024 characters, cut after the first ">".
void Report(const char* format, ...);
// The context a report quotes: the text from the fault up to its first ">", at most what
// a report line holds, so each report costs the tag, not the rest of the text.
struct ReportContext {
    explicit ReportContext(const char16_t* from) {
        uint32_t n = 0;
        while (from[n] && n + 1 < kRoom) {
            text[n] = from[n];
            if (from[n++] == u'>') break;
        }
        text[n] = 0;
    }
    static constexpr uint32_t kRoom = 1024;
    char16_t text[kRoom];
};
}  // namespace CtlTextMl

struct CtlTextMlBullet {
    HGrMaterial material;
    float artSize[2], viewPos[2], viewSize[2], offset[2];
};
// The program's bullet; its material is null while none is set.
const CtlTextMlBullet& CtlTextMlGetBullet();
