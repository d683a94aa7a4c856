/*
 * Turns the parameter manager's outputs into one frame of drawing on the default device.
 * PostProcInitialize decides once whether the device qualifies, and PostProcRender then chooses
 * per frame between a plain path and the passes. On the pass route the scene ends up in target 3,
 * the glow goes back and forth between targets 1 and 2, and slot 0 stands for the back buffer.
 * Constants are set just before the passes that read them, so the order of the calls matters.
 */
#include "graphics/postproc/postproc.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/material/grmaterial.h"
#include "graphics/postproc/pppass.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kCapTargets = 0x80000, kCapAnySize = 0x4000, kCapDirect3d8 = 0x200;
constexpr uint32_t kMinVideoMemory = 0x2000000;
constexpr float kLumaR = 0.2125f, kLumaG = 0.7154f, kLumaB = 0.0721f;

// Pass slots.
constexpr uint32_t kSlotComposite = 0, kSlotDistortion = 1, kSlotBlurX = 2, kSlotBlurY = 3, kSlotCopy = 6,
                   kSlotDownsample = 8, kSlotMotionBlur = 10;

// A mask, 0 or all ones, that PostProcRender ANDs with the wanted effects.
uint32_t g_enabled = 0;
// Set even when the device does not qualify, so PostProcIsEnabled tells only that
// PostProcInitialize has run.
bool g_initialised = false;
HGrModel g_brighten = nullptr;

// Builds the quad on first use and keeps it until PostProcShutdown. The texture and material
// handles are closed as soon as they have been passed on; only the model's handle is kept.
HGrModel Brightening() {
    if (g_brighten) return g_brighten;
    const ArgbColor white = 0xFFFFFFFF;
    HGrTexture texture = GrBuildSolidTexture(&white);
    const uint32_t op = 14, param = 26;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &param, nullptr, nullptr, 992, 15);
    HandleClose(texture);
    const float rect[4] = {0, 0, 1, 1};
    g_brighten = GrBuildRectModel(rect, 1, 0, material);
    HandleClose(material);
    // The stacks are set up before the capture so that the quad gets a view of exactly its own
    // 0..1 rectangle, not whatever the last drawing left.
    for (uint32_t stack : {2u, 0u, 1u}) GrTransLoadIdentity(stack);
    GrTransOrtho(0, rect, 1);
    GrModelCaptureViewMany(1, &g_brighten);
    GrModelSetTransform(g_brighten, 0);
    return g_brighten;
}

// Sets the size of one texel: a 640 x 480 target gives 1/640 and 1/480.
void ScreenDims(uint32_t slot) {
    uint32_t w, h;
    PostProcTargetSize(slot, &w, &h);
    PostProcSetConst(PostProcConstScreenDimsInv, 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h), 0, 0);
}

void Blur(uint32_t from, uint32_t to, bool vertical) {
    uint32_t w, h;
    // The step is a texel of the source, the texture being sampled, not of the destination.
    PostProcTargetSize(from, &w, &h);
    PostProcSetConst(PostProcConstBlurParams, 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h), 0, 1.0f);
    const HGrTexture source = PostProcTargetTexture(from);
    PostProcRunPass(vertical ? kSlotBlurY : kSlotBlurX, vertical ? PostProcImageBlurY : PostProcImageBlurX, 1,
                    &source, false, to);
}

void Composite(const PostProcOutputs& o) {
    const HGrTexture textures[2] = {PostProcTargetTexture(3), PostProcTargetTexture(1)};
    // Maps 0..1 to 0.008..0.988, so 0.5 becomes 0.498; saturation below is mapped the same way.
    const float b = o.bloom * 0.98f + 0.008f;
    PostProcSetConst(PostProcConstBloomAmount, b, b, b, b);
    const bool grading = (o.active & PostProcColor) != 0;
    auto gradeConstants = [&] {
        const float s = o.saturation * 0.98f + 0.008f;
        PostProcSetConst(PostProcConstSaturation, s, s, s, s);
        const float* c = o.tintColour;
        PostProcSetConst(PostProcConstTintColor, c[0], c[1], c[2], o.tint);
        PostProcSetConst(PostProcConstTintColorComp, 1 - c[0], 1 - c[1], 1 - c[2], o.tint);
    };
    // Tested on requested because PostProcUpdate never puts the distortion bit in active. This
    // case comes first and also sets the grading constants, since the distortion image runs the
    // tint pixel program.
    if (o.requested & PostProcDistortion) {
        gradeConstants();
        const float pi = 3.14159265f;
        // The master scales the amplitude here, as the manager hands it over unblended: amplitude
        // 0.02 at master 0.5 gives 0.01.
        PostProcSetConst(PostProcConstDistortAft, o.distortion[0] * o.master, o.distortion[1] * pi, o.phase, 0);
        PostProcRunPass(kSlotDistortion, PostProcImageDistortion, 2, textures, true, 0);
    } else if (grading) {
        ED_ASSERT_MSG(o.mode == 0, "bloom mode with colour grading");
        gradeConstants();
        PostProcRunPass(kSlotComposite, o.tint > 0 ? PostProcImageTint : PostProcImageSaturation, 2, textures, false,
                        0);
    } else {
        PostProcRunPass(kSlotComposite, o.mode ? PostProcImageScreen : PostProcImageAdditive, 2, textures, false, 0);
    }
}

void Draw(std::vector<HGrModel>* models, uint32_t flags) {
    GrDevRenderModels(nullptr, static_cast<uint32_t>(models->size()), models->data(), flags);
}

}  // namespace

