// Model preloading: pending entries until the rebuilt stream has data, one entry per
// id, trimming of the least recently used loaded entries, and what makes no entry.
#include "model/preload/mdlpreload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/update/mdlclock.h"
#include "platform/file/file.h"

namespace {

using namespace mdltest;

// Runs each test between two cache flushes and follows a model name through its preload states. A
// request for a file id whose rebuilt stream exists but is empty returns false and leaves a
// pending entry; once the stream has bytes, a repeated request or the upkeep turns it into a
// loaded one. True does not prove that an entry exists, since some names return it without making
// one. Requests may take the count past 32, and upkeep brings it back down.
class ModelPreloadTest : public ::testing::Test {
protected:
    void SetUp() override { ModelFlushCaches(); }
    void TearDown() override {
        ModelFlushCaches();
        EXPECT_EQ(ModelPreloadCount(), 0u);
    }
    // n loaded entries, requested in order.
    std::vector<std::u16string> Loaded(uint32_t n) {
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < n; ++i) {
            names.push_back(WriteModel(MdlSampleMinimal()));
            // Index 0 ends up the least recently used, which the trimming tests rely on to tell
            // which names must go.
            EXPECT_TRUE(ModelPreload(names.back().c_str()));
        }
        return names;
    }
};

TEST_F(ModelPreloadTest, PendingUntilTheDataArrives) {
    const uint32_t id = FreshId();
    const std::u16string name = FileIdName(id);
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, {});
    // An empty stream has to count as present; if it were absent, the request would return true
    // and make no entry.
    ASSERT_TRUE(FileArchiveHasStream(nullptr, id, MDL_STREAM_BLOATED_MODEL));
    EXPECT_FALSE(ModelPreload(name.c_str()));
    EXPECT_FALSE(ModelPreload(name.c_str()));
    EXPECT_EQ(ModelPreloadCount(), 1u);
    EXPECT_EQ(ModelPreloadPendingCount(), 1u);
    ModelPreloadUpkeep();  // still nothing to load
    EXPECT_EQ(ModelPreloadPendingCount(), 1u);
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(MdlSampleMinimal()));
    EXPECT_TRUE(ModelPreload(name.c_str()));
    EXPECT_EQ(ModelPreloadCount(), 1u);
    EXPECT_EQ(ModelPreloadPendingCount(), 0u);
    // The entry keeps the shared records for later instances.
    EXPECT_TRUE(ModelDataIsCached(ModelDataGeom, name.c_str()));
}

TEST_F(ModelPreloadTest, UpkeepLoadsPendingEntries) {
    const uint32_t id = FreshId();
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, {});
    EXPECT_FALSE(ModelPreload(FileIdName(id).c_str()));
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(MdlSampleMinimal()));
    // No request or direct upkeep call follows the write, so the clock step has to be what loads
    // the entry.
    ModelAdvanceClock(0.01f);
    EXPECT_EQ(ModelPreloadPendingCount(), 0u);
    EXPECT_TRUE(ModelPreloadHas(FileIdName(id).c_str()));
}

TEST_F(ModelPreloadTest, NoEntryWithoutARebuiltStreamOrForLoadedModels) {
    const std::string path = Folder() + "/preload_plain.mdl";
    EXPECT_TRUE(ModelPreload(Wide(path).c_str()));
    const uint32_t absent = FreshId();
    EXPECT_TRUE(ModelPreload(FileIdName(absent).c_str()));
    const std::u16string loaded = WriteModel(MdlSampleMinimal());
    // The instance holds the model while it is requested, and is destroyed before TearDown
    // flushes.
    TestInstance holder(loaded);
    EXPECT_TRUE(ModelPreload(loaded.c_str()));
    EXPECT_EQ(ModelPreloadCount(), 0u);
    EXPECT_FALSE(FileArchiveHasStream(nullptr, absent, MDL_STREAM_SOURCE));  // nothing fetched
}

TEST_F(ModelPreloadTest, UpkeepTrimsTheLeastRecentlyUsed) {
    std::vector<std::u16string> names = Loaded(40);
    EXPECT_TRUE(ModelPreload(names[0].c_str()));  // now the most recently used
    EXPECT_EQ(ModelPreloadCount(), 40u);
    ModelPreloadUpkeep();
    EXPECT_EQ(ModelPreloadCount(), 32u);
    EXPECT_TRUE(ModelPreloadHas(names[0].c_str()));
    // The refresh leaves the order 1 to 39, then 0, so the 40 - 32 = 8 entries trimmed are 1 to 8.
    for (uint32_t i = 1; i <= 8; ++i) EXPECT_FALSE(ModelPreloadHas(names[i].c_str())) << i;
    for (uint32_t i = 9; i < 40; ++i) EXPECT_TRUE(ModelPreloadHas(names[i].c_str())) << i;
    ModelPreloadUpkeep();
    EXPECT_EQ(ModelPreloadCount(), 32u);
}

TEST_F(ModelPreloadTest, PendingEntriesAreNeverTrimmed) {
    const uint32_t id = FreshId();
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, {});
    EXPECT_FALSE(ModelPreload(FileIdName(id).c_str()));  // the least recently used
    std::vector<std::u16string> names = Loaded(40);
    ModelPreloadUpkeep();
    // The pending entry counts towards the 32: of 41 entries nine must go, and passing over the
    // oldest takes names 0 to 8.
    EXPECT_EQ(ModelPreloadCount(), 32u);
    EXPECT_TRUE(ModelPreloadHas(FileIdName(id).c_str()));
    EXPECT_FALSE(ModelPreloadHas(names[8].c_str()));
    EXPECT_TRUE(ModelPreloadHas(names[9].c_str()));
    ModelFlushCaches();  // empties pending entries too
    EXPECT_EQ(ModelPreloadCount(), 0u);
    EXPECT_EQ(ModelPreloadPendingCount(), 0u);
}

}  // namespace
