// The status panel's download bar during a real map download: the local server's file
// role holds the map file's last byte back, so the run stays in the download; the bar is
// shown with the download's percentage, and hidden again once the rest arrives and the
// map opens.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "client/download/dnapi.h"
#include "client/dntrack/dntrack.h"
#include "client/fcclient/fcapi.h"
#include "frame/api/frapi.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/relation/frrelation.h"
#include "frame/loop/frloop.h"
#include "frame/nonclient/frnonclient.h"
#include "map/current/map.h"
#include "peer/filepeer.h"
#include "ui/ctl/uictlstatus.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistatus.h"

namespace {

// The tracker's starting counters read by a game thread that lost the processor for
// as long as a file in flight took to arrive up to its held last byte.
uint32_t UiStatusDlLateBaseline(FcStats* stats) {
    uint32_t state = FcGetStats(stats);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((stats->waiting || stats->created != stats->finished) &&
           (stats->transmittedSize == 0 || stats->received + 1 < stats->transmittedSize) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = FcGetStats(stats);
    }
    return state;
}

class UiStatusDownload : public LocalRunTest {
protected:
    void StartUi() {
        clientsetup::RunStartTask(game_);
        started_ = true;
        // No back end makes a window here: the frame loop is given the size a window's
        // size event would give it, so that it runs its frames and the panel updates.
        game_.Run([] { FrOnWindowSize(1024, 768); });
        game_.Run([&] {
            DnEnable(true);
            ASSERT_NE(DnStartup(FileArchiveFs(archive_), false), 0u);
        });
        downloads_ = true;
    }
    // The bar's state as the panel last set it: shown or not, and its value.
    struct BarReading {
        bool shown = false;
        uint32_t value = 0, max = 0, percent = 0;
        bool downloading = false;
    };
    BarReading ReadBar() {
        BarReading r;
        game_.Run([&] {
            const FrameId bar = UiStatusPanelProgressBar();
            if (!bar || !FrameIsValid(bar)) return;
            r.shown = FrameIsVisible(bar) != 0;
            r.value = CtlProgressGetValue(bar);
            r.max = CtlProgressGetMax(bar);
            r.downloading = UiPregameGetMapProgress(&r.percent);
        });
        return r;
    }
    // With the map file's last byte held back the bar shows the share received; once it
    // arrives the map opens and the bar goes away.
    void ExpectTheBarThroughTheHeldDownload() {
        server_->Files().Hold(server_->ServedId(kStatusMapFileId), 1);
        StartUi();
        ASSERT_TRUE(game_.PollUntil([&] {
            bool holding = false;
            server_->Files().With([&](FilePeerSession* s) { holding = s && s->Holding(); });
            return holding;
        }, 15000)) << "the map file was never asked for";

        BarReading during;
        ASSERT_TRUE(game_.PollUntil([&] {
            during = ReadBar();
            // The bar takes the download's percentage at the frame after it changes.
            return during.shown && during.value > 0 && during.value == during.percent;
        }, 10000)) << "shown " << during.shown << ", value " << during.value << ", downloading "
                    << during.downloading << ", percent " << during.percent;
        EXPECT_TRUE(during.downloading);
        EXPECT_EQ(during.max, 100u);
        EXPECT_LT(during.value, 100u) << "a file missing a byte is not done";
        bool loaded = true;
        game_.Run([&] { loaded = MapIsLoaded(); });
        EXPECT_FALSE(loaded);

        server_->Files().ReleaseHeld();
        ASSERT_TRUE(game_.PollUntil([&] {
            game_.Run([&] { loaded = MapIsLoaded(); });
            return loaded;
        }, 15000));
        game_.PollFor(200);
        const BarReading after = ReadBar();
        EXPECT_FALSE(after.shown);
        EXPECT_FALSE(after.downloading);
    }
    void TearDown() override {
        DnTrackSetStatsSource(nullptr);
        LocalRunTest::TearDown();
    }
    // The map the local server's game role sends the client to.
    const uint32_t kStatusMapFileId = LocalServerConfig{}.game.mapFileId;
};

TEST_F(UiStatusDownload, TheBarShowsTheMapDownloadWhileItRuns) { ExpectTheBarThroughTheHeldDownload(); }

// The tracking starts before the map file is asked for: a game thread that reads its
// starting counters late, after the file's bytes are in, still shows them on the bar.
TEST_F(UiStatusDownload, TheBarCountsTheBytesThatArriveBeforeTheTrackerReadsItsStart) {
    DnTrackSetStatsSource(&UiStatusDlLateBaseline);
    ExpectTheBarThroughTheHeldDownload();
}

// A first run has none of the game controls' art: the window asks for it, steps aside
// while the map file downloads (the test above reads the map's bar alone with the art
// wanted), and takes the game's look once the art is in.
TEST_F(UiStatusDownload, AFirstRunFetchesTheArtAndTakesTheGameLook) {
    bool artThere = true;
    game_.Run([&] { artThere = UiCtlArtInArchive(); });
    ASSERT_FALSE(artThere) << "the run's archive starts without the art";
    StartUi();
    bool loaded = false;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] { loaded = MapIsLoaded(); });
        return loaded;
    }, 20000)) << "the map never opened";
    bool dressed = false;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            const FrameId bar = UiStatusPanelProgressBar();
            const FrameId panel = bar ? FrameGetParent(bar) : 0;
            artThere = UiCtlArtInArchive();
            dressed = panel && FrameGetChild(panel, UiStatusHideUiId) != 0;
        });
        return dressed;
    }, 20000)) << "art in the archive " << artThere;
    EXPECT_TRUE(artThere);
    // Its title is a string of ours: the string file comes from the server too.
    std::u16string title;
    EXPECT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            const FrameId panel = FrameGetParent(UiStatusPanelProgressBar());
            const char16_t* text = panel ? FrameGetNonclientText(panel) : nullptr;
            title = text ? text : u"";
        });
        return title == u"Status";
    }, 20000)) << "the title never read Status";
}

}  // namespace
