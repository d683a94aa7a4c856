/*
 * Runs the sound device made by SndDevDsCreate against a fake DirectSound library and checks what
 * it asked of that library. Each test describes the fake's behaviour in a DsFakeScript, opens a
 * device, calls it through CSndDevice and compares the results with the record behind
 * DsFakeLast(). The script has to be in place before Initialize, because voice counting, the
 * choice of flags and reverb detection depend on the fake's answers. The window and the sound
 * settings live outside the device, so the fixture sets them up and resets them around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/diag/edreport_internal.h"
#include "oslayer/openal/snddsfake.h"
#include "sound/device/dsdevice.h"
#include "sound/device/dsguid.h"
#include "sound/options/sndsettings.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// One channel of 16-bit samples makes 2 bytes a frame, so 44100 frames a second give the 88200
// bytes a second stated here. The numbers have to agree if the rate is changed.
constexpr SndFormat kMono44{1, 1, 44100, 88200, 2, 16, 0};
constexpr DsGuid kNoVirtualization = DsGuidOf("C241333F-1C1B-11D2-94F5-00C04FC28ACA");
constexpr DsGuid kOtherAlgorithm = {0, 0, 0, {0, 0, 0, 0xC0, 0, 0, 0, 0}};

// The crash report's notes as they stand.
std::string Notes() {
    // The text length is taken from used, not from a terminator, so the string holds just what
    // EdWriteNotes added.
    auto report = std::make_unique<EdReportBuffer>();
    report->used = 0;
    EdWriteNotes(report.get());
    return std::string(report->text, report->used);
}

// Settings whose device reports enough 2D voices for hardware 3D (acceleration mode 0).
class ManyVoices : public CSndDevice {
public:
    uint32_t Get2dChannels() override { return 32; }
    uint32_t Get3dChannels() override { return 32; }
};
// Has static storage because the ops table hands out its address for as long as the settings hold
// the table.
ManyVoices g_manyVoices;
const SndSettingsOps kManyVoicesOps = {[] { return static_cast<CSndDevice*>(&g_manyVoices); }, nullptr, nullptr,
                                       nullptr, nullptr, nullptr};

// Holds one device per test and cleans up the settings the device reads. Tests that must configure
// the device between creation and Initialize build it by hand instead of calling Open.
class SoundDsDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // Initialize fails on a null window, as MissingLibraryOrWindowFails shows. The fixture's
        // own address serves as a non-null handle for the fake.
        SndDevSetWindow(this);
        SndSettingsResetState();
    }
    void TearDown() override {
        // Runs even when the test has already shut the device down or its Initialize failed, so
        // Shutdown must accept both states.
        if (device) device->Shutdown();
        SndSettingsSetOps(nullptr);
        SndSettingsResetState();
    }
    // Returns what Initialize returns: 1 when the device opened, 0 when it failed. The script is
    // set first because Initialize already works on the fake, and each call replaces the previous
    // device with a new one.
    int Open(const DsFakeScript& script) {
        DsFakeSetScript(script);
        device.reset(SndDevDsCreate(&DsLibraryFake));
        return device->Initialize();
    }
    std::unique_ptr<CSndDevice> device;
};

// The device tries the long buffer description once. After that refusal it stays with the short
// form for the primary, the counted voices and the sound, which is why the refusal count is
// exactly 1.
TEST_F(SoundDsDevice, OneRefusalOfLongDescriptionsSwitchesToShortOnes) {
    DsFakeScript script;
    script.refuseLongDesc = true;
    script.hardware2d = 3;
    ASSERT_EQ(Open(script), 1);
    DevSound sound = device->CreateSound(kSndFlagPan, kMono44, 64, nullptr);
    ASSERT_NE(sound, nullptr);
    const DsFakeRecord& r = DsFakeLast();
    EXPECT_EQ(r.refusedLongDescs, 1u);
    ASSERT_GE(r.created.size(), 5u);  // primary, three counted voices, the sound
    EXPECT_EQ(r.created.front().flags, kDsbPrimary | kDsbCtrl3d);
    // The refused attempt is not among the created buffers, so even the first entry, the primary,
    // carries the short size.
    for (const DsFakeBufferRecord& b : r.created) EXPECT_EQ(b.descSize, kDsDescSizeOld);
    EXPECT_EQ(device->Get2dChannels(), 3u);
    EXPECT_EQ(device->Get3dChannels(), 0u);
    device->ReleaseSound(sound);
    // Zero while the device is still open shows that the buffers made for counting voices were
    // released too, not only the sound.
    EXPECT_EQ(r.liveBuffers, 0u);
}

// When priority level is refused the device falls back to the normal level. DirectSound lets only
// priority level set the primary format, so that step is then left out, but the primary must still
// play.
TEST_F(SoundDsDevice, OpensWithoutPriorityLevel) {
    const struct {
        bool refusePriority;
        uint32_t level;
        bool formatSet;
    } cases[] = {{true, kDsCoopNormal, false}, {false, kDsCoopPriority, true}};
    for (const auto& c : cases) {
        DsFakeScript script;
        script.refusePriority = c.refusePriority;
        ASSERT_EQ(Open(script), 1);
        EXPECT_EQ(DsFakeLast().coopLevel, c.level);
        EXPECT_EQ(DsFakeLast().primaryFormatSet, c.formatSet);
        EXPECT_TRUE(DsFakeLast().primaryPlaying);
        // 0.0254 is the number of metres in an inch, so positions are taken in inches.
        EXPECT_FLOAT_EQ(DsFakeLast().distanceFactor, 0.0254f);
        device->Shutdown();
        EXPECT_TRUE(DsFakeLast().unloaded);
    }
}

// If the primary is refused with 3D control, the device makes it again without that flag and has
// no listener. A 3D sound is then created and played as a 2D one, and the listener and position
// calls must do nothing.
TEST_F(SoundDsDevice, WithoutA3dPrimaryThe3dFlagsAreIgnored) {
    DsFakeScript script;
    script.refusePrimary3d = true;
    ASSERT_EQ(Open(script), 1);
    EXPECT_FALSE(DsFakeLast().hasListener);
    EXPECT_EQ(DsFakeLast().created.front().flags, kDsbPrimary);
    DevSound sound = device->CreateSound(kSndFlag3d | kSndFlagPan, kMono44, 64, nullptr);
    ASSERT_NE(sound, nullptr);
    // With 3D dropped, the pan flag takes effect again. The sum is 0x80c8, the same value the
    // plain pan row in BufferFlagsByPlacementAndQuality expects.
    EXPECT_EQ(DsFakeLast().created.back().flags, 0x8080u | kDsbLocSoftware | kDsbCtrlPan);
    device->PlaySound({kSndFlag3d, 0, 0, 1, 0, {1, 2, 3}}, kMono44, sound);
    const float at[3] = {0, 0, 0}, facing[3] = {0, 1, 0};
    device->UpdateListener(at, facing);
    device->SetPosition(sound, at);
    // Without a listener there is nothing to commit deferred settings on, so the count stays at
    // zero after both position updates.
    EXPECT_EQ(DsFakeLast().commits, 0u);
    EXPECT_EQ(device->IsPlaying(sound), 1);
    device->ReleaseSound(sound);
}

TEST_F(SoundDsDevice, BufferFlagsByPlacementAndQuality) {
    // The rows build on 0x8088. Frequency adds 0x20, pan adds 0x40, a stream adds 0x10000, and
    // hardware mode swaps the software bit 0x8 for 0x4. 3D adds 0x20010 and suppresses pan, since
    // DirectSound does not allow both on one buffer: the 3D row with kSndFlagPan has no 0x40.
    // Quality picks the 3D algorithm, 2 and 4 giving different ones.
    const struct {
        uint32_t flags;
        bool hardwareMode;
        int32_t quality;
        uint32_t dsFlags;
        DsGuid algorithm;
    } cases[] = {
        {0, false, 2, 0x8088, {}},
        {kSndFlagFrequency, false, 2, 0x80a8, {}},
        {kSndFlagPan, false, 2, 0x80c8, {}},
        {kSndFlag3d | kSndFlagPan, false, 2, 0x8088 | 0x20010, kNoVirtualization},
        {kSndFlag3d, false, 4, 0x8088 | 0x20010, kOtherAlgorithm},
        {kSndFlagStream, false, 2, 0x18088, {}},
        {kSndFlagStream, true, 2, 0x18084, kOtherAlgorithm},
    };
    for (const auto& c : cases) {
        SndSettingsResetState();
        // The ops go in before SndSetHardware3d, so that the voice counts of ManyVoices are
        // available when hardware mode is asked for.
        SndSettingsSetOps(c.hardwareMode ? &kManyVoicesOps : nullptr);
        SndSetQuality(c.quality);
        SndSetHardware3d(c.hardwareMode);
        DsFakeScript script;
        // A single hardware voice, which the sound itself takes, so a duplicate in hardware mode
        // finds none left.
        script.hardware2d = 1;
        ASSERT_EQ(Open(script), 1);
        DevSound sound = device->CreateSound(c.flags, kMono44, 64, nullptr);
        ASSERT_NE(sound, nullptr) << c.flags;
        EXPECT_EQ(DsFakeLast().created.back().flags, c.dsFlags) << std::hex << c.flags;
        EXPECT_TRUE(DsFakeLast().created.back().algorithm == c.algorithm) << std::hex << c.flags;
        EXPECT_EQ(device->GetHardwareSoundCount(), c.hardwareMode ? 1u : 0u);
        DevSound again = device->DuplicateSound(sound);
        // Software mode shares the master's memory; hardware mode without a free
        // hardware voice makes no duplicate.
        EXPECT_EQ(again != nullptr, !c.hardwareMode);
        if (again) device->ReleaseSound(again);
        // Leaves the sound with two references. The first release must keep it in the hardware
        // count, and only the second takes the count to zero.
        device->RefSound(sound);
        device->ReleaseSound(sound);
        EXPECT_EQ(device->GetHardwareSoundCount(), c.hardwareMode ? 1u : 0u);
        device->ReleaseSound(sound);
        EXPECT_EQ(device->GetHardwareSoundCount(), 0u);
        device->Shutdown();
    }
}

// Checks two levels separately: the one GetEaxLevel reports and the one SetEnvironment uses.
// Levels 4 and 5 are detected but driven through the EAX 3 listener with 28 values, while level 2
// sends 14 to the EAX 2 listener.
TEST_F(SoundDsDevice, ReverbDetectionAndLevelInUse) {
    // The six sets of each level, as published: context or listener (property 1), four
    // slots or sources (0x10001), and the source set (property 1).
    const std::vector<std::pair<DsGuid, uint32_t>> eax5 = {
        {DsGuidOf("57E13437-B932-4AB2-B8BD-5266C1A887EE"), 1}, {DsGuidOf("91F9590F-C388-407A-84B0-1BAE0EF71ABC"), 0x10001},
        {DsGuidOf("8F5F7ACA-9608-4965-8137-8213C7B9D9DE"), 0x10001}, {DsGuidOf("3C0F5252-9834-46F0-A1D8-5B95C4A00A30"), 0x10001},
        {DsGuidOf("E2EB0EAA-E806-45E7-9F86-06C1571A6FA3"), 0x10001}, {DsGuidOf("5EDF82F0-24A7-4F38-8E64-2F09CA05DEE1"), 1}};
    const std::vector<std::pair<DsGuid, uint32_t>> eax4 = {
        {DsGuidOf("1D4870AD-0DEF-43C0-A40C-523632296342"), 1}, {DsGuidOf("C4D79F1E-F1AC-436B-A81D-A738E7045469"), 0x10001},
        {DsGuidOf("08C00E96-74BE-4491-93AA-E8AD35A49117"), 0x10001}, {DsGuidOf("1D433B88-F0F6-4637-919F-60E7E06B5EDD"), 0x10001},
        {DsGuidOf("EFFF08EA-C7D8-44AB-93AD-6DBD5F910064"), 0x10001}, {DsGuidOf("1B86B823-22DF-4EAE-8B3C-1278CE544227"), 1}};
    const std::vector<std::pair<DsGuid, uint32_t>> eax3 = {{kEax3Listener, 1}, {kEax3Buffer, 1}};
    const std::vector<std::pair<DsGuid, uint32_t>> eax2 = {{kEax2Listener, 1}, {kEax2Buffer, 1}};
    // Takes the first list by value, so appending leaves the shared eax5, eax4 and eax3 lists
    // unchanged for later rows.
    auto join = [](std::vector<std::pair<DsGuid, uint32_t>> a, const std::vector<std::pair<DsGuid, uint32_t>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A level counts only if its whole group of sets answers and it is within maxLevel. With EAX 5
    // and 3 present and a limit of 4, detection passes over 5, finds no EAX 4 sets and ends at 3.
    // EAX 5 without its last set also falls to 3, and EAX 2 under a limit of 1 gives 0.
    const struct {
        std::vector<std::pair<DsGuid, uint32_t>> sets;
        uint32_t maxLevel, detected, environmentValues;
    } cases[] = {
        {join(join(eax5, eax3), eax2), 5, 5, 28},  // EAX 5 detected, EAX 3 used
        {join(eax4, eax2), 5, 4, 28},
        {join(eax5, eax3), 4, 3, 28},
        {eax2, 5, 2, 14},
        {eax5, 5, 5, 28},  // used at 3 even without the EAX 3 sets answering
        {join({eax5.begin(), eax5.end() - 1}, eax3), 5, 3, 28},  // one set short of 5
        {{}, 5, 0, 0},
        {eax2, 1, 0, 0},
    };
    for (const auto& c : cases) {
        DsFakeScript script;
        script.hardware3d = 1;
        script.probeHasProperties = true;
        script.supported = c.sets;
        DsFakeSetScript(script);
        device.reset(SndDevDsCreate(&DsLibraryFake));
        // The limit has to be set before Initialize, which does the detection, so Open cannot be
        // used here.
        device->SetMaxEaxLevel(c.maxLevel);
        ASSERT_EQ(device->Initialize(), 1);
        EXPECT_EQ(device->GetEaxLevel(), c.detected) << c.maxLevel << " " << c.sets.size();
        device->SetEnvironment(SndEaxEnvironment{});
        if (c.environmentValues) {
            ASSERT_EQ(DsFakeLast().propertySets.size(), 1u);
            EXPECT_EQ(DsFakeLast().propertySets[0].second, c.environmentValues);
            EXPECT_TRUE(DsFakeLast().propertySets[0].first == (c.environmentValues == 28 ? kEax3Listener : kEax2Listener));
        } else {
            EXPECT_TRUE(DsFakeLast().propertySets.empty());
        }
        device->Shutdown();
    }
}

// After the first refused property the device stops sending environments, while the reported level
// still says what was detected.
TEST_F(SoundDsDevice, ARefusedEnvironmentTurnsReverbOffForGood) {
    DsFakeScript script;
    script.hardware3d = 1;
    script.probeHasProperties = true;
    script.supported = {{kEax2Listener, 1}, {kEax2Buffer, 1}};
    script.refuseSetProperty = true;
    ASSERT_EQ(Open(script), 1);
    device->SetEnvironment(SndEaxEnvironment{});
    // Drops whatever the first call left in the record, so an entry found below could come only
    // from the second call.
    DsFakeLast().propertySets.clear();
    device->SetEnvironment(SndEaxEnvironment{});
    EXPECT_TRUE(DsFakeLast().propertySets.empty());
    EXPECT_EQ(device->GetEaxLevel(), 2u);  // the detected level stays
}

// The default device is the second in the list, so the section must describe card.sys and not
// simply the first entry, while the device count covers both.
TEST_F(SoundDsDevice, InfoSectionTextIsExactAndWrittenOnce) {
    DsFakeScript script;
    const DsGuid other = DsGuidOf("00000001-0000-0000-0000-000000000000");
    const DsGuid card = DsGuidOf("00000002-0000-0000-0000-000000000000");
    script.devices = {{other, "Other", "other.sys"}, {card, "Card", "card.sys"}};
    script.defaultDevice = card;
    script.version.resourceBytes = 100;
    // The pointer makes the description distinct, so the search below finds this section among
    // other text in the notes.
    snprintf(script.version.description, sizeof(script.version.description), "Sound Card Deluxe Edition %p", this);
    script.version.versionMs = 0x00050001;
    script.version.versionLs = 0x00020003;
    script.version.hasUsEnglish = true;
    snprintf(script.version.company, sizeof(script.version.company), "Maker Inc");
    script.hardware2d = 2;
    ASSERT_EQ(Open(script), 1);
    const std::string description = script.version.description;
    const std::string expected = "*--> DirectSound Device Info <--*\r\nDescription  = " + description +
                                 "\r\nModule       = card.sys\r\nVersion (MS) = 0x00050001\r\n"
                                 "Version (LS) = 0x00020003\r\nCompany      = Maker Inc\r\n3D channels  = 0\r\n"
                                 "2D channels  = 2\r\nEAX support  = None\r\nDevice count = 2\r\n";
    std::string notes = Notes();
    const size_t at = notes.find("Description  = " + description);
    ASSERT_NE(at, std::string::npos);
    // Searching backwards from the description finds the header of this section even if other
    // sections come before it.
    const size_t head = notes.rfind("*--> ", at);
    EXPECT_EQ(notes.substr(head, expected.size()), expected);
    EXPECT_EQ(std::string(device->GetName()), description.substr(0, 47));
    EXPECT_STREQ(device->GetVendor(), "Maker Inc");
    device->Shutdown();
    // Initializing the same device again must add nothing. Comparing the total size catches an
    // extra section wherever it lands.
    ASSERT_EQ(device->Initialize(), 1);
    EXPECT_EQ(Notes().size(), notes.size());
}

// The fake raises an exception in the first two commits. The device catches both: one alone is
// tolerated, the second sets the serious error, which ClearSeriousError takes back.
TEST_F(SoundDsDevice, CommitFaultsBecomeASeriousErrorAtTheSecond) {
    DsFakeScript script;
    script.commitExceptions = 2;
    ASSERT_EQ(Open(script), 1);
    const float at[3] = {0, 0, 0}, facing[3] = {0, 1, 0};
    // Starts after Open, so lines logged while opening are not among the three counted.
    LogLines log(2);
    device->UpdateListener(at, facing);
    EXPECT_EQ(device->HasSeriousError(), 0);
    device->UpdateListener(at, facing);
    EXPECT_EQ(device->HasSeriousError(), 1);
    device->UpdateListener(at, facing);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DirectSound initialization exception caught");
    EXPECT_EQ(lines[2], "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
    device->ClearSeriousError();
    EXPECT_EQ(device->HasSeriousError(), 0);
}

// The driver disappears only after the device and a sound exist, so each case meets the loss in a
// different call. Each of the three must set the serious error.
TEST_F(SoundDsDevice, ALostDriverIsASeriousError) {
    const struct {
        const char* what;
        int step;  // 0 create, 1 play, 2 status
    } cases[] = {{"create", 0}, {"play", 1}, {"status", 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(Open(DsFakeScript{}), 1);
        DevSound sound = device->CreateSound(0, kMono44, 64, nullptr);
        ASSERT_NE(sound, nullptr);
        DsFakeScript lost;
        lost.lostDriver = true;
        // The record is carried over the change of script, so the buffer already created stays
        // accounted for when it is released.
        const DsFakeRecord kept = DsFakeLast();
        DsFakeSetScript(lost);
        DsFakeLast() = kept;
        LogLines log(2);
        if (c.step == 0) {
            EXPECT_EQ(device->CreateSound(0, kMono44, 64, nullptr), nullptr);
        } else if (c.step == 1) {
            device->PlaySound({0, 0, 0, 1, 0, {0, 0, 0}}, kMono44, sound);
        } else {
            EXPECT_EQ(device->IsPlaying(sound), 0);
        }
        EXPECT_EQ(device->HasSeriousError(), 1) << c.what;
        // 0x88780078 is DirectSound's code for a missing driver. Only the failed creation logs
        // this line; play and status just set the error.
        EXPECT_EQ(log.Count("DsDevice::CreateSound() failed 0x88780078"), c.step == 0 ? 1 : 0);
        device->ReleaseSound(sound);
        device->ClearSeriousError();
        device->Shutdown();
    }
}

// A lost buffer is handled differently by two paths: filling a new sound with data gives up, while
// LockSound restores the buffer and locks again.
TEST_F(SoundDsDevice, ALostBufferIsRestoredAndLockedAgain) {
    DsFakeScript script;
    script.lostLocks = 1;
    ASSERT_EQ(Open(script), 1);
    const uint8_t pcm[4] = {1, 2, 3, 4};
    LogLines log(2);
    // Creation with data locks once: a lost buffer there fails the creation.
    EXPECT_EQ(device->CreateSound(0, kMono44, 4, pcm), nullptr);
    EXPECT_EQ(log.Count("DsDev::CreateSound() lock failed 0x88780096"), 1);
    DsFakeLast().restores = 0;
    // The first scripted loss was used up by the failed creation, so a new script supplies one for
    // LockSound. Creating the ring without data must not use it.
    DsFakeScript again;
    again.lostLocks = 1;
    const DsFakeRecord kept = DsFakeLast();
    DsFakeSetScript(again);
    DsFakeLast() = kept;
    DevSound ring = device->CreateSound(kSndFlagStream, kMono44, 64, nullptr);
    void *p1, *p2;
    uint32_t n1, n2;
    // Eight bytes from offset 60 run past the end of the 64-byte ring: 4 lie at the end and 4 wrap
    // to the start, hence two pointers and two sizes.
    ASSERT_EQ(device->LockSound(ring, 60, 8, &p1, &n1, &p2, &n2), 1);
    EXPECT_EQ(DsFakeLast().restores, 1u);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    device->UnlockSound(ring, p1, n1, p2, n2);
    device->ReleaseSound(ring);
}

TEST_F(SoundDsDevice, MissingLibraryOrWindowFails) {
    DsFakeScript script;
    script.missing = true;
    EXPECT_EQ(Open(script), 0);
    script.missing = false;
    script.refuseDevice = true;
    EXPECT_EQ(Open(script), 0);
    // The script here refuses nothing, so the null window alone causes the failure.
    SndDevSetWindow(nullptr);
    EXPECT_EQ(Open(DsFakeScript{}), 0);
    SndDevSetWindow(this);
}

}  // namespace
