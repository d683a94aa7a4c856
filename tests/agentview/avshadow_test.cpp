// Agent shadows on the recording device: quality levels and the pool, the ranking with
// its fades and swaps, the immediate re-ranking of a priority shadow, visibility and
// colour by distance and light, the size limits, the sun's clamp, the patch's growth
// and shrink, and the commands of the silhouette pass.
#include "agentview/shadow/avshadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "agentview/avtest.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevlater.h"
#include "graphics/state/grdevstate.h"
#include "graphics/model/grmodel.h"
#include "graphics/support/recbackend.h"
#include "game/host/viewops.h"
#include "graphics/texture/grtex.h"
#include "support/fatal.h"

namespace {

using namespace avtest;

// One record per overlay call the module makes. What values holds depends on the tag: radius and
// first layer for 'c', four edges for 'r' and 'S', x, y, plane and the facing's y for 'u'. Fields
// a call has no use for stay zero or null.
struct ShadowOverlayCall {
    char what;  // 'c' circle, 'r' rectangle, 'R' radius, 'S' rect, 'C' colour, 'a' attach, 'u' update, 'x' close
    uintptr_t overlay;
    float values[4];
    uint8_t colour[4];
    Handle texture;
};

ImgSize ShadowTexSize(Handle texture) {
    ImgSize size{};
    uint32_t levels = 0, flags = 0;
    GrTextureFromHandle(texture)->data->GetInfo(&size, &levels, &flags);
    return size;
}
// The same number appears in the render target commands of the device stream, which lets a test
// tell which texture a pass drew into.
uint32_t ShadowTexId(Handle texture) { return GrTextureFromHandle(texture)->data->Id(); }

// The overlay functions are plain function pointers without a context argument, so their log is
// shared by all tests here and has to be cleared by the fixture before each one.
std::vector<ShadowOverlayCall> g_shadowCalls;
// Handles are made-up numbers that the recorders never dereference. The counter isn't reset
// between tests, so two overlays never share a handle within a run.
uintptr_t g_shadowNextOverlay = 0x5000;
// First colour, offset, second colour, intensity. With intensity and offset both 0 the darkness
// comes to 1 and is then cut to the limit of 0.75.
AvMapLight g_shadowLight{{255, 255, 255, 255}, 0.0f, {0, 0, 0, 255}, 0.0f, 0};
// Sixty degrees in radians, inside the range of 40 to 85, so tests that don't set the sun get it
// unclamped.
float g_shadowSun = 60.0f * kDeg;

// Fills the output by the kind asked for and leaves it untouched for a kind it doesn't know. The
// sun goes into the fifth value of the block. Only kinds 0 and 1 are reported as answered.
bool ShadowEnv(uint32_t kind, void* out) {
    if (kind == AvMapEnvLight) *static_cast<AvMapLight*>(out) = g_shadowLight;
    if (kind == AvMapEnvBlockKind) *static_cast<AvMapEnvBlock*>(out) = {{0, 0, 0, 0, g_shadowSun}};
    return kind <= 1;
}
// Logs the handle before the post-increment, so the record and the returned handle carry the same
// number. Only the first texture and the first layer are kept.
HMapOverlay ShadowCircle(uint32_t, const HGrTexture* t, float radius, const uint32_t* layers) {
    g_shadowCalls.push_back({'c', g_shadowNextOverlay, {radius, float(layers[0]), 0, 0}, {}, t[0]});
    return reinterpret_cast<HMapOverlay>(g_shadowNextOverlay++);
}
HMapOverlay ShadowRect(const float r[4], uint32_t, const HGrTexture* t, const uint32_t*) {
    g_shadowCalls.push_back({'r', g_shadowNextOverlay, {r[0], r[1], r[2], r[3]}, {}, t[0]});
    return reinterpret_cast<HMapOverlay>(g_shadowNextOverlay++);
}
void ShadowRadius(HMapOverlay o, float r) { g_shadowCalls.push_back({'R', uintptr_t(o), {r, 0, 0, 0}, {}, nullptr}); }
// Tagged 'S' and not 'r', so that a test can tell a patch being resized from one being created.
void ShadowSetRect(HMapOverlay o, const float r[4]) {
    g_shadowCalls.push_back({'S', uintptr_t(o), {r[0], r[1], r[2], r[3]}, {}, nullptr});
}
// Splits the word from its low byte up, which gives blue, green, red, alpha. For example
// 0xFFDAB469 is stored as 105, 180, 218, 255.
void ShadowColour(HMapOverlay o, uint32_t argb) {
    g_shadowCalls.push_back({'C', uintptr_t(o), {}, {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)}, nullptr});
}
void ShadowAttachTex(HMapOverlay o, uint32_t, HGrTexture t) { g_shadowCalls.push_back({'a', uintptr_t(o), {}, {}, t}); }
// Tests take the presence of a 'u' record as the sign that a shadow was placed in that frame. Of
// the facing only y is kept, in the fourth value.
void ShadowUpdate(HMapOverlay o, const PathPosition& at, const Vec2& f) {
    g_shadowCalls.push_back({'u', uintptr_t(o), {at.x, at.y, float(at.plane), f.y}, {}, nullptr});
}
void ShadowClose(HMapOverlay o) { g_shadowCalls.push_back({'x', uintptr_t(o), {}, {}, nullptr}); }

