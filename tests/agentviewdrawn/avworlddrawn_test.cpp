// Items, gadgets and projectiles drawn on the headless GL device over a flat map from
// a camera above and behind: a dropped item with its glow, a gadget whose launch sends
// its projectile, and a shot trailing a streak, read back against a golden image
// (every fourth pixel of every fourth row, each channel within 4). A click at the
// item's screen point picks it and selecting it lays its ring: the map's ground
// overlays are played by the test, each a quad on the ground showing its first
// texture as it is. Every transform, the viewport and the light are set by the suite
// itself, so what earlier tests in the program left behind does not move the frame.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/gadget/avgadget.h"
#include "agentview/item/avitem.h"
#include "agentview/projectile/avprojectile.h"
#include "agentview/select/avringart.h"
#include "agentview/select/avselect.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/streak/avstreak.h"
#include "base/file/fileid.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "client/download/dnapi.h"
#include "drawn/drawn.h"
#include "drawn/goldenbmp.h"
#include "game/item/item.h"
#include "graphics/texture/grtex2d.h"
#include "agentviewdrawn/avdgroundops.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/light/grlight.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "model/preload/mdlpreload.h"
#include "model/update/mdlclock.h"
#include "model/write/mdlsample.h"
#include "support/loglines.h"
#include "text/effect/consteffect.h"

