// Ground overlays drawn on the headless GL device and read back, on a flat terrain
// seen from straight above: a disc shows its texture where a plain quad with the
// overlay's world-to-texture mapping shows it (the decal's coordinate sets hold world x
// and y; the layer's texture transform maps them), and the selection ring's shipped
// art leaves the ground showing off its band.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "agentview/select/avringart.h"
#include "agentview/select/avselect.h"
#include "base/file/fileid.h"
#include "base/time/handle.h"
#include "drawn/drawn.h"
#include "graphics/build/grbuild.h"
#include "graphics/light/grlight.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/mem/imgmem.h"
#include "map/current/map.h"
#include "map/data/mapdata_internal.h"
#include "map/mapfixture.h"
#include "map/overlay/mapoverlay.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnquery.h"

namespace {

constexpr uint32_t kOdW = FrCanvas::kWidth, kOdH = FrCanvas::kHeight;
constexpr uint32_t kOdGround = 0xFF6080A0;
constexpr uint32_t kOdTexSize = 64;
constexpr float kOdX = 3000, kOdY = -3000, kOdRadius = 200;
constexpr Vec3 kOdEye{kOdX, kOdY, -1500}, kOdTarget{kOdX, kOdY, 0}, kOdUp{0, 1, 0};
// The flat terrain's ground (z grows downwards) and the overlays' lift above it.
float g_odGround = 0;
constexpr float kOdLift = 0.5f;

// Four coloured quadrants inside a circle of 0.45 of the side around the middle,
// transparent outside it.
HGrTexture OdQuadrantTexture() {
    static constexpr uint32_t kQuadrant[2][2] = {{0xFFE01010, 0xFF10E010}, {0xFF1010E0, 0xFFE0E010}};
    const ImgSize size{kOdTexSize, kOdTexSize};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < kOdTexSize; ++y)
        for (uint32_t x = 0; x < kOdTexSize; ++x) {
            const float u = (float(x) + 0.5f) / kOdTexSize, v = (float(y) + 0.5f) / kOdTexSize;
            const bool inside = std::hypot(u - 0.5f, v - 0.5f) < 0.45f;
            pixels[y * kOdTexSize + x] = inside ? kQuadrant[v >= 0.5f][u >= 0.5f] : 0x00000000;
        }
    return GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
}

// One file served to the texture loader under its archive name.
std::vector<uint8_t> g_odFile;
char16_t g_odName[3];
void* OdOpen(const char16_t* name) { return std::u16string(name) == g_odName ? &g_odFile : nullptr; }
bool OdArrived(void*) { return true; }
const void* OdReadAll(void* f, uint32_t* size) {
    *size = uint32_t(static_cast<std::vector<uint8_t>*>(f)->size());
    return static_cast<std::vector<uint8_t>*>(f)->data();
}
void OdFree(void*, const void*) {}
void OdClose(void*) {}
bool OdHasStream(uint32_t, uint32_t) { return false; }
constexpr GrTexFileOps kOdFiles = {&OdOpen, &OdArrived, &OdReadAll, &OdFree, &OdClose, &OdHasStream};

void OdCamera() {
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 40000.0f);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &kOdEye, &kOdTarget, &kOdUp);
}

// The pixel (x right, y down from the top) an overlay's point (dx, dy) from its place
// lands on.
void OdProject(float dx, float dy, int* x, int* y) {
    OdCamera();
    Vec3 v{kOdX + dx, kOdY + dy, g_odGround - kOdLift};
    GrTransTransformPoints(GrTransView, 0, 1, &v);
    float q[1][4] = {{v.x, v.y, v.z, 1}};
    GrTransProjectPoints(1, q);
    *x = int(std::floor((q[0][0] / q[0][3] + 1) / 2 * float(kOdW)));
    *y = int(std::floor((1 - q[0][1] / q[0][3]) / 2 * float(kOdH)));
}

uint32_t OdGap(uint32_t a, uint32_t b) {
    uint32_t most = 0;
    for (uint32_t s = 0; s < 24; s += 8) {
        const int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        most = std::max(most, uint32_t(std::abs(d)));
    }
    return most;
}