// Operations not assigned here keep the zero from the value initialisation, so a test that makes
// the module use another one must add a recorder for it first.
AvMapOps ShadowMapOps() {
    AvMapOps ops{};
    ops.envParams = &ShadowEnv;
    ops.overlayCreate = &ShadowCircle;
    ops.overlayCreateRect = &ShadowRect;
    ops.overlaySetRadius = &ShadowRadius;
    ops.overlaySetRect = &ShadowSetRect;
    ops.overlaySetColor = &ShadowColour;
    ops.overlayAttach = &ShadowAttachTex;
    ops.overlayUpdate = &ShadowUpdate;
    ops.overlayClose = &ShadowClose;
    return ops;
}

// Searches from the newest record back and gives null when there is none. The pointer goes into
// the log's vector, so it holds only until the next overlay call or clear; tests clear the log
// before the frame they ask about.
const ShadowOverlayCall* ShadowLast(char what) {
    for (auto it = g_shadowCalls.rbegin(); it != g_shadowCalls.rend(); ++it)
        if (it->what == what) return &*it;
    return nullptr;
}

// The agent views on a recording device with the given capability word, the map
// table's light, sun and overlays recorded, and the shadow level chosen.
class ShadowTest : public AvTest {
protected:
    void SetUp() override { Start(AvShadowCapRenderTarget, 3); }
    // Kept apart from SetUp so that a test can tear the base down and begin again with another
    // capability word. The device has to be ready, with its capabilities stored, before the shadow
    // module starts and sizes its pool from them.
    void Start(uint32_t caps, uint32_t level) {
        g_shadowCalls.clear();
        g_shadowLight = {{255, 255, 255, 255}, 0.0f, {0, 0, 0, 255}, 0.0f, 0};
        g_shadowSun = 60.0f * kDeg;
        // The table is handed over by address further down, so it lives in a member that lasts as
        // long as the test.
        mapOps_ = ShadowMapOps();
        GrDevForgetApi();
        GrDevSetLaterOps(nullptr);
        // Slot 3 belongs to the API number passed to GrDeviceCreate on the next line; the two must
        // change together.
        rec.capsByApi[3] = caps;
        device = GrDeviceCreate(3, 0, nullptr);
        ASSERT_NE(device, nullptr);
        GrDevSetMode(device, 2);
        GrDevValidate(device);
        // The capability word as a back end reports it.
        for (uint32_t bank = 0; bank < GrDevBankCount; ++bank)
            GrDevStoreValue(GrDevFind(device), bank, GrDevValueCaps, caps, false);
        AvTest::SetUp();
        AvSetMapOps(&mapOps_);
        Level(level);
        // Runs last: the module starts with the recording table installed, and the overlay calls
        // logged by the steps above are dropped.
        Restart();
    }
    // Shadows go before the models they were made from, and the device goes last, after the base
    // has taken down the views that use it.
    void TearDown() override {
        for (HShadow s : shadows) HandleClose(s);
        for (HModel m : models) HandleClose(m);
        AvTest::TearDown();
        HandleClose(device);
        GrDevForgetApi();
    }
    // The module again, with the map table in force.
    void Restart() {
        // The sun's angle takes effect here: a test that changes g_shadowSun has to restart the
        // module to see it, while a changed light shows in the next frame.
        AvShadowShutdown();
        AvShadowStartup();
        g_shadowCalls.clear();
    }
    // Setting the level already in force does nothing, so this first moves to a different one.
    // With level 2 current, Level(2) sets 3 and then 2, and the pool is really rebuilt; with level
    // 3 current, Level(3) goes through 2.
    static void Level(uint32_t level) {
        if (AvShadowGetLevel() == level) AvShadowSetLevel(level == 3 ? 2 : 3);
        AvShadowSetLevel(level);
    }
    HModel Model(float radius, float height) {
        HModel m = MakeModel(ModelDesc(radius, height, {{1, 1.0f}}));
        models.push_back(m);
        return m;
    }
    // Places the model before creating the shadow, so both start from one position. The handle and
    // its model go to the same index of two lists, which Frame relies on. The default size lies
    // under both silhouette limits, a radius of 150 and a height of 200.
    HShadow Shadow(float x, float y, bool priority = false, float radius = 30, float height = 60) {
        HModel m = Model(radius, height);
        const Vec3 at{x, y, 0};
        ModelSetPosition(m, &at);
        HShadow s = AvShadowCreate(m, at, priority);
        shadows.push_back(s);
        shadowModels.push_back(m);
        return s;
    }
    // Every shadow rendered for one frame of dt at the camera distance.
    void Frame(float dt, float distance = 100) {
        // Renders in creation order, pairing shadow and model by index; a test that removes a
        // shadow must remove both entries. The position is read afresh from the model, so a moved
        // model takes its shadow along.
        for (size_t i = 0; i < shadows.size(); ++i) {
            uint32_t drawn = 0;
            const AvShadowInfo info = AvShadowGetInfo(shadows[i]);
            (void)info;
            Vec3 at{0, 0, 0};
            ModelGetPosition(shadowModels[i], &at);
            AvShadowRender(shadows[i], shadowModels[i], at, 0, dt, 1.0f, distance, &drawn);
        }
        // A silhouette pass switches render targets, so each frame ends by setting them back to
        // none.
        GrDevSetRenderTarget(nullptr, nullptr, 1);
    }
    static void ModelGetPosition(HModel m, Vec3* at) { *at = ModelFromHandle(m)->position; }
    // Submits first, since commands still waiting in the device wouldn't be in the recorder yet.
    // The swap empties the recorder, so each call returns just the blocks since the last one, and
    // calling it for nothing discards them.
    std::vector<RecBlock> Blocks() {
        GrDevSubmit(device);
        std::vector<RecBlock> out;
        out.swap(rec.blocks);
        return out;
    }

