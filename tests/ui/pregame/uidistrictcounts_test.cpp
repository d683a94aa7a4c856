// The district counts asked of the local server's authentication role once in the game:
// the answer fills the cache for (map, region) by language, also when the command queue
// cancels the request on its way (as a game connect or a travel request does).
#include "ui/pregame/uidistrictcounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/conn/gccmd.h"
#include "client/login/gclogin.h"
#include "support/loglines.h"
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
    // Asks for map 148's counts (cancelling the request at once when told) and waits for them.
    void AskAndWait(int32_t region, bool cancel) {
        game_.Run([&] {
            EXPECT_EQ(UiDistrictCountsState(148, region), UiDistrictCountsUnknown);
            EXPECT_TRUE(UiDistrictCountsRequest(148, region));
            if (cancel) GcCmdCancelMatching(GcCancelTravel);
        });
        ASSERT_TRUE(game_.PollUntil([&] {
            uint32_t state = 0;
            game_.Run([&] { state = UiDistrictCountsState(148, region); });
            return state == UiDistrictCountsUsable;
        }));
        game_.Run([&] {
            // The local server has 5 districts of language 0 and 7 of language 1.
            EXPECT_EQ(UiDistrictCountsGet(148, region, 0), 5u);
            EXPECT_EQ(UiDistrictCountsGet(148, region, 1), 7u);
            EXPECT_EQ(UiDistrictCountsGet(148, region, 2), 0u);
        });
    }
};

TEST_F(UiDistrictCountsRun, TheServersCountsArriveByLanguageAlsoAfterACancel) {
    clientsetup::RunStartTask(game_);
    started_ = true;
    // Past the game connect, which cancels waiting count requests of its own accord.
    ASSERT_TRUE(game_.PollUntil([&] {
        const UiPregameStep step = UiPregameGetStep();
        return step == UiPregameStep::LoadingMap || step == UiPregameStep::InGame;
    })) << "step " << uint32_t(UiPregameGetStep());
    int32_t region = 0;
    game_.Run([&] {
        // The start has installed the listener already; installing again keeps one.
        UiDistrictCountsInstall();
        region = GcGetRegion();
    });
    AskAndWait(region, false);
    game_.Run([] { UiDistrictCountsReset(); });
    LogLines log;
    AskAndWait(region, true);
    // One listener: the cancelled answer is heard once and asked again once.
    const std::vector<std::string> said = log.Take();
    const auto count = [&](const char* text) {
        return std::count_if(said.begin(), said.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
    };
    EXPECT_EQ(count("counts of map 148 were cancelled (result 1); asked again"), 1);
    EXPECT_EQ(count("no counts for map 148"), 0);
}

}  // namespace
