// The chat log: the line ring, hidden channels, the whisper alert on a fake clock,
// whisper filtering, the chat events as lines, chat dumps written to a temporary
// documents folder, and a mutation loop over the events.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/core/str.h"
#include "base/file/pathparts.h"
#include "base/time/exetime_internal.h"
#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "game/chat/chattest.h"
#include "game/chatedit/ctchatedit.h"
#include "game/chatlog/ctchatlog.h"
#include "game/chatlog/ctchatlog_internal.h"
#include "game/friend/friend.h"
#include "game/host/socialops.h"
#include "game/host/soundops.h"
#include "game/trade/trdcli.h"
#include "platform/file/filelayer.h"
#include "platform/install/inaction.h"
#include "platform/install/install.h"
#include "support/tempdir.h"
#include "support/userdatadir.h"
#include "text/text/text.h"

namespace {

using namespace chattest;

// Feeds connection events and direct calls to the chat log and compares what comes out with fixed
// expectations. Apply hands an event to CtChatLogOnConnEvent, and the results are read back
// through Seen and Lines of the base fixture. The clock and the sound recorder are globals because
// the hooks are given as plain functions. SetUp installs the hooks, loads the preferences, then
// creates the chat edit and the log; TearDown destroys the log before the chat edit and unloads
// the preferences after both. The dump tests add a temporary user folder on top.
uint32_t g_now = 1000;
uint32_t FakeMs() { return g_now; }
std::vector<uint32_t> g_sounds;
GameSoundId RecordSound(uint32_t file, uint32_t flags) {
    // One play adds two entries, file then flags, so a size of 4 means two plays.
    g_sounds.push_back(file);
    g_sounds.push_back(flags);
    return 1;
}

Event Whisper(const std::u16string& sender, const std::u16string& text) {
    Event e{GcEvtText, {}};
    e.U32(0).Text(sender, 20).Text(text);
    return e;
}
Event Texts(uint32_t result, uint32_t number, const std::u16string& first, const std::u16string& second) {
    Event e{GcEvtTexts, {}};
    e.U32(result).U32(number).Text(first, 512).Text(second, 512);
    return e;
}
Event Word(uint32_t code, uint32_t value) {
    Event e{code, {}};
    e.U32(value);
    return e;
}

class CtChatLogTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ExeTimeSetRawSourceForTest(&FakeMs);
        g_sounds.clear();
        sound_.create = &RecordSound;
        GameSetSoundOps(&sound_);
        FriendReset();
        // The preferences must be loaded before a flag is set, and the filter is forced off so
        // that strangers' whispers show unless a test turns it on.
        InContext([] {
            PrefLoad();
            PrefSetFlag(CtFlagWhisperFilter, 0);
            CtChatEditInit();
            CtChatLogCreate();
        });
        CtChatEditEnable();
    }
    void TearDown() override {
        CtChatEditDisable();
        InContext([] {
            CtChatLogDestroy();
            CtChatEditShutdown();
        });
        InContext([] { PrefUnload(); });
        FriendReset();
        GameSetSocialOps(nullptr);
        // sound_ is a member of the fixture, so its address has to be withdrawn before the object
        // is destroyed.
        GameSetSoundOps(nullptr);
        ExeTimeSetRawSourceForTest(nullptr);
        ChatTest::TearDown();
    }
    static void Apply(const Event& e) { CtChatLogOnConnEvent(e.View()); }
    // Preferences keep their save timers on the event context.
    void SetFlag(uint32_t index, int32_t value) {
        InContext([=] { PrefSetFlag(index, value); });
    }

    GameSoundOps sound_{};
};

TEST_F(CtChatLogTest, TheRingKeepsTheLast256LinesButNeverChannelSeven) {
    EXPECT_EQ(CtChatLogAdd(u"hidden", 7), 0u);
    // 257 lines go into 256 places, so the last one pushes out k = 0 and reading starts at k = 1.
    // The modulo gives channels 0 to 6, so the refused channel 7 does not occur here.
    for (uint32_t k = 0; k < 257; ++k) CtChatLogAdd(std::u16string(1, char16_t(0x100 + k)).c_str(), k % 7);
    uint32_t cursor = 0, channel = 99, count = 0;
    const char16_t* first = CtChatLogNext(&cursor, &channel);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], char16_t(0x101));  // the second line ever stored
    EXPECT_EQ(channel, 1u);
    ++count;
    while (CtChatLogNext(&cursor, &channel)) ++count;
    EXPECT_EQ(count, 256u);
    EXPECT_EQ(channel, CtChannelNone);
    InContext([] { CtChatLogDestroy(); });
    cursor = 0;
    EXPECT_EQ(CtChatLogNext(&cursor, &channel), nullptr);
    // TearDown destroys the log once more, so it needs one to be there.
    InContext([] { CtChatLogCreate(); });
}