    RecBackEnd rec;
    HGrDevice device = nullptr;
    AvMapOps mapOps_{};
    std::vector<HShadow> shadows;
    // The first list owns every model handle and is closed in TearDown. The second repeats the
    // handles that belong to shadows and must not be closed as well.
    std::vector<HModel> models, shadowModels;
};

// Levels 0 and 1 have no pool, level 2 has one texture and level 3 has nine. The last row steps
// down from 3 to 1, which shows that the pool and the target are given up again and not just left
// unallocated at the start.
TEST_F(ShadowTest, LevelsSizeThePoolAndTheSameLevelAgainDoesNothing) {
    struct Case {
        uint32_t level, textures;
        bool target;
    };
    const Case cases[] = {{0, 0, false}, {1, 0, false}, {2, 1, true}, {3, 9, true}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Level(c.level);
        EXPECT_EQ(AvShadowGetLevel(), c.level);
        EXPECT_EQ(AvShadowPoolTextureCount(), c.textures);
        EXPECT_EQ(AvShadowTarget() != nullptr, c.target);
        for (uint32_t i = 0; i < c.textures; ++i) {
            const ImgSize size = ShadowTexSize(AvShadowPoolTexture(i));
            EXPECT_EQ(size.width, 128u);
            EXPECT_EQ(size.height, 128u);
        }
        EXPECT_EQ(AvShadowSetLevel(c.level), 0u);  // the same level again
        EXPECT_EQ(AvShadowPoolTextureCount(), c.textures);
    }
    EXPECT_FATAL(AvShadowSetLevel(4), "AvShadowSetLevel: level out of range");
}

