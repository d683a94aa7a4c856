// The start-up loop against the loopback file server on SDL's display-less driver:
// the start window fetching manifest 0, the update-required stop, the connection
// error page, the install-and-patch window's pages and the installed-copy dialog.
// The loop's 10 ms sleep advances the fake clock and lets the peer answer; the pump
// hook plays the user through the windows' input handling.
#include "client/splash/dnsplash.h"

#include <functional>
#include <string>
#include <vector>

#include "client/dntrack/dntrack.h"
#include "client/fcclient/fcctest.h"
#include "client/startup/dndlg.h"
#include "client/startup/dnerrorbox.h"
#include "client/startup/dnplay.h"
#include "oslayer/sdl/sdldraw.h"
#include "support/loglines.h"
#include "text/txtemb/consttxtemb.h"

namespace fctest {
namespace {

constexpr uint32_t kKeyTab = 22;

constexpr auto Key = DnKey;
constexpr auto Mouse = DnMouse;
constexpr auto Shows = DnShows;

// Keeps the order of the controls and skips those without text, so a whole page can be compared in
// one expectation.
std::vector<std::string> Texts(const DnDlg* d) {
    std::vector<std::string> out;
    for (const DnControl& c : d->Controls())
        if (!c.text.empty()) out.push_back(c.text);
    return out;
}

// The hook and the operations are plain function pointers that cannot capture a test, so they
// reach the running one through self_ and the static s_ answers. Only s_installed is reset for
// each test; the other answers carry over, so a test that depends on one sets it first.
class DnSplashTest : public FcClientTest {
protected:
    void SetUp() override {
        FcClientTest::SetUp();
        ASSERT_TRUE(SdlDrawStartup("dummy"));
        self_ = this;
        s_installed.clear();
        DnSetPumpHookForTest(&Hook);
        DnSplashSetOps(&kOps);
        DnTrackSetFlushSink([](uint32_t) {});
    }
    void TearDown() override {
        // The window is closed while its hook and SDL are still there. self_ is cleared only after
        // the hook and the operations are detached, since both dereference it.
        DnCloseStartupWindow();
        DnTrackSetFlushSink(nullptr);
        DnSplashSetOps(nullptr);
        DnSetPumpHookForTest(nullptr);
        SdlDrawShutdown();
        self_ = nullptr;
        FcClientTest::TearDown();
    }

    // Called on every pump of a start-up window: `play` decides what the user does.
    static void Hook(DnDlg* d) {
        // Counted before play runs, so play sees 1 on the first pump.
        ++self_->pumps_;
        if (self_->play) self_->play(d);
    }
    static void Sleep(uint32_t ms) {
        self_->Advance(ms);
        if (self_->sock_) self_->Settle();
    }

    static inline DnSplashTest* self_ = nullptr;
    static inline std::u16string s_folder = u"/opt/velmora";
    static inline bool s_recorded = false, s_checkOk = true, s_installOk = false;
    static inline std::vector<std::u16string> s_installed;
    static inline bool s_discsOk = true;
    static inline int s_discRuns = 0;
    static const DnSplashOps kOps;