TEST_F(CtChatLogTest, ChannelsMapToTheirHidingFlags) {
    // Indexed by channel. Channels 1 and 11 share flag 9, so one flag can cover several channels.
    // Channel 3 maps to 8, which is the flag switched below.
    const uint32_t flags[15] = {4, 9, 86, 8, 86, 86, 6, 86, 86, 7, 86, 9, 10, 86, 86};
    for (uint32_t c = 0; c < 15; ++c) EXPECT_EQ(CtChatLogChannelFlag(c), flags[c]) << c;
    EXPECT_EQ(CtChatLogIsChannelHidden(3), 0u);
    SetFlag(8, 1);
    EXPECT_EQ(CtChatLogIsChannelHidden(3), 1u);
    SetFlag(8, 0);
    EXPECT_EQ(CtChatLogIsChannelHidden(2), 0u);
    EXPECT_EQ(CtIsChannelAllowed(7), 0u);
    EXPECT_EQ(CtIsChannelAllowed(6), 1u);
}

TEST_F(CtChatLogTest, TheAlertPlaysAgainOnlyAfterThreeMinutesOfSilence) {
    const std::vector<uint32_t> once = {CtAlertSoundFile, CtAlertSoundFlags};
    CtChatLogAlert(u"Ann Bo");
    EXPECT_EQ(g_sounds, once);
    g_now += 179999;
    CtChatLogAlert(u"Ann Bo");  // within 3 minutes: quiet, and the silence starts again
    // By now 359998 ms have passed since the sound, well over 3 minutes, but only 179999 since the
    // last call. Staying quiet here proves that a quiet call restarts the wait too.
    g_now += 179999;
    CtChatLogAlert(u"Ann Bo");
    EXPECT_EQ(g_sounds, once);
    CtChatLogAlert(u"Cy Dee");  // another sender alerts
    EXPECT_EQ(g_sounds.size(), 4u);
    g_now += 180000;
    CtChatLogAlert(u"Ann Bo");
    EXPECT_EQ(g_sounds.size(), 6u);
    CtChatLogAlert(nullptr);
    EXPECT_EQ(g_sounds.size(), 6u);
}

bool InParty(uint32_t player) { return player == 5; }

TEST_F(CtChatLogTest, TheWhisperFilterLetsThroughPartyFriendsAndTheTradePartner) {
    const GameSocialOps social{nullptr, nullptr, nullptr, &InParty, nullptr, nullptr};
    GameSetSocialOps(&social);
    Player(5, u"Par Ty");
    // The last argument is the friend type: with the filter on, type 3 gets through and type 4
    // does not. The server events below carry the type as their second number, 2 for the ignored
    // name and 1 for a friend.
    FriendAdd(u"Fri One", u"f1", 3);
    FriendAdd(u"Fri Four", u"f4", 4);
    FriendOnConnEvent(Event{GcEvtFriend, {}}.U32(0).U32(2).Text(u"Ign Ored", 20).Text(u"ig", 20).View());
    FriendOnConnEvent(Event{GcEvtFriend, {}}.U32(0).U32(1).Text(u"Fri Server", 20).Text(u"fs", 20).View());
    struct Case {
        const char16_t* sender;
        bool filterOn;
        bool shown;
    };
    // Columns are sender, filter on and line shown. The ignored name stays hidden even with the
    // filter off, while a stranger is dropped only with it on.
    const Case cases[] = {
        {u"Str Anger", false, true}, {u"Str Anger", true, false}, {u"Par Ty", true, true},
        {u"Fri One", true, true},    {u"Fri Server", true, true}, {u"Fri Four", true, false},
        {u"Ign Ored", false, false}, {u"Ign Ored", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sender, c.sender + std::u16string(c.sender).size()));
        SetFlag(CtFlagWhisperFilter, c.filterOn);
        // Seen collects across calls, so without this the line counts of the cases would add up.
        Seen().clear();
        Apply(Whisper(c.sender, u"psst"));
        EXPECT_EQ(Lines().size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(Lines()[0], std::make_pair(CtChannelWhisper, TextStringId{1645}));
            EXPECT_EQ(std::u16string(CtChatEditGetLastPartner()), c.sender);
        }
    }
    // A type-4 friend gets through while being the trade partner.
    TrdCliSetPartnerName(u"Fri Four");
    Seen().clear();
    Apply(Whisper(u"Fri Four", u"deal"));
    EXPECT_EQ(Lines().size(), 1u);
    TrdCliSetPartnerName(nullptr);
}