// Only the base is torn down, as no shadows exist yet and Start sets the base up again. The first
// device must be closed by hand, because Start overwrites its handle.
TEST_F(ShadowTest, WithoutTheDeviceCapabilityEveryShadowIsABlob) {
    AvTest::TearDown();
    HandleClose(device);
    Start(0, 3);
    EXPECT_EQ(AvShadowPoolTextureCount(), 0u);
    HShadow near = Shadow(10, 0, true);
    Shadow(20, 0);
    AvShadowRank(0);
    EXPECT_EQ(AvShadowSwitchingCount(), 0u);
    EXPECT_EQ(AvShadowGetInfo(near).tier, -1);
    // Restart emptied the log, so the first record belongs to the first shadow: a circle overlay,
    // even though that shadow has priority and the level is 3.
    EXPECT_EQ(g_shadowCalls[0].what, 'c');
}

TEST_F(ShadowTest, AtLevelTwoOnlyTheNearestOrThePriorityShadowIsASilhouette) {
    Level(2);
    // Created with the farthest first and the nearest second, so picking by creation order would
    // fail the test.
    HShadow far = Shadow(300, 0), nearest = Shadow(50, 0), middle = Shadow(120, 0);
    // New shadows find every texture promised to the ranking: all start as blobs.
    for (HShadow s : {far, nearest, middle}) EXPECT_EQ(AvShadowGetInfo(s).tier, -1);
    AvShadowRank(0);
    EXPECT_EQ(AvShadowSwitchingCount(), 1u);
    EXPECT_TRUE(AvShadowGetInfo(nearest).switching);
    EXPECT_EQ(AvShadowGetInfo(nearest).fadeRate, AvShadowFadeRate);
    AvShadowRank(0);  // skipped while a switch is pending
    EXPECT_EQ(AvShadowSwitchingCount(), 1u);
    // The fade runs at 4 per second: 0.125 s takes away 0.5, so the first frame leaves the blob
    // half visible and the switch pending. The second brings it to 0, and only then does the swap
    // go through.
    Frame(0.125f);
    AvShadowCompleteSwitches();
    EXPECT_EQ(AvShadowSwitchingCount(), 1u);  // half faded
    Frame(0.125f);
    AvShadowCompleteSwitches();
    EXPECT_EQ(AvShadowSwitchingCount(), 0u);
    const AvShadowInfo n = AvShadowGetInfo(nearest);
    EXPECT_EQ(n.tier, 0);
    EXPECT_EQ(n.fade, 0.0f);
    // A positive rate fades out and a negative one fades in. The silhouette starts from 0 after
    // the swap, and 0.25 s at 4 per second brings it to 1, where the rate returns to 0.
    EXPECT_EQ(n.fadeRate, -AvShadowFadeRate);
    EXPECT_EQ(AvShadowGetInfo(far).tier, -1);
    EXPECT_EQ(AvShadowGetInfo(middle).tier, -1);
    Frame(0.25f);
    EXPECT_EQ(AvShadowGetInfo(nearest).fade, 1.0f);
    EXPECT_EQ(AvShadowGetInfo(nearest).fadeRate, 0.0f);
}

