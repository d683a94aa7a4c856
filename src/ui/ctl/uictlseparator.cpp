/*
 * Draws a separator and answers its margins and size from the style bits alone, with nothing
 * stored between messages. The bar bit is tested first throughout, so it overrides the vertical
 * and alternative looks. Margins and thickness are scaled by the pixel size, which keeps the line
 * one pixel thick.
 */
#include "ui/ctl/uictlseparator.h"

#include "frame/content/frcontent.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "ui/ctl/uictlart.h"

namespace {

constexpr uint32_t kSeparatorTexOp = 7, kSeparatorTexFlags = 0x12;
constexpr uint32_t kSeparatorLayer = 0;

void SeparatorDraw(FrameId frame, uint32_t style, const FrameBuildMsg& b) {
    const float* c = b.clientRect;
    if (style & UiSeparatorStyleBar) {
        // The bar reaches past the client area, 7 on the left and 8 on the right: a client from 0
        // to 100 is drawn from -7 to 108.
        const float rect[4] = {c[0] - 7, c[1], c[2] + 8, c[3]};
        const float borders[4] = {5, 0, 5, 0};
        const uint32_t size[2] = {32, 16};
        FrameSetLayerNineGrid(frame, rect, borders, UiArtName(UiSeparatorBarFile), size, kSeparatorTexOp,
                              kSeparatorTexFlags, kSeparatorLayer, nullptr);
        return;
    }
    const uint32_t file = (style & UiSeparatorStyleAlt) ? UiSeparatorAltFile : UiSeparatorLineFile;
    // Just the first row of the 32 by 4 art is used, stretched over the client rectangle.
    const uint32_t size[2] = {32, 4}, srcPos[2] = {0, 0}, srcSize[2] = {32, 1};
    const float rect[4] = {c[0], c[1], c[2], c[3]};
    FrameSetLayerTextureFile(frame, rect, UiArtName(file), size, srcPos, srcSize, kSeparatorTexOp, kSeparatorTexFlags,
                             kSeparatorLayer, nullptr);
}

}  // namespace

void UiSeparatorMargins(uint32_t style, float pixel, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (style & UiSeparatorStyleBar) return;
    if (style & UiSeparatorStyleVertical) {
        out[0] = out[2] = 3 * pixel;
    } else {
        // With the line's own pixel these make a horizontal separator 8 pixels high in all; a
        // vertical one comes to 7 pixels wide.
        out[1] = 3 * pixel;
        out[3] = 4 * pixel;
    }
}

float UiSeparatorThickness(uint32_t style, float pixel) { return (style & UiSeparatorStyleBar) ? 12 * pixel : pixel; }

uint32_t UiCtlSeparatorProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgAttach:
        FrameSetMouseFlags(msg->frame, 0, ~0u);
        break;
    case FrameMsgMargins:
        UiSeparatorMargins(msg->style, FrGetPixelSize(), static_cast<float*>(out));
        return 0;
    case FrameMsgMeasure: {
        // The engine adds the margins around what the procedure answers.
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        if (!m.desired) return 0;
        const float thick = UiSeparatorThickness(msg->style, FrGetPixelSize());
        const bool vertical = (msg->style & UiSeparatorStyleVertical) && !(msg->style & UiSeparatorStyleBar);
        // The length is answered as 0, since only the thickness is the separator's own to decide.
        m.desired[0] = vertical ? thick : 0;
        m.desired[1] = vertical ? 0 : thick;
        return 0;
    }
    case FrameMsgBuildLayers: {
        const auto& b = *static_cast<const FrameBuildMsg*>(arg);
        if (b.mask & (1u << kSeparatorLayer)) SeparatorDraw(msg->frame, msg->style, b);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}
