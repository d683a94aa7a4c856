#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/time/exetime.h"
#include "base/diag/log.h"
#include "base/diag/log_internal.h"
#include "base/time/prop.h"
#include "base/time/time.h"
#include "support/fatal.h"

namespace {

struct Line {
    int32_t level;
    std::u16string text;
    bool operator==(const Line&) const = default;
};

std::mutex g_seenLock;
std::vector<Line> g_seen;
void RecordingSink(int32_t level, const char16_t* text) {
    std::lock_guard guard(g_seenLock);
    g_seen.push_back({level, text});
}
void OtherSink(int32_t, const char16_t*) {}
void ThirdSink(int32_t, const char16_t*) {}
void FourthSink(int32_t, const char16_t*) {}
void FifthSink(int32_t, const char16_t*) { ADD_FAILURE() << "a fifth sink was called"; }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        LogAddSink(&RecordingSink);
    }
    void TearDown() override { LogRemoveSink(&RecordingSink); }
};

TEST_F(LogTest, MessagesAreCutTo1023Characters) {
    const std::string longText(2000, 'x');
    LogPrintfA(1, "%s", longText.c_str());
    LogPrintf(2, u"%S", longText.c_str());
    static int32_t run = 0;  // a key of its own each run: a repeat would be a duplicate
    LogPrintfOnceA(3, ED_FILE, ++run, "%s", longText.c_str());
    const std::u16string cut = Wide(std::string(1023, 'x'));
    EXPECT_EQ(g_seen, (std::vector<Line>{{1, cut}, {2, cut}, {3, cut}}));
}

TEST_F(LogTest, FormatsAndLevels) {
    LogPrintfA(0, "%d-%s-%S", 42, "narr\xC3\xA9", u"wide\u20AC");
    LogPrintf(3, u"%s %d%%", u"wide", 7);
    LogWrite(2, u"plain %d");
    EXPECT_EQ(g_seen, (std::vector<Line>{{0, u"42-narr\u00E9-wide\u20AC"}, {3, u"wide 7%"}, {2, u"plain %d"}}));
    for (int32_t level : {-1, 4, 0x7FFFFFFF}) {
        EXPECT_FATAL(LogPrintfA(level, "x"), "");
        EXPECT_FATAL(LogPrintf(level, u"x"), "");
        EXPECT_FATAL(LogPrintfOnceA(level, ED_FILE, __LINE__, "x"), "");
        EXPECT_FATAL(LogWrite(level, u"x"), "");
    }
    EXPECT_FATAL(LogPrintfA(1, nullptr), "");
    EXPECT_FATAL(LogPrintf(1, nullptr), "");
    EXPECT_FATAL(LogAddSink(nullptr), "");
    EXPECT_TRUE(g_seen.size() == 3);
}

TEST_F(LogTest, AFifthSinkIsIgnored) {
    for (LogSink sink : {&OtherSink, &ThirdSink, &FourthSink, &FifthSink}) LogAddSink(sink);
    LogPrintfA(1, "four sinks");
    for (LogSink sink : {&OtherSink, &ThirdSink, &FourthSink, &FifthSink}) LogRemoveSink(sink);
    EXPECT_EQ(g_seen.size(), 1u);
    // A freed slot takes a new sink again, and removing an absent sink is harmless.
    LogRemoveSink(&FifthSink);
    LogAddSink(&OtherSink);
    LogRemoveSink(&OtherSink);
}

// A context whose simulated clock the test moves.
class LogDedupe : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        TimeUseSimulatedClock();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        TimeStartSimulated(0xFFFFD000u, TimeFileTime2001);  // crosses the wrap below
    }
    void TearDown() override {
        // The remembered lines outlive the test: step past their window and let one
        // check drop them, so a repeat that restarts the clock is not a duplicate.
        TimeAdvanceSimulated(20000);
        LogDedupeCheck("LogDedupe.TearDown", 0, u"");
        ExeSetThreadProps(nullptr);
        PropThreadDestroy(set_);
        TimeUseRealClock();
        LogTest::TearDown();
    }
    static void SiteA(const char* text) { LOG_ONCE_A(1, "%s", text); }
    static void SiteB(const char* text) { LOG_ONCE_A(1, "%s", text); }
    static void SiteWide(const char16_t* text) { LOG_ONCE(2, u"%s", text); }
    PropSet* set_ = nullptr;
};

