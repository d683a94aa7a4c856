// Shadows and footprints drawn on the headless GL device, seen straight from above
// through an orthographic camera (3.2 pixels a unit): a standing model's silhouette
// under a 60-degree sun at level 3, its blob at level 1, and the prints of a short
// walk. The map's ground overlays are played by the test: each overlay is a quad on
// the ground showing its texture as it is, so the pool texture itself is read back.
// Goldens keep the middle 512 x 384 pixels, every second pixel of every second row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agentview/avtest.h"
#include "agentviewdrawn/avdgroundops.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpssample.h"
#include "agentview/footprint/avfootlit.h"
#include "agentview/footprint/avfootprint.h"
#include "agentview/footprint/avgroundart.h"
#include "agentview/shadow/avshadow.h"
#include "drawn/drawn.h"
#include "drawn/goldenbmp.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/image/grimage.h"
#include "graphics/light/grlight.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"
#include "model/bloat/mdlbloat.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsamplecomb.h"
#include "support/loglines.h"
#include "text/chardata/chardata.h"

namespace {

using namespace avtest;

constexpr uint32_t kSdClear = 0xFF010203, kSdGround = 0xFF406080;
constexpr float kSdScale = 3.2f;  // pixels a unit
constexpr uint32_t kSdW = FrCanvas::kWidth, kSdH = FrCanvas::kHeight;
constexpr uint32_t kSdCropX = 256, kSdCropY = 192, kSdCropW = 512, kSdCropH = 384, kSdStep = 2;

// ---- the test's ground overlays ----


std::vector<uint32_t> SdCrop(const std::vector<uint32_t>& frame) {
    std::vector<uint32_t> out;
    for (uint32_t y = kSdCropY; y < kSdCropY + kSdCropH; y += kSdStep)
        for (uint32_t x = kSdCropX; x < kSdCropX + kSdCropW; x += kSdStep) out.push_back(frame[size_t{y} * kSdW + x]);
    return out;
}

// The frame's pixel at a point of the ground.
uint32_t SdPixel(const std::vector<uint32_t>& frame, float x, float y) {
    return frame[size_t{uint32_t((120.0f - y) * kSdScale)} * kSdW + uint32_t((x + 160.0f) * kSdScale)];
}

// The bounding box of the pixels that are not the ground, in world units.
struct SdBox {
    uint32_t count = 0;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

class ShadowsDrawn : public AvTest {
protected:
    void SetUp() override {
        device_ = FrDrawnDeviceOpen();
        ASSERT_NE(device_, nullptr);
        GrDevSetDefault(device_);
        // Render-target shadows as a capable card reports them; footprints on the plain
        // path until a test asks for the lit one.
        GrDevice* dev = GrDevFind(device_);
        for (uint32_t bank = 0; bank < GrDevBankCount; ++bank) {
            uint32_t caps = 0;
            GrDevReadValue(dev, bank, GrDevValueCaps, &caps);
            caps_[bank] = caps | AvShadowCapRenderTarget;
            GrDevStoreValue(dev, bank, GrDevValueCaps, caps_[bank] & ~AvFootprintCapLitA, false);
        }
        g_avdOverlays.clear();
        // The project's generated textures: the blob and the plain footprint atlas.
        mdltest::WriteStream(AvShadowBlobFileId, 0, AvGroundArtBlob());
        mdltest::WriteStream(AvFootprintPlainTextureId, 0, AvGroundArtPlainPrints());
        mapOps_ = AvdMapOps();
        AvSetMapOps(&mapOps_);
        AvTest::SetUp();
        AvSetMapOps(&mapOps_);
        const ArgbColor ground = kSdGround;
        HGrTexture groundTexture = GrBuildSolidTexture(&ground);
        groundMaterial_ = AvdUnlit(groundTexture);
        HandleClose(groundTexture);
    }
    void TearDown() override {
        HandleCloseSafe(light_);
        HandleCloseSafe(zone_);
        if (light_) GrLightEndScene();
        for (HShadow s : shadows_) HandleClose(s);
        for (HModel m : models_) HandleClose(m);
        if (player_) {
            CpsSampleRelease();
            CpsShutdown();
            GrTextureSetFileOps(nullptr);
            MdlLoadSetOps(previousLoad_);
        }
        AvTest::TearDown();
        HandleCloseSafe(groundMaterial_);
        for (const std::string& line : failures_.Take()) ADD_FAILURE() << line;
        ExpectNoModelsLeft();
        FrDrawnDeviceClose(device_);
    }
    // Footprints again with the device's own word, which asks for the lit path, and a
    // white sun for them, by default over +x, its light travelling to -x and down (+z).
    void LitPrints(float travelX = -0.8f, float travelY = 0.0f) {
        GrDevice* dev = GrDevFind(device_);
        for (uint32_t bank = 0; bank < GrDevBankCount; ++bank)
            GrDevStoreValue(dev, bank, GrDevValueCaps, caps_[bank], false);
        AvFootprintShutdown();
        AvFootprintStartup();
        zone_ = GrLightZoneCreate(1);
        const ArgbColor white = 0xFFFFFFFF, black = 0;
        light_ = GrLightCreateInZone(zone_, 0, &white, 1.0f);
        ASSERT_NE(light_, nullptr);
        const float travels[3] = {travelX, travelY, 0.6f};
        GrLightSetDirection(light_, travels, 0);
        GrLightSetAmbient(light_, &black, 0.0f);
        GrLightDisable(light_);
    }
    static void Level(uint32_t level) {
        if (AvShadowGetLevel() == level) AvShadowSetLevel(level == 3 ? 2 : 3);
        AvShadowSetLevel(level);
    }
    // A pole of the arm's boxes standing 46 units tall at the origin.
    HModel Pole() {
        const uint32_t texture = mdltest::FreshId();
        mdltest::WriteStream(texture, 0, MdlSampleBoxArmTexture());
        MdlDescModel arm = MdlSampleBoxArm(FileIdName(texture));
        arm.animation.bounds = {{0, 24, 46, 0}, {1, 24, 46, 0}, {2, 24, 46, 0}};
        const std::u16string name = WriteModel(arm);
        const Vec3 at{0, 0, 0}, forward{0, 0, -1}, up{1, 0, 0};
        HModel m = ModelCreate(name.c_str(), &at, ModelFlagNoFade);
        ModelSetPosition(m, &at, &forward, &up);
        models_.push_back(m);
        return m;
    }
    // The sample set's composite player standing at the origin, built with its files
    // arriving at once: its top up (-z), its parts' plane across x at x = -3 with their
    // faces to a sun over -x. (The parts are one-sided:
    // turned away, the pass sees their backs and draws almost nothing.)
    HModel Player() {
        MdlBloatFillLoadOps(&loadOps_);
        previousLoad_ = MdlLoadSetOps(&loadOps_);
        static GrTexFileOps files;
        files = *GrTextureFileLayerOps();
        files.arrived = [](void*) { return true; };
        GrTextureSetFileOps(&files);
        for (const auto& [id, bytes] : CpsSampleFiles()) mdltest::WriteStream(id, 0, bytes);
        const Vec3 at{0, 0, 0}, forward{1, 0, 0}, up{0, 0, -1};
        // The sample player without its items: the sword in its hand would cast beyond the body.
        player_ = CpsSampleShowCharacter(&at, CharDataPack(3, 1), nullptr);
        if (!player_) return nullptr;
        for (int k = 0; k < 40 && CpsDirtyCount(); ++k) GrTextureResetBudget(), GrTextureUpkeep(), CpsUpdate();
        for (int k = 0; k < 24; ++k) GrTextureResetBudget(), GrTextureUpkeep();
        EXPECT_EQ(CpsDirtyCount(), 0u);
        ModelSetPosition(player_, &at, &forward, &up);
        models_.push_back(player_);
        return player_;
    }
    // The model's shadow at level 3, standing at the origin, its silhouette drawn twice
    // from the sun; then the frame. Nothing shows outside the patch (a pixel of
    // filtering at its edge).
    std::vector<uint32_t> CastAndDraw(HModel model) {
        Level(3);
        AvShadowShutdown();
        AvShadowStartup();
        shadows_.push_back(AvShadowCreate(model, {0, 0, 0}, true));
        EXPECT_EQ(AvShadowGetInfo(shadows_[0]).tier, 0);
        uint32_t drawn = 0;
        for (int i = 0; i < 2; ++i) {
            AvShadowRender(shadows_[0], model, {0, 0, 0}, 0, 0.02f, 1.0f, 300, &drawn);
            GrDevSetRenderTarget(device_, nullptr, 1);
        }
        EXPECT_EQ(drawn, 1u);
        const AvShadowInfo info = AvShadowGetInfo(shadows_[0]);
        std::vector<uint32_t> frame = Draw(TArray<HGrModel>{});
        const SdBox box = Marks(frame);
        EXPECT_GT(box.count, 200u);
        const float px = 1.0f / kSdScale;
        EXPECT_GE(box.x0, info.rect[0] - px);
        EXPECT_LE(box.x1, info.rect[2] + px);
        EXPECT_GE(box.y0, info.rect[1] - px);
        EXPECT_LE(box.y1, info.rect[3] + px);
        return frame;
    }
    // The prints' blocks around a camera straight above, drawn.
    std::vector<uint32_t> DrawPrints(uint32_t blocks) {
        AvSetCamera({0, 0, -1000}, {0, 1});
        TArray<HGrModel> prints;
        AvFootprintDraw(&prints);
        EXPECT_EQ(prints.Count(), blocks);
        return Draw(prints);
    }
    void Camera() {
        GrTransLoadIdentity(GrTransProjection);
        GrTransLoadIdentity(GrTransView);
        const float window[4] = {-160, -120, 160, 120};
        GrTransOrtho(GrTransProjection, window, 2000.0f);
        const Vec3 eye{0, 0, -1000}, target{0, 0, 0}, up{0, 1, 0};
        GrTransLookAt(GrTransView, &eye, &target, &up);
        GrTransLoadIdentity(GrTransWorld);
    }
    // The ground, every live placed overlay and the given models, drawn for a few
    // frames (textures arrive over frames) and the last read back, top row first.
    std::vector<uint32_t> Draw(const TArray<HGrModel>& extra) {
        TArray<HGrModel> list;
        std::vector<HGrModel> own;
        std::vector<HGrMaterial> materials;
        auto quad = [&](float x0, float y0, float x1, float y1, float z, HGrMaterial material) {
            own.push_back(AvdQuadModel(x0, y0, x1, y1, z, material));
            list.Add(own.back());
        };
        GrTransLoadIdentity(GrTransWorld);
        quad(-200, -200, 200, 200, 0.0f, groundMaterial_);
        for (const AvdOverlay& o : g_avdOverlays) {
            if (!o.alive || !o.placed) continue;
            materials.push_back(AvdUnlit(o.texture));
            if (o.circle)
                quad(o.x - o.radius, o.y - o.radius, o.x + o.radius, o.y + o.radius, -0.5f, materials.back());
            else
                quad(o.x + o.rect[0], o.y + o.rect[1], o.x + o.rect[2], o.y + o.rect[3], -0.5f, materials.back());
        }
        for (HGrModel m : extra) list.Add(m);
        std::vector<uint32_t> shot(size_t{kSdW} * kSdH);
        const ImgSize size{kSdW, kSdH};
        for (int frame = 0; frame < 3; ++frame) {
            GrDevValidate(device_);
            GrDevClear(device_, 3, &kSdClear);
            Camera();
            GrModelCaptureViewMany(list.Count(), list.Data());
            if (zone_) {
                GrModelSetLightZone(list.Count(), list.Data(), zone_);
                GrLightEnable(light_);
            }
            GrDevRenderModels(device_, list.Count(), list.Data(), 0);
            if (zone_) GrLightDisable(light_);
            GrDevFlush(device_);
            if (frame == 2) GrDevCaptureScreen(device_, ImgFormatXrgb8888, &size, shot.data());
            GrDevPresent(device_);
        }
        for (HGrModel m : own) HandleClose(m);
        for (HGrMaterial m : materials) HandleClose(m);
        for (uint32_t& p : shot) p &= 0xFFFFFF;
        return shot;
    }
    // The box of pixels other than the ground (x right; rows top first, y up).
    // With `white`, the box of the near-white pixels only (the silhouette itself).
    static SdBox Marks(const std::vector<uint32_t>& frame, bool white = false) {
        SdBox box;
        const uint32_t ground = kSdGround & 0xFFFFFF;
        for (uint32_t py = 0; py < kSdH; ++py)
            for (uint32_t px = 0; px < kSdW; ++px) {
                const uint32_t p = frame[size_t{py} * kSdW + px];
                bool near = true;
                for (uint32_t s = 0; s < 24; s += 8) near &= std::abs(int(p >> s & 0xFF) - int(ground >> s & 0xFF)) <= 8;
                if (white) near = (p & 0xFF) < 0xC0 || (p >> 8 & 0xFF) < 0xC0 || (p >> 16 & 0xFF) < 0xC0;
                if (near) continue;
                ++box.count;
                const float x = (float(px) + 0.5f) / kSdScale - 160.0f;
                const float y = 120.0f - (float(py) + 0.5f) / kSdScale;
                box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
            }
        return box;
    }
    void ExpectGolden(const char* name, const std::vector<uint32_t>& frame) {
        const std::vector<uint32_t> got = SdCrop(frame);
        const std::string golden = std::string(VL_AV_GOLDEN_DIR) + "/" + name + ".bmp";
        if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update && *update == '1') {
            EXPECT_TRUE(DrawnWriteBmp(golden, got, kSdCropW / kSdStep, kSdCropH / kSdStep)) << golden;
            return;
        }
        const std::vector<uint32_t> want = DrawnReadBmp(golden, kSdCropW / kSdStep, kSdCropH / kSdStep);
        ASSERT_EQ(want.size(), got.size()) << "golden " << golden << " missing or of another size";
        uint32_t off = 0, worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const int d = std::abs(int(got[i] >> shift & 0xFF) - int(want[i] >> shift & 0xFF));
                worst = std::max<uint32_t>(worst, uint32_t(d));
                if (d > 4) {
                    ++off;
                    break;
                }
            }
        if (off) DrawnWriteBmp(std::string(VL_AV_GOLDEN_OUT) + "/" + name + "_actual.bmp", got, kSdCropW / kSdStep,
                              kSdCropH / kSdStep);
        EXPECT_EQ(off, 0u) << "pixels off by more than 4 (worst " << worst << ") against " << golden;
    }

