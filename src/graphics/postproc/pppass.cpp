/*
 * Keeps the render targets, small meshes and shader constants that full-screen passes draw with.
 * Targets live in g_targets: PostProcRequestTargets sets which ones are wanted, and
 * PostProcPrepareTargets builds or revalidates them against the device's size and reset count.
 * PostProcRunPass takes a cached model from g_passes, selects the destination, draws and flushes.
 * The back buffer must be selected again before the targets are released, and constants must be
 * registered before one is set.
 */
#include "graphics/postproc/pppass.h"

#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "graphics/device/grdev.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/material/grmaterial.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kPassFlags = 992;
constexpr uint32_t kPassSlots = 13;

struct Targets {
    uint32_t width = 0, height = 0;
    // Device reset count the targets were last checked against; a different count makes
    // PostProcPrepareTargets validate them again.
    uint32_t resetCount = 0;
    bool counted = false;  // the reset count at the last validation is known
    // Bit n asks for slot n: 10 (binary 01010) asks for slots 1 and 3.
    uint32_t requested = 0;
    // Set when a rebuild does not validate. It stops further attempts until PostProcClearFailed.
    bool failed = false;
    HGrTexture textures[PostProcSlots] = {};
    uint32_t selected = 0;
};
Targets g_targets;

// A cached model with the inputs it was made from. The texture handles are kept for comparison
// alone and are not closed with the slot.
struct PassSlot {
    int32_t image = -1;
    HGrModel model = nullptr;
    bool grid = false;
    HGrTexture textures[2] = {};
};
struct Passes {
    HGrGeoset quad = nullptr;
    HGrGeoset grid = nullptr;
    PassSlot slots[kPassSlots];
};
Passes g_passes;

uint32_t g_consts[PostProcConstCount];
bool g_registered = false;

HGrGeoset Quad() {
    if (!g_passes.quad) {
        float v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        // Two triangles that share the diagonal between vertices 1 and 2 and have the same
        // winding.
        uint16_t i[6] = {0, 1, 2, 2, 1, 3};
        g_passes.quad = GrGeosetCreate(4, GrFvfPosition, v, 6, i, 0);
    }
    return g_passes.quad;
}

HGrGeoset Grid() {
    // The unit square again, cut into 39 x 39 cells: 1600 vertices and 9126 indices. The highest
    // index, 1599, fits in 16 bits.
    if (!g_passes.grid) {
        constexpr uint32_t n = PostProcGridSide;
        std::vector<float> v;
        v.reserve(n * n * 3);
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                // Dividing by n - 1 puts the last column exactly at 1 (39 / 39).
                v.push_back(static_cast<float>(i) / (n - 1));
                v.push_back(static_cast<float>(j) / (n - 1));
                v.push_back(0);
            }
        std::vector<uint16_t> idx;
        idx.reserve((n - 1) * (n - 1) * 6);
        for (uint32_t j = 0; j + 1 < n; ++j)
            for (uint32_t i = 0; i + 1 < n; ++i) {
                // k is the cell's first corner. For i = 2, j = 1 it is 42, which gives triangles
                // 42, 43, 82 and 82, 43, 83.
                const auto k = static_cast<uint16_t>(j * n + i);
                for (uint32_t d : {0u, 1u, n, n, 1u, n + 1}) idx.push_back(static_cast<uint16_t>(k + d));
            }
        g_passes.grid = GrGeosetCreate(n * n, GrFvfPosition, v.data(), static_cast<uint32_t>(idx.size()),
                                       idx.data(), 0);
    }
    return g_passes.grid;
}

void ReleaseTexture(uint32_t slot) {
    if (g_targets.textures[slot]) HandleClose(g_targets.textures[slot]);
    // Cleared so that a second release does nothing and MakeTarget creates the texture afresh.
    g_targets.textures[slot] = nullptr;
}

