// Delayed saving on a fake clock (deadlines counted from a group's first unsaved
// change, playback, the write at shut-down, the account reset), and the machine
// profile in the archive: round trip, names, refused choices, failed saves.
#include <gtest/gtest.h>

#include "base/file/fileid.h"
#include "base/file/fileseam.h"
#include "base/data/profile.h"
#include "client/pref/preftest.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "support/fatal.h"

namespace {

using PrefSave = PrefTest;

// Whether the last account block carries flag 0 (key 72) set and window 60 (key 89) moved.
bool HasFlag0(const Bytes& block) { return block.size() > 15 && (block[6 + 12 + 9] & 1); }

// A window change alone waits 120000 ms and a flag only 3000, both counted from the group's first
// unsaved change. The flag set at t + 10000 has a deadline of t + 3000, already past, so the whole
// group is due at once, and the window goes out about 110 seconds early.
TEST_F(PrefSave, WindowThenFlagTenSecondsLaterAreWrittenTogetherAtTheFlagsTime) {
    const uint32_t t = host.now;
    PrefWindowRecord moved = PrefGetDefaultWindow(60);
    moved.left = 40;
    PrefSetWindow(60, moved);
    EXPECT_EQ(host.timers[PrefGroupAccount], t + 120000);
    host.Advance(10000);
    EXPECT_TRUE(host.accountBlocks.empty());
    PrefSetFlag(0, 1);
    // Advancing by zero leaves the clock still but fires a timer that is due now.
    host.Advance(0);
    ASSERT_EQ(host.accountBlocks.size(), 1u);
    EXPECT_EQ(host.accountTimes[0], t + 10000);
    EXPECT_TRUE(HasFlag0(host.accountBlocks[0]));
    // The window travels in the same block.
    PrefUnload();
    // The fresh store has lost the moved window, so a left edge of 40 after the read can only come
    // from the block.
    PrefLoad();
    ReadBlock(PrefGroupAccount, host.accountBlocks[0]);
    PrefWindowRecord back;
    PrefGetWindow(60, &back);
    EXPECT_EQ(back.left, 40.0f);
    EXPECT_TRUE(host.timers.empty());
}

// Each case plays its steps into a freshly loaded store and expects exactly one write. In the
// third case the window at 0 asks for 120000, the flag at 1000 pulls the deadline to 3000 (not
// 4000, since the count starts at the first change), and the window at 2000 leaves it there. In
// the last case the flag comes at 5000, after 3000 has passed, so the write happens at 5000.
TEST_F(PrefSave, DeadlinesCountFromTheFirstUnsavedChange) {
    struct Step {
        uint32_t at;   // ms after the first change
        int what;      // 0 flag of group 0, 1 window of group 0
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        uint32_t written;  // ms after the first change
    };
    const Case cases[] = {
        {"flag, flag 2 s later", {{0, 0}, {2000, 0}}, 3000},
        {"window alone", {{0, 1}}, 120000},
        {"window, flag, window: the later window does not delay", {{0, 1}, {1000, 0}, {2000, 1}}, 3000},
        {"flag after its own delay has passed", {{0, 1}, {5000, 0}}, 5000},
    };
    for (const Case& c : cases) {
        PrefUnload();
        PrefLoad();
        host.accountBlocks.clear();
        host.accountTimes.clear();
        // The fake clock runs on from case to case, so times are measured from this start and not
        // from zero.
        const uint32_t t = host.now;
        uint32_t flagValue = 0;
        float left = 0;
        for (const Step& step : c.steps) {
            // Step times are offsets from the first change, so only the remaining distance is
            // advanced. They must not decrease within a case, because the subtraction is unsigned.
            host.Advance(t + step.at - host.now);
            if (step.what == 0) {
                // Toggling gives every flag step a value that differs from the one before it: 1,
                // then 0.
                PrefSetFlag(0, static_cast<int32_t>(flagValue ^= 1));
            } else {
                PrefWindowRecord r = PrefGetDefaultWindow(60);
                r.left = left += 10;
                PrefSetWindow(60, r);
            }
        }
        // 200000 ms lies beyond the longest delay of 120000, so a surplus second save would have
        // fired by now and would fail the count below.
        host.Advance(t + 200000 - host.now);
        ASSERT_EQ(host.accountTimes.size(), 1u) << c.name;
        EXPECT_EQ(host.accountTimes[0] - t, c.written) << c.name;
    }
}

// One change per group is enough to show the routing: the character block goes to the host, while
// the machine profile is written as a file through the file seam. The account group is untouched
// and must send nothing.
TEST_F(PrefSave, EachGroupGoesToItsOwnStore) {
    PrefSetFlag(13, 0);  // character
    PrefSetValue(PrefValueVolMusic, 20);  // machine
    host.Advance(3000);
    EXPECT_TRUE(host.accountBlocks.empty());
    ASSERT_EQ(host.characterBlocks.size(), 1u);
    EXPECT_EQ(host.characterBlocks[0][0], 5);
    const FileBytes* profile = files.Get(PrefArchiveName());
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(host.timers.empty());
}

// During playback the new value is readable at once, yet the group stays clean and no timer is
// added.
TEST_F(PrefSave, PlaybackStoresButSchedulesNothing) {
    host.playback = true;
    PrefSetFlag(0, 1);
    EXPECT_EQ(PrefGetFlag(0), 1);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_FALSE(PrefState().groups[PrefGroupAccount].dirty);
}

TEST_F(PrefSave, ChangesStillWaitingAreWrittenAtShutDown) {
    PrefSetFlag(0, 1);
    PrefSetWindowVisible(60, 1);
    PrefSetString(PrefStringEmail, u"me@example.com");
    // One second is short of the 3000 ms flag delay, so nothing has been written yet and the
    // blocks below come from PrefSaveAll itself.
    host.Advance(1000);
    PrefSaveAll();
    ASSERT_EQ(host.accountBlocks.size(), 1u);
    EXPECT_TRUE(HasFlag0(host.accountBlocks[0]));
    EXPECT_TRUE(host.characterBlocks.empty()) << "a clean group is not written";
    EXPECT_NE(files.Get(PrefArchiveName()), nullptr);
    EXPECT_TRUE(host.timers.empty());
    // The first call left the groups clean and removed their timers, so a second call must not
    // send the account block again.
    PrefSaveAll();
    EXPECT_EQ(host.accountBlocks.size(), 1u);
}

// The store is freshly loaded, so group 0 has no unsaved change when its timer is forced. The
// other two calls pass a group and a delay kind outside the accepted ranges.
TEST_F(PrefSave, StaleTimerWithoutChangesIsFatal) {
    EXPECT_FATAL(PrefOnSaveTimer(0), "Preference save timer without changes");
    EXPECT_FATAL(PrefScheduleSave(3, 0), "Preference save group out of range");
    EXPECT_FATAL(PrefScheduleSave(0, 2), "Preference delay kind out of range");
}

// Both an account and a machine change are pending when the reset comes. The account timer must
// go, or it would later save over the newly applied account, while the machine value and its timer
// survive.
TEST_F(PrefSave, AccountResetDropsPendingAccountSavesAndAppliesTheStoredBlock) {
    PrefSetFlag(0, 1);
    PrefSetValue(PrefValueVolMusic, 10);
    // Keys 72 and 73 present, 73 (flag 1) set.
    host.storedAccount = {0x08, 0x00, 'f', 0x19, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0, 0,
                          0,    0,    0,   0,    0,    0,    0, 0, 0, 0x02, 0, 0};
    // The stored preference is not the host's raw number: for territory 9 the test expects 6.
    host.territory = 9;
    host.keyMapSets = 0;
    PrefResetAccount();
    EXPECT_EQ(PrefGetFlag(0), 0);
    EXPECT_EQ(PrefGetFlag(1), 1);
    EXPECT_EQ(PrefGetValue(PrefValueVolMusic), 10u) << "machine preferences stay";
    EXPECT_EQ(PrefGetValue(PrefValueTerritory), 6u);
    EXPECT_EQ(host.timers.count(PrefGroupAccount), 0u);
    EXPECT_EQ(host.timers.count(PrefGroupMachine), 1u);
    EXPECT_GE(host.keyMapSets, 1u);
}

// The profile is written directly, without waiting for a timer, then read back by a fresh store
// and once more through the profile functions to pin the key names and the stored form.
TEST_F(PrefSave, MachineProfileRoundTrips) {
    PrefSetFlag(PrefFlagSoundEax, 1);
    PrefSetFlag(PrefFlagVerticalSync, 0);
    PrefSetValue(PrefValueScreenSizeX, 1920);
    PrefSetValue(PrefValueVolUi, 33);
    PrefSetChoice(PrefChoiceUiScale, -1);
    PrefSetString(PrefStringEmail, u"someone@example.com");
    PrefSetString(PrefStringSecurityCharacterName, u"Hero Name");
    PrefSetFlag(0, 1);  // group 0: not in the profile
    PrefWriteArchive();
    PrefUnload();
    PrefLoad();
    EXPECT_EQ(PrefGetFlag(PrefFlagSoundEax), 1);
    EXPECT_EQ(PrefGetFlag(PrefFlagVerticalSync), 0);
    EXPECT_EQ(PrefGetValue(PrefValueScreenSizeX), 1920u);
    EXPECT_EQ(PrefGetValue(PrefValueVolUi), 33u);
    EXPECT_EQ(PrefGetChoice(PrefChoiceUiScale), -1);
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringEmail)), u"someone@example.com");
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSecurityCharacterName)), u"Hero Name");
    // Flag 0 was set to 1 before the write, but it belongs to the account group, so the reload
    // brings back its default.
    EXPECT_EQ(PrefGetFlag(0), 0);
    // The keys are the descriptor names in section "Prefs".
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileLoad(profile, PrefArchiveName().c_str()));
    // The 9 is the fallback for a key that is absent. It differs from the values expected of the
    // written keys, so a missing key cannot pass as a stored one.
    EXPECT_EQ(ProfileGetUInt(profile, u"Prefs", u"SoundEax", 9, 0), 1u);
    EXPECT_EQ(ProfileGetUInt(profile, u"Prefs", u"UiScale", 9, 0), 0u);  // the position
    EXPECT_EQ(ProfileGetUInt(profile, u"Prefs", u"ScreenSizeX", 9, 0), 1920u);
    // This name is not written to the machine profile, so the fallback comes back.
    EXPECT_EQ(ProfileGetUInt(profile, u"Prefs", u"AutoTournPartySort", 9, 0), 9u);
    HandleClose(profile);
}