    HGrDevice device_ = nullptr;
    uint32_t caps_[GrDevBankCount] = {};
    HGrLightZone zone_ = nullptr;
    HGrLight light_ = nullptr;
    AvMapOps mapOps_{};
    HGrMaterial groundMaterial_ = nullptr;
    std::vector<HShadow> shadows_;
    std::vector<HModel> models_;
    HModel player_ = nullptr;
    MdlLoadOps loadOps_{};
    const MdlLoadOps* previousLoad_ = nullptr;
    LogLines failures_{2};
};

TEST_F(ShadowsDrawn, AStandingModelCastsASilhouetteAlongTheLightInsideItsPatch) {
    const std::vector<uint32_t> frame = CastAndDraw(Pole());
    // The 46-unit pole falls away from the sun: about cot 60 x 46 = 26.6 long, 6 wide.
    const SdBox lit = Marks(frame, true);
    ASSERT_GT(lit.count, 200u);
    EXPECT_GT(lit.x1 - lit.x0, 2.5f * (lit.y1 - lit.y0));
    EXPECT_GT(lit.x1, 20.0f);
    EXPECT_LT(lit.x0, 0.0f);
    ExpectGolden("shadow_silhouette", frame);
}

TEST_F(ShadowsDrawn, APlayerCastsASilhouetteAlongTheLightInsideItsPatch) {
    HModel player = Player();
    ASSERT_NE(player, nullptr);
    const std::vector<uint32_t> frame = CastAndDraw(player);
    // The figure falls away from the sun: the body from its feet (x = -3) to
    // cot 60 x 40 beyond, the outstretched arms across at their height only. Texels
    // are 1.3 units; filtering and the white threshold take up to 3.
    const SdBox lit = Marks(frame, true);
    ASSERT_GT(lit.count, 2000u);
    const float cot = AvShadowCotangent(), front = MdlCombFront;
    EXPECT_NEAR(lit.x0, front, 3.0f);
    EXPECT_NEAR(lit.x1, front + cot * MdlCombTop, 3.0f);
    EXPECT_NEAR(lit.y0, -MdlCombArmReach, 3.0f);
    EXPECT_NEAR(lit.y1, MdlCombArmReach, 3.0f);
    const auto white = [&](float x, float y) {
        const uint32_t p = SdPixel(frame, x, y);
        return (p & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p >> 16 & 0xFF) > 0xC0;
    };
    const float arms = front + cot * 0.5f * (MdlCombShoulderLow + MdlCombTop);
    for (const float y : {-25.0f, 25.0f}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(white(arms, y));
        EXPECT_FALSE(white(front + cot * 15.0f, y));  // below the arms: the patch's black
    }
    EXPECT_TRUE(white(front + cot * 10.0f, 0));
    EXPECT_TRUE(white(front + cot * 30.0f, 0));
    ExpectGolden("shadow_player", frame);
}

