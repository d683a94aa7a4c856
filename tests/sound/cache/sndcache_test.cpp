// The decoded-sound cache over files on disk, the decode thread and the in-memory
// test device; the instances are the smallest users of the cache's interface.
#include "sound/cache/sndcache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../mp3testkit.h"
#include "../sndringdevice.h"
#include "base/file/fileid.h"
#include "sound/options/sndsettings.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

// The operation tables below hold plain functions, so they find the current test's device here. It
// is read on each call, which lets one constant table serve every fixture.
RingDevice* g_device = nullptr;
int g_discarded = 0;

// An instance lives on the heap and deletes itself, either in Discard, when the cache lets it go,
// or in Finish, when the test ends it. A pointer to it must not be used after either of them.
class TestInstance final : public CSndCacheUser {
public:
    explicit TestInstance(CSndCacheImp* e) : entry(e) {}
    bool Waiting() override { return sound == nullptr; }
    // The first call starts the decode and later calls ask for its progress. The result is 0 while
    // it runs, 1 once a sound exists, and -1 when the task cannot start or ends without a sound.
    int PollStream() override {
        if (!task) task = SndCacheStartStream(entry);
        if (!task) return -1;
        uint32_t bytes = 0;
        SndFormat format = {};
        if (!SndDecodeTaskPoll(&task, &sound, &bytes, &format)) return 0;
        return sound ? 1 : -1;
    }
    // Takes a copy of the entry's decoded sound, and reports 0 when the device gives none.
    int Start() override {
        sound = SndCachePlayableCopy(entry);
        return sound != nullptr;
    }
    int StartScript() override { return 0; }
    void OnGroupVolume(uint32_t group) override { lastGroup = int(group); }
    // Called from the cache's side, so it does not remove itself from the entry as Finish does.
    // Only this path is counted, which lets tests tell a dropped instance from one that ended
    // normally.
    void Discard() override {
        ++g_discarded;
        Drop();
    }
    // The sound ended: the instance leaves its entry.
    void Finish() {
        // The removal must come before Drop, which deletes this object.
        SndCacheRemoveInstance(entry, this);
        Drop();
    }

    CSndCacheImp* entry;
    DevSound sound = nullptr;
    HDecodeTask task = nullptr;
    int lastGroup = -1;

private:
    // Gives back the sound and the decode task, then deletes the object, so nothing may touch a
    // member afterwards.
    void Drop() {
        if (sound) g_device->ReleaseSound(sound);
        HandleCloseSafe(task);
        delete this;
    }
};

const SndDecodeOps kDecodeOps = {[]() -> CSndDevice* { return g_device; }, nullptr};
// The second function is the factory for each request, which is why the fixture may cast the
// returned user to TestInstance.
const SndCacheOps kCacheOps = {
    []() -> CSndDevice* { return g_device; },
    [](CSndCacheImp* entry, Handle, const void*) -> CSndCacheUser* { return new TestInstance(entry); },
    nullptr,
    nullptr,
};

// Gives each test a fresh device, clean settings and a 16 MB limit. Every test must finish its
// instances, because destroying the cache while one lives is fatal.
class SoundCache : public ::testing::Test {
protected:
    void SetUp() override {
        g_device = &device;
        g_discarded = 0;
        SndSettingsResetState();
        // Both tables are in place before the thread starts, so decoding never runs without a
        // device to ask for.
        SndDecodeSetOps(&kDecodeOps);
        SndCacheSetOps(&kCacheOps);
        SndCacheSetLimit(16u << 20);
        ASSERT_TRUE(SndThreadStart());
        EncodeParams p;
        const auto mp3 = EncodeMp3(MakePcm(Signal::Sweep, 44100, 2, 0.3, 1), p);
        small = std::string(mp3.begin(), mp3.end());
        // The three files have the same contents, so their decoded sizes are equal and tests can
        // reckon with halves of the total.
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) WriteWholeFile(dir.Native(name), small);
    }
    void TearDown() override {
        // Teardown runs against the order of setup: the cache goes while the thread, the tables
        // and the device still exist, and the device pointer is cleared last.
        SndCacheDestroy();
        SndThreadStop();
        SndCacheSetOps(nullptr);
        SndDecodeSetOps(nullptr);
        SndSettingsResetState();
        g_device = nullptr;
    }
    std::u16string Name(const std::string& file) {
        const std::string native = dir.Native(file);
        return std::u16string(native.begin(), native.end());
    }
    // The result may be null, when the request is refused or its instance is let go before the
    // call returns.
    TestInstance* Request(const std::string& file, uint32_t flags) {
        return static_cast<TestInstance*>(SndRequest(Name(file).c_str(), nullptr, flags, nullptr));
    }
    // Advances the cache each frame until the condition holds.
    template <typename Pred>
    bool AdvanceUntil(Pred pred) {
        // At most 2500 rounds of 2 ms give the decode thread about five seconds, so a sound that
        // never arrives fails the test instead of hanging it.
        for (int i = 0; i < 2500 && !pred(); ++i) {
            SndCacheAdvanceAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    }
    // A null instance counts as not played, so a refused request can be passed straight in.
    bool Play(TestInstance* instance) {
        return instance && AdvanceUntil([&] { return instance->sound != nullptr; });
    }

    RingDevice device;
    TempDir dir;
    std::string small;
};

