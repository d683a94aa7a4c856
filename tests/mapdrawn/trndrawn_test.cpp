#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drawn/drawn.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/material/grmaterial.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trnview.h"
#include "map/terrain/trnwork.h"
#include "base/file/memfiles.h"
#include "support/tempdir.h"

namespace {

constexpr uint32_t kDrawnW = FrCanvas::kWidth, kDrawnH = FrCanvas::kHeight;
constexpr uint32_t kDrawnClear = 0xFFFF00FF;

// The eye high above the west of chunk (0, 1) of the generated 2 x 2-chunk terrain,
// looking down to the north-east (z grows downwards), so no hill hides another.
constexpr Vec3 kDrawnEye{-1700, -5800, -8000}, kDrawnTarget{3000, -3000, -300}, kDrawnUp{0, 0, -1};

void DrawnCamera() {
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 40000.0f);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &kDrawnEye, &kDrawnTarget, &kDrawnUp);
}

struct DrawnScene {
    MemFiles files;
    TerrainPtr t;
    std::vector<uint32_t> frame;  // 0x00RRGGBB, top row first
};

void DrawnBuild(DrawnScene* s, uint32_t flags = 0, const float* shiny = nullptr, int32_t detail = -1) {
    s->t.reset(TrnCreate({0, -6144, 6144, 0}, flags));
    Terrain* t = s->t.get();
    if (detail >= 0) TrnTexSetDetail(&t->tex, detail);
    if (shiny) {
        TrnTexSetShiny(&t->tex, nullptr, shiny);
        TrnTexSendShinyConstants(&t->tex);
    }
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
        const std::vector<uint8_t> bytes = TrnGenTileFile(k);
        ASSERT_FALSE(bytes.empty());
        names.push_back(u"tiles/generated" + std::u16string(1, char16_t(u'0' + k)) + u".tex");
        s->files.Put(names.back(), bytes);
    }
    const char16_t* list[TrnGenTileCount] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    TrnTexLoadTiles(&t->tex, TrnGenTileCount, list);
    TrnGenFill(t);
    const float eye[3] = {kDrawnEye.x, kDrawnEye.y, kDrawnEye.z}, target[3] = {kDrawnTarget.x, kDrawnTarget.y, 0};
    TrnUpdateView(t, eye, target, true);
    for (int i = 0; i < 50 && t->tasks.total; ++i) TrnFlushTasks(t);
    TrnFlushFinalize(t);
}

std::vector<uint32_t> DrawnFrame(HGrDevice device, Terrain* t) {
    std::vector<uint32_t> shot(size_t{kDrawnW} * kDrawnH, 0xDEADBEEF);
    const ImgSize size{kDrawnW, kDrawnH};
    for (int i = 0; i < 2; ++i) {
        GrDevValidate(device);
        GrDevClear(device, 3, &kDrawnClear);
        DrawnCamera();
        TArray<void*> models;
        TrnRender(t, 0, &models);
        TrnViewPlaceChunks(models);
        std::vector<HGrModel> list;
        for (void* m : models) list.push_back(static_cast<HGrModel>(m));
        GrDevRenderModels(device, uint32_t(list.size()), list.data(), 0);
        if (i == 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, shot.data());
        GrDevPresent(device);
    }
    for (uint32_t& p : shot) p &= 0xFFFFFF;
    return shot;
}

}  // namespace