TEST_F(CtChatLogTest, WhispersFromNamesOutsideTheRulesAreDropped) {
    Apply(Whisper(u"Bad\nName", u"x"));
    Event cut{GcEvtText, {}};
    cut.U32(0).Text(u"Ann", 20);  // no room for the text's terminator
    Apply(cut);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(CtChatLogTest, CommandResultsAndNoticesBecomeLines) {
    using L = std::vector<std::pair<uint32_t, TextStringId>>;
    Apply(Texts(118, 4, u"Ann Bo", u"second"));
    // Result 118 puts text 1917 in front of the 1646 that result 2 gives alone further down. Both
    // make the first text the last partner.
    EXPECT_EQ(Lines(), (L{{10, 1917}, {10, 1646}}));
    EXPECT_EQ(std::u16string(CtChatEditGetLastPartner()), u"Ann Bo");
    Seen().clear();
    Apply(Texts(2, 0, u"Cy Dee", u""));
    EXPECT_EQ(Lines(), (L{{10, 1646}}));
    EXPECT_EQ(std::u16string(CtChatEditGetLastPartner()), u"Cy Dee");
    Seen().clear();
    Apply(Texts(231, 0, u"", u""));
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[0].code, 0x10000144u);
    EXPECT_EQ(Lines(), (L{{10, 83574}}));
    Seen().clear();
    Apply(Texts(5, 0, u"", u""));  // no text for the code: dropped
    Apply(Word(47, 0));
    Apply(Word(49, 77));
    Apply(Word(GcEvtNoteAdded, 0));  // the note is not held: nothing (a short event too)
    EXPECT_TRUE(Lines().empty());
    Apply(Word(47, 1));
    Event coded{49, {}};
    coded.U32(0);
    // The number fills bytes 0 to 3; growing to 44 pads bytes 4 to 43 with zeros so that the text
    // starts at byte 44.
    coded.bytes.resize(44);
    coded.Text(u"from");
    Apply(coded);
    Apply(Word(GcEvtNoteCount, 29));
    Apply(Word(GcEvtNoteCount, 30));
    EXPECT_EQ(Lines(), (L{{13, 1925}, {10, 1890}, {10, 1892}, {10, 1892}, {10, 1926}}));
}

TEST_F(CtChatLogTest, MutatedEventsAreBoundedAndNeverFatal) {
    std::mt19937 random(4603);
    const Event seeds[] = {Whisper(u"Ann Bo", u"hello there"), Texts(118, 1, u"Ann Bo", u"x"), Texts(231, 0, u"", u""),
                           Word(47, 1), Word(49, 2), Word(GcEvtNoteCount, 31), Word(GcEvtNoteAdded, 0)};
    for (uint32_t round = 0; round < 1500; ++round) {
        Event e = seeds[random() % std::size(seeds)];
        // Overwrites zero to three bytes. The modulo needs a non-empty event, which holds because
        // every seed has at least its 4-byte number and the shortening comes only afterwards.
        for (uint32_t flips = random() % 4; flips; --flips) e.bytes[random() % e.bytes.size()] = uint8_t(random());
        if (random() % 5 == 0) e.bytes.resize(random() % e.bytes.size());
        // Random bytes would seldom produce this result code, so it is written back now and then
        // to keep its branch exercised. The size check is needed because the event may just have
        // been cut below 4 bytes.
        if (e.code == GcEvtTexts && e.bytes.size() >= 4 && random() % 4 == 0) std::memcpy(e.bytes.data(), "\x76\0\0\0", 4);  // code 118
        Apply(e);
    }
    for (const Shown& s : Seen()) {
        if (s.code != CommNotifyShowText) continue;
        EXPECT_TRUE(TextIsEncoded(s.words.c_str()));
    }
}

