// The models' effects file on a first start: the archive does not hold it, so it is
// asked of the local server and loaded once it has arrived, with no failure logged.
// Also the local server's content the game view's world flags need.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agentview/footprint/avfootprint.h"
#include "agentview/shadow/avshadow.h"
#include "agentview/util/avflags.h"
#include "client/download/dnapi.h"
#include "model/effects/mdleffects.h"
#include "model/effects/mdleffectswrite.h"
#include "model/write/mdlsample.h"
#include "support/loglines.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uieffects.h"

namespace {

class UiEffectsFetch : public LocalRunTest {
protected:
    void TearDown() override {
        game_.Run([] { UiEffectsStop(); });
        LocalRunTest::TearDown();
    }
};

TEST_F(UiEffectsFetch, AFreshArchiveLoadsTheFileOnceItHasArrived) {
    LogLines faults(2);
    ASSERT_TRUE(Stored(ModelEffectsContentId).empty());
    bool waiting = false, valid = true;
    game_.Run([&] {
        DnEnable(true);
        ASSERT_NE(DnStartup(FileArchiveFs(archive_), false), 0u);
        UiEffectsStart();
        waiting = UiEffectsWaiting();
        valid = ModelEffectsArchive()->Valid();
    });
    downloads_ = true;
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(valid);
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            UiEffectsFrame();
            waiting = UiEffectsWaiting();
        });
        return !waiting;
    }, 15000));
    game_.Run([&] { valid = ModelEffectsArchive()->Valid(); });
    EXPECT_TRUE(valid);
    EXPECT_EQ(Stored(ModelEffectsContentId), ModelEffectsWrite(ModelEffectsDefaultDesc()));
    EXPECT_EQ(faults.Take(), std::vector<std::string>{});
}

TEST_F(UiEffectsFetch, WithDownloadsOffTheArchiveCopyIsLoadedAtOnce) {
    const std::vector<uint8_t> bytes = ModelEffectsWrite(ModelEffectsDefaultDesc());
    HFile file = FileOpenInArchive(archive_, ModelEffectsContentId, 0, FileFlagWrite | FileFlagWaitWrite, nullptr);
    ASSERT_NE(file, nullptr);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    bool waiting = true, valid = false;
    game_.Run([&] {
        DnEnable(false);
        UiEffectsStart();
        waiting = UiEffectsWaiting();
        valid = ModelEffectsArchive()->Valid();
    });
    EXPECT_FALSE(waiting);
    EXPECT_TRUE(valid);
}

TEST_F(UiEffectsFetch, TheLocalServerShipsTheWorldFlagModels) {
    const std::vector<uint32_t>& ids = server_->FileIds();
    const auto has = [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    for (const uint32_t id : AvFlagModelIds) EXPECT_TRUE(has(id)) << id;
    EXPECT_TRUE(has(MdlFlagTextureFileId));
    EXPECT_TRUE(has(ModelEffectsContentId));
}

TEST_F(UiEffectsFetch, TheLocalServerShipsTheGroundMarksTextures) {
    const std::vector<uint32_t>& ids = server_->FileIds();
    // The shadow's blob, the plain footprint atlas and the lit one, by the ids the
    // agent views open.
    const uint32_t wanted[3][2] = {{AvShadowBlobFileId, 9087},
                                   {AvFootprintPlainTextureId, 87548},
                                   {AvFootprintLitTextureId, 191423}};
    for (const auto& [id, number] : wanted) {
        EXPECT_EQ(id, number);
        EXPECT_NE(std::find(ids.begin(), ids.end(), number), ids.end()) << number;
    }
}

}  // namespace