TEST(TrnDrawn, GeneratedTerrainFromAFixedCamera) {
    HGrDevice device = FrDrawnDeviceOpen();
    ASSERT_TRUE(device);
    HGrLight light = nullptr;
    {
        // Ambient light alone, white: the lit colour is the texture's.
        const ArgbColor none = 0xFF000000, white = 0xFFFFFFFF;
        light = GrLightCreate(GrLightDirectional, &none, 1.0f);
        GrLightSetAmbient(light, &white, 1.0f);
        GrLightEnable(light);
        DrawnScene s;
        DrawnBuild(&s);
        Terrain* t = s.t.get();
        // Near and far chunks at different levels in view.
        int32_t levels[4];
        for (uint32_t k = 0; k < 4; ++k) levels[k] = TrnChunkGet(&t->chunks, k % 2, k / 2)->level;
        EXPECT_EQ(levels[2], 0);
        EXPECT_GT(levels[1], 0);
        s.frame = DrawnFrame(device, t);

        // At the projected centres of cells inside a tile's band (away from the band
        // edges, where tiles blend): the tile's colour, near and far chunks alike.
        uint32_t checked = 0;
        for (uint32_t j = 2; j < 64; j += 5)
            for (uint32_t i = 2; i < 60; i += 3) {
                const uint32_t tile = TrnGenTile(2, 2, i, j);
                if (TrnGenTile(2, 2, i - 2, j) != tile || TrnGenTile(2, 2, i + 2, j) != tile) continue;
                const float h = *TrnPagedAt(&t->layers.heights, i, j);
                int x = 0, y = 0;
                if (!FrDrawnProject({96.0f * (float(i) + 0.5f), -96.0f * (float(j) + 0.5f), h}, &x, &y)) continue;
                const uint32_t got = s.frame[size_t(y) * kDrawnW + x], want = TrnGenTileColours[tile];
                ++checked;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(int(got >> (16 - 8 * k) & 0xFF), int(want >> (16 - 8 * k) & 0xFF), 6)
                        << "cell " << i << "," << j << " at " << x << "," << y << std::hex << " got " << got;
            }
        EXPECT_GE(checked, 30u);

        // Along the borders between chunks, no pixel of the clear colour (no crack).
        uint32_t onScreen = 0;
        // (The lines' ends on the terrain's own edge are left out: half a pixel there is sky.)
        for (uint32_t step = 4; step < 64 * 8 - 4; ++step) {
            const float a = float(step) / 8;
            for (int vertical = 0; vertical < 2; ++vertical) {
                const float fi = vertical ? 32.0f : a, fj = vertical ? a : 32.0f;
                const Vec3 p{96.0f * fi, -96.0f * fj, *TrnPagedAt(&t->layers.heights, uint32_t(fi), uint32_t(fj))};
                int x = 0, y = 0;
                if (!FrDrawnProject(p, &x, &y) || x < 2 || y < 2 || x > int(kDrawnW) - 3 || y > int(kDrawnH) - 3) continue;
                ++onScreen;
                EXPECT_NE(s.frame[size_t(y) * kDrawnW + x], kDrawnClear & 0xFFFFFF) << "crack at " << x << "," << y;
            }
        }
        EXPECT_GT(onScreen, 200u);
        if (HasFailure()) {
            FrCanvas painted(kDrawnClear);
            std::vector<uint32_t> bottomUp(s.frame.size());
            for (uint32_t y = 0; y < kDrawnH; ++y)
                for (uint32_t x = 0; x < kDrawnW; ++x)
                    bottomUp[size_t(y) * kDrawnW + x] = s.frame[size_t(kDrawnH - 1 - y) * kDrawnW + x];
            painted.WriteBoth("terrain_drawn", bottomUp);
        }
    }
    HandleClose(light);
    FrDrawnDeviceClose(device);
}

namespace {

// The up-facing share of the surface normal at sample (i, j), from the generated
// heights (the vertex normals are the height field's own).
float DrawnUpShare(uint32_t i, uint32_t j) {
    auto h = [](uint32_t a, uint32_t b) { return TrnGenHeight(2, 2, a, b); };
    const float dx = (h(i + 1, j) - h(i - 1, j)) / (2 * 96.0f), dy = (h(i, j + 1) - h(i, j - 1)) / (2 * 96.0f);
    return 1.0f / std::sqrt(1 + dx * dx + dy * dy);
}

}  // namespace