void PostProcInitialize() {
    const uint32_t caps = GrDevGetCap(nullptr, 19), memory = GrDevGetCap(nullptr, 24);
    if ((caps & kCapTargets) && (caps & kCapAnySize) && !(caps & kCapDirect3d8) && memory >= kMinVideoMemory) {
        g_enabled = ~0u;
        PostProcQuadGeoset();
        // 14 is 2 + 4 + 8, the bits of slots 1, 2 and 3.
        PostProcRequestTargets(14);
        PostProcClearFailed();
        PostProcPrepareTargets();
        PostProcRegisterConstants();
    }
    g_initialised = true;
}

void PostProcShutdown() {
    PostProcReleaseTargets();
    PostProcReleasePasses();
    // Cleared as well as closed, so that a later Brightening call builds a new quad.
    if (g_brighten) HandleClose(g_brighten);
    g_brighten = nullptr;
    PostProcReset();
    g_enabled = 0;
    g_initialised = false;
}

bool PostProcIsEnabled() { return g_initialised; }

HGrTexture PostProcGetTarget(uint32_t slot) { return slot ? PostProcTargetTexture(slot) : nullptr; }

void PostProcRender(std::vector<HGrModel>* models, const std::vector<HGrModel>* overlay, uint32_t clearColourToo,
                    const ArgbColor* colour) {
    const PostProcOutputs& o = PostProcGetOutputs();
    const bool hasOverlay = overlay && !overlay->empty();
    const uint32_t debug = GrDevGetDebugMode(nullptr);
    // An overlay borrows the distortion bit, which active does not carry, to force the scene
    // through target 3 even when no effect is active.
    uint32_t flags = (o.active | (hasOverlay ? PostProcDistortion : 0)) & g_enabled;
    if (GrDevGetDetailLevel(GrDevDefaultId()) == 0 || debug > 1) flags = 0;
    // Targets are prepared again on each frame that wants them; a failure drops to the plain path
    // for that frame.
    if (flags && !PostProcPrepareTargets()) flags = 0;
    const uint32_t clear = clearColourToo ? 3 : 2;
    if (!flags) {
        if (o.bloom > 0 && debug <= 1) {
            // Bloom 0.5 gives 0.25 x 0.5 x 255 + 128 = 159.875, so 159, or 143 in screen mode. In
            // additive mode the value reaches its limit of 255 at bloom 2.
            const float scaled = (o.mode ? 0.125f : 0.25f) * o.bloom * 255 + 128;
            const uint32_t v = std::min(static_cast<uint32_t>(std::floor(scaled)), 255u);
            const uint32_t grey = v << 24 | v << 16 | v << 8 | v;
            HGrModel brighten = Brightening();
            GrModelSetColorAll(brighten, &grey);
            // The quad stays in the caller's list, so a list reused for the next frame would gain
            // a second one.
            models->push_back(brighten);
        }
        GrDevClear(nullptr, clear, colour);
        Draw(models, 0);
        GrDevFlush(nullptr);
        return;
    }
    // The scene: into target 3, or into the back buffer and copied there (motion blur
    // reads the previous frame from target 3 before the copy).
    if (GrDevGetCap(nullptr, 5) == 0 && !(flags & PostProcMotionBlur)) {
        PostProcSelect(3, true);
        GrDevClear(nullptr, clear, colour);
        Draw(models, 0);
    } else {
        PostProcSelect(0, true);
        GrDevClear(nullptr, clear, colour);
        Draw(models, 0);
        if (flags & PostProcMotionBlur) {
            const float a = o.motion[0], z = o.motion[1];
            // As offset and scale the first two values keep the centre in place: zoom 1.1 gives
            // 0.05 and 0.9, and 0.05 + 0.9 x 0.5 = 0.5.
            PostProcSetConst(PostProcConstMotionBlur, (z - 1) / 2, 2 - z, 0, a);
            ScreenDims(3);
            const HGrTexture scene = PostProcTargetTexture(3);
            PostProcRunPass(kSlotMotionBlur, PostProcImageMotionBlur, 1, &scene, false, 0);
        }
        uint32_t w, h;
        PostProcTargetSize(3, &w, &h);
        ED_ASSERT(w == GrDevGetCap(nullptr, 10) && h == GrDevGetCap(nullptr, 11));
        // The flush comes before the copy so that the copy takes the finished picture.
        GrDevFlush(nullptr);
        GrDevCopyToTexture(nullptr, PostProcTargetTexture(3));
    }
    if (flags & (PostProcBloom | PostProcColor)) {
        // Composite relies on this constant too; the blurs in between set only their own.
        ScreenDims(3);
        const HGrTexture scene = PostProcTargetTexture(3);
        PostProcRunPass(kSlotDownsample, PostProcImageDownsample, 1, &scene, false, 1);
        // Each round goes from 1 to 2 horizontally and back to 1 vertically, so the glow ends in
        // target 1, where Composite reads it.
        for (int round = 0; round < 2; ++round) {
            Blur(1, 2, false);
            Blur(2, 1, true);
        }
        Composite(o);
    } else if (flags & PostProcDistortion) {
        ScreenDims(3);
        const HGrTexture scene = PostProcTargetTexture(3);
        PostProcRunPass(kSlotCopy, PostProcImageCopy, 1, &scene, false, 0);
    }
    PostProcSelect(0, true);
    if (hasOverlay) {
        GrDevRenderModels(nullptr, static_cast<uint32_t>(overlay->size()), overlay->data(), 2);
        GrDevFlush(nullptr);
    }
}
