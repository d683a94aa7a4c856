// The outside music library's program side with an in-process library that streams a
// tone: status, start record, volume, the stream's ring and chunk, the token rule, and
// music falling back to its own file. Scripts reach it through their music instruction.
#include <cmath>
#include <cstring>

#include "../music/musictest.h"
#include "../script/scripttest.h"
#include "sound/musiclib/sndmusiclib.h"

namespace {

constexpr uint32_t kToneRate = 22050;

// The entry points below are captureless lambdas used as plain function pointers, so whatever they
// read or count has to live in a global. A test sets complete, ready and starts beforehand to
// choose how the library behaves; the other fields record what the program asked of it.
struct ToneLibrary {
    bool complete = true;
    int ready = 1;
    int starts = 1;
    uint32_t record[6] = {};
    uint32_t started = 0, stopped = 0, destroyed = 0;
    uint64_t delivered = 0;
    uint32_t phase = 0;
};
ToneLibrary g_lib;

const ArtistryLoader kToneLoader = {
    [](char16_t* out, uint32_t size) {
        const char16_t dir[] = u"/opt/tone";
        // size counts char16_t units and memcpy counts bytes, hence the doubling. sizeof dir
        // covers the terminator too: 10 units, 20 bytes.
        std::memcpy(out, dir, std::min<size_t>(sizeof dir, size * 2));
        return true;
    },
    [](const char16_t*, ArtistryEntryPoints* e) {
        e->initialize = [] { return g_lib.ready; };
        e->destroy = [] { ++g_lib.destroyed; };
        // The unary plus makes the lambda a function pointer, so both arms of the conditional
        // share a type. A null here is how a test gets a library with an entry point missing.
        e->setLogging = g_lib.complete ? +[](int) {} : nullptr;
        e->start = [](const uint32_t* r) {
            // Record and count are taken before the answer is given, so a start that is declined
            // shows up in both.
            std::memcpy(g_lib.record, r, sizeof g_lib.record);
            ++g_lib.started;
            return g_lib.starts;
        };
        e->stop = [] { ++g_lib.stopped; };
        e->getFormat = [](SndFormat* f) {
            *f = {kSndFormatPcm, 1, kToneRate, kToneRate * 2, 2, 16, 0};
            return 1;
        };
        e->getData = [](void* buffer, uint32_t bytes) {
            // At most 1000 bytes a call: the program asks again until its count is met.
            const uint32_t n = std::min<uint32_t>(bytes, 1000) & ~1u;
            auto* out = static_cast<int16_t*>(buffer);
            // phase carries on from one call to the next, so the sine does not jump where one
            // 1000-byte piece (500 samples) meets the following one.
            for (uint32_t i = 0; i < n / 2; ++i, ++g_lib.phase)
                out[i] = int16_t(8000 * std::sin(2 * M_PI * 440.0 * g_lib.phase / kToneRate));
            g_lib.delivered += n;
            return n;
        };
        e->getVolume = [] { return -600; };
        return true;
    },
    [] {},
};

class MusicLibrary : public MusicTest {
protected:
    // The extra category lets a script play a sound as music by name; the last test looks it up as
    // "tune".
    std::string Categories() override { return MusicTest::Categories() + "[tune]\r\nSoundType=3\r\n"; }
    void SetUp() override {
        // Reset before the base set-up, so that nothing it triggers is counted on top of the
        // previous test's numbers.
        g_lib = ToneLibrary{};
        MusicTest::SetUp();
    }
    void TearDown() override {
        MusicTest::TearDown();
        // The loader outlives a test unless it is cleared, and the test without a library depends
        // on finding none.
        ArtistrySetLoader(nullptr);
    }
};

TEST(ArtistryChunk, AHundredthOfTheRingInWholeFrames) {
    struct Case {
        uint32_t ring, align, chunk;
    } cases[] = {{176400, 2, 1764}, {705600, 4, 7056}, {705760, 4, 7056}, {300, 4, 4}, {88200, 2, 882}};
    // 705760 / 100 is 7057, which drops to 7056 to stay on 4-byte frames. 300 / 100 is 3, less
    // than a frame, and is raised to one whole frame of 4 so that a chunk is never empty.
    for (const Case& c : cases) EXPECT_EQ(SndLibraryChunkBytes(c.ring, c.align), c.chunk) << c.ring;
}

TEST_F(MusicLibrary, WithoutTheLibraryMusicPlaysFromItsFile) {
    Start();
    // The status values seen in these tests are 0 for no library, 1 for one that cannot be used, 2
    // for ready and 3 for streaming.
    EXPECT_EQ(SndGetMusicStreamStatus(), 0u);
    HMusic a = Request("a.mp3", 0);
    ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
    EXPECT_FALSE(SndMusicInspect().fromLibrary);
    HandleClose(a);
}

TEST_F(MusicLibrary, TheLibraryStreamsWithTheStartRecordAndItsVolume) {
    ArtistrySetLoader(&kToneLoader);
    Start();
    EXPECT_EQ(SndGetMusicStreamStatus(), 2u);
    // The map id lands in slot 2 of the record and the three parameters in slots 3 to 5. The
    // theme, 3, does not appear in it at all.
    SndSetMusic(1, 3);
    SndSetMapId(148);
    SndSetMusicParams(4, 5, 6);
    HMusic a = Request("a.mp3", 0);
    ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
    EXPECT_TRUE(SndMusicInspect().fromLibrary);
    EXPECT_EQ(SndGetMusicStreamStatus(), 3u);
    const uint32_t expected[6] = {1, 1, 148, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_lib.record[i], expected[i]) << i;
    // The library's volume is the music's script volume.
    const int32_t group = SndGetGroupLevel(kSndGroupMusic);
    // Levels add: group, library (-600) and category volume, with the sum held to -10000..0. A
    // group at -193 would give -793 before the category's share.
    EXPECT_EQ(SndMusicInspect().level, std::clamp(group - 600 + SndCategoryFind(kSndCategoryMusic)->volume, -10000, 0));
    // Four seconds of ring in whole frames, first filled from the library.
    const RecordDevice::Made ring = recorder->made.back();
    EXPECT_EQ(ring.bytes, kToneRate * 2 * 4);
    EXPECT_NE(ring.flags & 0x40000000u, 0u);
    // The ring is 22050 * 2 * 4 = 176400 bytes, so at 1000 bytes a call the first fill takes at
    // least 177 calls.
    EXPECT_GE(g_lib.delivered, ring.bytes);
    // Played on: the stream keeps pulling.
    const uint64_t first = g_lib.delivered;
    for (int i = 0; i < 100; ++i) Tick(20);
    EXPECT_GT(g_lib.delivered, first);
    SndStopMusic();
    // The library's stream stops within the call, while the music entry itself needs further ticks
    // before the count reaches 0.
    EXPECT_EQ(g_lib.stopped, 1u);
    EXPECT_EQ(SndGetMusicStreamStatus(), 2u);
    ASSERT_TRUE(TickUntil([] { return SndMusicInspect().count == 0; }));
    HandleClose(a);
    SndShutdown();
    EXPECT_EQ(g_lib.destroyed, 1u);
    EXPECT_EQ(SndGetMusicStreamStatus(), 0u);
}

TEST_F(MusicLibrary, DecliningOrIncompleteLibrariesLeaveTheFile) {
    struct Case {
        bool complete;
        int ready, starts;
        uint32_t status;
        uint32_t flags;
    } cases[] = {
        {true, 1, 0, 2, 0},                       // declines the stream
        {false, 1, 1, 1, 0},                      // an entry point missing: unusable
        {true, 0, 1, 1, 0},                       // failed to initialise
        {true, 1, 1, 2, kSndFlagMusicFromFile},  // the script asked for the file
    };
    ArtistrySetLoader(&kToneLoader);
    for (const Case& c : cases) {
        // The switches must be in place before Start(), which loads and initialises the library.
        // Each row therefore shuts sound down again at its end.
        g_lib = ToneLibrary{};
        g_lib.complete = c.complete;
        g_lib.ready = c.ready;
        g_lib.starts = c.starts;
        Start();
        EXPECT_EQ(SndGetMusicStreamStatus(), c.status);
        HMusic a = Request("a.mp3", c.flags);
        ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
        EXPECT_FALSE(SndMusicInspect().fromLibrary);
        HandleClose(a);
        SndShutdown();
    }
}

TEST_F(MusicLibrary, TheTokenNamesOneStream) {
    ArtistrySetLoader(&kToneLoader);
    ASSERT_TRUE(ArtistryLoadLibrary());
    const uint32_t record[6] = {1, 0, 0, 0, 0, 0};
    const uint32_t first = ArtistryStartStream(record);
    ASSERT_NE(first, 0u);
    ArtistryStopStream(first);
    const uint32_t second = ArtistryStartStream(record);
    EXPECT_NE(second, first);
    uint8_t buffer[64];
    SndFormat format = {};
    // A token goes stale once its stream is stopped: it reads 0 bytes, has no format and reports
    // volume 0, even though another stream is now running.
    EXPECT_EQ(ArtistryStreamRead(first, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(ArtistryStreamFormat(first, &format));
    EXPECT_EQ(ArtistryStreamVolume(first), 0);
    ArtistryStopStream(first);
    // Still 1: stopping with the stale token must not reach through to the second stream.
    EXPECT_EQ(g_lib.stopped, 1u);
    EXPECT_EQ(ArtistryStreamRead(second, buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(ArtistryStreamVolume(second), -600);
    ArtistryUnload();
    EXPECT_EQ(SndGetMusicStreamStatus(), 0u);
    EXPECT_EQ(ArtistryStreamRead(second, buffer, sizeof buffer), 0u);
}

TEST_F(MusicLibrary, ScriptsStartMusicThroughTheLibraryOrFromTheFile) {
    ArtistrySetLoader(&kToneLoader);
    Start();
    // The music instruction: entry 0 with the three start values, through the library.
    Write("m.scr", Assembled("name a.mp3\npush 3\npush 2\npush 1\npush 0\nmusic\npush 100000\nwait"));
    // The last value pushed is taken first: 0 picks the entry, then 1, 2 and 3 become the start
    // values in slots 3 to 5. The long wait keeps the script alive, so the music ends because of
    // the close below and not because the script ran out.
    HSound h = SndCreate(Name("m.scr").c_str(), 0);
    ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
    EXPECT_TRUE(SndMusicInspect().fromLibrary);
    EXPECT_EQ(g_lib.record[3], 1u);
    EXPECT_EQ(g_lib.record[4], 2u);
    EXPECT_EQ(g_lib.record[5], 3u);
    // Closing the scripted sound closes its music handle: the music fades out.
    HandleClose(h);
    EXPECT_EQ(SndMusicInspect().state, 3u);
    ASSERT_TRUE(TickUntil([] { return SndMusicInspect().count == 0; }));
    // A play of the music group plays the entry from its file.
    Write("f.scr", Assembled("name b.mp3\npush " + std::to_string(SndCategoryKey(u"tune")) +
                             "\ncategory\npush 0\nplay\npush 100000\nwait"));
    HSound f = SndCreate(Name("f.scr").c_str(), 0);
    ASSERT_TRUE(TickUntil([&] { return Playing("b.mp3"); }));
    EXPECT_FALSE(SndMusicInspect().fromLibrary);
    // The earlier script left 1 in this slot; a play clears it. The start count below stays at 1
    // because the library was not asked a second time.
    EXPECT_EQ(SndMusicStartRecord()[3], 0u);
    EXPECT_EQ(g_lib.started, 1u);
    HandleClose(f);
}

}  // namespace
