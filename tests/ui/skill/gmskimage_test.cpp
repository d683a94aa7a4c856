// The skill icon control driven by its messages: the overlays each message makes and
// removes, the skill change and its cache references (with the mend for ids out of
// range), which overlays the arbitration shows, the live status badges against
// doubles of the agent views, the countdown, duration bar and flourish over time, and
// the fatal misuses.
#include "ui/skill/gmskimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "frame/ctlprogress/ctlprogress.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "game/chstate/chstatetest.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "ui/ctl/iconsart.h"
#include "ui/ctl/uiicon.h"
#include "ui/skill/gmskcache.h"
#include "ui/skill/gmskops.h"
#include "ui/skill/gmskoverlay.h"
#include "ui/skill/gmskrules.h"

namespace {

// Drives the skill icon control through its messages and checks the overlay child frames it makes,
// hides and destroys. g_skiTarget is the double of the current target: the functions in
// kSkiAgentOps read it on each call, so a test changes it first and then sends the notification
// that makes the control look again. The fixture puts a frame root over the character state and
// moves time by hand in Steps. A child id of 0 means that the overlay does not exist, which is
// different from one that exists but is hidden.
struct SkiTarget {
    AgentId id = 0;
    uint32_t marker = 0;
};
SkiTarget g_skiTarget;
// The entries are matched by position. The second one answers no for agent 0 even while no target
// is set, and the last three ignore which agent is asked about, so the marker applies to whichever
// agent the control names.
const GmSkAgentOps kSkiAgentOps{
    [] { return g_skiTarget.id; },
    [](AgentId a) { return a != 0 && a == g_skiTarget.id; },
    [](AgentId) { return 3u; },
    [](AgentId) { return g_skiTarget.marker; },
    [](AgentId) { return 0u; },
};

constexpr AgentId kSkiPlayer = 21;

// Looks a skill up by its properties, so a test need not rely on a fixed id. The search starts at
// 1 because 0 is the answer for no match, which the callers assert against.
uint32_t SkiFind(const std::function<bool(const SkillRow&)>& want) {
    for (uint32_t id = 1; id < ConstSkillCount; ++id)
        if (want(*ConstGetSkill(id))) return id;
    return 0;
}

// Several messages carry a small number in the pointer argument itself; this makes such an
// argument, and it must not be read as an address.
void* SkiWord(uintptr_t v) { return reinterpret_cast<void*>(v); }

class GmSkImageTest : public chstatetest::ChStateTest {
protected:
    void SetUp() override {
        chstatetest::ChStateTest::SetUp();
        iconsart::Install();
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        g_skiTarget = {};
        GmSkSetAgentOps(&kSkiAgentOps);
    }
    void TearDown() override {
        // Destroying the root destroys the controls, which give back their cache references, so
        // the cache can be checked afterwards. The agent functions and the art stay installed
        // until the controls are gone.
        FrRootDestroy();
        FrRecycleIds();
        EXPECT_EQ(GmSkImageCache(), nullptr);  // the last control gave the cache back
        GmSkSetAgentOps(nullptr);
        iconsart::Remove();
        chstatetest::ChStateTest::TearDown();
    }
    // With skill 0 no skill message is sent, so the control stays in the state it was created in.
    // The position queue is run so that the rectangle has taken effect before a test looks at the
    // control.
    static FrameId Make(uint32_t style, uint32_t skill) {
        const FrameId f = FrameCreate(0, style, 1, &GmCtlSkImageProc, nullptr, nullptr);
        FrameSetRect(f, 100, 100, 56, 56);
        FrProcessPositionQueue();
        if (skill) FrameSendMsg(f, GmSkImageMsgSkill, SkiWord(skill), nullptr);
        return f;
    }
    // A missing child fails the test but still returns a default state, since a function with a
    // return value cannot use the ASSERT macros. The caller therefore runs on after the failure.
    static GmSkOverlayState Overlay(FrameId f, uint32_t child) {
        GmSkOverlayState s;
        const FrameId c = FrameGetChild(f, child);
        EXPECT_NE(c, 0u) << "child " << child;
        if (c) {
            EXPECT_TRUE(GmSkOverlayInspect(c, &s));
        }
        return s;
    }
    static void Steps(float seconds, float step, uint32_t notify = FrNotifyTimeStep) {
        // The slack absorbs float rounding: adding 0.1 repeatedly may end just short of the
        // target, and without the slack that would cost one step too many. 2.75 s in steps of 0.25
        // s gives 11 steps.
        for (float t = 0; t < seconds - 1e-4f; t += step) {
            float dt = step;
            FrNotifyDispatch(notify, &dt, nullptr);
        }
    }
};

TEST_F(GmSkImageTest, AdrenalineChargeMakesAndRemovesTheFill) {
    const FrameId f = Make(0, 1);
    struct Case {
        bool null;
        uint32_t current, needed;
        bool present;
        float fraction;
    };
    // The fill shows current / needed, so 1 of 4 is 0.25, and exists just while the charge is
    // incomplete. Full (5/5), overfull (6/5), 0/0 and null remove it. One control takes the cases
    // in turn, so the 1/4 after the null also proves that a removed fill can be made again.
    for (const Case& c : {Case{false, 1, 4, true, 0.25f}, Case{false, 5, 5, false, 0}, Case{false, 3, 4, true, 0.75f},
                          Case{true, 0, 0, false, 0}, Case{false, 1, 4, true, 0.25f}, Case{false, 0, 0, false, 0},
                          Case{false, 6, 5, false, 0}}) {
        const uint32_t charge[2] = {c.current, c.needed};
        FrameSendMsg(f, GmSkImageMsgAdrenaline, c.null ? nullptr : const_cast<uint32_t*>(charge), nullptr);
        EXPECT_EQ(FrameGetChild(f, GmSkChildAdrenaline) != 0, c.present) << c.current << "/" << c.needed;
        if (c.present) {
            EXPECT_FLOAT_EQ(Overlay(f, GmSkChildAdrenaline).fraction, c.fraction);
        }
    }
    // The overlay itself clamps what it is given.
    const uint32_t charge[2] = {1, 4};
    // The last case above left no fill, so one has to be made before it can be sent values
    // directly.
    FrameSendMsg(f, GmSkImageMsgAdrenaline, const_cast<uint32_t*>(charge), nullptr);
    const FrameId fill = FrameGetChild(f, GmSkChildAdrenaline);
    // Values sent straight to the overlay are held between 0 and 1: 1.5 becomes 1, -2 becomes 0,
    // and 0.5 passes unchanged.
    for (const auto& [given, kept] : std::vector<std::pair<float, float>>{{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.5f, 0.5f}}) {
        float v = given;
        FrameSendMsg(fill, GmSkOverlayMsgSet, &v, nullptr);
        EXPECT_FLOAT_EQ(Overlay(f, GmSkChildAdrenaline).fraction, kept) << given;
    }
    // Null removes the charge in the adrenaline message, but for its timer it is a fatal error.
    EXPECT_FATAL(FrameSendMsg(f, GmSkImageMsgAdrenalineTimer, nullptr, nullptr),
                 "clearing the adrenaline timer on a skill image is not supported");
}

TEST_F(GmSkImageTest, AdrenalineTimerBlinksThenHides) {
    const FrameId f = Make(0, 1);
    const uint32_t charge[2] = {1, 2};
    FrameSendMsg(f, GmSkImageMsgAdrenaline, const_cast<uint32_t*>(charge), nullptr);
    float seconds = 10;
    FrameSendMsg(f, GmSkImageMsgAdrenalineTimer, &seconds, nullptr);
    // For the first 5.9 of the 10 seconds the fill is expected to be steadily visible.
    Steps(5.9f, 0.1f);
    EXPECT_FALSE(Overlay(f, GmSkChildAdrenaline).hidden);
    bool blinked = false;
    // The state is sampled after each step from 5.9 s to 8.9 s, because a single reading could
    // fall into a visible phase of the blinking.
    for (int i = 0; i < 30; ++i) {
        Steps(0.1f, 0.1f);
        blinked = blinked || Overlay(f, GmSkChildAdrenaline).hidden;
    }
    EXPECT_TRUE(blinked);
    // This brings the time to 5.9 + 3 + 1.5 = 10.4 s, past the timer's 10, where the fill stays as
    // a child but is hidden.
    Steps(1.5f, 0.1f);
    EXPECT_TRUE(Overlay(f, GmSkChildAdrenaline).hidden);
}

TEST_F(GmSkImageTest, HotKeyLabelAndItsLimits) {
    const FrameId f = Make(0, 1);
    FrameSendMsg(f, GmSkImageMsgHotKey, SkiWord(48), nullptr);
    EXPECT_EQ(Overlay(f, GmSkChildHotKey).key, 48u);
    EXPECT_EQ(GmSkHotKeyCell(48), 9u);
    FrameSendMsg(f, GmSkImageMsgHotKey, SkiWord(49), nullptr);
    EXPECT_EQ(Overlay(f, GmSkChildHotKey).key, 49u);
    // 117 is accepted and takes the label away; 118 is the first value past the range and is
    // fatal.
    FrameSendMsg(f, GmSkImageMsgHotKey, SkiWord(117), nullptr);
    EXPECT_EQ(FrameGetChild(f, GmSkChildHotKey), 0u);
    EXPECT_FATAL(FrameSendMsg(f, GmSkImageMsgHotKey, SkiWord(118), nullptr), nullptr);
}

TEST_F(GmSkImageTest, SkillChangeHoldsOneCacheReferenceOfItsIcon) {
    const FrameId f = Make(0, 0);
    GmSkImageState s;
    ASSERT_TRUE(GmSkImageInspect(f, &s));
    EXPECT_EQ(s.quad, 8u);
    // The state reports file 0 while no skill is set, although the control holds a reference on
    // the default icon, as the cache shows below.
    EXPECT_EQ(s.iconFile, 0u);
    // The pointer is borrowed: the program cache lives while it has a user, here the control, so
    // nothing is released through it.
    GmCtlTextureCache* cache = GmSkImageCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->References(GmSkDefaultIconFile), 1u);  // the class's default icon