TEST_F(ShadowsDrawn, AtLevelOneTheShadowIsARoundBlobOfThreeQuartersTheRadius) {
    Level(1);
    HModel pole = Pole();
    shadows_.push_back(AvShadowCreate(pole, {10, -5, 0}, true));
    uint32_t drawn = 0;
    AvShadowRender(shadows_[0], pole, {10, -5, 0}, 0, 0.02f, 1.0f, 300, &drawn);
    EXPECT_EQ(drawn, 0u);
    const std::vector<uint32_t> frame = Draw(TArray<HGrModel>{});
    // The overlay's square: radius 0.75 x 24 = 18 around the shadow.
    const SdBox box = Marks(frame);
    const float px = 1.0f / kSdScale;
    EXPECT_NEAR(box.x0, 10.0f - 18.0f, 2 * px);
    EXPECT_NEAR(box.x1, 10.0f + 18.0f, 2 * px);
    EXPECT_NEAR(box.y0, -5.0f - 18.0f, 2 * px);
    EXPECT_NEAR(box.y1, -5.0f + 18.0f, 2 * px);
    // The painted disc fills 30 / 32 of the square's half: a round white blob.
    const float r = 18.0f * 30.0f / 32.0f;
    uint32_t white = 0;
    for (uint32_t p : frame) white += (p & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p >> 16 & 0xFF) > 0xC0;
    EXPECT_NEAR(float(white), 3.14159f * r * r * kSdScale * kSdScale, 0.05f * float(white));
}