// Dropping to level 2 replaces the pool, so no shadow may keep an index into the old one. All
// three turn into blobs without a fade, and the next ranking gives the single new texture to the
// nearest, at 40, through the usual fade.
TEST_F(ShadowTest, FromLevelThreeToTwoEverySilhouetteTurnsBlobAtOnceThenOneFadesBack) {
    std::vector<HShadow> list = {Shadow(40, 0), Shadow(80, 0), Shadow(160, 0)};
    AvShadowRank(0);
    Frame(0.25f);
    AvShadowCompleteSwitches();
    for (HShadow s : list) EXPECT_EQ(AvShadowGetInfo(s).tier, 0);
    // Cleared here so that the attach record looked for below can only come from the change of
    // level.
    g_shadowCalls.clear();
    Level(2);
    for (HShadow s : list) {
        EXPECT_EQ(AvShadowGetInfo(s).tier, -1);
        EXPECT_EQ(AvShadowGetInfo(s).textureIndex, -1);
    }
    EXPECT_EQ(AvShadowPoolTextureCount(), 1u);
    ASSERT_NE(ShadowLast('a'), nullptr);  // the overlays show the blob texture again
    AvShadowRank(0);
    ASSERT_EQ(AvShadowSwitchingCount(), 1u);
    EXPECT_TRUE(AvShadowGetInfo(list[0]).switching);
    EXPECT_EQ(AvShadowGetInfo(list[0]).fadeRate, 4.0f);
    Frame(0.25f);
    AvShadowCompleteSwitches();
    EXPECT_EQ(AvShadowGetInfo(list[0]).tier, 0);
    EXPECT_EQ(AvShadowGetInfo(list[0]).fadeRate, -4.0f);
}

TEST_F(ShadowTest, APriorityShadowReranksAtOnceWithoutFading) {
    Level(2);
    HShadow first = Shadow(10, 0);
    AvShadowRank(0);
    Frame(0.25f);
    AvShadowCompleteSwitches();
    ASSERT_EQ(AvShadowGetInfo(first).tier, 0);
    // Lets the first silhouette finish fading in, so that the rates checked below come from the
    // priority shadow's arrival and not from an unfinished fade.
    Frame(0.25f);
    // Far away on purpose. A priority shadow counts as being at distance 0, which puts it ahead in
    // the ranking, and it takes the only texture inside the create call: the old owner is a blob
    // at once, with nothing left pending.
    HShadow focus = Shadow(900, 900, true);
    const AvShadowInfo f = AvShadowGetInfo(focus), o = AvShadowGetInfo(first);
    EXPECT_EQ(f.tier, 0);
    EXPECT_EQ(f.distanceSq, 0.0f);
    EXPECT_FALSE(f.switching);
    EXPECT_EQ(f.fade, 1.0f);
    EXPECT_EQ(f.fadeRate, 0.0f);
    EXPECT_EQ(o.tier, -1);
    EXPECT_FALSE(o.switching);
    EXPECT_EQ(o.fadeRate, 0.0f);
    EXPECT_EQ(AvShadowSwitchingCount(), 0u);
}

TEST_F(ShadowTest, VisibilityFallsFromAThousandToFifteenHundredUnits) {
    Level(1);
    g_shadowLight = {{200, 100, 50, 255}, 0.0f, {0, 0, 0, 255}, 0.0f, 0};  // darkness 1, capped at 0.75
    HShadow s = Shadow(0, 0);
    struct Case {
        float distance;
        uint8_t blue, green, red;
        bool placed;
    };
    // Visibility is 1 up to 1000 and then (1500 - distance) / 500. Blue starts at 255 - 0.75 x 200
    // = 105; at 1250 visibility is 0.5, and 52.5 rounds to 53. From 1500 on the colour is still
    // sent, as zero, but the overlay is no longer placed.
    const Case cases[] = {{500, 105, 180, 218, true}, {1000, 105, 180, 218, true}, {1250, 53, 90, 109, true},
                          {1500, 0, 0, 0, false},     {1600, 0, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        g_shadowCalls.clear();
        Frame(0.016f, c.distance);
        const ShadowOverlayCall* colour = ShadowLast('C');
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->colour[0], c.blue);
        EXPECT_EQ(colour->colour[1], c.green);
        EXPECT_EQ(colour->colour[2], c.red);
        EXPECT_EQ(colour->colour[3], 255);
        EXPECT_EQ(ShadowLast('u') != nullptr, c.placed);
    }
    (void)s;
}

