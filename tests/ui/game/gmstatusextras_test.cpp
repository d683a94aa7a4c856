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
#include "ui/pregame/uidistrictcounts.h"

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

}  // namespace