class OverlayDrawn : public ::testing::Test {
protected:
    void SetUp() override {
        device = FrDrawnDeviceOpen();
        ASSERT_NE(device, nullptr);
        MapResetAll();
        map = MapRecordNew(0);
        map->params.rect = {0, -6144, 6144, 0};
        map->components[MapCompTerrain] = TrnCreate(map->params.rect, 0);
        MapSetCurrent(map);
        ASSERT_TRUE(TrnQueryAltitude(static_cast<Terrain*>(map->components[MapCompTerrain]), {kOdX, kOdY, 24},
                                     &g_odGround, nullptr));
        // Ambient white alone: lit colours are the textures'.
        const ArgbColor none = 0xFF000000, white = 0xFFFFFFFF;
        light = GrLightCreate(GrLightDirectional, &none, 1.0f);
        GrLightSetAmbient(light, &white, 1.0f);
        GrLightEnable(light);
    }
    void TearDown() override {
        if (overlay) HandleClose(overlay);
        if (light) HandleClose(light);
        GrLightEndScene();
        if (map && map->components[MapCompTerrain]) {
            TrnDestroy(static_cast<Terrain*>(map->components[MapCompTerrain]));
            map->components[MapCompTerrain] = nullptr;
        }
        MapResetAll();
        if (device) FrDrawnDeviceClose(device);
        GrTextureSetFileOps(nullptr);
    }
    // Two frames over the ground colour, of the given model or else of the map's
    // overlays; the second read back, 0x00RRGGBB, top row first.
    std::vector<uint32_t> Draw(HGrModel model = nullptr) {
        std::vector<uint32_t> shot(size_t{kOdW} * kOdH);
        const ImgSize size{kOdW, kOdH};
        for (int i = 0; i < 2; ++i) {
            GrDevValidate(device);
            OdCamera();
            std::vector<HGrModel> list;
            if (model) {
                list.push_back(model);
            } else {
                TArray<void*> models;
                MapOverlayRenderAll(&map->overlays, map, 0.016f, &models);
                for (void* m : models) list.push_back(static_cast<HGrModel>(m));
                EXPECT_EQ(list.size(), 1u);
            }
            for (HGrModel m : list) GrModelCaptureView(m);
            GrDevClear(device, 3, &kOdGround);
            GrDevRenderModels(device, uint32_t(list.size()), list.data(), 0);
            GrDevFlush(device);
            if (i == 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, shot.data());
            GrDevPresent(device);
        }
        std::vector<uint32_t> frame(shot.size());
        for (uint32_t y = 0; y < kOdH; ++y)
            for (uint32_t x = 0; x < kOdW; ++x)
                frame[size_t{y} * kOdW + x] = shot[size_t{kOdH - 1 - y} * kOdW + x] & 0xFFFFFF;
        return frame;
    }
    // A green ring overlay at the place with the shipped art file on every layer, the
    // texture loaded as the selection opens it.
    void Ring(uint32_t art, uint32_t layers, uint32_t layerFlags) {
        g_odFile = AvRingArtFiles().at(art);
        FileIdToName(art, g_odName);
        GrTextureSetFileOps(&kOdFiles);
        const HGrTexture texture = GrTextureOpen(g_odName, GrTexFlagSingleLevel);
        const HGrTexture textures[2] = {texture, texture};
        const uint32_t flags[2] = {layerFlags, layerFlags};
        if (overlay) HandleClose(overlay);
        overlay = MapOverlayCreate(layers, textures, kOdRadius, flags);
        HandleClose(texture);
        MapOverlaySetColor(overlay, 0xFF00FF00);
        MapOverlayUpdate(overlay, {kOdX, kOdY, 0, 0}, 0, 1);
    }
    void WriteFrames(const char* name, const std::vector<uint32_t>& got, const std::vector<uint32_t>& wanted) {
        FrCanvas canvas(kOdGround);
        std::vector<uint32_t> bottomUp(got.size());
        for (uint32_t y = 0; y < kOdH; ++y)
            for (uint32_t x = 0; x < kOdW; ++x) bottomUp[size_t{y} * kOdW + x] = got[size_t{kOdH - 1 - y} * kOdW + x];
        canvas.WriteBoth(name, bottomUp);
        if (wanted.empty()) return;
        for (uint32_t y = 0; y < kOdH; ++y)
            for (uint32_t x = 0; x < kOdW; ++x) bottomUp[size_t{y} * kOdW + x] = wanted[size_t{kOdH - 1 - y} * kOdW + x];
        canvas.WriteBoth((std::string(name) + "_quad").c_str(), bottomUp);
    }
    HGrDevice device = nullptr;
    Map* map = nullptr;
    HGrLight light = nullptr;
    HMapOverlay overlay = nullptr;
};