namespace {

using namespace avtest;

constexpr uint32_t kWodClear = 0xFF203040;
constexpr uint32_t kWodStep = 4;  // the golden keeps every fourth pixel of every fourth row
constexpr uint32_t kWodW = FrCanvas::kWidth / kWodStep, kWodH = FrCanvas::kHeight / kWodStep;
constexpr uint32_t kWodEffect = 1;  // the gadget's shot plays this effect's model
constexpr uint32_t kWodStreakKind = 3;
constexpr AgentId kWodItemAgent = 30, kWodGadgetAgent = 20;
constexpr float kWodItemX = -70, kWodItemY = 40;
// Far enough that nothing lies nearer than picking's 500 units without a focus agent.
const Vec3 kWodEye{0, -460, -420}, kWodTarget{0, 20, -60}, kWodUp{0, 0, -1};

// ---- the test's ground overlays ----

struct WodOverlay {
    bool alive = true, placed = false;
    uint32_t count = 0;
    HGrTexture texture = nullptr;
    float radius = 0, x = 0, y = 0;
    uint32_t colour = 0;
};
std::vector<WodOverlay> g_wodOverlays;

HMapOverlay WodHandle(size_t index) { return reinterpret_cast<HMapOverlay>(index + 1); }
WodOverlay& WodGet(HMapOverlay o) { return g_wodOverlays[reinterpret_cast<size_t>(o) - 1]; }

// The real overlays refuse layers without a texture; so does the test's.
HMapOverlay WodCreate(uint32_t count, const HGrTexture* textures, float radius, const uint32_t*) {
    for (uint32_t i = 0; i < count; ++i)
        if (!textures[i]) return nullptr;
    WodOverlay o;
    o.count = count;
    o.texture = textures[0];
    o.radius = radius;
    g_wodOverlays.push_back(o);
    return WodHandle(g_wodOverlays.size() - 1);
}
void WodSetColour(HMapOverlay o, uint32_t argb) { WodGet(o).colour = argb; }
void WodSetVertex(HMapOverlay, uint32_t, const float[3]) {}
void WodUpdate(HMapOverlay o, const PathPosition& at, const Vec2&) {
    WodGet(o).x = at.x, WodGet(o).y = at.y, WodGet(o).placed = true;
}
void WodClose(HMapOverlay o) { WodGet(o).alive = false; }
bool WodFlatRect(MapRect* out) {
    *out = {-4096, -4096, 4096, 4096};
    return true;
}

AvMapOps WodMapOps() {
    AvMapOps ops{};
    ops.rect = &WodFlatRect;
    ops.overlayCreate = &WodCreate;
    ops.overlaySetColor = &WodSetColour;
    ops.overlaySetVertex = &WodSetVertex;
    ops.overlayUpdate = &WodUpdate;
    ops.overlayClose = &WodClose;
    return ops;
}

GrTexFileOps g_wodFiles;
std::vector<uint32_t> g_wodSounds;
HSoundRef WodSound(const char16_t* name, uint32_t, const float[3], float) {
    g_wodSounds.push_back(FileNameToId(name));
    return nullptr;
}
const AvSoundOps kWodSoundOps{&WodSound, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The box arm with one more sequence after its own (sequence 1, one key cycle long,
// which a model without its own first sequence would not pose), bounds for the views'
// cylinders, an optional event key 1 in the added sequence and link points on bone 0.
MdlDescModel WodBox(const std::u16string& texture, float radius, float height, uint32_t sequence,
                    float event = -1.0f, std::vector<uint32_t> links = {}, std::vector<std::array<float, 3>> at = {}) {
    MdlDescModel d = MdlSampleBoxArm(texture);
    MdlDescAnimation& a = d.animation;
    a.bounds = {{0, radius, height, 0}, {1, radius, height, 0}, {2, radius, height, 0}};
    a.sequences.push_back({sequence, 0, int32_t(MdlBoxArmTimes[MdlBoxArmKeys - 1]), 0, 0, 0, 0, 0});
    if (event >= 0.0f) {
        a.events = {{uint32_t(event * 100000), uint8_t(1)}};
        a.sequences[1].firstEvent = 0;
        a.sequences[1].endEvent = 1;
    }
    a.links = uint32_t(links.size());
    a.linkIds = links;
    a.linkPositions = at;
    a.bones[0].flags |= uint32_t(links.size()) << 8;
    return d;
}

class WorldObjectsDrawn : public AvTest {
protected:
    void SetUp() override {
        device_ = FrDrawnDeviceOpen();
        ASSERT_NE(device_, nullptr);
        GrDevSetDefault(device_);
        GcGameTablesRegister();
        g_wodOverlays.clear();
        g_wodSounds.clear();
        for (const auto& [file, bytes] : AvRingArtFiles()) mdltest::WriteStream(file, 0, bytes);
        // Texture files count as arrived at once: a texture arriving a frame later on a
        // busy machine would start its model's fade later and change the picture.
        g_wodFiles = *GrTextureFileLayerOps();
        g_wodFiles.arrived = [](void*) { return true; };
        GrTextureSetFileOps(&g_wodFiles);
        mapOps_ = WodMapOps();
        AvSetMapOps(&mapOps_);
        AvTest::SetUp();
        DnEnable(false);  // no file server here: every file counts as held
        // The selection's own rings over the test's overlays (the shared set-up installs
        // doubles of the rings themselves).
        AvSelectInit();
        feed_ = std::make_unique<CatFeed>();
        ItCliSetConnection(feed_->Conn());
        AvSetSoundOps(&kWodSoundOps);
        WriteContent();
        zone_ = GrLightZoneCreate(1);
        const ArgbColor white = 0xFFFFFFFF, grey = 0x00808080;
        light_ = GrLightCreateInZone(zone_, 0, &white, 0.6f);
        ASSERT_NE(light_, nullptr);
        const float toward[3] = {0, 0.8f, 0.6f};
        GrLightSetDirection(light_, toward, 0);
        GrLightSetAmbient(light_, &grey, 0.5f);
        GrLightDisable(light_);
    }
    void TearDown() override {
        AvSelect(0, 0);
        AvSetSoundOps(nullptr);
        ItCliSetConnection(nullptr);
        AvTest::TearDown();
        DnEnable(true);
        feed_.reset();
        CatGameRoutesReset();
        GcGameTablesRelease();
        ModelPreloadFlush();
        // The model clock is the process's: the next suite starts from where it started.
        ModelSetClock(0);
        HandleCloseSafe(light_);
        HandleCloseSafe(zone_);
        GrLightEndScene();
        GrTextureSetFileOps(nullptr);
        for (const std::string& line : failures_.Take()) ADD_FAILURE() << line;
        ExpectNoModelsLeft();
        FrDrawnDeviceClose(device_);
    }
    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    void WriteContent() {
        const uint32_t texture = mdltest::FreshId();
        mdltest::WriteStream(texture, 0, MdlSampleBoxArmTexture());
        const std::u16string tex = FileIdName(texture);
        auto file = [](uint32_t id, const MdlDescModel& d) {
            mdltest::WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(d));
        };
        // The item: the arm lying on the ground; its glow the same arm.
        itemModel_ = FileNameToId(WriteModel(WodBox(tex, 30, 12, AvItemSequence)).c_str());
        file(AvItemGlowFile, WodBox(tex, 10, 10, AvItemSequence));
        // The gadget: its launch sequence sends the shot at 0.2 s from the arm's tip.
        const uint32_t gadget = FileNameToId(WriteModel(WodBox(tex, 30, 12, AvGadgetLaunchSequence, 0.2f,
                                                                {AvGadgetLaunchLink}, {{46, 0, -10}}))
                                                 .c_str());
        Send(CatWire(264).U32(4).U32(gadget).U32(0x2).U8(100).Str(u"G"));
        // The shot's model, and the weapon whose two link points trail the streak.
        file(ConstGetEffect(kWodEffect)->model, WodBox(tex, 10, 10, AvProjectileFlightSequence));
        MdlDescModel weapon = ModelDesc(10, 10, {{AvProjectileFlightSequence, 1.0f}}, {AvStreakLink, AvStreakLink});
        weapon.animation.linkPositions = {{0, 0, 0}, {0, 0, -40}};
        weapon.animation.bones[0].flags = 2 << 8;  // both link points on bone 0
        weapon.texNames = {tex};
        weapon_ = WriteModel(weapon);
    }
    void DropItem(AgentId agent, uint32_t item, float x, float y) {
        // The general information alone: the drawing needs no name.
        Send(CatWire(352).U32(item).U32(itemModel_).U8(2).U8(0).U16(0).U16(0).U8(0).U32(0).U32(0));
        AddAgent(agent, x, y);
        AvCreateItemView(agent, item);
    }
    static void Camera() { AvdLookAt(kWodEye, kWodTarget, kWodUp); }
    // The screen point (-1..1, y up) of a world point under the suite's camera.
    static Vec2 ScreenOf(const Vec3& p) { return AvdScreenOf(kWodEye, kWodTarget, kWodUp, p); }
    // One frame: the views advance by dt and are drawn with the placed overlays.
    std::vector<uint32_t> Frame(float dt) {
        // The views' models fade in on the model clock, as the game view advances it.
        ModelAdvanceClock(dt);
        AvUpdate(dt);
        const float whole[4] = {0, 0, 1, 1};
        GrDevSetViewport(device_, whole);
        GrDevValidate(device_);
        GrDevClear(device_, 3, &kWodClear);
        Camera();
        AvSetCamera(kWodEye, {0, 1});
        TArray<HGrModel> list;
        std::vector<HGrModel> own;
        std::vector<HGrMaterial> materials;
        for (const WodOverlay& o : g_wodOverlays) {
            if (!o.alive || !o.placed) continue;
            const uint32_t op = 0, stage = 0x12;
            HGrTexture t = o.texture;
            materials.push_back(GrMaterialCreate(1, &t, &op, &stage, nullptr, nullptr, 0x3E0, 0));
            const float x0 = o.x - o.radius, x1 = o.x + o.radius, y0 = o.y - o.radius, y1 = o.y + o.radius, z = -0.5f;
            const GrBuildVertex v[4] = {{{x0, y1, z}, {0, 0, -1}, 0, 0},
                                        {{x1, y1, z}, {0, 0, -1}, 1, 0},
                                        {{x1, y0, z}, {0, 0, -1}, 1, 1},
                                        {{x0, y0, z}, {0, 0, -1}, 0, 1}};
            const uint16_t idx[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both faces
            own.push_back(GrBuildMeshModel(4, v, 12, idx, materials.back()));
            GrModelSetTransform(own.back(), 0);
            list.Add(own.back());
        }
        const uint32_t overlays = list.Count();
        uint32_t first = 0, added = 0;
        AvRender(&list, &first, dt, &added);
        if (list.Count()) {
            GrModelCaptureViewMany(list.Count(), list.Data());
            GrModelSetLightZone(list.Count() - overlays, list.Data() + overlays, zone_);
            GrLightEnable(light_);
            GrDevRenderModels(device_, list.Count(), list.Data(), 0);
            GrDevRenderModels(device_, list.Count(), list.Data(), 3);
            GrLightDisable(light_);
        }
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
    void ExpectGolden(const char* name, const std::vector<uint32_t>& frame) {
        std::vector<uint32_t> got;
        for (uint32_t y = 0; y < FrCanvas::kHeight; y += kWodStep)
            for (uint32_t x = 0; x < FrCanvas::kWidth; x += kWodStep)
                got.push_back(frame[size_t{y} * FrCanvas::kWidth + x]);
        DrawnExpectGolden(VL_AV_GOLDEN_DIR, VL_AV_GOLDEN_OUT, name, got, kWodW, kWodH);
    }
    // Pixels that differ between two frames within a screen box (-1..1 each way).
    static uint32_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, Vec2 centre, float half) {
        uint32_t n = 0;
        const float cx = (centre.x + 1) * 0.5f * FrCanvas::kWidth, cy = (1 - centre.y) * 0.5f * FrCanvas::kHeight;
        const float hw = half * 0.5f * FrCanvas::kWidth;
        for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
            for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
                if (std::fabs(float(x) - cx) > hw || std::fabs(float(y) - cy) > hw) continue;
                const size_t i = size_t{y} * FrCanvas::kWidth + x;
                n += a[i] != b[i];
            }
        return n;
    }

    HGrDevice device_ = nullptr;
    AvMapOps mapOps_{};
    std::unique_ptr<CatFeed> feed_;
    uint32_t itemModel_ = 0;
    std::u16string weapon_;
    HGrLightZone zone_ = nullptr;
    HGrLight light_ = nullptr;
    LogLines failures_{2};
};

TEST_F(WorldObjectsDrawn, AnItemAGadgetsShotAndAStreakingShotThenTheClickedItemsRing) {
    DropItem(kWodItemAgent, 9, kWodItemX, kWodItemY);
    AvItemView* item = AvGetItemViewOf(kWodItemAgent);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->flags & AvItemVisible);
    ASSERT_NE(item->glow, nullptr);
    EXPECT_EQ(g_wodSounds, (std::vector<uint32_t>{91612}));

    AddAgent(kWodGadgetAgent, 60, -40, kPi / 2);
    AvCreateGadgetView(kWodGadgetAgent, 4);
    ASSERT_NE(AvGetGadgetViewOf(kWodGadgetAgent), nullptr);
    // The arm's texture arrives over frames from the loader; the views' models show
    // once it has. Frames of no time keep every pose where it was.
    for (int waited = 0; waited < 2000 && !(ModelFromHandle(item->model)->stateFlags & ModelStateTexturesReady);
         ++waited) {
        Frame(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ModelFromHandle(item->model)->stateFlags & ModelStateTexturesReady);
    AvGadgetLaunch(kWodGadgetAgent);
    AvGadgetShoot(kWodGadgetAgent, {90, 160, 0, 0}, 0.6f, kWodEffect, 5);
    AvProjectile* shot = AvProjectileCreate(weapon_.c_str(), {-150, -60, -30}, {120, 140, 0}, 0.8f, 0);
    ASSERT_NE(shot, nullptr);
    AvProjectileSetStreak(shot, kWodStreakKind);

    // 0.4 s: the gadget's shot left at 0.2 s; both shots are in flight, the streak trails.
    std::vector<uint32_t> frame;
    for (int i = 0; i < 8; ++i) frame = Frame(0.05f);
    EXPECT_EQ(AvProjectileActiveCount(), 2u);
    EXPECT_EQ(StreakActiveCount(), 1u);
    EXPECT_TRUE(item->flags & AvViewDrawn);
    EXPECT_TRUE(AvGetGadgetViewOf(kWodGadgetAgent)->flags & AvViewDrawn);
    // The band trails the shot where it flew (a band drawn with the shot's own transform
    // landed far from its path).
    const std::vector<uint32_t> clear(frame.size(), kWodClear & 0xFFFFFF);
    EXPECT_GT(Changed(frame, clear, ScreenOf(AvProjectileAt(*shot, shot->elapsed - 0.05f)), 0.03f), 100u);
    ExpectGolden("world_objects", frame);

    // The click at the item's screen point (half its height above the ground).
    const Vec2 at = ScreenOf({kWodItemX, kWodItemY, -6});
    EXPECT_EQ(AvPickAgent(AvKindItem | AvItemPickableMask, at.x, at.y), kWodItemAgent);
    // Beside it, on empty ground, nothing.
    EXPECT_EQ(AvPickAgent(AvKindItem | AvItemPickableMask, at.x - 0.3f, at.y), 0u);
    AvSelectAgent(kWodItemAgent);
    ASSERT_EQ(AvGetSelectedAgent(), kWodItemAgent);
    ASSERT_EQ(g_wodOverlays.size(), 1u);
    const WodOverlay& ring = g_wodOverlays[0];
    EXPECT_EQ(ring.count, 2u);
    EXPECT_EQ(ring.colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(ring.radius, 30.0f);
    EXPECT_FLOAT_EQ(ring.x, kWodItemX);
    EXPECT_FLOAT_EQ(ring.y, kWodItemY);
    const std::vector<uint32_t> ringed = Frame(0.05f);
    EXPECT_GT(Changed(frame, ringed, ScreenOf({kWodItemX, kWodItemY, 0}), 0.05f), 200u);
    ExpectGolden("world_objects_ring", ringed);
    // Dropping the selection takes the ring away.
    AvSelect(0, 0);
    EXPECT_FALSE(g_wodOverlays[0].alive);
}

}  // namespace