// The sun (half white, straight down) and the ambient light (0.3 grey): where the light
// texture says lit the colour is the tile's times sun x up-share + ambient, in the
// shadow band the tile's times the ambient alone; the point query agrees. The second
// look (terrain flag 0x20) doubles that light.
TEST(TrnDrawn, SunAndShadowFollowTheLightTexture) {
    HGrDevice device = FrDrawnDeviceOpen();
    ASSERT_TRUE(device);
    const ArgbColor sunColour = 0xFF808080, ambientColour = 0xFF4D4D4D;
    const float sun = 128 / 255.0f, ambient = 77 / 255.0f;
    HGrLight light = GrLightCreate(GrLightDirectional, &sunColour, 1.0f);
    const float down[3] = {0, 0, 1};
    GrLightSetDirection(light, down, 0);
    GrLightSetAmbient(light, &ambientColour, 1.0f);
    GrLightEnable(light);
    for (uint32_t variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "second look" : "normal look");
        DrawnScene s;
        DrawnBuild(&s, variant ? 0x20 : 0);
        Terrain* t = s.t.get();
        ASSERT_EQ(t->tex.variant, variant);
        s.frame = DrawnFrame(device, t);
        uint32_t lit = 0, shadowed = 0;
        // The second look doubles the light, and with it the estimate's slack.
        const float tolerance = variant ? 12.0f : 6.0f;
        for (uint32_t j = 3; j < 61; j += 2)
            for (uint32_t i = 3; i < 61; i += 2) {
                const uint32_t tile = TrnGenTile(2, 2, i, j);
                const bool dark = TrnGenShadowed(2, 2, i, j);
                bool even = true;
                for (int d = -2; d <= 2; ++d)
                    even = even && TrnGenTile(2, 2, i + d, j) == tile && TrnGenTile(2, 2, i, j + d) == tile &&
                           TrnGenShadowed(2, 2, i + d, j) == dark && TrnGenShadowed(2, 2, i, j + d) == dark &&
                           TrnGenShadowed(2, 2, i + d, j + d) == dark && TrnGenShadowed(2, 2, i + d, j - d) == dark;
                if (!even) continue;
                const Vec3 p{96.0f * (float(i) + 0.5f), -96.0f * (float(j) + 0.5f), TrnGenHeight(2, 2, i, j)};
                int x = 0, y = 0;
                if (!FrDrawnProject(p, &x, &y)) continue;
                const TrnChunk* c = TrnChunkGet(&t->chunks, i / 32, j / 32);
                ASSERT_TRUE(c && c->lightTexture);
                auto shadeAt = [&](float di, float dj) {
                    const float uv[2] = {std::clamp((float(i % 32) + 0.5f + di) / 32, 0.0f, 1.0f),
                                         std::clamp((float(j % 32) + 0.5f + dj) / 32, 0.0f, 1.0f)};
                    return 1 - float(GrTextureSampleAlpha(c->lightTexture, uv, 0)) / 255;
                };
                const float shade = shadeAt(0, 0);
                if (dark) {
                    EXPECT_LT(shade, 0.02f) << "cell " << i << "," << j;
                }
                // The hills shade themselves too: only cells whose light is even around
                // them are compared (the screen samples the texture filtered).
                if (std::max({std::abs(shadeAt(-1, 0) - shade), std::abs(shadeAt(1, 0) - shade),
                              std::abs(shadeAt(0, -1) - shade), std::abs(shadeAt(0, 1) - shade)}) > 0.04f)
                    continue;
                if (std::abs(shade - 0.5f) > 0.1f) {
                    EXPECT_EQ(TrnPointIsLit(t, {p.x, p.y}), shade > 0.5f) << "cell " << i << "," << j;
                }
                // Coarser chunks light their larger triangles from fewer normals: their
                // sunlit colour is not the height field's; their shadow is.
                if (!dark && c->level != 0) continue;
                const float up = (DrawnUpShare(i, j) + DrawnUpShare(i + 1, j) + DrawnUpShare(i, j + 1) +
                                  DrawnUpShare(i + 1, j + 1)) / 4;
                const float light = variant ? 2 * (shade * sun * up + ambient) : std::min(1.0f, shade * sun * up + ambient);
                const uint32_t got = s.frame[size_t(y) * kDrawnW + x], want = TrnGenTileColours[tile];
                if (dark) ++shadowed;
                if (shade > 0.8f) ++lit;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(int(got >> (16 - 8 * k) & 0xFF),
                                std::min(255.0f, float(want >> (16 - 8 * k) & 0xFF) * light), tolerance)
                        << "cell " << i << "," << j << (dark ? " shadowed" : " lit") << " at " << x << "," << y
                        << std::hex << " got " << got;
            }
        EXPECT_GE(lit, 20u);
        EXPECT_GE(shadowed, 5u);
    }
    HandleClose(light);
    FrDrawnDeviceClose(device);
}