    const uint32_t skill = 11, file = UiGetSkillIcon(11);
    FrameSendMsg(f, GmSkImageMsgSkill, SkiWord(skill), nullptr);
    EXPECT_EQ(cache->References(file), 1u);
    FrameSendMsg(f, GmSkImageMsgSkill, SkiWord(skill), nullptr);  // the same: nothing
    EXPECT_EQ(cache->References(file), 1u);
    ASSERT_TRUE(GmSkImageInspect(f, &s));
    EXPECT_EQ(s.skill, skill);
    EXPECT_EQ(s.iconFile, file);

    FrameSendMsg(f, GmSkImageMsgSkill, SkiWord(0), nullptr);
    EXPECT_EQ(cache->References(file), 0u);
    EXPECT_TRUE(cache->Holds(file));  // stays cached
    ASSERT_TRUE(GmSkImageInspect(f, &s));
    EXPECT_EQ(s.quad, 8u);
    EXPECT_EQ(s.iconFile, 0u);

    // A server-fed id past the table shows the default icon and is logged.
    FrameSendMsg(f, GmSkImageMsgSkill, SkiWord(skill), nullptr);
    LogLines log(2);
    FrameSendMsg(f, GmSkImageMsgSkill, SkiWord(3410), nullptr);
    EXPECT_EQ(log.Count("skill 3410 out of range"), 1);
    ASSERT_TRUE(GmSkImageInspect(f, &s));
    // The id is replaced by 0 rather than stored, so later reads of the state do not see 3410.
    EXPECT_EQ(s.skill, 0u);
    EXPECT_EQ(cache->References(file), 0u);

