// The agent-view drawn suites' character fixture: the game state as the client runs it
// (routes, the character client, its character views) on the headless GL device, the
// sample composite set, a flat ground with its overlays, a fixed camera and light, and
// one frame drawn and read back at a time. Records reach the client's dispatch as the
// game channel hands them on.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "agentview/avtest.h"
#include "agentviewdrawn/avdgroundops.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpssample.h"
#include "agentview/footprint/avfootprint.h"
#include "agentview/footprint/avgroundart.h"
#include "agentview/shadow/avshadow.h"
#include "agentview/util/avutil.h"
#include "client/catalog/catalog.h"
#include "client/conn/gcgame.h"
#include "client/download/dnapi.h"
#include "drawn/drawn.h"
#include "drawn/goldenbmp.h"
#include "game/char/chcontext.h"
#include "game/agent/agmessages.h"
#include "game/char/chidentity.h"
#include "game/chstate/chtopics.h"
#include "game/chtopics/chtopics.h"
#include "game/item/item.h"
#include "game/mission/mscli.h"
#include "game/host/viewops.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/light/grlight.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "model/bloat/mdlbloat.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/update/mdlclock.h"
#include "peer/gamerole.h"
#include "support/loglines.h"
#include "text/chardata/chardata.h"
#include "text/item/constitemcolor.h"

