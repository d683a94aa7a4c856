/*
 * Fills a frame's layer with one flat colour. A paint message and a direct call both end at the
 * table in g_ops, whose default entry builds a material, sets it as the layer's image and closes
 * its own handle.
 */
#include "frame/paint/frpaint.h"

#include "base/core/edassert.h"
#include "graphics/build/grbuild.h"

namespace {

void SolidImage(FrameId frame, uint32_t layer, const float rect[4], uint32_t argb, uint32_t materialFlags) {
    const ArgbColor colour = argb;
    const HGrMaterial material = GrBuildSolidMaterial(&colour, materialFlags, 0);
    const float size[2] = {1, 1}, origin[2] = {0, 0};
    FrameSetLayerImage(frame, rect, material, size, origin, layer, nullptr);
    // Every call builds a material, so without this each repaint would leave a handle open.
    HandleClose(material);
}
const FrPaintLayerOps kContent = {&SolidImage};
const FrPaintLayerOps* g_ops = &kContent;

// Bytes B, G, R, A per layer.
constexpr uint8_t kColours[FrLayerCount][4] = {
    {0, 0, 0, 255},       {32, 32, 32, 255},    {128, 128, 128, 255}, {255, 255, 255, 255},
    {128, 128, 128, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
    {0, 0, 0, 32},        {0, 0, 0, 32},
};

}  // namespace

uint32_t FrSolidPaintColor(uint32_t layer) {
    ED_ASSERT(layer < FrLayerCount);
    const uint8_t* c = kColours[layer];
    // Widened before shifting, as 255 << 24 overflows an int. Layer 8's bytes 0, 0, 0, 32 give
    // 0x20000000.
    return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
}

uint32_t FrSolidPaintProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg != FrameMsgPaint) return FrameCallBase(msg, arg, out);
    // Only a paint message carries this record, so the cast must follow the test above.
    const auto* paint = static_cast<const FramePaintMsg*>(arg);
    ED_ASSERT(paint && paint->value1 < FrLayerCount);
    g_ops->setSolidImage(msg->frame, paint->value1, paint->rect, FrSolidPaintColor(paint->value1),
                         FrSolidMaterialFlags);
    return 0;
}

void FrPaintSolidRect(FrameId frame, uint32_t layer, const float rect[4], uint32_t argb) {
    ED_ASSERT(layer < FrLayerCount);
    g_ops->setSolidImage(frame, layer, rect, argb, FrSolidMaterialFlags);
}

// Keeps the pointer, not a copy; the next fill uses it.
void FrPaintSetLayerOps(const FrPaintLayerOps* ops) { g_ops = ops ? ops : &kContent; }
