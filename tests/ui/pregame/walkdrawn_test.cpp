// The walk seen on the headless GL device: the game view of the local run draws on
// SDL's offscreen driver, and frames are read back in the frame loop before they are
// presented. A click straight ahead, or the forward key, walks the character on: the
// ground comes towards the camera and the character stays in the middle of the screen.
// Each drawn frame updates the map's view once, from the camera it draws with.
#include "ui/pregame/walkfixture.h"

#include <algorithm>

#include "drawn/drawn.h"
#include "drawn/goldenbmp.h"
#include "frame/loop/frloop.h"
#include "frame/start/frstart.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/evtgr.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/state/grdevstate.h"
#include "image/format/imgfmt.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "oslayer/d3dgl/d3dgl.h"
#include "platform/event/evt.h"
#include "platform/event/evtinput_internal.h"
#include "ui/pregame/uigameview.h"

namespace {

constexpr uint32_t kWdW = 1024, kWdH = 768;
constexpr uint32_t kWdStep = 4;  // goldens keep every fourth pixel of every fourth row

CD3d9* WalkDrawnGl(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate9(&settings);
}
const Dx9LayerOps kWalkDrawnLayer = {&WalkDrawnGl, nullptr, "offscreen"};

// The frame loop's last step before presenting: the frame as it will be shown.
bool g_wdWanted = false;
std::vector<uint32_t> g_wdShot;
uint32_t WalkDrawnListen(const FrameMsg* msg, void*, void*) {
    if (msg->msg != FrNotifyBeforeRender || !g_wdWanted) return 0;
    HGrDevice device = FrLoopGetDevice();
    if (!device) return 0;
    const ImgSize size{kWdW, kWdH};
    g_wdShot.assign(size_t{kWdW} * kWdH, 0);
    GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, g_wdShot.data());
    for (uint32_t& p : g_wdShot) p &= 0xFFFFFF;
    g_wdWanted = false;
    return 0;
}

// The pixels in the lower middle of the screen that are not the lit ground's (the
// generated tiles: green well above the other channels, or the pale blue band): the
// character. Their count and the box around them, {x0, y0, x1, y1} from the top, and
// the span of its lowest third (the legs and body, clear of the arms, whose swing and
// colours make the whole box lopsided).
struct WalkDrawnFigure {
    uint32_t count = 0;
    uint32_t box[4] = {kWdW, kWdH, 0, 0};
    uint32_t low[2] = {kWdW, 0};
    float CentreX() const { return float(low[0] + low[1]) / 2; }
};
bool WalkDrawnIsFigure(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    // Ground green, the pale fog band, and the bright cyan where the fog meets the ground.
    return !((g > r + 20 && g > b + 20) || (b > r + 30 && b > g + 10 && r > 150) ||
             (r < 200 && g > 200 && b > 200));
}
WalkDrawnFigure WalkDrawnFigureOf(const std::vector<uint32_t>& frame) {
    WalkDrawnFigure f;
    for (uint32_t y = 300; y < kWdH - 20; ++y)
        for (uint32_t x = kWdW / 4; x < kWdW * 3 / 4; ++x) {
            if (!WalkDrawnIsFigure(frame[size_t{y} * kWdW + x])) continue;
            ++f.count;
            f.box[0] = std::min(f.box[0], x), f.box[1] = std::min(f.box[1], y);
            f.box[2] = std::max(f.box[2], x + 1), f.box[3] = std::max(f.box[3], y + 1);
        }
    if (!f.count) return f;
    for (uint32_t y = f.box[3] - (f.box[3] - f.box[1]) / 3; y < f.box[3]; ++y)
        for (uint32_t x = f.box[0]; x < f.box[2]; ++x)
            if (WalkDrawnIsFigure(frame[size_t{y} * kWdW + x]))
                f.low[0] = std::min(f.low[0], x), f.low[1] = std::max(f.low[1], x + 1);
    return f;
}

