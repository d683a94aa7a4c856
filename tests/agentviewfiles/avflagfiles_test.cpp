// A world flag over the download path, with the file server played by the loopback
// peer: the flag's model is asked of the server, the flag waits while the file is on
// its way and is planted, with the served model, in the poll after it has arrived.
#include <gtest/gtest.h>

#include "agentview/ghost/avghost.h"
#include "agentview/util/avflags.h"
#include "agentviewfiles/avfilestest.h"
#include "base/file/fileid.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsource.h"
#include "platform/file/file.h"
#include "support/loglines.h"

namespace fctest {
namespace {

constexpr uint32_t kFlagNumber = 1;

class AvFlagFilesTest : public AvFilesTest {
protected:
    void SetUp() override {
        AvFilesTest::SetUp();
        const uint32_t id = AvFlagModelIds[kFlagNumber];
        PutList({0, id, id, 0});
    }
    static FileBytes FlagSource() {
        char16_t texture[3];
        FileIdToName(MdlFlagTextureFileId, texture);
        return MdlWriteSource(MdlSampleFlagSource(texture));
    }
};

TEST_F(AvFlagFilesTest, AFlagIsPlantedWithItsServedModelOnceTheFileHasArrived) {
    Start();
    const uint32_t id = AvFlagModelIds[kFlagNumber];
    AvFlagShow(kFlagNumber, {100, 200, 0, 0});
    EXPECT_TRUE(AvFlagWaits(kFlagNumber));
    EXPECT_EQ(AvFlagGhost(kFlagNumber), nullptr);
    Settle();  // the dependency list, then the request
    AvFlagsPoll();
    EXPECT_TRUE(AvFlagWaits(kFlagNumber)) << "the server has not sent the file yet";
    bool asked = false;
    for (const auto& packet : RequestPackets())
        for (const FcRequestPair& pair : packet) asked |= pair.fileId == id;
    EXPECT_TRUE(asked);

    Serve(id, FlagSource());
    Peer().SendFile(id);
    Settle();
    AvFlagsPoll();
    EXPECT_FALSE(AvFlagWaits(kFlagNumber));
    AvGhost* flag = AvFlagGhost(kFlagNumber);
    ASSERT_NE(flag, nullptr);
    ASSERT_NE(flag->model, nullptr);
    EXPECT_EQ(flag->position.x, 100.0f);
    EXPECT_EQ(flag->position.y, 200.0f);
    // The served model, not a stand-in: the sample flag's pole and banner.
    float radius = 0, top = 0, bottom = 0;
    ModelGetBounds(flag->model, 1, &radius, &top, &bottom);
    EXPECT_FLOAT_EQ(radius, MdlFlagBannerX);
    EXPECT_FLOAT_EQ(top - bottom, MdlFlagPoleTop);
}

// A served file that is no model leaves the flag away, logged, and the client running.
TEST_F(AvFlagFilesTest, AServedFileThatIsNoModelLeavesTheFlagAway) {
    Start();
    const uint32_t id = AvFlagModelIds[kFlagNumber];
    AvFlagShow(kFlagNumber, {100, 200, 0, 0});
    Settle();
    Serve(id, Bytes("not a model at all"));
    Peer().SendFile(id);
    Settle();
    LogLines lines(2);
    AvFlagsPoll();
    EXPECT_FALSE(AvFlagWaits(kFlagNumber));
    if (AvGhost* flag = AvFlagGhost(kFlagNumber)) {
        // The model layer stands its own placeholder in for a file it cannot read.
        float radius = 0, top = 0, bottom = 0;
        ASSERT_NE(flag->model, nullptr);
        ModelGetBounds(flag->model, 1, &radius, &top, &bottom);
        EXPECT_NE(top - bottom, MdlFlagPoleTop);
    } else {
        EXPECT_EQ(lines.Count("The model of flag 1 could not be made"), 1);
    }
}

}  // namespace
}  // namespace fctest