TEST_F(ShadowTest, DarknessFollowsTheLightRecordUpToThreeQuarters) {
    Level(1);
    struct Case {
        AvMapLight light;
        uint8_t blue, green, red;
    };
    // k = 1 - (0.072169 b + 0.71516 g + 0.212671 r) x intensity / 255 + offset, at most 0.75;
    // channel = 255 - k x first colour's channel.
    const Case cases[] = {
        {{{100, 100, 100, 255}, 0.0f, {255, 255, 255, 255}, 1.0f, 0}, 255, 255, 255},  // k ~ 0
        {{{100, 100, 100, 255}, 0.0f, {255, 255, 255, 255}, 0.5f, 0}, 205, 205, 205},  // k = 0.5
        {{{100, 100, 100, 255}, 0.25f, {255, 255, 255, 255}, 0.5f, 0}, 180, 180, 180},  // k = 0.75
        {{{100, 100, 100, 255}, 0.5f, {255, 255, 255, 255}, 0.5f, 0}, 180, 180, 180},  // capped
        {{{0, 0, 200, 255}, 0.0f, {0, 255, 0, 255}, 1.0f, 0}, 255, 255, 198},  // green: k = 0.28484
        {{{40, 80, 120, 255}, -0.5f, {0, 0, 0, 255}, 0.0f, 0}, 235, 215, 195},  // k = 0.5
    };
    HShadow s = Shadow(0, 0);
    for (const Case& c : cases) {
        // Changed without a restart: the light is read for each frame. In the green row k is 1 -
        // 0.71516 = 0.28484, and red becomes 255 - 0.28484 x 200 = 198.
        g_shadowLight = c.light;
        g_shadowCalls.clear();
        Frame(0.016f);
        const ShadowOverlayCall* colour = ShadowLast('C');
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->colour[0], c.blue);
        EXPECT_EQ(colour->colour[1], c.green);
        EXPECT_EQ(colour->colour[2], c.red);
    }
    (void)s;
}

TEST_F(ShadowTest, ModelsTooWideOrTooTallNeverGetASilhouette) {
    struct Case {
        float radius, height;
        bool ranked;
    };
    // Both limits are exclusive: a radius of exactly 150 or a height of exactly 200 is already
    // refused, while 149 and 199 pass. One dimension over its limit is enough.
    const Case cases[] = {{160, 60, false}, {150, 60, false}, {30, 210, false},
                          {30, 200, false}, {149, 60, true},  {30, 199, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius + c.height);
        HShadow s = Shadow(10, 0, false, c.radius, c.height);
        EXPECT_EQ(AvShadowGetInfo(s).ranked, c.ranked);
        AvShadowRank(0);
        Frame(0.25f);
        AvShadowCompleteSwitches();
        EXPECT_EQ(AvShadowGetInfo(s).tier, c.ranked ? 0 : -1);
        // Removes the shadow from both lists, so the next case ranks its own shadow alone and
        // TearDown doesn't close this handle twice. The model stays in the owning list until then.
        HandleClose(s);
        shadows.pop_back();
        shadowModels.pop_back();
    }
}

TEST_F(ShadowTest, TheSunIsHeldBetweenFortyAndEightyFiveDegrees) {
    struct Case {
        float sun, used;
    };
    // The clamp keeps the cotangent, which stretches the patch, in bounds: it is about 1.19 at 40
    // degrees and 0.09 at 85. A sun of 30 degrees would otherwise give 1.73.
    const Case cases[] = {{30, 40}, {40, 40}, {60, 60}, {85, 85}, {90, 85}};
    for (const Case& c : cases) {
        g_shadowSun = c.sun * kDeg;
        Restart();
        EXPECT_NEAR(AvShadowElevation(), c.used * kDeg, 1e-5f);
        EXPECT_NEAR(AvShadowCotangent(), 1.0f / std::tan(c.used * kDeg), 1e-5f);
    }
}