class WalkDrawn : public WalkEndToEnd {
protected:
    // The game view makes its device on the offscreen GL back end.
    void SetUp() override {
        FrKeepGlDriversLoaded();
        Dx9SetLayer(&kWalkDrawnLayer);
        Dx9Install();
        GrDevForgetApi();
        // Each drawn frame takes far longer than the 1 ms the waits would otherwise count.
        game_.realClock = true;
        WalkEndToEnd::SetUp();
    }
    void TearDown() override {
        if (listener_) game_.Run([&] {
                if (FrIsInitialized() && FrameIsValid(listener_)) FrameDestroy(listener_);
            });
        WalkEndToEnd::TearDown();
        // The event system keeps the device until its context ends, after the back end
        // is gone here: let go of it now, as that end would.
        game_.Run([] {
            if (!EvtGrAttached()) return;
            EvtGrRelease(nullptr);
            EvtSetDestroyHook(nullptr);
        });
        // The device's window gave the input layer and the frame loop a size, which a
        // later test's loop (with no window) must not inherit.
        game_.Run([] {
            EvtInputResetForTest();
            FrLoopReset();
        });
        Dx9Uninstall();
        GrDevForgetApi();
        Dx9SetLayer(nullptr);
    }
    // The next whole frame, top row first (0x00RRGGBB); empty when none came.
    std::vector<uint32_t> Capture() {
        game_.Run([&] {
            if (!listener_) {
                listener_ = FrameCreate(0, FrameStyleStartHidden, 0, &WalkDrawnListen, nullptr, nullptr);
                FrameRegisterNotify(listener_, FrNotifyBeforeRender);
            }
            g_wdShot.clear();
            g_wdWanted = true;
        });
        bool done = false;
        game_.PollUntil([&] {
            game_.Run([&] { done = !g_wdWanted; });
            return done;
        }, 10000);
        std::vector<uint32_t> shot;
        game_.Run([&] {
            g_wdWanted = false;
            shot.swap(g_wdShot);
        });
        return shot;
    }
    // The first of two frames in a row that agree below the sky band: the character's
    // shadow settles over a number of frames, which a loaded machine draws later.
    std::vector<uint32_t> CaptureSettled() {
        std::vector<uint32_t> last = Capture(), shot;
        game_.PollUntil([&] {
            shot = Capture();
            const bool same = shot.size() == last.size() && shot.size() == size_t{kWdW} * kWdH &&
                              std::equal(shot.begin() + size_t{kWdW} * 288, shot.end(),
                                         last.begin() + size_t{kWdW} * 288);
            last = shot;
            return same;
        }, 10000);
        return last;
    }
    // The next frame that shows the character's figure: its model arrives after the map.
    std::vector<uint32_t> CaptureFigure() {
        std::vector<uint32_t> shot;
        game_.PollUntil([&] {
            shot = Capture();
            return shot.size() == size_t{kWdW} * kWdH && WalkDrawnFigureOf(shot).count > 4000;
        }, 20000);
        return shot;
    }
    FrameId listener_ = 0;
};

// The row (from the top) where the green band under the character ends, looking up
// the column from near the bottom of the screen; 0 when it never ends.
uint32_t WalkDrawnGreenTop(const std::vector<uint32_t>& frame, uint32_t x) {
    for (uint32_t y = kWdH - 40; y-- > 0;) {
        const uint32_t p = frame[size_t{y} * kWdW + x];
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        if (!(g > r + 20 && g > b + 20)) return y + 1;
    }
    return 0;
}


