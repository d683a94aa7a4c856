// The status window's model follows the character the client logged in with: the local
// server's character comes back from the character client with its appearance word and
// empty slots, and the composite the window shows is built of that profession and sex,
// not of the sample set's first look.
#include <gtest/gtest.h>

#include <string>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpshost.h"
#include "agentview/composite/cpsplayer.h"
#include "agentview/composite/cpssample.h"
#include "support/loglines.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uistatus.h"

namespace {

int g_statusLookQuits = 0;
void StatusLookCountQuit() { ++g_statusLookQuits; }

struct StatusLookCase {
    uint32_t profession, sex;
};

class UiStatusLook : public LocalRunTest, public ::testing::WithParamInterface<StatusLookCase> {
protected:
    void SetUp() override {
        FileInstallSeam();
        characterData_ = Word();
        LocalRunTest::SetUp();
        CpsFillMainHostOps(&host_);
        MainSetHostOps(&host_);
        CpsDataClear();
        g_statusLookQuits = 0;
        CpsDataSetQuitHook(&StatusLookCountQuit);
    }
    void TearDown() override {
        game_.Run([] { CpsSampleRelease(); });
        LocalRunTest::TearDown();
        CpsDataSetQuitHook(nullptr);
        CpsDataClear();
    }
    static uint32_t Word() {
        return CharDataPack(CharFieldProfession, GetParam().profession) | CharDataPack(6, GetParam().sex);
    }
};

TEST_P(UiStatusLook, TheModelViewBuildsTheLoggedInCharacter) {
    LogLines log;
    DownloadStartupFiles();
    StartUi();
    ASSERT_TRUE(game_.PollUntil([] { return UiPregameGetStep() == UiPregameStep::InGame; }, 20000));
    game_.Run([] {
        uint32_t word = 0, equipment[ChCliEquipSlots];
        std::fill(std::begin(equipment), std::end(equipment), 0xFFFFFFFFu);
        ASSERT_TRUE(UiStatusCharacterLook(&word, equipment));
        EXPECT_EQ(word, Word());
        for (uint32_t item : equipment) EXPECT_EQ(item, 0u) << "the local server dresses nobody";

        HModel model = UiStatusShowCharacter();
        ASSERT_NE(model, nullptr);
        ASSERT_NE(CpsSampleShownPlayer(), nullptr);
        auto* player = dynamic_cast<CICompositePlayer*>(CpsFromHandle(CpsSampleShownPlayer()));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->profession, GetParam().profession);
        EXPECT_EQ(player->sex, GetParam().sex);
        CompositeAppearance a{};
        CpsGetAppearance(CpsSampleShownPlayer(), &a);
        EXPECT_EQ(a.appearance, Word());
        EXPECT_EQ(a.count, 0u);
        HandleClose(model);
    });
    EXPECT_EQ(g_statusLookQuits, 0);
    std::string lines;
    for (const std::string& line : log.Take()) lines += "\n  " + line;
    EXPECT_EQ(lines.find("Substituting"), std::string::npos) << lines;
}

// The local server's own character, and one the sample set draws with other parts.
INSTANTIATE_TEST_SUITE_P(Looks, UiStatusLook,
                         ::testing::Values(StatusLookCase{1, 0}, StatusLookCase{2, 1}));

}  // namespace