TEST_F(SoundCache, OneDecodePerFileAndKey) {
    TestInstance* first = Request("a.mp3", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Play(first));
    TestInstance* second = Request("a.mp3", 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->sound, nullptr);  // the data was there: it started at once
    EXPECT_EQ(device.Made(), 1u);
    EXPECT_EQ(Ring(first->sound)->copies, 2);
    // Two instances share one decoded buffer, and its bytes count once.
    EXPECT_EQ(SndCacheTotalBytes(), Ring(first->sound)->bytes.size());
    first->Finish();
    second->Finish();
}

TEST_F(SoundCache, KeyIsCaseBlindNameAndPitchPan3dBits) {
    // Each case requests a.mp3 with flags1 and then the second name with flags2. One entry means
    // that both requests had the same key: looping does not split the key, but 3D does, and so
    // does pan against frequency.
    struct Case {
        const char* second;
        uint32_t flags1, flags2;
        uint32_t entries;
    } cases[] = {
        {"A.MP3", 0, 0, 1},
        {"a.mp3", 0, kSndFlag3d, 2},
        {"a.mp3", kSndFlagPan, kSndFlagFrequency, 2},
        {"a.mp3", 0, kSndFlagLoop, 1},
        {"b.mp3", 0, 0, 2},
    };
    // On a file system that heeds case the upper-case name needs its own file, or the request
    // could fail for a reason other than the key.
    WriteWholeFile(dir.Native("A.MP3"), small);
    for (const Case& c : cases) {
        TestInstance* one = Request("a.mp3", c.flags1);
        TestInstance* two = static_cast<TestInstance*>(
            SndRequest(Name(c.second).c_str(), nullptr, c.flags2, nullptr));
        ASSERT_TRUE(one && two);
        EXPECT_EQ(SndCacheEntryCount(), c.entries) << c.second << " " << c.flags2;
        EXPECT_EQ(one->entry == two->entry, c.entries == 1);
        one->Finish();
        two->Finish();
        // Emptied after each case, so that the next count starts from zero.
        SndCacheDestroy();
    }
}

TEST_F(SoundCache, OnlyOneGivesNothingWhileAnInstanceLives) {
    TestInstance* first = Request("a.mp3", kSndFlagOnlyOne);
    ASSERT_NE(first, nullptr);
    // The first instance has not begun to sound yet, but being alive is enough to refuse the
    // second.
    EXPECT_EQ(Request("a.mp3", kSndFlagOnlyOne), nullptr);
    first->Finish();
    TestInstance* again = Request("a.mp3", kSndFlagOnlyOne);
    ASSERT_NE(again, nullptr);
    again->Finish();
}

TEST_F(SoundCache, OldestIdleEntryGoesAtTheLimit) {
    for (const char* file : {"a.mp3", "b.mp3"}) {
        TestInstance* i = Request(file, 0);
        ASSERT_TRUE(Play(i));
        // Finishing leaves the decoded entry in the cache without a user, which is what makes it a
        // candidate for eviction.
        i->Finish();
    }
    const uint32_t total = SndCacheTotalBytes();
    SndCacheSetLimit(total + 1);
    SndCacheEvict();
    EXPECT_EQ(SndCacheEntryCount(), 2u);  // below the limit: both stay
    // Reaching the limit is enough: with the total equal to it one entry goes, while one byte more
    // of room kept both.
    SndCacheSetLimit(total);
    SndCacheEvict();
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    EXPECT_EQ(SndCacheTotalBytes(), total / 2);
    TestInstance* b = Request("b.mp3", 0);  // the newer one is still decoded
    EXPECT_NE(b->sound, nullptr);
    // Still two sounds made, so b.mp3 was served from the cache and a.mp3 was the one that went.
    EXPECT_EQ(device.Made(), 2u);
    b->Finish();
}

TEST_F(SoundCache, EntriesInUseAreNeverEvicted) {
    TestInstance* a = Request("a.mp3", 0);
    ASSERT_TRUE(Play(a));
    // A limit of one byte asks for everything to go, yet the entry stays until its instance has
    // finished.
    SndCacheSetLimit(1);
    SndCacheEvict();
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    a->Finish();
    SndCacheEvict();
    EXPECT_EQ(SndCacheEntryCount(), 0u);
    EXPECT_EQ(SndCacheTotalBytes(), 0u);
}