// Selects every existing target once and flushes, stopping at the first failure.
bool Validate() {
    bool ok = true;
    for (uint32_t slot : {3u, 4u, 1u, 2u}) {
        if (!g_targets.textures[slot]) continue;
        PostProcSelect(slot, false);
        // PostProcSelect flushes before it switches, so this second flush is the one that reports
        // on the target just selected.
        if (!GrDevFlush(nullptr)) {
            ok = false;
            break;
        }
    }
    // Runs after a failure too: PostProcReleaseTargets asserts that no texture slot is selected.
    PostProcSelect(0, true);
    return ok;
}

void MakeTarget(uint32_t slot, uint32_t w, uint32_t h) {
    const ImgSize size{w, h};
    // Resizing keeps the handle, so PostProcTargetTexture gives the same one before and after a
    // size change.
    if (g_targets.textures[slot])
        GrTextureResizeRenderTarget(g_targets.textures[slot], &size, ImgFormatXrgb8888);
    else
        g_targets.textures[slot] = GrTextureCreateRenderTarget(&size, 0);
}

}  // namespace

void PostProcRegisterConstants() {
    // The position here is the PostProcConst value, so both lists must keep the same order:
    // PostProcConstMotionBlur is 3 and finds "MotionBlur".
    static const char* const kNames[PostProcConstCount] = {
        "BloomAmount", "BlurParams",         "DistortAFT",           "MotionBlur",
        "Levels",      "PostProcSaturation", "ScreenDimsInv",        "PostProcTintColor",
        "PostProcTintColorComp", "TransferAmount"};
    for (uint32_t i = 0; i < PostProcConstCount; ++i) g_consts[i] = GrMatConstRegisterOne(kNames[i]);
    g_registered = true;
}

void PostProcSetConst(PostProcConst which, float x, float y, float z, float w) {
    ED_ASSERT(g_registered);
    const float v[4] = {x, y, z, w};
    GrDevSetConstant(nullptr, g_consts[which], v);
}

// Replaces the earlier request. The bits are read when PostProcPrepareTargets rebuilds, and a
// release clears them.
void PostProcRequestTargets(uint32_t bits) { g_targets.requested = bits; }
void PostProcClearFailed() { g_targets.failed = false; }
HGrTexture PostProcTargetTexture(uint32_t slot) { return slot < PostProcSlots ? g_targets.textures[slot] : nullptr; }
uint32_t PostProcSelected() { return g_targets.selected; }

void PostProcTargetSize(uint32_t slot, uint32_t* width, uint32_t* height) {
    // The division drops the remainder: a 1366 x 768 back buffer gives 341 x 192.
    const bool quarter = slot == 1 || slot == 2;
    *width = quarter ? g_targets.width / 4 : g_targets.width;
    *height = quarter ? g_targets.height / 4 : g_targets.height;
}

bool PostProcPrepareTargets() {
    Targets& t = g_targets;
    if (t.failed) return false;
    const uint32_t count = GrDevGetResetCount(nullptr);
    const uint32_t w = GrDevGetCap(nullptr, 10), h = GrDevGetCap(nullptr, 11);
    // A release sets the stored size to 0 x 0. Demanding nonzero sizes keeps that state from
    // passing as a match.
    if (w == t.width && h == t.height && w && h) {
        if (t.counted && count == t.resetCount) return true;
        // The stored count stays as it was on failure, so the next call validates again; t.failed
        // is not set here.
        if (!Validate()) return false;
        t.resetCount = count;
        t.counted = true;
        return true;
    }
    t.resetCount = count;
    t.counted = true;
    t.width = w;
    t.height = h;
    // Quarter-size targets need a back buffer of at least 4 x 4.
    if (w < 4 || h < 4) return false;
    for (uint32_t slot : {3u, 4u, 1u, 2u}) {
        if (!(t.requested & (1u << slot))) continue;
        uint32_t tw, th;
        PostProcTargetSize(slot, &tw, &th);
        MakeTarget(slot, tw, th);
    }
    if (Validate()) {
        GrDevRestore(nullptr);
        // Read again because the validation and restore above come after the first reading; a
        // count they changed would otherwise cause another validation on the next call.
        t.resetCount = GrDevGetResetCount(nullptr);
        return true;
    }
    t.failed = true;
    // Validate has already put the back buffer back, as the release requires. The stored size is
    // zeroed, so the next attempt after PostProcClearFailed rebuilds.
    PostProcReleaseTargets();
    return false;
}