TEST_F(LogDedupe, SameSiteAndTextIsSuppressedFor9999Ms) {
    struct Step { uint32_t advanceMs; void (*site)(const char*); const char* text; bool written; };
    const Step steps[] = {
        {0, &SiteA, "lost 3 bytes", true},
        {9999, &SiteA, "lost 3 bytes", false},  // 9999 ms after the first: still a duplicate
        {0, &SiteA, "lost 4 bytes", true},      // other text, same site
        {0, &SiteB, "lost 3 bytes", true},      // same text, other site
        {1, &SiteA, "lost 3 bytes", true},      // 10000 ms after the first: written again
        {5000, &SiteA, "lost 3 bytes", false},  // and remembered from then on
        {5000, &SiteA, "lost 3 bytes", true},
    };
    size_t expected = 0;
    for (const Step& s : steps) {
        TimeAdvanceSimulated(s.advanceMs);
        s.site(s.text);
        if (s.written) ++expected;
        ASSERT_EQ(g_seen.size(), expected) << s.text << " at +" << s.advanceMs;
    }
    SiteWide(u"wide");
    SiteWide(u"wide");
    EXPECT_EQ(g_seen.size(), expected + 1);
}

TEST_F(LogDedupe, PercentSignsArriveUnchanged) {
    SiteA("100% sure %d %s %n");
    SiteWide(u"50% %S %n");
    EXPECT_EQ(g_seen, (std::vector<Line>{{1, u"100% sure %d %s %n"}, {2, u"50% %S %n"}}));
    EXPECT_TRUE(LogDedupeCheck("direct", 1, u"text") == false);
    EXPECT_TRUE(LogDedupeCheck("direct", 1, u"text"));
}

std::vector<Line> ReadAll(LogReader* reader) {
    std::vector<Line> out;
    int32_t level = -1;
    while (const char16_t* text = LogCaptureNext(reader, &level)) out.push_back({level, text});
    EXPECT_EQ(level, LogLevelEnd);
    return out;
}

TEST(LogCapture, ReadersSeeKeptLinesInOrder) {
    LogPrintfA(1, "before any reader");  // not kept: no capture sink yet
    EXPECT_EQ(LogCaptureKeptLines(), 0u);
    LogReader* startup = LogCaptureOpen(0);
    LogPrintfA(0, "one");
    LogPrintfA(2, "two");
    LogReader* all = LogCaptureOpen(1);
    LogReader* later = LogCaptureOpen(0);
    LogPrintfA(3, "three");
    EXPECT_EQ(ReadAll(all), (std::vector<Line>{{0, u"one"}, {2, u"two"}, {3, u"three"}}));
    EXPECT_EQ(ReadAll(all), std::vector<Line>{});
    EXPECT_EQ(ReadAll(later), (std::vector<Line>{{3, u"three"}}));
    LogPrintfA(1, "four");
    EXPECT_EQ(ReadAll(all), (std::vector<Line>{{1, u"four"}}));
    LogCaptureClose(all);
    LogCaptureClose(later);
    EXPECT_EQ(LogCaptureKeptLines(), 4u);  // the start-up reader has not moved
    LogReader* again = LogCaptureOpen(1);
    EXPECT_EQ(ReadAll(again).size(), 4u);
    LogCaptureClose(again);
    LogCaptureClose(startup);
    EXPECT_EQ(LogCaptureKeptLines(), 0u);
    LogPrintfA(1, "after the last reader");
    EXPECT_EQ(LogCaptureKeptLines(), 0u);
    EXPECT_FATAL(LogCaptureClose(nullptr), "");
    EXPECT_FATAL(LogCaptureNext(nullptr, nullptr), "");
}

TEST(LogCapture, LinesAreFreedOnceEveryReaderHasPassed) {
    LogReader* a = LogCaptureOpen(0);
    LogReader* b = LogCaptureOpen(0);
    for (int i = 0; i < 5; ++i) LogPrintfA(1, "line %d", i);
    EXPECT_EQ(ReadAll(a).size(), 5u);
    EXPECT_EQ(LogCaptureKeptLines(), 5u);
    int32_t level;
    EXPECT_EQ(std::u16string(LogCaptureNext(b, &level)), u"line 0");
    EXPECT_EQ(LogCaptureKeptLines(), 5u);  // b holds the line it was just given
    LogCaptureNext(b, &level);
    EXPECT_EQ(LogCaptureKeptLines(), 4u);
    LogCaptureClose(b);
    EXPECT_EQ(LogCaptureKeptLines(), 0u);
    LogCaptureClose(a);
}