TEST_F(SoundCache, SilentGroupIsNotDecodedAndLoadsOnceAudibleAgain) {
    SndSetVolume(1, 0.0f);
    // The pointer is not kept, because the instance deletes itself when the cache discards it.
    Request("a.mp3", 1);  // waits for the file, then fails to start
    EXPECT_TRUE(AdvanceUntil([] { return g_discarded == 1; }));
    EXPECT_EQ(SndCacheEntryCount(), 0u);
    EXPECT_EQ(device.Made(), 0u);
    TestInstance* loop = Request("a.mp3", 1 | kSndFlagLoop);  // a looping sound always loads
    ASSERT_TRUE(Play(loop));
    loop->Finish();
    SndSetVolume(1, 1.0f);
    TestInstance* back = Request("a.mp3", 1);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Play(back));
    back->Finish();
}

TEST_F(SoundCache, MissingFilesAreLoggedOnceAndStayUnusable) {
    char16_t id[3];
    FileIdToName(0x12345, id);
    struct Case {
        std::u16string name;
        std::string line;
    } cases[] = {
        {Name("none.mp3"), "Sound '" + dir.Native("none.mp3") + "' not found"},
        {id, "Sound '0x012345' not found"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        // The open fails at once, so each instance is let go within its request.
        EXPECT_EQ(SndRequest(c.name.c_str(), nullptr, 0, nullptr), nullptr);
        EXPECT_EQ(SndRequest(c.name.c_str(), nullptr, 0, nullptr), nullptr);
        const auto lines = log.Take();
        // The second request finds the failed entry and stays quiet, so one line covers both.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    // Two names with two requests each give four discarded instances, while each name keeps one
    // unusable entry.
    EXPECT_EQ(g_discarded, 4);
}

TEST_F(SoundCache, LargeFilesStreamPerInstance) {
    std::string big = small;
    // One byte past the threshold is enough to switch to streaming. The zeros follow the valid MP3
    // data, so the start still decodes.
    big.resize(kSndStreamThreshold + 1, '\0');
    WriteWholeFile(dir.Native("big.mp3"), big);
    TestInstance* one = Request("big.mp3", 0);
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(Play(one));
    EXPECT_TRUE(SndCacheFlags(one->entry) & kSndFlagStream);
    EXPECT_TRUE(Ring(one->sound)->flags & kSndFlagStream);
    EXPECT_EQ(SndCacheFormat(one->entry).channels, 2u);
    TestInstance* two = Request("big.mp3", 0);
    ASSERT_TRUE(Play(two));
    EXPECT_NE(one->sound, two->sound);  // each instance has its own ring
    // Streamed sound stays out of the total, so it does not count towards the limit.
    EXPECT_EQ(SndCacheTotalBytes(), 0u);
    one->Finish();
    two->Finish();
}

TEST_F(SoundCache, ADeviceThatCannotDuplicateLeavesTheEntryUnusable) {
    device.duplicates = false;
    TestInstance* a = Request("a.mp3", 0);
    // The request itself succeeds because decoding happens later; the failure shows only when the
    // instance tries to get its copy.
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(AdvanceUntil([] { return g_discarded == 1; }));
    EXPECT_EQ(SndCacheTotalBytes(), 0u);
    EXPECT_EQ(Request("a.mp3", 0), nullptr);
    // Now the entry is known to be unusable, so the second instance is discarded within its own
    // request.
    EXPECT_EQ(g_discarded, 2);
}

TEST_F(SoundCache, GroupVolumeReachesEveryInstanceAndDestroyNeedsNone) {
    TestInstance* a = Request("a.mp3", 0);
    TestInstance* b = Request("b.mp3", kSndFlag3d);
    SndCacheForEachInstance(2);
    // Neither request named group 2, so the call reaches all instances and leaves it to them
    // whether the group concerns them.
    EXPECT_EQ(a->lastGroup, 2);
    EXPECT_EQ(b->lastGroup, 2);
    EXPECT_FATAL(SndCacheDestroy(), "SndCache: deleting an entry that has instances");
    a->Finish();
    b->Finish();
    // Both instances have finished, so no entry is held back and the cache ends up empty.
    SndCacheDropDecoded();
    EXPECT_EQ(SndCacheEntryCount(), 0u);
}

TEST(SoundCacheLimit, FromTheMachinesMemory) {
    // Each step is tested on both sides: 271 MB still gives 16 MB and 272 gives 32, 399 still
    // gives 32 and 400 gives 64. An unknown memory size of 0 falls into the lowest step.
    struct Case {
        uint32_t mb, bytes;
    } cases[] = {{0, 16u << 20}, {271, 16u << 20}, {272, 32u << 20}, {399, 32u << 20}, {400, 64u << 20}};
    for (const Case& c : cases) EXPECT_EQ(SndCacheLimitForMemory(c.mb), c.bytes) << c.mb;
}

}  // namespace
