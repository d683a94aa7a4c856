/*
 * Turns the simple arguments that controls hold (a rectangle, an archive file id, a size) into the
 * frame layer's texture, text and image list calls. Nothing is cached between calls: a short file
 * name is built each time, and the only lasting state is the handle in a UiCtlClassList, which
 * runs from Make to Release. A model asked for through outModel is meant to go on to
 * UiCtlTintAndRelease, which closes it.
 */
#include "ui/ctl/uictlart.h"

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/imagelist/frimagelist.h"
#include "graphics/model/grmodel.h"

void UiCtlNineGrid(FrameId frame, const float rect[4], uint32_t fileId, uint32_t width, uint32_t height,
                   uint32_t layer, uint32_t texOp, uint32_t texFlags, HGrModel* outModel) {
    const uint32_t size[2] = {width, height};
    // Cleared before the early return, so an empty rectangle yields a null model, which
    // UiCtlTintAndRelease ignores.
    if (outModel) *outModel = nullptr;
    // Written as negated comparisons so that a NaN coordinate is turned away as well as an empty
    // or inverted rectangle.
    if (!(rect[2] > rect[0]) || !(rect[3] > rect[1])) return;
    FrameSetLayerNineGridThirds(frame, rect, UiArtName(fileId), size, texOp, texFlags, layer, outModel);
}

void UiCtlTextureRect(FrameId frame, const float rect[4], uint32_t fileId, uint32_t width, uint32_t height,
                      uint32_t srcX, uint32_t srcY, uint32_t srcW, uint32_t srcH, uint32_t layer) {
    const uint32_t size[2] = {width, height}, pos[2] = {srcX, srcY}, src[2] = {srcW, srcH};
    FrameSetLayerTextureFile(frame, rect, UiArtName(fileId), size, pos, src, 7, 0, layer, nullptr);
}

void UiCtlTintAndRelease(HGrModel model, uint32_t argb) {
    if (!model) return;
    GrModelSetColorAll(model, &argb);
    HandleClose(model);
}

void UiCtlClassList::Make(uint32_t fileId, uint32_t cellW, uint32_t cellH, uint32_t pageW, uint32_t pageH,
                          uint32_t cells, uint32_t texOp, uint32_t texFlags) {
    // A second Make would overwrite the handle without closing it.
    ED_ASSERT_MSG(!list, "game control: class image list made twice");
    const ImgSize cell{cellW, cellH}, page{pageW, pageH};
    list = FrImageListCreate(ImgFormatArgb8888, texOp, texFlags, &cell, &page, UiArtName(fileId), cells);
}

void UiCtlClassList::Release() {
    HandleCloseSafe(list);
    // Nulled so that a later Make passes its assertion.
    list = nullptr;
}

void UiCtlGrowRect(float out[4], const float in[4], float left, float lower, float right, float upper) {
    // Each output reads only its own input, so out may be in. Growing {10, 10, 20, 20} by 1, 2, 3,
    // 4 gives {9, 8, 23, 24}.
    out[0] = in[0] - left;
    out[1] = in[1] - lower;
    out[2] = in[2] + right;
    out[3] = in[3] + upper;
}

void UiCtlSetMargins(void* out, float left, float lower, float right, float upper) {
    auto* m = static_cast<float*>(out);
    m[0] = left, m[1] = lower, m[2] = right, m[3] = upper;
}

void UiCtlDrawTextRecord(FrameId frame, const void* record, uint32_t colour, uint32_t layoutOr, uint32_t effectOr) {
    const auto& r = *static_cast<const FrameDrawTextMsg*>(record);
    FrameSetLayerText(frame, r.text, int32_t(r.value0), r.rect, r.value1 | layoutOr, -1, r.value2 | effectOr, colour,
                      static_cast<const FrTextOutput*>(r.data), r.models, 6);
}

bool UiCtlQueryFlag(FrameId frame, uint32_t msg) {
    // Starts at 0 so that a query nobody answers reads as no.
    uint32_t v = 0;
    FrameSendMsg(frame, msg, nullptr, &v);
    return v != 0;
}
