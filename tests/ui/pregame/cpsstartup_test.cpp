// The composite data file on its way in against the local server: the start-up
// download brings it, and the start task reads it through the composite start-up
// member of the start-up table, as the client program fills it, without ending the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpshost.h"
#include "agentview/composite/cpssample.h"
#include "support/loglines.h"
#include "ui/pregame/localrun.h"

namespace {

int g_cpsStartupQuits = 0;
void CpsStartupCountQuit() { ++g_cpsStartupQuits; }

class CompositeStartup : public LocalRunTest {
protected:
    void SetUp() override {
        FileInstallSeam();
        LocalRunTest::SetUp();
        CpsFillMainHostOps(&host_);
        MainSetHostOps(&host_);
        CpsDataClear();
        g_cpsStartupQuits = 0;
        CpsDataSetQuitHook(&CpsStartupCountQuit);
    }
    void TearDown() override {
        LocalRunTest::TearDown();
        CpsDataSetQuitHook(nullptr);
        CpsDataClear();
    }
};

TEST_F(CompositeStartup, TheStartUpDownloadBringsTheDataFileAndTheStartTaskReadsIt) {
    uint32_t count = 0;
    const uint32_t* ids = ConstGetManifest(0, &count);
    ASSERT_TRUE(std::binary_search(ids, ids + count, CpsDataFileId));
    LogLines log;
    DownloadStartupFiles();
    const auto files = CpsSampleFiles();
    ASSERT_TRUE(files.count(CpsDataFileId));
    EXPECT_EQ(Stored(CpsDataFileId), files.at(CpsDataFileId));
    // Only the data file is a start-up file; the set's models come when a view asks.
    EXPECT_TRUE(Stored(CpsSampleFileBase).empty());

    StartUi();
    game_.Run([] {
        uint32_t records = 0;
        EXPECT_NE(CpsGetRecords(&records), nullptr);
        EXPECT_GT(records, 1u);
        uint32_t listed = 0;
        EXPECT_NE(CpsGetCompositeList(1, 0, 1, &listed), nullptr);
        EXPECT_GT(listed, 0u);
    });
    EXPECT_EQ(g_cpsStartupQuits, 0);
    std::string lines;
    for (const std::string& line : log.Take()) lines += "\n  " + line;
    EXPECT_EQ(lines.find("composite data file"), std::string::npos) << lines;
}

}  // namespace
