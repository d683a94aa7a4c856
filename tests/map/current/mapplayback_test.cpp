// Loading in a played-back session leaves out the loader's failure lines: they were
// logged when the session was recorded.
#include <gtest/gtest.h>

#include <string>

#include "map/current/map.h"
#include "map/mapfixture.h"
#include "platform/event/evt_test_util.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

std::u16string g_path;
bool g_loaded = true;
float g_maxX = 0;  // of the map the load left, read inside the context that holds it

void StartLoading(const EvtDispatchInfo* info, const void* payload) {
    CallLog::Start(info, payload);
    g_loaded = MapLoad(g_path.c_str(), 0, true, nullptr);
    g_maxX = g_loaded ? MapGetRect().maxX : 0;
    if (g_loaded) MapUnload();
}

class MapPlaybackTest : public EvtTest {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        MapResetAll();
        const std::string path = dir_.Native("broken.map");
        WriteWholeFile(path, std::string("ffvc\x02", 5));  // a chunk file of the wrong type
        g_path.assign(path.begin(), path.end());
        const std::string record = dir_.Native("session.rec");
        record_.assign(record.begin(), record.end());
    }
    void TearDown() override {
        MapResetAll();
        EvtTest::TearDown();
    }
    static int FailureLines(LogLines& log) {
        int n = 0;
        for (const std::string& line : log.Take())
            n += line.find("failed to load") != std::string::npos || line == "Creating default map";
        return n;
    }

    TempDir dir_;
    std::u16string record_;
};

TEST_F(MapPlaybackTest, TheFailureLinesAreLoggedWhenRecordedAndNotWhenPlayedBack) {
    LogLines log;
    g_loaded = true;
    EvtCreateContext(&StartLoading, 0, nullptr, record_.c_str());
    Poll(0);
    EvtQuit();
    Poll(0);
    ASSERT_FALSE(Running());
    EXPECT_TRUE(g_loaded) << "the default map";
    EXPECT_EQ(FailureLines(log), 2);

    EvtResetForTest();
    g_loaded = true;
    ASSERT_TRUE(EvtCreatePlaybackContext(&StartLoading, record_.c_str()));
    for (int i = 0; i < 1000 && Running(); ++i) Poll(1);
    ASSERT_FALSE(Running());
    EXPECT_TRUE(g_loaded);
    EXPECT_EQ(g_maxX, 3072.0f) << "the load failed again and made the default";
    EXPECT_EQ(FailureLines(log), 0);
}

}  // namespace