// Bad input is handled by kind: a choice position past the list keeps the default, a number is
// brought into its range (400 becomes 100, 12 becomes 480), and a flag is taken as it stands, even
// 7.
TEST_F(PrefSave, ProfileChoicesAndValuesFromDiskAreChecked) {
    LogLines log;
    files.Put(PrefArchiveName(), MemFiles::Utf16Le(u"[Prefs]\r\nUiScale=9\r\nShaderQuality=1\r\nVolMusic=400\r\n"
                                                   u"ScreenSizeY=12\r\nSoundEax=7\r\n"));
    // SetUp has already loaded the store, so it must be loaded again to see the file just put in
    // place. The log capture is opened earlier because the refusal is logged during this load.
    PrefUnload();
    PrefLoad();
    EXPECT_EQ(PrefGetChoice(PrefChoiceUiScale), 0) << "position 9 of 4 items is refused";
    EXPECT_TRUE(log.Count("UiScale position 9 is beyond its 4 items") > 0);
    EXPECT_EQ(PrefGetChoice(PrefChoiceShaderQuality), 1);
    EXPECT_EQ(PrefGetValue(PrefValueVolMusic), 100u);
    EXPECT_EQ(PrefGetValue(PrefValueScreenSizeY), 480u);
    EXPECT_EQ(PrefGetFlag(PrefFlagSoundEax), 7);
}