    // The model handed out is a new reference.
    GmSkImageModel m{};
    FrameSendMsg(f, GmSkImageMsgGetModel, nullptr, &m);
    EXPECT_NE(m.model, nullptr);
    EXPECT_EQ(std::vector<float>({m.u0, m.v0, m.u1, m.v1}), (std::vector<float>{0, 0, 1, 1}));
    // The caller owns the reference it was handed and has to close it, apart from the one the
    // control keeps.
    HandleCloseSafe(m.model);
    EXPECT_FATAL(FrameSendMsg(f, GmSkImageMsgGetModel, nullptr, nullptr), nullptr);
}

TEST_F(GmSkImageTest, ArbitrationBetweenVeilCountdownAndAdrenaline) {
    const FrameId f = Make(0, 1);
    const uint32_t charge[2] = {1, 4};
    FrameSendMsg(f, GmSkImageMsgAdrenaline, const_cast<uint32_t*>(charge), nullptr);
    auto shown = [&](uint32_t child) { return FrameIsVisible(FrameGetChild(f, child)) != 0; };
    EXPECT_TRUE(shown(GmSkChildAdrenaline));
    FrameSendMsg(f, GmSkImageMsgUnavailable, SkiWord(1), nullptr);
    EXPECT_TRUE(shown(GmSkChildVeil));
    EXPECT_FALSE(shown(GmSkChildAdrenaline));
    FrameSendMsg(f, GmSkImageMsgUnavailable, SkiWord(0), nullptr);
    // The adrenaline comes back without a new message, so the veil had hidden it and not discarded
    // the charge.
    EXPECT_TRUE(shown(GmSkChildAdrenaline));
    const float countdown[2] = {3, 10};
    FrameSendMsg(f, GmSkImageMsgCountdown, const_cast<float*>(countdown), nullptr);
    // Unlike the veil, a countdown leaves the adrenaline fill visible beside it.
    EXPECT_TRUE(shown(GmSkChildCountdown));
    EXPECT_TRUE(shown(GmSkChildAdrenaline));
    FrameSendMsg(f, GmSkImageMsgAnimated, SkiWord(1), nullptr);
    EXPECT_FALSE(shown(GmSkChildAnimated));  // the countdown came first
    // The idle mark only while nothing else is shown.
    FrameSendMsg(f, GmSkImageMsgIdleMark, SkiWord(1), nullptr);
    EXPECT_EQ(FrameGetChild(f, GmSkChildIdle), 0u);
    // Once the other overlays are cleared the idle mark appears without a second request, so the
    // control remembers the earlier one that it could not show.
    for (uint32_t m : {GmSkImageMsgAnimated, GmSkImageMsgCountdown}) FrameSendMsg(f, m, nullptr, nullptr);
    FrameSendMsg(f, GmSkImageMsgAdrenaline, nullptr, nullptr);
    EXPECT_NE(FrameGetChild(f, GmSkChildIdle), 0u);
}

