// The mission clock and the progress bars on a simulated millisecond clock.
#include <cmath>
#include <limits>

#include "client/notify/uinotify.h"
#include "mstest.h"
#include "support/loglines.h"

using namespace mstest;

namespace {

// Sends the mission client clock and progress bar messages, then compares what its getters answer
// and which notices it posted. Message 387 creates a clock, 386 corrects it, 388 stops it, 389
// changes its text and 385 removes it; 414 to 417 add, remove, update and retitle a bar. Clock
// time passes through Advance, while bars move when MsCliProgressAdvance is given a step in
// seconds. The helpers enter the client through OnGame, and tests clear the recorded notes where
// earlier notices would blur a check.
uint32_t Bits(float f) { return W(f); }

class MsClockTest : public MsTest {
protected:
    void SetUp() override {
        MsTest::SetUp();
        // The context's own simulated clock, moved only by the test (nothing polls here).
        TimeUseSimulatedClock();
    }
    void Advance(uint32_t ms) {
        OnGame([ms] { TimeAdvanceSimulated(ms); });
    }
    // Returns 0 both for no clock and for a clock at zero; the optional result tells the two
    // apart.
    uint32_t Shown(uint32_t* has = nullptr) {
        uint32_t t = 0, got = 0;
        OnGame([&] { got = MsCliGetClockTime(&t); });
        if (has) *has = got;
        return t;
    }
    // A limit of 0 makes the clock count up from the elapsed time; otherwise it shows limit minus
    // elapsed.
    void Create(const std::u16string& text, uint32_t flags, uint32_t elapsed, uint32_t limit) {
        Send(387, {text, flags, elapsed, limit});
    }
};

TEST_F(MsClockTest, ACountingClockRunsStopsAndIsRemoved) {
    uint32_t has = 1;
    EXPECT_EQ(Shown(&has), 0u);
    EXPECT_EQ(has, 0u);
    std::vector<std::u16string> texts;
    OnNote() = [&](uint32_t code, const void* payload) {
        if (code != UiNotifyClock) return;
        // Mirrors the start of the notice payload, two words before the text pointer, so the
        // layouts must agree. The text is copied into a string during the callback.
        struct P {
            uint32_t bit0, bit1;
            const char16_t* text;
        };
        texts.push_back(static_cast<const P*>(payload)->text);
    };
    // 1500 ms already elapsed plus the 500 advanced below gives 2000.
    Create(u"Time", 0x2, 1500, 0);
    EXPECT_EQ(Shown(&has), 1500u);
    EXPECT_EQ(has, 1u);
    Advance(500);
    EXPECT_EQ(Shown(), 2000u);
    Send(388, {2600u});  // stopped at the server's value
    Advance(1000);
    EXPECT_EQ(Shown(), 2600u);
    Send(389, {std::u16string(u"Other"), 1u});
    // Two texts for three messages: stopping the clock with 388 posted no clock notice.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Time", u"Other"}));
    ASSERT_EQ(Notes().back().words, (std::vector<uint32_t>{1, 1}));
    Notes().clear();
    Send(385);
    EXPECT_EQ(NoteCodes(), std::vector<uint32_t>{UiNotifyClockRemoved});
    EXPECT_EQ(Shown(&has), 0u);
    EXPECT_EQ(has, 0u);
    Send(385);
    // With the clock gone, a correction or stop must not create one, so the removal above stays
    // the sole note.
    Send(386, {5u});
    Send(388, {5u});
    EXPECT_EQ(NoteCodes(), std::vector<uint32_t>{UiNotifyClockRemoved}) << "without a clock nothing happens";
}

TEST_F(MsClockTest, ALimitedClockCountsDownToZero) {
    // 7000 elapsed against a limit of 5000 must give 0, not an unsigned difference that wraps to a
    // huge time.
    Create(u"", 0, 7000, 5000);
    EXPECT_EQ(Shown(), 0u) << "started past its limit";
    // 5000 - 1000 leaves 4000; advancing 3999 leaves 1, and one more millisecond reaches 0.
    Create(u"", 0, 1000, 5000);
    EXPECT_EQ(Shown(), 4000u);
    Advance(3999);
    EXPECT_EQ(Shown(), 1u);
    Advance(1);
    EXPECT_EQ(Shown(), 0u);
    // A second creation first removes the old clock.
    EXPECT_EQ(NoteCodes(), (std::vector<uint32_t>{UiNotifyClock, UiNotifyClockRemoved, UiNotifyClock}));
}

TEST_F(MsClockTest, ACorrectionNeverMovesARunningClockBack) {
    Create(u"", 0, 1000, 0);
    // Drops the creation's notice so the checks below see just what the corrections post.
    Notes().clear();
    Send(386, {2000u});  // the start would move earlier
    EXPECT_EQ(Shown(), 1000u);
    EXPECT_TRUE(Notes().empty());
    Send(386, {400u});  // later start: shows less
    EXPECT_EQ(Shown(), 400u);
    EXPECT_EQ(NoteCodes(), std::vector<uint32_t>{UiNotifyClock});
    // Stopped: a different value is stored and announced, the same one is not.
    Send(388, {400u});
    Notes().clear();
    Send(386, {400u});
    EXPECT_TRUE(Notes().empty());
    Send(386, {900u});
    EXPECT_EQ(Shown(), 900u);
    EXPECT_EQ(NoteCodes(), std::vector<uint32_t>{UiNotifyClock});
}

// ---- progress bars ----

class MsProgressTest : public MsClockTest {
protected:
    void Add(uint32_t index, const std::u16string& a, const std::u16string& b, uint32_t value, float rate,
             float fraction) {
        // The rate and fraction travel as the bit patterns of floats, because the message carries
        // them as words. The last two words come back as wordA and wordB.
        Send(414, {index, a, b, value, Bits(rate), Bits(fraction), 0xAu, 0xBu});
    }
    MsProgressBarInfo Get(uint32_t index, uint32_t* has = nullptr) {
        // Zeroed first, so asking for an absent bar yields a record of zeros, as the check on
        // index 40 expects.
        MsProgressBarInfo info{};
        uint32_t got = 0;
        OnGame([&] { got = MsCliGetProgressBar(index, &info); });
        if (has) *has = got;
        return info;
    }
};

TEST_F(MsProgressTest, BarsAreAddedChangedAndRemovedWithTheirNotices) {
    // The value 0xFE is 254 unsigned and reads back as 254 - 256 = -2.
    Add(3, u"First", u"", 0xFE, 0.25f, 0.5f);
    uint32_t has = 0;
    MsProgressBarInfo info = Get(3, &has);
    ASSERT_EQ(has, 1u);
    EXPECT_EQ(info.index, 3u);
    EXPECT_EQ(std::u16string(info.text1), u"First");
    EXPECT_EQ(info.text2, nullptr) << "an empty text is none";
    EXPECT_EQ(info.value, -2) << "a signed byte";
    EXPECT_EQ(info.rate, 0.25f);
    EXPECT_EQ(info.fraction, 0.5f);
    EXPECT_EQ(info.wordA, 0xAu);
    Send(416, {3u, 5u, Bits(1.0f), Bits(0.75f), 1u, 2u});
    info = Get(3);
    EXPECT_EQ(info.value, 5);
    EXPECT_EQ(info.fraction, 0.75f);
    EXPECT_EQ(info.wordB, 2u);
    // Both texts are replaced together: the empty one clears "First" and the other fills the slot
    // that was empty.
    Send(417, {3u, std::u16string(u""), std::u16string(u"Second")});
    info = Get(3);
    EXPECT_EQ(info.text1, nullptr);
    EXPECT_EQ(std::u16string(info.text2), u"Second");
    Send(415, {3u});
    Get(3, &has);
    EXPECT_EQ(has, 0u);
    // New values and new texts post the same notice code, so a receiver can't tell from the code
    // which of them changed.
    EXPECT_EQ(NoteCodes(), (std::vector<uint32_t>{UiNotifyProgressBarAdded, UiNotifyProgressBar, UiNotifyProgressBar,
                                                  UiNotifyProgressBarRemoving}));
    for (const Note& n : Notes()) EXPECT_EQ(n.words, std::vector<uint32_t>{3});
    info = Get(40, &has);
    EXPECT_EQ(has, 0u);
    EXPECT_EQ(info.index, 0u);
}

TEST_F(MsProgressTest, TheAdvanceKeepsEveryFractionWithinZeroAndOne) {
    Add(0, u"", u"", 0, -0.5f, 0.2f);
    Add(1, u"", u"", 0, 2.0f, 0.9f);
    Add(2, u"", u"", 0, std::numeric_limits<float>::quiet_NaN(), 0.5f);
    // Each fraction gains rate times seconds: 0.2 - 0.5 x 0.2 = 0.1, while 0.9 + 2.0 x 0.2 = 1.3
    // is held at 1. The NaN rate ends at 0 instead of spreading into the fraction.
    OnGame([] { MsCliProgressAdvance(0.2f); });
    EXPECT_NEAR(Get(0).fraction, 0.1f, 1e-6f);
    EXPECT_EQ(Get(1).fraction, 1.0f);
    EXPECT_EQ(Get(2).fraction, 0.0f) << "not a number";
    // Two more steps take bar 0 from 0.1 to 0 and then would reach -0.1, which is held at 0.
    OnGame([] { MsCliProgressAdvance(0.2f); });
    OnGame([] { MsCliProgressAdvance(0.2f); });
    EXPECT_EQ(Get(0).fraction, 0.0f) << "reaches 0 after 0.4 s and stays";
}

TEST_F(MsProgressTest, SlotsTheServerGetsWrongAreDroppedWithALine) {
    Add(5, u"A", u"B", 1, 0.0f, 0.0f);
    LogLines log(2);
    // Index 32 is refused though no bar is there, and index 5 because it is taken; the three
    // messages after them name bars that don't exist. One line each makes five.
    Add(32, u"", u"", 0, 0.0f, 0.0f);
    Add(5, u"Again", u"", 0, 0.0f, 0.0f);
    Send(415, {6u});
    Send(416, {40u, 1u, 0u, 0u, 0u, 0u});
    Send(417, {7u, std::u16string(u"x"), std::u16string(u"y")});
    const auto lines = log.Take();
    EXPECT_EQ(lines.size(), 5u);
    // The refused second add must leave the first bar's text untouched.
    EXPECT_EQ(std::u16string(Get(5).text1), u"A");
    // A reset removes every bar.
    OnGame([] { MsCliContextReset(); });
    uint32_t has = 1;
    Get(5, &has);
    EXPECT_EQ(has, 0u);
}

}  // namespace
