// Sound's content on its whole way in one process against the local server: the
// start-up download (the manifest's first list, as the start-up window fetches it)
// brings the category and EAX files before sound starts, and the game view fetches
// its ambient loop and music script with the tune when the map loads and starts them
// once they are in. The
// interface's form file comes with the same start-up download.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "client/download/dnapi.h"
#include "client/fcclient/fcapi.h"
#include "client/main/main.h"
#include "frame/form/frform.h"
#include "peer/formcontent.h"
#include "peer/gamethread.h"
#include "peer/localserver.h"
#include "peer/soundcontent.h"
#include "platform/file/file.h"
#include "sound/category/sndcategory.h"
#include "sound/category/sndeax.h"
#include "sound/core/sndcore.h"
#include "sound/device/sndmute.h"
#include "sound/host/sndhost.h"
#include "sound/music/sndmusic.h"
#include "sound/options/sndsettings.h"
#include "support/loglines.h"
#include "support/tempdir.h"
#include "text/const/constmanifest.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uisound.h"

namespace {

constexpr uint32_t kSoundEndBackground = 0;  // the surroundings' group

// Every device type opens the silent device: it keeps time and counts sounds as
// playing, which is all the view's loop needs here.
const SndCoreOps kSilent = {nullptr, nullptr, &SndDevMute, &SndDevMute, nullptr};

class SoundEndToEnd : public LocalRunTest {
protected:
    void SetUp() override {
        // Profile files are read from the archive, as the client program sets it up.
        FileInstallSeam();
        LocalRunTest::SetUp();
        // Sound's members of the start-up table, as the client program fills them.
        SndFillMainHostOps(&host_);
        MainSetHostOps(&host_);
        SndCoreSetOps(&kSilent);
    }
    void TearDown() override {
        LocalRunTest::TearDown();
        SndCoreSetOps(nullptr);
    }
};

TEST_F(SoundEndToEnd, StartUpFilesAndTheAmbientLoopComeFromTheLocalServer) {
    LogLines log;
    std::string lines;
    const auto take = [&] {
        for (const std::string& line : log.Take()) lines += "\n  " + line;
        return lines;
    };
    const auto files = PeerSoundFiles();
    ASSERT_EQ(kUiAmbientFileId, PeerSoundAmbientFileId);
    ASSERT_GT(files.at(PeerSoundAmbientFileId).size(), 1000u);

    DownloadStartupFiles();
    EXPECT_EQ(Stored(PeerSoundCategoryFileId), files.at(PeerSoundCategoryFileId)) << take();
    EXPECT_EQ(Stored(PeerSoundEaxFileId), files.at(PeerSoundEaxFileId));
    ASSERT_FALSE(PeerFormFile().empty());
    EXPECT_EQ(Stored(FrFormFileId), PeerFormFile());
    // The loop is no start-up file.
    EXPECT_TRUE(Stored(PeerSoundAmbientFileId).empty());

    StartUi();
    game_.Run([] {
        EXPECT_FALSE(SndIsNullDevice());
        EXPECT_EQ(SndCategoryFind(SndCategoryKey(u"ambient"))->volume, -300);
        EXPECT_EQ(SndEaxEnvironmentCount(), 2u);
    });
    HSound ambient = nullptr;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] { ambient = UiSoundAmbient(); });
        return ambient != nullptr;
    }, 15000)) << "step " << uint32_t(UiPregameGetStep()) << take();
    EXPECT_EQ(Stored(PeerSoundAmbientFileId), files.at(PeerSoundAmbientFileId));
    // The loop keeps sounding.
    game_.PollFor(300);
    game_.Run([&] {
        EXPECT_FALSE(UiSoundAmbientWaiting());
        EXPECT_EQ(UiSoundAmbient(), ambient);
        EXPECT_EQ(SndIsPlaying(ambient), 1);
    });
    // The map's music: the options set for the map, the script started, its tune playing.
    EXPECT_EQ(Stored(PeerSoundMusicScriptFileId), files.at(PeerSoundMusicScriptFileId));
    EXPECT_EQ(Stored(PeerSoundMusicFileId), files.at(PeerSoundMusicFileId));
    char16_t tune[3];
    FileIdToName(PeerSoundMusicFileId, tune);
    uint32_t state = 0;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            const SndMusicView v = SndMusicInspect();
            state = v.name && std::u16string(v.name) == tune ? v.state : 0;
        });
        return state == 2;
    }, 15000)) << take();
    game_.Run([] {
        EXPECT_EQ(SndGetMusicMode(), 0u);
        EXPECT_NE(SndMusicStartRecord()[2], 0u);
        EXPECT_EQ(SndGetStat(2), 1u);
        EXPECT_EQ(SndIsPlaying(UiSoundMusicScript()), 1);
    });
    // The options' volume sliders act on what plays: the running music and the
    // surroundings' loop follow their groups' volumes.
    game_.Run([] {
        const float musicVolume = SndGetVolume(kSndGroupMusic), ambientVolume = SndGetVolume(kSoundEndBackground);
        const int32_t music = SndMusicInspect().level, ambient = SndGetLevel(UiSoundAmbient());
        SndSetVolume(kSndGroupMusic, 0.3f);
        SndSetVolume(kSoundEndBackground, 0.3f);
        EXPECT_LT(SndMusicInspect().level, music);
        EXPECT_LT(SndGetLevel(UiSoundAmbient()), ambient);
        SndSetVolume(kSndGroupMusic, musicVolume);
        SndSetVolume(kSoundEndBackground, ambientVolume);
        EXPECT_EQ(SndMusicInspect().level, music);
        EXPECT_EQ(SndGetLevel(UiSoundAmbient()), ambient);
    });
    const std::string all = take();
    EXPECT_EQ(all.find("not found"), std::string::npos) << all;
    EXPECT_EQ(all.find("Sound: Failed to load"), std::string::npos) << all;
    EXPECT_EQ(all.find("Failed to load form file"), std::string::npos) << all;
    // Each sound file crossed once.
    server_->Files().With([&](FilePeerSession* session) {
        ASSERT_NE(session, nullptr);
        const std::vector<uint32_t> asked = server_->BaseIds(session->Requested());
        for (uint32_t id : {PeerSoundCategoryFileId, PeerSoundEaxFileId, PeerSoundAmbientFileId,
                            PeerSoundMusicScriptFileId, PeerSoundMusicFileId})
            EXPECT_EQ(std::count(asked.begin(), asked.end(), id), 1) << id;
    });
}

}  // namespace