TEST(CtChatDump, NumbersContinueAfterTheHighestOrTakeTheLowestFree) {
    struct Case {
        std::vector<std::u16string> names;
        uint32_t number;
    };
    std::vector<std::u16string> all;
    for (uint32_t n = 1; n <= 999; ++n) {
        char16_t name[16];
        StrPrintf(name, 16, u"vl%03u.txt", n);
        all.push_back(name);
    }
    // With 1, 2 and 999 taken the highest cannot be followed, so the lowest gap, 3, is used. With
    // 4 and 2 taken the answer is 4 + 1 = 5, although 1 and 3 are free. Names without three digits
    // do not count, and 0 means that no number is left.
    const Case cases[] = {
        {{}, 1},
        {{u"vl001.txt", u"vl002.txt", u"vl999.txt"}, 3},
        {{u"vl004.txt", u"vl002.txt"}, 5},
        {{u"vl000.txt"}, 1},
        {{u"vlabc.txt", u"vl01.txt"}, 1},
        {all, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CtDumpChooseNumber(c.names), c.number);
}

TEST(CtChatDump, BytesAreUtf16LittleEndianWithCrLfAndAFinalZero) {
    const std::vector<uint8_t> expected = {'a', 0, '\r', 0, '\n', 0, 0xE9, 0, 0x3A, 0x26, 0, 0};
    EXPECT_EQ(CtDumpBytes(u"a\n\u00E9\u263A"), expected);
    EXPECT_EQ(CtDumpBytes(u""), (std::vector<uint8_t>{0, 0}));
}

class CtChatDumpFolder : public CtChatLogTest {
protected:
    void SetUp() override {
        CtChatLogTest::SetUp();
        user_ = std::make_unique<TempUserDataDir>();
        // The same folder in two spellings: the native path for std::filesystem, and the program's
        // own path with backslashes for waiting on the file layer.
        folder_ = user_->Native() / "ChatDumps";
        programFolder_ = user_->Program() + u"\\ChatDumps\\";
    }
    void TearDown() override {
        user_.reset();
        CtChatLogTest::TearDown();
    }
    std::unique_ptr<TempUserDataDir> user_;
    std::filesystem::path folder_;
    std::u16string programFolder_;
    // Writes finish on the file layer's thread.
    void WaitWritten(const char16_t* name) { ExeFileWaitClosed((programFolder_ + name).c_str()); }

public:
    void WaitWrittenForTest(const char16_t* name) { WaitWritten(name); }
    auto LinesForTest() { return Lines(); }
};

TEST_F(CtChatDumpFolder, DumpsAreNumberedInTheUsersChatDumpsFolder) {
    CtDumpWrite(u"first line\nsecond");
    WaitWritten(u"vl001.txt");
    ASSERT_TRUE(std::filesystem::exists(folder_ / "vl001.txt"));
    const std::string bytes = ReadWholeFile((folder_ / "vl001.txt").string());
    const std::vector<uint8_t> expected = CtDumpBytes(u"first line\nsecond");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    EXPECT_EQ(bytes.substr(0, 2), std::string("f\0", 2));  // no byte-order mark
    EXPECT_EQ(Lines(), (std::vector<std::pair<uint32_t, TextStringId>>{{10, 37650}}));
    // Together with the dump just written, 1, 2 and 999 are taken, so the next dump must fill the
    // gap at 3.
    WriteWholeFile((folder_ / "vl002.txt").string(), "x");
    WriteWholeFile((folder_ / "vl999.txt").string(), "x");
    CtDumpWrite(u"again");
    WaitWritten(u"vl003.txt");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "vl003.txt"));
}

// A dump whose write the system refuses (past the process's file size limit, in a
// child process) is not announced as written.
int RefusedDumpIsNotAnnounced(CtChatDumpFolder* test) {
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. When it
    // is ignored the write returns an error instead, which is the case wanted here.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 4 bytes and apply to the whole process, hence the child.
    const rlimit limit{4, 4};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    CtDumpWrite(u"a line longer than four bytes");
    test->WaitWrittenForTest(u"vl001.txt");
    // The result becomes the exit code: 0 if no line was shown, 2 if one was, and 1 above if the
    // limit could not be set.
    return test->LinesForTest().empty() ? 0 : 2;
}

TEST_F(CtChatDumpFolder, ARefusedWriteIsNotAnnounced) {
    // The threadsafe style starts the test program anew for the child and runs this test again up
    // to the statement. A bare fork would copy only the calling thread, while the file layer
    // writes on a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(RefusedDumpIsNotAnnounced(this)), testing::ExitedWithCode(0), "");
}

}  // namespace