TEST_F(ShadowsDrawn, AShortWalkLeavesItsPrints) {
    AvFootprintShutdown();
    AvFootprintStartup();
    AvFootprintSetColumnBit(0);
    for (int step = 0; step < 8; ++step) {
        const float x = -70.0f + 18.0f * float(step), y = step % 2 ? -5.0f : 5.0f;
        AvFootprintAdd(PathPosition{x, y, 0, 0}, Vec3{x, y, 0}, {1, 0}, 1.0f, uint32_t(step % 2));
    }
    AvFootprintSetColumnBit(-1);
    const std::vector<uint32_t> frame = DrawPrints(4);  // the walk crosses the corner of four blocks
    const SdBox box = Marks(frame);
    // Eight prints from x = -70 to 56, each 14 units long.
    EXPECT_GT(box.count, 300u);
    EXPECT_GE(box.x0, -77.0f - 1.0f);
    EXPECT_LT(box.x0, -60.0f);
    EXPECT_LE(box.x1, 63.0f + 1.0f);
    EXPECT_GT(box.x1, 46.0f);
    // Each print darkens the ground under its sole only: beside the sole, inside the
    // print's quad, the ground keeps its colour.
    const auto at = [&](float x, float y) { return SdPixel(frame, x, y); };
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        const float x = -70.0f + 18.0f * float(step), y = step % 2 ? -5.0f : 5.0f;
        for (const uint32_t p : {at(x, y + 2.9f), at(x, y - 2.9f), at(x + 6.4f, y)})
            for (uint32_t shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int(p >> shift & 0xFF), int(kSdGround >> shift & 0xFF), 4) << std::hex << p;
        EXPECT_LT(int(at(x, y) & 0xFF), int(kSdGround & 0xFF) / 2);
    }
    ExpectGolden("footprints_walk", frame);
}