TEST_F(ShadowTest, ThePatchGrowsAtOnceAndShrinksAfterFiveHundredFrames) {
    Level(2);
    // Priority gives it the pool texture at creation, so the patch can be measured from the first
    // frame without a ranking or a fade.
    HShadow s = Shadow(0, 0, true);
    ASSERT_EQ(AvShadowGetInfo(s).tier, 0);
    Frame(0.016f);
    AvShadowInfo a = AvShadowGetInfo(s);
    ASSERT_GT(a.extentX, 0.0f);
    ASSERT_GT(a.extentZ, 0.0f);
    const float cot = AvShadowCotangent();
    EXPECT_FLOAT_EQ(a.rect[0], -a.extentX);
    EXPECT_FLOAT_EQ(a.rect[1], -a.extentX);
    // Only the far x edge is lengthened, by the height's shadow at the sun's angle. At 60 degrees
    // the cotangent is 0.577, so an extentX of 50 and an extentZ of 100 would put that edge at
    // 107.7 and the others at 50 from the origin.
    EXPECT_FLOAT_EQ(a.rect[2], cot * a.extentZ + a.extentX);
    EXPECT_FLOAT_EQ(a.rect[3], a.extentX);
    // A model far larger than the margin grows the patch in the same frame.
    ModelSetScale(shadowModels[0], 20.0f);
    Frame(0.016f);
    const AvShadowInfo grown = AvShadowGetInfo(s);
    EXPECT_GT(grown.extentX, a.extentX);
    EXPECT_GT(grown.extentZ, a.extentZ);
    const ShadowOverlayCall* resize = ShadowLast('S');
    ASSERT_NE(resize, nullptr);
    EXPECT_FLOAT_EQ(resize->values[2], cot * grown.extentZ + grown.extentX);
    // Back to the first size: 499 more frames keep the extents, the 500th shrinks them.
    ModelSetScale(shadowModels[0], 1.0f);
    // The growth left the update count at 0. After 499 frames it reads 499 and the extents are
    // exactly unchanged; the next frame is the 500th, which measures again, shrinks the patch and
    // sets the count back to 0.
    for (int i = 0; i < 499; ++i) Frame(0.016f);
    EXPECT_EQ(AvShadowGetInfo(s).extentX, grown.extentX);
    EXPECT_EQ(AvShadowGetInfo(s).updates, 499u);
    Frame(0.016f);
    const AvShadowInfo shrunk = AvShadowGetInfo(s);
    EXPECT_LT(shrunk.extentX, grown.extentX);
    EXPECT_LT(shrunk.extentZ, grown.extentZ);
    EXPECT_EQ(shrunk.updates, 0u);
}

