// The client's way in against a file server that holds only part of the start-up files:
// the start-up download asks for every start-up file, and one that no server gives is
// named on the terminal. Without the composite data file the run ends with a failed
// status; without the form, effects or sound files it goes on into the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsdata.h"
#include "client/main/main.h"
#include "frame/form/frform.h"
#include "map/env/envproject.h"
#include "model/effects/mdleffects.h"
#include "peer/soundcontent.h"
#include "support/loglines.h"
#include "ui/pregame/uieffects.h"
#include "ui/pregame/walkfixture.h"

namespace {

int g_startFilesQuits = 0;
void StartFilesCountQuit() { ++g_startFilesQuits; }

constexpr uint32_t kStartFilesMap = 0x2B000;  // the map the game role sends the client to

struct StartFilesCase {
    const char* name;
    std::set<uint32_t> servedOnly, withheld;
    bool entersTheMap;
    std::vector<std::string> told;  // the terminal's lines about the missing files
};

const std::string kStartFilesForm = "The interface form file (archive file 96337) is on no file server";
const std::string kStartFilesEffects = "The models' effects file (archive file 206255) is on no file server";
const std::string kStartFilesCategories = "The sound category file (archive file 175192) is on no file server";
const std::string kStartFilesEax = "The sound room effects file (archive file 175191) is on no file server";
const std::string kStartFilesComposite = "The composite data file (archive file 13290) is on no file server";

const StartFilesCase kStartFilesCases[] = {
    // A dependency list of two files: the map and the texture its shore names.
    {"TwoFiles",
     {kStartFilesMap, EnvProjectCloudTextureId},
     {},
     false,
     {kStartFilesComposite, kStartFilesForm, kStartFilesCategories, kStartFilesEax, kStartFilesEffects}},
    {"NoFormEffectsOrSoundInit",
     {},
     {FrFormFileId, ModelEffectsContentId, PeerSoundCategoryFileId, PeerSoundEaxFileId},
     true,
     {kStartFilesForm, kStartFilesCategories, kStartFilesEax, kStartFilesEffects}},
    {"Everything", {}, {}, true, {}},
};

class StartupFilesMissing : public WalkEndToEnd, public ::testing::WithParamInterface<StartFilesCase> {
protected:
    void SetUp() override {
        servedOnly_ = GetParam().servedOnly;
        withheld_ = GetParam().withheld;
        WalkEndToEnd::SetUp();
        g_startFilesQuits = 0;
        CpsDataSetQuitHook(&StartFilesCountQuit);
    }
    void TearDown() override {
        WalkEndToEnd::TearDown();
        CpsDataSetQuitHook(nullptr);
        CpsDataClear();
    }
};

TEST_P(StartupFilesMissing, TheTerminalNamesWhatNoServerGivesAndTheRunEndsOrEntersTheMap) {
    const StartFilesCase& c = GetParam();
    LogLines told(1);
    if (c.entersTheMap) {
        ASSERT_NO_FATAL_FAILURE(Enter());
        EXPECT_EQ(g_startFilesQuits, 0);
        EXPECT_EQ(MainExitStatus(), 0);
    } else {
        ASSERT_NO_FATAL_FAILURE(DownloadStartupFiles());
        StartUi();
        EXPECT_EQ(g_startFilesQuits, 1) << "the run ends";
        EXPECT_EQ(MainExitStatus(), 1) << "with a failed status";
    }
    // The start task ran with downloads off (the start-up window had done its part); the
    // interface's fetch of the effects file runs again as it runs with them on.
    game_.Run([] { UiEffectsStart(); });
    ASSERT_TRUE(game_.PollUntil([&] {
        bool waiting = true;
        game_.Run([&] {
            UiEffectsFrame();
            waiting = UiEffectsWaiting();
        });
        return !waiting;
    }, 15000));
    const bool effectsServed = c.servedOnly.empty() && !c.withheld.count(ModelEffectsContentId);
    game_.Run([&] { EXPECT_EQ(ModelEffectsArchive()->Valid(), effectsServed); });
    // Every start-up file was asked for; the server answered with what it holds.
    std::vector<std::string> said;
    for (const std::string& line : told.Take())
        if (line.find("is on no file server") != std::string::npos) said.push_back(line);
    ASSERT_EQ(said.size(), c.told.size()) << (said.empty() ? std::string() : said[0]);
    for (size_t k = 0; k < said.size(); ++k) EXPECT_EQ(said[k].rfind(c.told[k], 0), 0u) << said[k];
}

INSTANTIATE_TEST_SUITE_P(Servers, StartupFilesMissing, ::testing::ValuesIn(kStartFilesCases),
                         [](const ::testing::TestParamInfo<StartFilesCase>& info) { return info.param.name; });

}  // namespace