TEST_F(ShadowsDrawn, OnTheLitPathAPrintIsADentLitFromTheSunsSide) {
    LitPrints();
    ASSERT_EQ(AvFootprintGetPath(), AvFootprintPath::Lit);
    mdltest::WriteStream(AvFootprintLitTextureId, 0, AvGroundArtLitPrints());
    AvFootprintShutdown();
    AvFootprintStartup();
    AvFootprintSetColumnBit(0);
    // One large print (56 x 28 units) walking along +x inside one block.
    AvFootprintAdd(PathPosition{0, 0, 0, 0}, Vec3{0, 0, 0}, {1, 0}, 4.0f, 0);
    AvFootprintSetColumnBit(-1);
    // The vertex carries the ground's normal and the frame scaled by the surface's
    // strength (1 on the neutral surface 4): tangent to the toe, binormal to the side.
    struct LitVertex {
        float p[3], n[3], t[3], b[3], uv[2];
    };
    static_assert(sizeof(LitVertex) == 56);
    ASSERT_EQ(AvFootprintVertexSize(), sizeof(LitVertex));
    LitVertex v{};
    std::memcpy(&v, AvFootprintBlockVertices(0, 0), sizeof v);
    EXPECT_FLOAT_EQ(v.n[2], -1.0f);
    EXPECT_FLOAT_EQ(v.t[0], 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(v.b[1]), 1.0f);
    const std::vector<uint32_t> frame = DrawPrints(1);
    // Along the print's middle row: the dent's wall nearer the sun (+x) faces away from
    // it and darkens the ground; the far wall faces it and brightens the ground; the
    // flat ground around keeps its colour.
    const auto at = [&](float x, float y) { return int(SdPixel(frame, x, y) & 0xFF); };
    const int ground = int(kSdGround & 0xFF);
    EXPECT_NEAR(at(-40, 0), ground, 4);
    EXPECT_NEAR(at(40, 0), ground, 4);
    EXPECT_NEAR(at(0, 20), ground, 4);
    EXPECT_GT(at(-13, 0), ground + 8);
    EXPECT_LT(at(13, 0), ground - 8);
}

