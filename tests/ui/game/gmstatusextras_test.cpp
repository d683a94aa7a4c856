// The local run's district and guild window: hidden until a map is known, then the
// district selector lists the map's districts and the tabard follows the own guild.
#include "ui/game/gmstatusextras.h"

#include <gtest/gtest.h>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "ui/ctl/uictldistrict.h"
#include "frame/rect/frrect.h"
#include "text/strings/textdecode.h"
#include "ui/pregame/servedstrings.h"
#include "ui/pregame/uidistrictcounts.h"

#include <chrono>
#include <thread>

namespace {

UiDistrictLocation ExtrasTestInstance() { return {148, 2, 0, 1}; }
UiDistrictEnv ExtrasTestEnv(uint32_t) {
    UiDistrictEnv env;
    env.territory = 2;
    return env;
}
const UiDistrictSource kExtrasTestSource = {&ExtrasTestInstance, &ExtrasTestEnv};

class GmStatusExtrasTest : public FrameRootTest {
protected:
    // The tabard asks the guild client, whose state lives in the thread's contexts.
    void SetUp() override {
        FrameRootTest::SetUp();
        UiDistrictSetSource(&kExtrasTestSource);
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
    }
    void TearDown() override {
        UiTestLetGoOfServedStrings();
        FrameRootTest::TearDown();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
        UiDistrictCountsReset();
        UiDistrictSetSource(nullptr);
    }
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

TEST_F(GmStatusExtrasTest, ShownOnceAMapIsKnownWithItsDistricts) {
    const FrameId window = GmStatusExtrasCreate();
    EXPECT_FALSE(FrameIsVisible(window));
    ASSERT_NE(FrameGetChild(window, GmStatusExtrasTabardId), 0u);
    GmStatusExtrasSetLocation(window, {877, 0, 18, 0});  // no map: stays hidden
    EXPECT_FALSE(FrameIsVisible(window));
    GmStatusExtrasSetLocation(window, ExtrasTestInstance());
    EXPECT_TRUE(FrameIsVisible(window));
    const FrameId list = FrameGetChild(FrameGetChild(window, GmStatusExtrasDistrictId), UiDistrictChildList);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(CtlQueryPairMsg72(list, CtlQueryArgMsg70(list)), UiDistrictItemValue(3, 2, 0, 1));
}

// The window is laid out before the string files are read; once the list's texts have
// decoded, the selector has the width its list now wants (not the undecoded texts').
TEST_F(GmStatusExtrasTest, TheSelectorTakesItsListsWidthOnceTheTextsDecode) {
    UiTestServeStrings();
    const FrameId window = GmStatusExtrasCreate();
    GmStatusExtrasSetLocation(window, ExtrasTestInstance());
    const FrameId district = FrameGetChild(window, GmStatusExtrasDistrictId);
    const FrameId list = FrameGetChild(district, UiDistrictChildList);
    for (int k = 0; k < 3; ++k) FrProcessPositionQueue();
    float want[2] = {}, got[4] = {};
    const auto settled = [&] {
        FrameMeasure(want, list, 1000, 100);
        FrameGetOuterRect(got, district);
        return want[0] > 40 && std::abs((got[2] - got[0]) - want[0]) < 1;
    };
    bool done = false;
    for (int i = 0; i < 1000 && !done; ++i) {
        TextUpdate(32);
        for (int k = 0; k < 3; ++k) FrProcessPositionQueue();
        done = settled();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done) << "the selector is " << got[2] - got[0] << " wide; its list wants " << want[0];
}

}  // namespace