// The green band the character walked over came down the screen towards the camera,
// on both sides of the character, and the character stands in the middle of the
// screen before and after. The columns keep clear of the decks beside the spawn point,
// which stand at the screen's edges before the walk.
void WalkDrawnExpectScrolled(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    ASSERT_EQ(before.size(), size_t{kWdW} * kWdH);
    ASSERT_EQ(after.size(), before.size());
    for (uint32_t x : {256u, 352u, 672u, 736u}) {
        const uint32_t from = WalkDrawnGreenTop(before, x), to = WalkDrawnGreenTop(after, x);
        EXPECT_GT(from, 150u) << x;
        EXPECT_GT(to, from + 100) << x;
    }
    const WalkDrawnFigure first = WalkDrawnFigureOf(before);
    for (const auto* frame : {&before, &after}) {
        const WalkDrawnFigure f = WalkDrawnFigureOf(*frame);
        SCOPED_TRACE(frame == &before ? "before" : "after");
        EXPECT_GT(f.count, 4000u);
        EXPECT_NEAR(f.CentreX(), kWdW / 2.0f, 24.0f);
        // Its head just below the middle row, where the camera aims, its feet lower
        // still; and where it stood on the screen before the walk.
        EXPECT_GT(float(f.box[1]), kWdH * 0.4f);
        EXPECT_LT(float(f.box[1]), kWdH * 0.75f);
        EXPECT_GT(f.box[3], kWdH * 3 / 5) << f.box[0] << " " << f.box[2];
        EXPECT_NEAR(float(f.box[1]), float(first.box[1]), 24.0f);
        EXPECT_NEAR(float(f.box[3]), float(first.box[3]), 24.0f);
    }
}

// Every fourth pixel of every fourth row against the golden: no channel off by more
// than 3, at most 0.5 % of them off by more than 1. The band at the top is left black:
// the status panel fades in over its own time (its drawn test covers it) and the clouds
// drift with the wind for as long as the run has taken. VL_UPDATE_GOLDEN=1 writes the golden.
void WalkDrawnExpectGolden(const char* name, const std::vector<uint32_t>& frame) {
    constexpr uint32_t kSkyBottom = 288;
    // The character and its shadow are left black too: its pose follows its idle
    // animation, so it differs with the time the walk took; where it stands and its
    // size are checked on the frame itself (WalkDrawnExpectScrolled).
    const auto figure = [](uint32_t x, uint32_t y) { return x >= 392 && x < 632 && y >= 456 && y < 672; };
    std::vector<uint32_t> thin;
    for (uint32_t y = 0; y < kWdH; y += kWdStep)
        for (uint32_t x = 0; x < kWdW; x += kWdStep)
            thin.push_back(y < kSkyBottom || figure(x, y) ? 0 : frame[size_t{y} * kWdW + x]);
    DrawnExpectGolden(VL_UI_GOLDEN_DIR "/pregame/golden", VL_UI_GOLDEN_OUT, name, thin, kWdW / kWdStep,
                      kWdH / kWdStep, 3, 0.005);
}

TEST_F(WalkDrawn, AClickAheadScrollsTheGroundUnderTheCentredCharacter) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    bool device = false;
    game_.Run([&] { device = UiGameViewHasDevice(); });
    ASSERT_TRUE(device);
    game_.PollFor(1500);
    const std::vector<uint32_t> before = CaptureFigure();
    ASSERT_EQ(before.size(), size_t{kWdW} * kWdH);
    // A little above the middle of the screen: the ground ahead of the character.
    Vec3 aim{};
    bool hit = false;
    game_.Run([&] { hit = UiWalkGroundAt(0.0f, 0.1f, &aim); });
    ASSERT_TRUE(hit);
    game_.Run([] { UiWalkPress(0.0f, 0.1f); });
    game_.Run([] { UiWalkRelease(); });
    ASSERT_TRUE(game_.PollUntil([&] {
        const PathPosition at = Where();
        return std::hypot(at.x - aim.x, at.y - aim.y) <= 1.0f;
    }, 10000));
    // Standing there, the camera settled behind the character.
    game_.PollFor(1500);
    const std::vector<uint32_t> after = CaptureSettled();
    ASSERT_EQ(after.size(), before.size());
    WalkDrawnExpectScrolled(before, after);
    WalkDrawnExpectGolden("walk_after_click", after);
    if (HasFailure()) {
        DrawnWriteBmp(std::string(VL_UI_GOLDEN_OUT) + "/walk_before_full.bmp", before, kWdW, kWdH);
        DrawnWriteBmp(std::string(VL_UI_GOLDEN_OUT) + "/walk_after_full.bmp", after, kWdW, kWdH);
    }
}