TEST_F(GmSkImageTest, CountdownStartsAtItsElapsedPartAndEndsItself) {
    const FrameId f = Make(0, 1);
    const float countdown[2] = {3, 10};
    FrameSendMsg(f, GmSkImageMsgCountdown, const_cast<float*>(countdown), nullptr);
    // The message gives the remaining time and the total, so 3 of 10 starts the sweep at 10 - 3 =
    // 7 elapsed.
    EXPECT_FLOAT_EQ(Overlay(f, GmSkChildCountdown).elapsed, 7.0f);
    // 2.75 s bring the elapsed time to 9.75, still short of 10; the next step reaches 10 exactly
    // and the overlay removes itself. Steps of 0.25 are exact in binary, so rounding cannot move
    // that end.
    Steps(2.75f, 0.25f);
    EXPECT_NE(FrameGetChild(f, GmSkChildCountdown), 0u);
    Steps(0.25f, 0.25f);
    EXPECT_EQ(FrameGetChild(f, GmSkChildCountdown), 0u);
}

// Countdown times come from the server: a total the sweep cannot draw (negative, not a
// number, endless) shows nothing and ends with the next step.
TEST_F(GmSkImageTest, CountdownWithoutAUsableTotalEndsAtOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{3, -10}, {-1, -1}, {3, nan}, {nan, nan}, {3, inf}, {3, -inf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " of " << c[1]);
        const FrameId f = Make(0, 1);
        FrameSendMsg(f, GmSkImageMsgCountdown, const_cast<float*>(c), nullptr);
        // The control may make the overlay or leave it out for such a total. If it exists it must
        // start at 0, and in both cases it must be gone after one step.
        if (FrameGetChild(f, GmSkChildCountdown)) {
            EXPECT_FLOAT_EQ(Overlay(f, GmSkChildCountdown).elapsed, 0.0f);
        }
        Steps(0.25f, 0.25f);
        EXPECT_EQ(FrameGetChild(f, GmSkChildCountdown), 0u);
        // Each case gets a control of its own, so nothing left from one total can affect the next.
        FrameDestroy(f);
    }
}

TEST_F(GmSkImageTest, DurationBarSettingsReachTheMeter) {
    const FrameId f = Make(GmSkStyleTyped, 1);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float remaining, total;
        bool present;
        uint32_t value;
    };
    // The meter shows remaining / total scaled to 10000, so 5 of 10 gives 5000. An endless
    // remaining time fills it, a total of 0 gives an empty bar, and a remaining time of 0 removes
    // the overlay.
    for (const Case& c : {Case{5, 10, true, 5000}, Case{inf, 3, true, 10000}, Case{2, 0, true, 0}, Case{0, 10, false, 0}}) {
        const float rt[2] = {c.remaining, c.total};
        FrameSendMsg(f, GmSkImageMsgDuration, const_cast<float*>(rt), nullptr);
        const FrameId d = FrameGetChild(f, GmSkChildDuration);
        ASSERT_EQ(d != 0, c.present) << c.remaining;
        if (!d) continue;
        // The meter is not the overlay itself but its child 0, so it has to be fetched one level
        // further down.
        const FrameId bar = FrameGetChild(d, 0);
        ASSERT_NE(bar, 0u);
        EXPECT_EQ(CtlProgressGetMax(bar), 10000u);
        EXPECT_EQ(CtlProgressGetValue(bar), c.value) << c.remaining;
    }
}

