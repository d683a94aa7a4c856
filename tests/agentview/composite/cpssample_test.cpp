// The sample set the local server serves: its models in their shipped form expand and
// combine, and the sample player is built and painted from the files alone; without
// the data file nothing is shown and nothing quits.
#include <gtest/gtest.h>

#include "agentview/composite/cpsplayer.h"
#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpstest.h"
#include "model/bloat/mdlbloat.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "platform/file/file.h"

namespace {

using namespace cpstest;

class CompositeSampleTest : public CpsTest {
protected:
    void SetUp() override {
        CpsTest::SetUp();
        MdlBloatFillLoadOps(&ops_);
        previous_ = MdlLoadSetOps(&ops_);
    }
    void TearDown() override {
        CpsSampleRelease();
        CpsTest::TearDown();
        MdlLoadSetOps(previous_);
    }
    MdlLoadOps ops_{};
    const MdlLoadOps* previous_ = nullptr;
};

TEST_F(CompositeSampleTest, TheServedSetBuildsAndPaintsThePlayer) {
    mdltest::Archive();
    uint32_t first = 0, last = 0;
    if (FileArchiveGetInfo(nullptr, CpsDataFileId, &first, &last)) FileArchiveDeleteId(nullptr, CpsDataFileId);
    const Vec3 at{0, 0, 0};
    EXPECT_EQ(CpsSampleShowPlayer(&at), nullptr);
    EXPECT_EQ(quits, 0u);

    const std::map<uint32_t, std::vector<uint8_t>> files = CpsSampleFiles();
    std::vector<uint32_t> ids;
    for (const auto& [id, bytes] : files) {
        mdltest::WriteStream(id, 0, bytes);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, CpsSampleFileIds());
    HModel model = CpsSampleShowPlayer(&at);
    ASSERT_NE(model, nullptr);
    UpdateAll();
    EXPECT_EQ(CpsDirtyCount(), 0u);
    EXPECT_TRUE(ModelIsValid(model));
    EXPECT_GT(ModelFromHandle(model)->geom->geosets.size(), 0u);
    HGrTexture blit1 = nullptr;
    ModelGetTexture(model, 1, &blit1, nullptr);
    ASSERT_NE(blit1, nullptr);
    // The chest piece's blit-1 colour over component 3's first region.
    EXPECT_NE(ArgbAt(blit1, 10, 10) & 0xFFFFFF, 0u);
    HandleClose(blit1);
    HandleClose(model);
}

}  // namespace