// Shiny chunks (strength 1, every chunk far below the shiny height) add the reflected
// cube texture, the grey fallback, over the lit tiles: the material data's second pass.
// Detail 2 reflects the eye off the chunk's normals, detail 3 off the shiny texture's
// bumps turned into the world; a cube of one colour shows the same grey either way.
TEST(TrnDrawn, ShinyChunksAddTheirReflection) {
    HGrDevice device = FrDrawnDeviceOpen();
    ASSERT_TRUE(device);
    const ArgbColor none = 0xFF000000, white = 0xFFFFFFFF;
    HGrLight light = GrLightCreate(GrLightDirectional, &none, 1.0f);
    GrLightSetAmbient(light, &white, 1.0f);
    GrLightEnable(light);
    for (const int32_t detail : {2, 3}) {
        SCOPED_TRACE("detail " + std::to_string(detail));
        const float shiny[4] = {1.0f, 100000.0f, 500.0f, 1.0f};  // normal scale, height, scale, strength
        DrawnScene s;
        DrawnBuild(&s, 0, shiny, detail);
        Terrain* t = s.t.get();
        // Only the bumped choices make the shiny (bump) texture.
        EXPECT_EQ(t->tex.shiny.texture != nullptr, detail == 3);
        s.frame = DrawnFrame(device, t);
        uint32_t checked = 0;
        for (uint32_t j = 2; j < 64; j += 5)
            for (uint32_t i = 2; i < 60; i += 3) {
                const uint32_t tile = TrnGenTile(2, 2, i, j);
                if (TrnGenTile(2, 2, i - 2, j) != tile || TrnGenTile(2, 2, i + 2, j) != tile) continue;
                int x = 0, y = 0;
                if (!FrDrawnProject({96.0f * (float(i) + 0.5f), -96.0f * (float(j) + 0.5f),
                                   *TrnPagedAt(&t->layers.heights, i, j)}, &x, &y))
                    continue;
                const uint32_t got = s.frame[size_t(y) * kDrawnW + x], want = TrnGenTileColours[tile];
                ++checked;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(int(got >> (16 - 8 * k) & 0xFF), std::min(255, int(want >> (16 - 8 * k) & 0xFF) + 128), 6)
                        << "cell " << i << "," << j << std::hex << " got " << got;
            }
        EXPECT_GE(checked, 30u);
    }
    HandleClose(light);
    FrDrawnDeviceClose(device);
}

// The terrain detail preference reaches a terrain already drawn through the path the
// map's option takes (the preference set, then applied): below detail 2 the near chunks
// lose their tile-atlas material for the blended colour texture, and the frame changes
// where the tiles meet; set back, the first frame returns.
TEST(TrnDrawn, TheDetailPreferenceRedrawsTheTerrain) {
    HGrDevice device = FrDrawnDeviceOpen();
    ASSERT_TRUE(device);
    const ArgbColor none = 0xFF000000, white = 0xFFFFFFFF;
    HGrLight light = GrLightCreate(GrLightDirectional, &none, 1.0f);
    GrLightSetAmbient(light, &white, 1.0f);
    GrLightEnable(light);
    {
        TrnPrefsSet(2, 2);
        DrawnScene s;
        DrawnBuild(&s);
        Terrain* t = s.t.get();
        const std::vector<uint32_t> high = DrawnFrame(device, t);
        const auto redrawnAt = [&](int32_t detail) {
            TrnPrefsSet(2, detail);
            TrnPrefsApply(t);
            for (int i = 0; i < 50 && t->tasks.total; ++i) TrnFlushTasks(t);
            TrnFlushFinalize(t);
            EXPECT_EQ(t->tex.detail, detail);
            return DrawnFrame(device, t);
        };
        const std::vector<uint32_t> low = redrawnAt(1);
        uint32_t changed = 0;
        for (size_t i = 0; i < high.size(); ++i) changed += high[i] != low[i];
        EXPECT_GT(changed, 500u);
        const std::vector<uint32_t> again = redrawnAt(2);
        uint32_t back = 0;
        for (size_t i = 0; i < high.size(); ++i) back += high[i] != again[i];
        EXPECT_LT(back, changed / 10);
    }
    TrnPrefsReset();
    HandleClose(light);
    FrDrawnDeviceClose(device);
}