TEST_F(PrefSave, FailedProfileSaveIsLogged) {
    LogLines log;
    FileSeamInstall(nullptr);  // no file layer: every open fails
    PrefWriteArchive();
    EXPECT_TRUE(log.Count("Failed to write preferences file to archive.") > 0);
}

// Through the real file layer: the profile is archive file 3 of the default archive.
TEST(PrefArchive, MachineProfileLivesInTheDataArchive) {
    // The fixture is not used here, because its in-memory files would stand in for the archive
    // under test.
    TempFolder folder;
    FakePrefHost host;
    const std::u16string path = folder.Wide("data.vla");
    uint32_t error = 99;
    HArchive archive = ArchiveOpen(path.c_str(), FileFlagWrite, &error, nullptr);
    ASSERT_NE(archive, nullptr);
    // The default archive and the real seam must be in place before the store loads and saves,
    // since the profile is addressed by archive name and not by path.
    ArchiveSetDefault(archive);
    FileInstallSeam();
    PrefUnload();
    PrefLoad();
    PrefSetValue(PrefValueVolDialog, 12);
    PrefSetChoice(PrefChoiceMultiSample, 4);
    PrefWriteArchive();
    // Two UTF-16 units and the terminator.
    char16_t name[3];
    FileIdToName(PrefArchiveFileId, name);
    EXPECT_EQ(std::u16string(name), PrefArchiveName());
    EXPECT_TRUE(FileArchiveHasName(archive, name));
    PrefUnload();
    PrefLoad();
    EXPECT_EQ(PrefGetValue(PrefValueVolDialog), 12u);
    EXPECT_EQ(PrefGetChoice(PrefChoiceMultiSample), 4);
    // The store is unloaded while the file layer and the archive still exist; the seam and then
    // the archive handle follow.
    PrefUnload();
    FileSeamInstall(nullptr);
    HandleClose(archive);
    ExeFileWaitClosed(path.c_str());
}

}  // namespace