TEST_F(GmSkImageTest, LiveStatusFollowsTheTargetsMarker) {
    chstatetest::SetControlled(kSkiPlayer);
    // The skill must have 0x2 as its one condition among the low five bits and no weapon
    // requirement, so that those cannot affect the status while the test changes the marker.
    const uint32_t skill = SkiFind(
        [](const SkillRow& r) { return (GmSkTargetConditions(r) & 0x1F) == 0x2 && GmSkWeaponTypes(r) == 0; });
    ASSERT_NE(skill, 0u);
    g_skiTarget.id = 70;
    const FrameId f = Make(GmSkStyleLive, skill);
    FrameSendMsg(f, GmSkImageMsgOwner, SkiWord(kSkiPlayer), nullptr);
    GmSkOverlayState s = Overlay(f, GmSkChildStatus);
    EXPECT_EQ(std::vector<uint32_t>(s.status, s.status + 4), (std::vector<uint32_t>{GmSkKind(skill), 1, 9, 1}));
    g_skiTarget.marker = 1;
    uint32_t agent = 70;
    // Changing the global alone does nothing visible; this notification makes the control ask the
    // agent functions again. The agent id is passed by address.
    FrNotify(0x1000000A, &agent, nullptr);
    // The outcome depends on the kind of the skill found: with the marker set, kind 6 loses its
    // badge, while for other kinds the second status value goes from 1 to 6 and the last from 1 to
    // 0.
    if (GmSkKind(skill) == 6) {
        EXPECT_EQ(FrameGetChild(f, GmSkChildStatus), 0u);
    } else {
        s = Overlay(f, GmSkChildStatus);
        EXPECT_EQ(std::vector<uint32_t>(s.status, s.status + 4), (std::vector<uint32_t>{GmSkKind(skill), 6, 9, 0}));
    }
    // A state change of another agent than the target changes nothing.
    g_skiTarget.marker = 0;
    uint32_t other[2] = {71, 0};
    FrNotify(0x10000009, other, nullptr);
    // The marker is already cleared, but agent 71 is not the target, so the badge must still be as
    // the earlier notification left it: absent for kind 6, present otherwise.
    EXPECT_EQ(FrameGetChild(f, GmSkChildStatus) != 0, GmSkKind(skill) != 6);
    uint32_t target[2] = {70, 0};
    // The same notification for agent 70 makes the control read the cleared marker, and the status
    // value returns to 1.
    FrNotify(0x10000009, target, nullptr);
    s = Overlay(f, GmSkChildStatus);
    EXPECT_EQ(s.status[1], 1u);
}

TEST_F(GmSkImageTest, OnlyLiveControlsWarnAndListen) {
    chstatetest::SetControlled(kSkiPlayer);
    const uint32_t skill = SkiFind(
        [](const SkillRow& r) { return (GmSkTargetConditions(r) & 0x1F) == 0x2 && GmSkWeaponTypes(r) == 0; });
    ASSERT_NE(skill, 0u);
    // Both controls get the same skill and owner and differ in style alone, so a difference in
    // status comes from the live style.
    const FrameId live = Make(GmSkStyleLive, skill), plain = Make(0, skill);
    for (FrameId f : {live, plain}) FrameSendMsg(f, GmSkImageMsgOwner, SkiWord(kSkiPlayer), nullptr);
    GmSkOverlayState s = Overlay(live, GmSkChildStatus);
    EXPECT_EQ(s.status[3], 1u);
    s = Overlay(plain, GmSkChildStatus);
    // The first three values match those of a live control; the last one, the warning, stays 0
    // without the live style.
    EXPECT_EQ(std::vector<uint32_t>(s.status, s.status + 4), (std::vector<uint32_t>{GmSkKind(skill), 1, 9, 0}));
    // A notification reaching a control without the live style is a fault of the caller.
    EXPECT_FATAL(FrameSendMsg(plain, 0x10000020, nullptr, nullptr), nullptr);
}

TEST_F(GmSkImageTest, FlourishEndsAfterThreeSeconds) {
    const FrameId f = Make(0, 1);
    FrameSendMsg(f, GmSkImageMsgFlourish, nullptr, nullptr);
    ASSERT_NE(FrameGetChild(f, GmSkChildFlourish), 0u);
    // The flourish is advanced by the update notification, not by the time step that moves the
    // countdown. 2.9 s leave it running, and the next 0.2 s carry it past 3.
    Steps(2.9f, 0.1f, FrNotifyUpdate);
    EXPECT_NEAR(Overlay(f, GmSkChildFlourish).elapsed, 2.9f, 1e-3f);
    Steps(0.2f, 0.1f, FrNotifyUpdate);
    EXPECT_EQ(FrameGetChild(f, GmSkChildFlourish), 0u);
}

}  // namespace
