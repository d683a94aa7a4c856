// The district counts asked of the local server's authentication role once signed in:
// the answer fills the cache for (map, region) by language.
#include "ui/pregame/uidistrictcounts.h"

#include <gtest/gtest.h>

#include "client/login/gclogin.h"
#include "ui/pregame/localrun.h"

namespace {

class UiDistrictCountsRun : public LocalRunTest {
protected:
    void TearDown() override {
        game_.Run([] {
            UiDistrictCountsUninstall();
            UiDistrictCountsReset();
        });
        LocalRunTest::TearDown();
    }
};

TEST_F(UiDistrictCountsRun, TheServersCountsArriveByLanguage) {
    clientsetup::RunStartTask(game_);
    started_ = true;
    ASSERT_TRUE(game_.PollUntil([&] {
        uint32_t in = 0;
        game_.Run([&] { in = GcIsLoggedIn(); });
        return in != 0;
    }, 15000)) << "step " << uint32_t(UiPregameGetStep());
    int32_t region = 0;
    game_.Run([&] {
        UiDistrictCountsInstall();
        region = GcGetRegion();
        EXPECT_EQ(UiDistrictCountsState(148, region), UiDistrictCountsUnknown);
        UiDistrictCountsRequest(148, region);
    });
    ASSERT_TRUE(game_.PollUntil([&] {
        uint32_t state = 0;
        game_.Run([&] { state = UiDistrictCountsState(148, region); });
        return state == UiDistrictCountsUsable;
    }, 10000));
    game_.Run([&] {
        // The local server has 5 districts of language 0 and 7 of language 1.
        EXPECT_EQ(UiDistrictCountsGet(148, region, 0), 5u);
        EXPECT_EQ(UiDistrictCountsGet(148, region, 1), 7u);
        EXPECT_EQ(UiDistrictCountsGet(148, region, 2), 0u);
    });
}

}  // namespace