TEST(LogCapture, KeptTextIsBoundedAndKeepsTheNewestLines) {
    const uint32_t previous = LogCaptureSetLimitForTest(4096);
    LogReader* startup = LogCaptureOpen(0);  // never advances, as at start-up
    LogReader* reader = LogCaptureOpen(0);
    LogPrintfA(1, "first");
    int32_t level;
    const char16_t* held = LogCaptureNext(reader, &level);
    for (int i = 0; i < 10000; ++i) LogPrintfA(2, "flood line %05d with some text to fill", i);
    EXPECT_LT(LogCaptureKeptLines(), 100u);
    EXPECT_EQ(std::u16string(held), u"first");  // the line just returned stays valid
    std::vector<Line> rest = ReadAll(reader);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().text, u"flood line 09999 with some text to fill");
    // What is kept is a contiguous run of the newest lines, in order.
    for (size_t i = 1; i < rest.size(); ++i) EXPECT_LT(rest[i - 1].text, rest[i].text);
    // "first" was held while the flood ran, so it is still there for the other reader.
    rest.insert(rest.begin(), Line{1, u"first"});
    EXPECT_EQ(ReadAll(startup), rest);
    LogCaptureClose(reader);
    LogCaptureClose(startup);
    LogCaptureSetLimitForTest(previous);
}

TEST(LogCapture, ConcurrentWritersAndReader) {
    LogReader* reader = LogCaptureOpen(0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] { for (int i = 0; i < 500; ++i) LogPrintfA(1, "t%d %d", t, i); });
    size_t read = 0;
    for (int spins = 0; spins < 100000 && read < 2000; ++spins) {
        int32_t level;
        if (LogCaptureNext(reader, &level)) ++read;
    }
    for (std::thread& w : writers) w.join();
    read += ReadAll(reader).size();
    EXPECT_EQ(read, 2000u);
    LogCaptureClose(reader);
}

TEST(LogNarrow, ConvertsUtf8AndKeepsOtherBytes) {
    struct Case { const char* in; uint32_t size; std::u16string out; };
    const Case cases[] = {
        {"abc", 10, u"abc"},
        {"", 10, u""},
        {"abcdefghij", 6, u"abcde"},
        {"\xC3\xA9\xE2\x82\xAC", 10, u"\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", 10, u"\U0001F600"},
        {"a\xF0\x9F\x98\x80", 3, u"a"},          // no half of a surrogate pair
        {"\xE9t\xE9", 10, u"\u00E9t\u00E9"},       // Latin-1 bytes stand for themselves
        {"\xC0\xAF", 10, u"\u00C0\u00AF"},         // overlong form is not decoded
        {"\xED\xA0\x80", 10, u"\u00ED\u00A0\u0080"},  // nor an encoded surrogate
        {"\xE2\x82", 10, u"\u00E2\u0082"},         // cut sequence
    };
    for (const Case& c : cases) {
        char16_t out[16];
        EXPECT_EQ(LogNarrowToWide(out, c.in, c.size), c.out.size()) << c.in;
        EXPECT_EQ(std::u16string(out), c.out) << c.in;
    }
}

}  // namespace

namespace {

// Any bytes convert within the buffer and leave it terminated.
TEST(LogNarrow, FuzzLoop) {
    uint32_t seed = 0x2468ACE1u;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    char in[64];
    char16_t out[32];
    for (int round = 0; round < 20000; ++round) {
        const uint32_t len = next() % 63;
        for (uint32_t i = 0; i < len; ++i) in[i] = static_cast<char>(next() % 7 == 0 ? 0x80 | next() : next());
        in[len] = 0;
        const uint32_t size = 1 + next() % 32;
        out[size - 1] = 0xBEEF;
        const uint32_t n = LogNarrowToWide(out, in, size);
        ASSERT_LT(n, size);
        ASSERT_EQ(out[n], 0);
    }
}

}  // namespace