void PostProcReleaseTargets() {
    ED_ASSERT_MSG(g_targets.selected == 0, "post-processing target still selected");
    for (uint32_t slot = 0; slot < PostProcSlots; ++slot) ReleaseTexture(slot);
    g_targets.requested = 0;
    g_targets.width = g_targets.height = 0;
}

void PostProcSelect(uint32_t slot, bool depth) {
    if (g_targets.selected == slot) return;
    // Work queued so far belongs to the old target and must go out before the switch.
    GrDevFlush(nullptr);
    GrDevSetRenderTarget(nullptr, slot ? g_targets.textures[slot] : nullptr, depth ? 1 : 0);
    g_targets.selected = slot;
}

HGrModel PostProcPassModel(uint32_t slot, PostProcImage image, uint32_t textureCount, const HGrTexture* textures,
                           bool grid) {
    ED_ASSERT(textureCount > 0);
    ED_ASSERT(slot < kPassSlots);
    PassSlot& s = g_passes.slots[slot];
    // Textures are compared by handle, not content, so a target redrawn or resized under the same
    // handle still reuses the model.
    if (s.model && s.image == static_cast<int32_t>(image) && s.grid == grid && s.textures[0] == textures[0] &&
        (textureCount < 2 || s.textures[1] == textures[1]))
        return s.model;
    const std::vector<uint8_t>& data = PostProcImageData(image);
    HGrMaterial material = GrMaterialCreateFromData(static_cast<uint32_t>(data.size()), data.data(), textureCount,
                                                    textures, 0, nullptr, kPassFlags);
    if (s.model) {
        // Swapping the material keeps the model and the view captured when it was made.
        GrModelSetMaterial(s.model, 0, material);
    } else {
        HGrGeoset geoset = grid ? Grid() : Quad();
        s.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        // The view is captured with these stacks at identity. They stay that way, so a caller that
        // needs its own transforms must load them again.
        for (uint32_t stack : {2u, 1u, 0u}) GrTransLoadIdentity(stack);
        GrModelSetTransform(s.model, 0);
        GrModelCaptureView(s.model);
    }
    // The model goes on using the material, so the slot needs no handle of its own.
    HandleClose(material);
    s.image = static_cast<int32_t>(image);
    s.grid = grid;
    s.textures[0] = textures[0];
    s.textures[1] = textureCount > 1 ? textures[1] : nullptr;
    return s.model;
}

void PostProcRunPass(uint32_t slot, PostProcImage image, uint32_t textureCount, const HGrTexture* textures,
                     bool grid, uint32_t destination) {
    HGrModel model = PostProcPassModel(slot, image, textureCount, textures, grid);
    // Depth goes with the back buffer only; texture destinations are selected without it.
    PostProcSelect(destination, destination == 0);
    // The last argument, bit 0 of the flags, keeps the renderer's nearest-distance tables instead
    // of resetting them, which also allows its short path for a single part.
    GrDevRenderModels(nullptr, 1, &model, 1);
    GrDevFlush(nullptr);
}

void PostProcReleasePasses() {
    for (PassSlot& s : g_passes.slots) {
        if (s.model) HandleClose(s.model);
        // Back to the defaults, so PostProcPassImageOf answers -1 and the next use builds a new
        // model.
        s = PassSlot{};
    }
    if (g_passes.quad) HandleClose(g_passes.quad);
    if (g_passes.grid) HandleClose(g_passes.grid);
    // Null makes Quad and Grid build their geosets again on the next call.
    g_passes.quad = g_passes.grid = nullptr;
}

int32_t PostProcPassImageOf(uint32_t slot) { return slot < kPassSlots ? g_passes.slots[slot].image : -1; }

HGrGeoset PostProcQuadGeoset() { return Quad(); }
HGrGeoset PostProcGridGeoset() { return Grid(); }