TEST_F(ShadowsDrawn, AMirroredPrintsSideWallsAreLitAsTheUnmirroredOnes) {
    // A sun over +y lights the prints' side walls; foot 0 reads its atlas cell as it is,
    // foot 1 mirrored across.
    LitPrints(0.0f, -0.8f);
    ASSERT_EQ(AvFootprintGetPath(), AvFootprintPath::Lit);
    mdltest::WriteStream(AvFootprintLitTextureId, 0, AvGroundArtLitPrints());
    AvFootprintShutdown();
    AvFootprintStartup();
    AvFootprintSetColumnBit(0);
    const float xs[2] = {35.0f, 110.0f};
    float binormalY[2] = {0, 0};
    for (uint32_t foot = 0; foot < 2; ++foot) {
        AvFootprintBlockInfo info{};
        const uint32_t before = AvFootprintGetBlock(0, 0, &info) ? info.vertexCount : 0;
        AvFootprintAdd(PathPosition{xs[foot], 0, 0, 0}, Vec3{xs[foot], 0, 0}, {1, 0}, 4.0f, foot);
        float b[3];
        std::memcpy(b, AvFootprintBlockVertices(0, 0) + size_t{before} * AvFootprintVertexSize() + 36, sizeof b);
        binormalY[foot] = b[1];
    }
    AvFootprintSetColumnBit(-1);
    // The mirrored print's binormal follows its u, which runs the other way.
    EXPECT_FLOAT_EQ(binormalY[0], -binormalY[1]);
    const std::vector<uint32_t> frame = DrawPrints(1);
    const auto at = [&](float x, float y) { return int(SdPixel(frame, x, y) & 0xFF); };
    const int ground = int(kSdGround & 0xFF);
    for (uint32_t foot = 0; foot < 2; ++foot) {
        SCOPED_TRACE(foot);
        const float x = xs[foot];
        // The wall nearer the sun (+y) darkens the ground, the far one brightens it.
        EXPECT_NEAR(at(x, 25), ground, 4);
        EXPECT_LT(at(x, 5), ground - 8);
        EXPECT_GT(at(x, -5), ground + 8);
        EXPECT_NEAR(at(x - 6, 5) - at(x, 5), 0, 12);
    }
    EXPECT_NEAR(at(xs[0], 5), at(xs[1], 5), 6);
    EXPECT_NEAR(at(xs[0], -5), at(xs[1], -5), 6);
}