    std::function<void(DnDlg*)> play;
    int pumps_ = 0;
};

// Filled by position, in the order of DnSplashOps. The folder dialog returns a path different from
// s_folder, which lets a test tell a chosen folder from the proposed or recorded one.
const DnSplashOps DnSplashTest::kOps = {
    [] { return s_folder; },
    [] { return s_recorded; },
    [](std::u16string* f) {
        *f = u"/srv/games/velmora";
        return true;
    },
    [](std::u16string*) { return s_checkOk; },
    [](const std::u16string& f, bool) {
        // Recorded before the result is returned, so a failed install is listed too.
        s_installed.push_back(f);
        return s_installOk;
    },
    [] {
        ++s_discRuns;
        return s_discsOk;
    },
    &DnSplashTest::Sleep,
};

TEST_F(DnSplashTest, AnUpToDateProgramFetchesManifestZeroAndContinues) {
    PutList({0});
    Begin();
    uint64_t firstHash = 0;
    std::vector<std::string> firstTexts;
    play = [&](DnDlg* d) {
        // Only the first pump is sampled; later pages would change both the hash and the texts.
        if (firstHash) return;
        // Draws the page first, so that the hash covers its current contents.
        OsWindowRedraw(d);
        firstHash = DnBitmapHash(d);
        firstTexts = Texts(d);
    };
    LogLines log(1);
    // A result of 1 lets the program go on; 0 ends it.
    EXPECT_EQ(DnSplashRun({}), 1u);
    EXPECT_EQ(log.Count("DnSplashRun: manifest 0 requested (4710 files, flags 0x2)"), 1);
    EXPECT_EQ(firstTexts, (std::vector<std::string>{"Connecting to Corvaine"}));
    // The start window's first page, pinned to Debian 12's FreeType and DejaVu fonts.
    EXPECT_EQ(firstHash, 0x9e9f002117b35298ull) << std::hex << firstHash;
}

TEST_F(DnSplashTest, TheImageSwitchFetchesEveryFileAndStops) {
    PutList({0});
    Begin();
    LogLines log(1);
    DnSplashArgs args;
    args.image = true;
    EXPECT_EQ(DnSplashRun(args), 0u);
    // The image switch adds 0x40 to the usual 0x2, and the run ends with 0 although the fetch
    // succeeded.
    EXPECT_EQ(log.Count("DnSplashRun: manifest 0 requested (4710 files, flags 0x42)"), 1);
}

// Two runs share one log. The cancelled disc install must end the first before manifest 0 is
// requested, so the single request counted at the end belongs to the second.
TEST_F(DnSplashTest, TheUpdateSwitchInstallsFromDiscsFirstAndACancelStops) {
    PutList({0});
    Begin();
    DnSplashArgs args;
    args.updateOrRepair = true;
    s_discRuns = 0;
    s_discsOk = false;
    LogLines log(1);
    EXPECT_EQ(DnSplashRun(args), 0u);
    EXPECT_EQ(s_discRuns, 1);
    EXPECT_EQ(log.Count("DnSplashRun: manifest 0 requested (4710 files, flags 0x2)"), 0);
    s_discsOk = true;
    EXPECT_EQ(DnSplashRun(args), 1u);
    EXPECT_EQ(s_discRuns, 2);
    EXPECT_EQ(log.Count("DnSplashRun: manifest 0 requested (4710 files, flags 0x2)"), 1);
}

TEST_F(DnSplashTest, AnotherProgramIdStopsWithUpdateRequired) {
    PutList({0});
    FilePeerConfig config;
    // Any id other than the program's own will do; one higher is enough to make the server's
    // program count as different.
    config.exeFileId = DnProgramFileId + 1;
    Begin(config);
    bool boxShown = false;
    play = [&](DnDlg* d) {
        if (Shows(d, DnUpdateRequiredText)) {
            boxShown = true;
            d->Message(Key(OsInputKeyDown, OsKeyEnter));
            d->Message(Key(OsInputKeyUp, OsKeyEnter));
        }
    };
    LogLines log(1);
    EXPECT_EQ(DnSplashRun({}), 0u);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(log.Count("DnSplashRun: manifest 0 requested (4710 files, flags 0x2)"), 0);
    EXPECT_TRUE(RequestPackets().empty()) << "no program is fetched";
    // Install mode installs nothing either.
    DnSplashArgs args;
    args.installMode = true;
    // The same play closure serves the second run, so its flag is reset to prove that the box
    // appears again.
    boxShown = false;
    EXPECT_EQ(DnSplashRun(args), 0u);
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(s_installed.empty());
}

TEST_F(DnSplashTest, NoServerShowsTheConnectionErrorAndOkEndsWithZero) {
    // With no address to resolve there is no server to reach. The client is started here by hand,
    // and the lookups are finished before the loop begins.
    FilePeerResolve({});
    FcStartup(fs_, false);
    fcStarted_ = true;
    WaitLookups();
    bool errorShown = false;
    play = [&](DnDlg* d) {
        if (!Shows(d, ConstGetEmbeddedText(8))) return;
        errorShown = true;
        d->Message(Key(OsInputKeyDown, OsKeyEnter));  // OK is the default button
        d->Message(Key(OsInputKeyUp, OsKeyEnter));
    };
    EXPECT_EQ(DnSplashRun({}), 0u);
    EXPECT_TRUE(errorShown);
}

// The user's part is played by page: note when the glint appears, change the folder on the
// location page, press OK, then dismiss the error. The glint is due 750 ms after the start and the
// location page 500 ms after the glint. The 50 ms of slack allow for the loop's 10 ms steps.
TEST_F(DnSplashTest, InstallModeGlintsMovesToTheLocationPageAndReportsAFailedInstall) {
    PutList({0});
    Begin();
    s_installed.clear();
    s_recorded = false;
    s_installOk = false;
    // Zero means not seen yet, so each time is taken once, at the first pump that shows the page.
    uint32_t glintAt = 0, locationAt = 0;
    bool errorShown = false;
    std::vector<uint32_t> focusedIds;
    const uint32_t start = Now();
    play = [&](DnDlg* d) {
        const auto& cs = d->Controls();
        const int32_t glint = d->Find(1);
        if (!glintAt && glint >= 0 && cs[size_t(glint)].kind == DnCtlKind::Glint) glintAt = Now() - start;
        if (!locationAt && Shows(d, "Change...")) {
            locationAt = Now() - start;
            // Tab moves between "Change..." and "OK"; Enter activates "Change...", then OK.
            for (int i = 0; i < 3; ++i) {
                d->Message(Key(OsInputKeyDown, kKeyTab));
                for (const DnControl& c : d->Controls())
                    if (c.flags & DnCtlFocus) focusedIds.push_back(c.id);
            }
            d->Message(Key(OsInputKeyDown, OsKeyEnter));
            d->Message(Key(OsInputKeyUp, OsKeyEnter));  // "Change...": the dialog's folder
            // Leaves the click below to a later pump. locationAt is already set, so without this
            // return it would follow in the same one.
            return;
        }
        if (locationAt && Shows(d, "OK") && Shows(d, "Change...")) {
            d->Message(Mouse(OsInputButtonDown, 450, 270));
            d->Message(Mouse(OsInputButtonUp, 450, 270));
        }
        if (Shows(d, ConstGetEmbeddedText(9))) {
            errorShown = true;
            // Space is used here where the other boxes are closed with Enter, so both keys are
            // exercised.
            d->Message(Key(OsInputKeyDown, OsKeySpace));
            d->Message(Key(OsInputKeyUp, OsKeySpace));
        }
    };
    DnSplashArgs args;
    args.installMode = true;
    EXPECT_EQ(DnSplashRun(args), 0u);
    EXPECT_GE(glintAt, 750u);
    EXPECT_LT(glintAt, 800u);
    EXPECT_GE(locationAt, glintAt + 500);
    EXPECT_LT(locationAt, glintAt + 550);
    // Three tabs give 2, 3, 2: the focus wraps round after two controls.
    EXPECT_EQ(focusedIds, (std::vector<uint32_t>{2, 3, 2})) << "OK is added first, Change... second";
    // The install was told to fail, yet it counts as one attempt. Its folder is the one from the
    // dialog, which shows that the change took effect.
    ASSERT_EQ(s_installed.size(), 1u);
    EXPECT_EQ(s_installed[0], u"/srv/games/velmora");
    EXPECT_TRUE(errorShown);
}

TEST_F(DnSplashTest, InstallModeWithARecordedFolderInstallsThisProgram) {
    PutList({0});
    Begin();
    s_installed.clear();
    s_recorded = true;
    s_installOk = true;
    DnSplashArgs args;
    args.installMode = true;
    // No play is set, so nobody presses anything: a recorded folder leads to the install without a
    // question.
    EXPECT_EQ(DnSplashRun(args), 0u) << "the installed copy runs on";
    ASSERT_EQ(s_installed.size(), 1u);
    EXPECT_EQ(s_installed[0], s_folder);
}

TEST_F(DnSplashTest, ClosingTheStartWindowEndsWithZero) {
    PutList({0});
    FilePeerConfig config;
    config.answerHello = false;  // the server stays silent
    Begin(config);
    play = [&](DnDlg* d) {
        // The silent server keeps the window waiting, and the close arrives on the third pump.
        if (pumps_ == 3) OsWindowClose(d);
    };
    EXPECT_EQ(DnSplashRun({}), 0u);
}

// ---- the installed-copy dialog ----

TEST_F(DnSplashTest, InstalledCopyDialogHoverGivesFocusAndEnterChooses) {
    std::vector<uint32_t> colours;
    play = [&](DnDlg* d) {
        // The input is sent once, on the first pump.
        if (pumps_ > 1) return;
        d->Message(Mouse(OsInputMouseMove, 100, 300));  // over "Reinstall"
        // Moving the mouse is followed by the timer message before the focus is checked; Enter
        // then acts on the focused control, and the dialog returns 1.
        d->Message({OsInputTimer, 0, 0, 1, 0, nullptr});  // 500 ms later
        const int32_t reinstall = d->Find(2);
        EXPECT_TRUE(d->Controls()[size_t(reinstall)].flags & DnCtlFocus);
        EXPECT_TRUE(d->Controls()[size_t(reinstall)].flags & DnCtlHovered);
        d->Message(Key(OsInputKeyDown, OsKeyEnter));
        d->Message(Key(OsInputKeyUp, OsKeyEnter));
    };
    EXPECT_EQ(DnShowInstallDialog("/opt/velmora", false, false), 1u);
    // Each dialog is counted from its own first pump. Without the reset the count could already be
    // past 2 and the close below would never be sent.
    pumps_ = 0;
    play = [&](DnDlg* d) {
        EXPECT_TRUE(Shows(d, ConstGetEmbeddedText(1)));
        EXPECT_FALSE(Shows(d, ConstGetEmbeddedText(3))) << "no run option with the uninstall switch";
        if (pumps_ == 2) OsWindowClose(d);
    };
    // Closing the window returns 3, distinct from the results of the two choices made in this
    // test.
    EXPECT_EQ(DnShowInstallDialog("/opt/velmora", true, false), 3u);
    pumps_ = 0;
    play = [&](DnDlg* d) {
        EXPECT_TRUE(Shows(d, ConstGetEmbeddedText(2))) << "cafe setup";
        d->Message(Mouse(OsInputButtonDown, 100, 270));
        d->Message(Mouse(OsInputButtonUp, 100, 270));
    };
    EXPECT_EQ(DnShowInstallDialog("/opt/velmora", false, true), 0u);
}

}  // namespace
}  // namespace fctest
