#include "agentview/char/avcharbardraw.h"

#include <cmath>
#include <cstring>

#include "agentview/char/avcharbar.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/mem/imgmem.h"

namespace {

// A layer blended by its texture's alpha over what lies below; its colour the texture's
// times the model's colour (fill) or the texture's alone (frame), its alpha the
// texture's times the model colour's.
constexpr uint32_t kBarOp = 7, kBarFillStage = 0x1A, kBarFrameStage = 0x12, kBarFlags = 194;
constexpr uint32_t kBarLayer = 2;

struct BarShared {
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    HGrMaterial markerMaterial = nullptr;
    HGrDynaset markerQuad = nullptr;
    uint32_t users = 0;
};
BarShared g_bar;

// Our own art: a dark frame with a lighter one for the highlighted bar, a white fill
// the bar's colour tints, and a dim empty part.
uint32_t ArtPixel(uint32_t x, uint32_t y) {
    const uint32_t row = y / 32, ry = y % 32;
    const bool inside = ry >= 2 && ry < 30 && x >= 2 && x < 254;
    if (!inside) return 0;
    const bool border = ry < 5 || ry >= 27 || x < 5 || x >= 251;
    switch (row) {
        case 0: return border ? 0xFF101010u : 0x00000000u;
        case 1: return border ? 0xFFF0F0F0u : 0x00000000u;
        case 2: return 0xFFFFFFFFu;
        default: return 0xC0303030u;
    }
}

HGrTexture MakeArt() {
    const ImgSize size{CharBarArtWidth, CharBarArtHeight};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(image[0]);
    const std::vector<uint32_t> art = CharBarArtPixels();
    for (size_t i = 0; i < art.size(); ++i) pixels[i] = art[i];
    return GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
}

struct MarkerVertex {
    float x, y, z, u0, v0, u1, v1;
};

}  // namespace

std::vector<uint32_t> CharBarArtPixels() {
    std::vector<uint32_t> out(size_t{CharBarArtWidth} * CharBarArtHeight);
    for (uint32_t y = 0; y < CharBarArtHeight; ++y)
        for (uint32_t x = 0; x < CharBarArtWidth; ++x) out[size_t{y} * CharBarArtWidth + x] = ArtPixel(x, y);
    return out;
}

void CharBarDrawStartup() {
    if (g_bar.users++) return;
    g_bar.texture = MakeArt();
    if (!g_bar.texture) return;
    // Two layers on the one texture, each blended over what lies below: the fill by the
    // strip's first coordinate pair, tinted by the model's colour (the texture factor),
    // then the frame by the second pair, untinted.
    const HGrTexture textures[2] = {g_bar.texture, g_bar.texture};
    const uint32_t ops[2] = {kBarOp, kBarOp}, stages[2] = {kBarFillStage, kBarFrameStage};
    const int32_t sets[2] = {0, 1}, transforms[2] = {-1, -1};
    g_bar.material = GrMaterialCreate(2, textures, ops, stages, sets, transforms, kBarFlags, 0);
    // The marker: one quad of the fill row on a material of its own.
    g_bar.markerMaterial = GrMaterialCreate(1, &g_bar.texture, ops, stages, sets, transforms, kBarFlags, 0);
    g_bar.markerQuad = GrDynasetCreate(CharBarVertexFormat, 0);
    if (auto* v = static_cast<MarkerVertex*>(GrDynasetLockVertices(g_bar.markerQuad, 4))) {
        const float u0 = CharBarTexU(0), u1 = CharBarTexU(1), v0 = CharBarTexV(2), v1 = v0 + 28.0f / 128.0f;
        v[0] = {-2, 0, 2, u0, v1, u0, v1};
        v[1] = {2, 0, 2, u1, v1, u1, v1};
        v[2] = {2, 0, -2, u1, v0, u1, v0};
        v[3] = {-2, 0, -2, u0, v0, u0, v0};
        const Vec3 lo{-2, 0, -2}, hi{2, 0, 2};
        GrDynasetUnlockVertices(g_bar.markerQuad, &lo, &hi);
        GrDynasetSetIndices(g_bar.markerQuad, 6, CharBarIndices());
    }
}

void CharBarDrawShutdown() {
    if (!g_bar.users || --g_bar.users) return;
    HandleCloseSafe(g_bar.markerQuad);
    HandleCloseSafe(g_bar.markerMaterial);
    HandleCloseSafe(g_bar.material);
    HandleCloseSafe(g_bar.texture);
    g_bar = BarShared{};
}

void CharBarDrawFree(CharBarDrawing* bar) {
    HandleCloseSafe(bar->marker);
    HandleCloseSafe(bar->model);
    HandleCloseSafe(bar->strip);
    *bar = CharBarDrawing{};
}

namespace {

// The model's one transform: at the point, its bar across the camera's view.
void Place(HGrModel model, const Vec3& at, float scale, const Vec2& look) {
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransWorld);
    GrTransTranslate(GrTransWorld, &at);
    // The strip lies along x facing -y: turned so it faces back along the look.
    const Vec3 axis{0, 0, 1};
    GrTransRotate(GrTransWorld, &axis, std::atan2(look.y, look.x) + 1.5707963f);
    GrTransScaleUniform(GrTransWorld, scale);
    GrModelSetTransform(model, 0);
    GrTransPop(GrTransWorld, 1);
}

}  // namespace

void CharBarDrawAdd(CharBarDrawing* bar, float fraction, uint32_t style, uint32_t colour, const Vec3& pos,
                    float lift, float scale, const Vec2& look, bool selected, float markerLift,
                    TArray<HGrModel>* models) {
    if (!g_bar.material) return;
    if (!bar->strip) {
        bar->strip = GrDynasetCreate(CharBarVertexFormat, 0);
        if (!bar->strip) return;
        GrDynasetSetIndices(bar->strip, CharBarIndexCount, CharBarIndices());
    }
    if (bar->builtFraction < 0.0f || CharBarNeedsRebuild(bar->builtFraction, bar->builtStyle, fraction, style)) {
        CharBarVertex v[CharBarVertexCount];
        CharBarBuild(fraction, style, v);
        if (void* out = GrDynasetLockVertices(bar->strip, CharBarVertexCount)) {
            std::memcpy(out, v, sizeof v);
            const Vec3 lo{-CharBarWidth / 2, 0, -CharBarHeight / 2}, hi{CharBarWidth / 2, 0, CharBarHeight / 2};
            GrDynasetUnlockVertices(bar->strip, &lo, &hi);
        }
        bar->builtFraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
        bar->builtStyle = style;
    }
    if (!bar->model) {
        bar->model = GrModelCreate(1, &bar->strip, &g_bar.material, nullptr, nullptr);
        if (!bar->model) return;
        GrModelSetLayer(bar->model, kBarLayer);
    }
    GrModelSetColorAll(bar->model, &colour);
    Place(bar->model, {pos.x, pos.y, pos.z - lift}, scale, look);
    models->Add(bar->model);
    if (!selected) return;
    if (!bar->marker && g_bar.markerQuad && g_bar.markerMaterial)
        bar->marker = GrModelCreate(1, &g_bar.markerQuad, &g_bar.markerMaterial, nullptr, nullptr);
    if (!bar->marker) return;
    GrModelSetLayer(bar->marker, kBarLayer);
    GrModelSetColorAll(bar->marker, &colour);
    Place(bar->marker, {pos.x, pos.y, pos.z - markerLift}, CharBarMarkerScale, look);
    models->Add(bar->marker);
}