// The forward key held for about two seconds' walk: the same scroll under the same
// centred character (where the key stops the walk depends on the machine's pace, so
// no golden here). The hold lasts until the character has walked that far, not for a
// time: on a loaded machine the frames that start and end the walk come late, and a
// timed hold walked too short a way to scroll the ground as far.
TEST_F(WalkDrawn, HoldingForwardScrollsTheGroundUnderTheCentredCharacter) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    game_.PollFor(1500);
    const std::vector<uint32_t> before = CaptureFigure();
    const PathPosition start = Where();
    Key(SDL_SCANCODE_W, true);
    float walked = 0;
    ASSERT_TRUE(game_.PollUntil([&] {
        const PathPosition at = Where();
        walked = std::hypot(at.x - start.x, at.y - start.y);
        return walked >= 580.0f;
    }, 20000)) << "walked " << walked;
    Key(SDL_SCANCODE_W, false);
    game_.PollFor(1500);
    const PathPosition end = Where();
    EXPECT_GT(std::hypot(end.x - start.x, end.y - start.y), 400.0f);
    const std::vector<uint32_t> after = Capture();
    WalkDrawnExpectScrolled(before, after);
    if (HasFailure()) {
        DrawnWriteBmp(std::string(VL_UI_GOLDEN_OUT) + "/walk_key_before_full.bmp", before, kWdW, kWdH);
        DrawnWriteBmp(std::string(VL_UI_GOLDEN_OUT) + "/walk_key_after_full.bmp", after, kWdW, kWdH);
    }
}

}  // namespace

namespace {

// What each drawn frame saw of the map: its view-update count and last eye, and the
// game camera's eye, at the frame loop's last step before presenting.
struct WalkDrawnViewSample {
    uint32_t updates;
    Vec3 mapEye, cameraEye;
};
std::vector<WalkDrawnViewSample> g_wdViews;
uint32_t WalkDrawnViewListen(const FrameMsg* msg, void*, void*) {
    const Map* map = MapGetCurrent();
    if (msg->msg != FrNotifyBeforeRender || !map || g_wdViews.size() >= 64) return 0;
    Vec3 eye{}, target{};
    GmCamGetPose(&eye, &target);
    g_wdViews.push_back({map->viewCounter, map->lastEye, eye});
    return 0;
}

}  // namespace

// The game view drives the map once a frame from the camera it draws with: the props'
// and ground cover's fades step once a frame and test occlusion from the eye seen.
TEST_F(WalkDrawn, TheMapsViewIsUpdatedOnceAFrameFromTheDrawnCamera) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    bool device = false;
    game_.Run([&] { device = UiGameViewHasDevice(); });
    ASSERT_TRUE(device);
    FrameId views = 0;
    game_.Run([&] {
        g_wdViews.clear();
        views = FrameCreate(0, FrameStyleStartHidden, 0, &WalkDrawnViewListen, nullptr, nullptr);
        FrameRegisterNotify(views, FrNotifyBeforeRender);
    });
    bool enough = false;
    game_.PollUntil([&] {
        game_.Run([&] { enough = g_wdViews.size() >= 12; });
        return enough;
    }, 20000);
    std::vector<WalkDrawnViewSample> seen;
    game_.Run([&] {
        FrameDestroy(views);
        seen.swap(g_wdViews);
    });
    ASSERT_GE(seen.size(), 12u);
    for (size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].updates - seen[i - 1].updates, 1u);
        EXPECT_EQ(seen[i].mapEye.x, seen[i].cameraEye.x);
        EXPECT_EQ(seen[i].mapEye.y, seen[i].cameraEye.y);
        EXPECT_EQ(seen[i].mapEye.z, seen[i].cameraEye.z);
    }
}