TEST_F(ShadowsDrawn, AtShaderQualityZeroPrintsArePlainNotTheReliefAtlasColours) {
    // The device can run the lit material's programs but is told not to: it would
    // draw the material's stage, the relief atlas as it is (flat ground 0x8080FF).
    LitPrints();
    GrDevSetModeValue(device_, GrDevGetMode(device_), GrDevValueTextureLevel, 0);
    ASSERT_NE(GrDevValidate(device_), 0u);
    mdltest::WriteStream(AvFootprintLitTextureId, 0, AvGroundArtLitPrints());
    AvFootprintShutdown();
    AvFootprintStartup();
    ASSERT_EQ(AvFootprintGetPath(), AvFootprintPath::Plain);
    AvFootprintSetColumnBit(0);
    AvFootprintAdd(PathPosition{0, 0, 0, 0}, Vec3{0, 0, 0}, {1, 0}, 4.0f, 0);
    AvFootprintSetColumnBit(-1);
    const std::vector<uint32_t> frame = DrawPrints(1);
    const auto at = [&](float x, float y) { return SdPixel(frame, x, y); };
    // Inside the print's quad beside the sole the ground keeps its colour; the sole
    // darkens it, every channel alike.
    for (const float y : {12.0f, -12.0f}) {
        SCOPED_TRACE(y);
        const uint32_t beside = at(0, y);
        for (uint32_t shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(beside >> shift & 0xFF), int(kSdGround >> shift & 0xFF), 4) << std::hex << beside;
    }
    const uint32_t sole = at(0, 0);
    const float blue = float(sole & 0xFF) / float(kSdGround & 0xFF);
    EXPECT_LT(blue, 0.5f) << std::hex << sole;
    for (uint32_t shift = 8; shift < 24; shift += 8)
        EXPECT_NEAR(float(sole >> shift & 0xFF) / float(kSdGround >> shift & 0xFF), blue, 0.1f) << std::hex << sole;
}

}  // namespace