TEST_F(ShadowTest, TheSilhouettePassFogsWhiteDrawsInsideTheBorderAndCopiesIntoItsPoolTexture) {
    Level(2);
    HShadow s = Shadow(0, 0, true);
    ASSERT_EQ(AvShadowGetInfo(s).tier, 0);
    // Throws away the commands of the set-up, so the stream read below holds this one pass.
    Blocks();
    uint32_t drawn = 0;
    // Called directly and not through Frame, whose closing target change would add a command to
    // the stream.
    AvShadowRender(s, shadowModels[0], {0, 0, 0}, 0, 0.016f, 1.0f, 100, &drawn);
    EXPECT_EQ(drawn, 1u);
    std::vector<std::vector<uint8_t>> cmds;
    for (const RecBlock& b : Blocks())
        for (auto& c : RecCommands(b.bytes)) cmds.push_back(c);
    // Copies the bytes out, since a position in a byte vector can't be read as a word through a
    // cast pointer.
    auto word = [](const std::vector<uint8_t>& c, size_t at) {
        uint32_t w;
        std::memcpy(&w, &c[at], 4);
        return w;
    };
    auto real = [](const std::vector<uint8_t>& c, size_t at) {
        float f;
        std::memcpy(&f, &c[at], 4);
        return f;
    };
    std::vector<uint32_t> order;  // fog, target, viewport codes in order
    std::vector<std::vector<uint8_t>> fogs, targets, viewports;
    for (const auto& c : cmds) {
        // The command code lies at byte 4 and its arguments start at byte 8, which is where all
        // the offsets below count from.
        const uint32_t code = word(c, 4);
        if (code == DdiCmdSetFog) fogs.push_back(c), order.push_back(code);
        if (code == DdiCmdSetRenderTarget) targets.push_back(c), order.push_back(code);
        if (code == DdiCmdSetViewport) viewports.push_back(c), order.push_back(code);
    }
    ASSERT_EQ(fogs.size(), 2u);  // set, then restored by the pop
    EXPECT_EQ(word(fogs[0], 8), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(real(fogs[0], 12), 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(real(fogs[0], 16), 1.0f + 1.0f / 1024.0f);
    EXPECT_NE(word(fogs[1], 8), 0xFFFFFFFFu);
    ASSERT_EQ(viewports.size(), 2u);  // the bordered one, then the pool texture's whole
    EXPECT_FLOAT_EQ(real(viewports[1], 16), 1.0f);
    // The inset is 2.6 / 256, so 2.6 texels of the 256-wide target stay free on each side; the
    // upper bounds are 1 minus the same amount.
    EXPECT_FLOAT_EQ(real(viewports[0], 8), 0.01015625f);
    EXPECT_FLOAT_EQ(real(viewports[0], 12), 0.01015625f);
    EXPECT_FLOAT_EQ(real(viewports[0], 16), 0.9898437f);
    EXPECT_FLOAT_EQ(real(viewports[0], 20), 0.9898437f);
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(word(targets[0], 8), ShadowTexId(AvShadowTarget()));
    EXPECT_EQ(word(targets[1], 8), ShadowTexId(AvShadowPoolTexture(uint32_t(AvShadowGetInfo(s).textureIndex))));
    const std::vector<uint32_t> expected = {DdiCmdSetFog, DdiCmdSetRenderTarget, DdiCmdSetViewport,
                                            DdiCmdSetRenderTarget, DdiCmdSetViewport, DdiCmdSetFog};
    // More than six entries are allowed and only the first six are compared. Fogs and viewports
    // are held to two each above, so an extra one could only be another target change.
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 6), expected);
    // The pool texture's size, the target's size.
    EXPECT_EQ(ShadowTexSize(AvShadowTarget()).width, 256u);
    const ShadowOverlayCall* placed = ShadowLast('u');
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->values[3], 1.0f);  // facing (0, 1)
}

TEST_F(ShadowTest, AFinishedFadeOutStaysHidden) {
    Level(1);
    HShadow s = Shadow(0, 0);
    // The argument is a duration in seconds, not a rate: over 0.5 s, the first frame of 0.25 s
    // leaves 0.5 and the second leaves 0. From there the shadow is no longer placed until a new
    // fade is set, and a duration of 0 shows it at once.
    AvShadowSetFade(s, 0.5f);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(AvShadowGetInfo(s).fade, 0.5f);
    Frame(0.25f);
    EXPECT_EQ(AvShadowGetInfo(s).fade, 0.0f);
    g_shadowCalls.clear();
    Frame(0.25f);
    EXPECT_EQ(ShadowLast('u'), nullptr);
    AvShadowSetFade(s, 0.0f);  // fully visible again at once
    Frame(0.25f);
    EXPECT_NE(ShadowLast('u'), nullptr);
}

// The game reaches the shadows through this table, so its entries must act on the same state as
// the direct calls. After the textures are freed, the target is null.
TEST_F(ShadowTest, TheViewTableReadsAndSetsTheLevel) {
    Level(3);
    const GameViewOps& ops = GameViews();
    EXPECT_EQ(ops.shadowMode(), 3u);
    ops.shadowSetQuality(2);
    EXPECT_EQ(AvShadowGetLevel(), 2u);
    ops.shadowFreeTexture();
    EXPECT_EQ(AvShadowTarget(), nullptr);
}

}  // namespace