// The overlay's layer: stage mode 7 with the blend word 0x980 (clamped, transformed),
// coordinate set 0. The quad: the same stage untransformed, its corners carrying
// u = 0.5 + (x - px) / 2r and v = 0.5 + (y - py) / 2r, which is what the disc's texture
// transform makes of the world position.
TEST_F(OverlayDrawn, ADiscShowsItsTextureWhereTheWorldMappingPutsIt) {
    const HGrTexture texture = OdQuadrantTexture();
    overlay = MapOverlayCreate(1, &texture, kOdRadius, nullptr);
    MapOverlayUpdate(overlay, {kOdX, kOdY, 0, 0}, 0, 1);
    const std::vector<uint32_t> got = Draw();

    const uint32_t op = 7, stage = 0x180;
    const int32_t set = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, &set, nullptr, 64, 4);
    const float r = kOdRadius, x0 = kOdX - r, x1 = kOdX + r, y0 = kOdY - r, y1 = kOdY + r, z = g_odGround - kOdLift;
    const GrBuildVertex corners[4] = {{{x0, y0, z}, {0, 0, -1}, 0, 0},
                                      {{x1, y0, z}, {0, 0, -1}, 1, 0},
                                      {{x1, y1, z}, {0, 0, -1}, 1, 1},
                                      {{x0, y1, z}, {0, 0, -1}, 0, 1}};
    const uint16_t faces[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    const HGrModel quad = GrBuildMeshModel(4, corners, 12, faces, material);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(quad, 0);
    const std::vector<uint32_t> wanted = Draw(quad);
    HandleClose(quad);
    HandleClose(material);
    HandleClose(texture);

    // The picture itself is there: its four colours, and the ground around it.
    for (const float d : {-0.5f, 0.5f}) {
        int x = 0, y = 0;
        OdProject(d * kOdRadius, d * kOdRadius, &x, &y);
        EXPECT_GT(OdGap(wanted[size_t(y) * kOdW + x], kOdGround & 0xFFFFFF), 100u);
    }
    uint32_t bad = 0, coloured = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        coloured += got[i] != (kOdGround & 0xFFFFFF);
        if (OdGap(got[i], wanted[i]) > 6) ++bad;
    }
    // A texel's width of filtering along the colours' edges may differ.
    EXPECT_LT(bad, 200u);
    EXPECT_GT(coloured, 40000u);
    if (HasFailure()) WriteFrames("overlay_disc", got, wanted);
}

// The wide ring's art on the layer the selection's kind-2 ring uses (flag 2, the second
// blend word) in the ring's green: green on the band, the ground in its middle and
// all around it.
TEST_F(OverlayDrawn, TheRingArtLeavesTheGroundShowingOffItsBand) {
    Ring(AvRingTextureA, 1, 2);
    const std::vector<uint32_t> got = Draw();
    auto at = [&got](float radius, float angle) {
        int x = 0, y = 0;
        OdProject(radius * kOdRadius * std::cos(angle), radius * kOdRadius * std::sin(angle), &x, &y);
        return got[size_t(y) * kOdW + x];
    };
    EXPECT_EQ(at(0, 0), kOdGround & 0xFFFFFF);
    for (float a = 0.3f; a < 6.28f; a += 0.5f) {
        for (const float inOrOut : {0.4f, 0.6f, 1.05f, 1.3f})
            EXPECT_EQ(at(inOrOut, a), kOdGround & 0xFFFFFF) << "radius " << inOrOut << " angle " << a;
        EXPECT_LE(OdGap(at(0.84f, a), 0x00FF00), 8u) << "angle " << a << std::hex << " got " << at(0.84f, a);
    }
    if (HasFailure()) WriteFrames("overlay_ring", got, {});
}

// Each ring kind's layers as the selection makes them (the target art spinning; the
// wide art twice, pulsing its scale; the wide art once): drawn in green, the ground
// stays in the middle and all around, and the band shows.
TEST_F(OverlayDrawn, EveryRingKindShowsItsBandOverTheGround) {
    struct Kind {
        uint32_t art, layers, flags;
    } kinds[] = {{AvRingTextureB, 1, 18}, {AvRingTextureA, 2, 6}, {AvRingTextureA, 1, 2}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.flags);
        Ring(k.art, k.layers, k.flags);
        const std::vector<uint32_t> got = Draw();
        for (float a = 0.3f; a < 6.28f; a += 0.5f)
            for (const float r : {0.0f, 0.3f, 1.3f}) {
                int x = 0, y = 0;
                OdProject(r * kOdRadius * std::cos(a), r * kOdRadius * std::sin(a), &x, &y);
                EXPECT_EQ(got[size_t(y) * kOdW + x], kOdGround & 0xFFFFFF) << "radius " << r << " angle " << a;
            }
        uint32_t green = 0;
        for (const uint32_t p : got) green += OdGap(p, 0x00FF00) <= 8;
        EXPECT_GT(green, 3000u);
        if (HasFailure()) WriteFrames("overlay_kinds", got, {});
    }
}

}  // namespace