namespace avdchar {

using namespace avtest;


constexpr uint32_t kChdClear = 0xFF203040, kChdGround = 0xFF507050;
constexpr uint32_t kChdStep = 4;  // the golden keeps every fourth pixel of every fourth row
constexpr uint32_t kChdW = FrCanvas::kWidth / kChdStep, kChdH = FrCanvas::kHeight / kChdStep;
// The player faces +x, its parts' faces with it: the camera stands ahead of it, above.
const Vec3 kChdEye{-260, 0, -120}, kChdTarget{0, 0, -20}, kChdUp{0, 0, -1};

// ---- the test's ground overlays (the shadow's patch) ----


inline GrTexFileOps g_chdFiles;

class CharacterDrawn : public AvTest {
protected:
    void SetUp() override {
        device_ = FrDrawnDeviceOpen();
        ASSERT_NE(device_, nullptr);
        GrDevSetDefault(device_);
        // Render-target shadows as a capable card reports them; footprints on the plain path.
        GrDevice* dev = GrDevFind(device_);
        for (uint32_t bank = 0; bank < GrDevBankCount; ++bank) {
            uint32_t caps = 0;
            GrDevReadValue(dev, bank, GrDevValueCaps, &caps);
            GrDevStoreValue(dev, bank, GrDevValueCaps, (caps | AvShadowCapRenderTarget) & ~AvFootprintCapLitA, false);
        }
        g_avdOverlays.clear();
        mdltest::WriteStream(AvShadowBlobFileId, 0, AvGroundArtBlob());
        mdltest::WriteStream(AvFootprintPlainTextureId, 0, AvGroundArtPlainPrints());
        // The sample composite set, its files arriving at once.
        MdlBloatFillLoadOps(&loadOps_);
        previousLoad_ = MdlLoadSetOps(&loadOps_);
        g_chdFiles = *GrTextureFileLayerOps();
        g_chdFiles.arrived = [](void*) { return true; };
        GrTextureSetFileOps(&g_chdFiles);
        for (const auto& [id, bytes] : CpsSampleFiles()) mdltest::WriteStream(id, 0, bytes);
        // No file server here: the archive holds every file, so nothing is asked for.
        DnEnable(false);
        mapOps_ = AvdMapOps();
        AvSetMapOps(&mapOps_);
        ModelSetClock(0);  // standing at 0 the clock shows models at once, without a fade-in
        AvTest::SetUp();
        AvSetMapOps(&mapOps_);
        if (AvShadowGetLevel() == 3) AvShadowSetLevel(2);
        AvShadowSetLevel(3);
        AvFootprintShutdown();
        AvFootprintStartup();
        CpsStartup();
        // The game state as the client runs it: its routes, the character client's
        // agents and the character views it makes.
        GcGameTablesRegister();
        AgMessagesInstall();
        ChCliStatesRegister();
        ChCliMessagesInstall();
        ChCliTopicsInstall();
        MsCliInstallRoutes();
        ItCliMessagesInstall();
        AgRegisterKind(1, &ChCliKindCallback);
        previousViews_ = GameViews();
        GameViewOps views = previousViews_;
        CharFillViewOps(&views);
        GameSetViewOps(&views);
        const ArgbColor ground = kChdGround;
        HGrTexture groundTexture = GrBuildSolidTexture(&ground);
        groundMaterial_ = AvdUnlit(groundTexture);
        HandleClose(groundTexture);
        zone_ = GrLightZoneCreate(1);
        const ArgbColor white = 0xFFFFFFFF, grey = 0x00808080;
        light_ = GrLightCreateInZone(zone_, 0, &white, 0.6f);
        ASSERT_NE(light_, nullptr);
        const float toward[3] = {-0.8f, 0, 0.6f};
        GrLightSetDirection(light_, toward, 0);
        GrLightSetAmbient(light_, &grey, 0.5f);
        GrLightDisable(light_);
    }
    void TearDown() override {
        AvTest::TearDown();
        GameSetViewOps(&previousViews_);
        CatGameRoutesReset();
        GcGameTablesRelease();
        CpsSampleRelease();
        CpsShutdown();
        GrTextureSetFileOps(nullptr);
        MdlLoadSetOps(previousLoad_);
        ModelSetClock(0);
        DnEnable(true);
        HandleCloseSafe(groundMaterial_);
        HandleCloseSafe(light_);
        HandleCloseSafe(zone_);
        GrLightEndScene();
        for (const std::string& line : failures_.Take()) ADD_FAILURE() << line;
        ExpectNoModelsLeft();
        FrDrawnDeviceClose(device_);
    }
    // The records go through the client's dispatch as the game channel hands them on.
    static void Dispatch(const std::vector<PeerBytes>& records) {
        for (const PeerBytes& r : records) EXPECT_EQ(CatGameDispatch(r.data(), nullptr), 1u) << unsigned(r[0] | r[1] << 8);
        AgFlushNotifications();
    }
    static void Camera() { AvdLookAt(kChdEye, kChdTarget, kChdUp); }
    // The screen point (-1..1, y up) of a world point under the suite's camera.
    static Vec2 ScreenOf(const Vec3& p) { return AvdScreenOf(kChdEye, kChdTarget, kChdUp, p); }
    // One frame: the views advance by dt and are drawn over the ground and its overlays.
    std::vector<uint32_t> Frame(float dt) {
        CpsUpdate();
        GrTextureResetBudget();
        GrTextureUpkeep();
        AvUpdate(dt);
        Camera();
        AvSetCamera(kChdEye, {1, 0});
        TArray<HGrModel> views;
        uint32_t first = 0, added = 0;
        // The views' shadows draw their silhouettes into targets of their own.
        AvRender(&views, &first, dt, &added);
        GrDevSetRenderTarget(device_, nullptr, 1);
        const float whole[4] = {0, 0, 1, 1};
        GrDevSetViewport(device_, whole);
        GrDevValidate(device_);
        GrDevClear(device_, 3, &kChdClear);
        Camera();
        TArray<HGrModel> list;
        std::vector<HGrModel> own;
        std::vector<HGrMaterial> materials;
        auto quad = [&](float x0, float y0, float x1, float y1, float z, HGrMaterial material) {
            own.push_back(AvdQuadModel(x0, y0, x1, y1, z, material));
            list.Add(own.back());
        };
        quad(-400, -300, 400, 300, 0.0f, groundMaterial_);
        for (const AvdOverlay& o : g_avdOverlays) {
            if (!o.alive || !o.placed || !o.texture) continue;
            materials.push_back(AvdUnlit(o.texture));
            if (o.circle)
                quad(o.x - o.radius, o.y - o.radius, o.x + o.radius, o.y + o.radius, -0.25f, materials.back());
            else
                quad(o.x + o.rect[0], o.y + o.rect[1], o.x + o.rect[2], o.y + o.rect[3], -0.25f, materials.back());
        }
        const uint32_t unlit = list.Count();
        for (HGrModel m : views) list.Add(m);
        GrModelCaptureViewMany(list.Count(), list.Data());
        GrModelSetLightZone(list.Count() - unlit, list.Data() + unlit, zone_);
        GrLightEnable(light_);
        GrDevRenderModels(device_, list.Count(), list.Data(), 0);
        GrDevRenderModels(device_, list.Count(), list.Data(), 3);
        GrLightDisable(light_);
        GrDevFlush(device_);
        std::vector<uint32_t> shot(size_t{FrCanvas::kWidth} * FrCanvas::kHeight);
        const ImgSize size{FrCanvas::kWidth, FrCanvas::kHeight};
        GrDevCaptureScreen(device_, ImgFormatXrgb8888, &size, shot.data());
        GrDevPresent(device_);
        for (HGrModel m : own) HandleClose(m);
        for (HGrMaterial m : materials) HandleClose(m);
        for (uint32_t& p : shot) p &= 0xFFFFFF;
        return shot;
    }
    static uint32_t PixelAt(const std::vector<uint32_t>& frame, Vec2 at) {
        const uint32_t x = uint32_t((at.x + 1) * 0.5f * FrCanvas::kWidth), y = uint32_t((1 - at.y) * 0.5f * FrCanvas::kHeight);
        if (x >= FrCanvas::kWidth || y >= FrCanvas::kHeight) return 0xFF000000u;
        return frame[size_t{y} * FrCanvas::kWidth + x];
    }
    // The ground's pixels darker than the ground around a screen point (-1..1, y up).
    static uint32_t Darkened(const std::vector<uint32_t>& frame, Vec2 at, float half) {
        const float cx = (at.x + 1) * 0.5f * FrCanvas::kWidth, cy = (1 - at.y) * 0.5f * FrCanvas::kHeight;
        const float hw = half * 0.5f * FrCanvas::kWidth;
        uint32_t n = 0;
        for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
            for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
                if (std::fabs(float(x) - cx) > hw || std::fabs(float(y) - cy) > hw) continue;
                const uint32_t p = frame[size_t{y} * FrCanvas::kWidth + x];
                n += (p >> 8 & 0xFF) + 16 < (kChdGround >> 8 & 0xFF);
            }
        return n;
    }
    void ExpectGolden(const char* name, const std::vector<uint32_t>& frame) {
        std::vector<uint32_t> got;
        for (uint32_t y = 0; y < FrCanvas::kHeight; y += kChdStep)
            for (uint32_t x = 0; x < FrCanvas::kWidth; x += kChdStep) got.push_back(frame[size_t{y} * FrCanvas::kWidth + x]);
        DrawnExpectGolden(VL_AV_GOLDEN_DIR, VL_AV_GOLDEN_OUT, name, got, kChdW, kChdH);
    }

    HGrDevice device_ = nullptr;
    AvMapOps mapOps_{};
    GameViewOps previousViews_{};
    HGrMaterial groundMaterial_ = nullptr;
    HGrLightZone zone_ = nullptr;
    HGrLight light_ = nullptr;
    MdlLoadOps loadOps_{};
    const MdlLoadOps* previousLoad_ = nullptr;
    LogLines failures_{2};
};

}  // namespace avdchar
