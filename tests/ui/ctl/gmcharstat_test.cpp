// The stat line's live tooltip: the notification it listens to, the messages that make
// it fetch its text again (stat 13 follows stats 13 and 14), and the texts of stats
// without numbers.
#include "ui/ctl/gmcharstat.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/notify/uinotify.h"
#include "frame/ctltext/ctltext.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "game/chprogress/chprogress.h"
#include "game/chstate/chstatetest.h"
#include "game/chstate/chtopics.h"
#include "support/loglines.h"
#include "text/char/constattrib.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictlsmall.h"

namespace {

// Hands one notification straight to the source, with no frame tree behind it. The index of the
// changed stat travels in the pointer argument as a plain integer and is not an address; a result
// of 1 means the text must be fetched again.
uint32_t CsAsk(GmCharStatTipSource& s, uint32_t msgId, uintptr_t changed) {
    const FrameMsg msg{1, msgId, nullptr, 0, 0, 0};
    return s.OnMessage(&msg, reinterpret_cast<void*>(changed), nullptr);
}

}  // namespace

// Covers the notification list, the answer to each message and the fixed texts, using bare sources
// without frames.
TEST(GmCharStatTipTest, StatThirteenFollowsStatsThirteenAndFourteen) {
    GmCharStatTipSource thirteen(13), nine(9);
    TArray<uint32_t> ids;
    thirteen.GetNotifications(&ids);
    // Compares the whole list, so an additional id fails the test as much as a lacking one.
    EXPECT_EQ(std::vector<uint32_t>(ids.Data(), ids.Data() + ids.Count()),
              (std::vector<uint32_t>{UiNotifyProgressValue}));
    struct Case {
        uint32_t msg;
        uintptr_t changed;
        uint32_t thirteen, nine;
    };
    // Both the message and the index have to fit. Index 14 counts for source 13 under the progress
    // message but not under the attribute message. Source 9 answers 0 even to its own index, since
    // its text has no number that could go stale.
    for (const Case& c : {Case{UiNotifyProgressValue, 13, 1, 0}, Case{UiNotifyProgressValue, 14, 1, 0},
                          Case{UiNotifyProgressValue, 12, 0, 0}, Case{UiNotifyProgressValue, 9, 0, 0},
                          Case{UiNotifyAttribute, 14, 0, 0}, Case{46, 13, 0, 0}}) {
        EXPECT_EQ(CsAsk(thirteen, c.msg, c.changed), c.thirteen) << std::hex << c.msg << " " << c.changed;
        EXPECT_EQ(CsAsk(nine, c.msg, c.changed), c.nine) << std::hex << c.msg << " " << c.changed;
    }
    // Texts of stats without numbers.
    EXPECT_EQ(std::u16string(nine.GetText()), std::u16string(TextEncodeString(769)));
    // Stat 4 gets text 3, where stat 9 gets its own text 769.
    GmCharStatTipSource other(4);
    EXPECT_EQ(std::u16string(other.GetText()), std::u16string(TextEncodeString(3)));
    // The factory record makes a source of its stat.
    const GmCharStatTipFactory f = GmCharStatTipFactoryFor(9);
    // The create function receives the address of the record's base and finds the stat through it,
    // so the record has to be alive during the call. The source it returns belongs to the caller,
    // hence the delete below.
    UiTipSource* made = f.base.create(&f.base);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::u16string(made->GetText()), std::u16string(TextEncodeString(769)));
    delete made;
}

// The texts against the character client's own records: the raise part of the
// attribute tooltip adds the shortfall when the free points do not cover the cost,
// the stat-13 tooltip counts what is missing to stat 14, the stat line shows and
// follows the client's value, and a stat without a name is logged.
namespace {

constexpr AgentId kCsvAgent = 7;
constexpr uint32_t kCsvAttribute = 17;  // belongs to profession 1

// Fills the character client through its own message handlers, so the tooltips under test read
// records made by the handlers and not values planted in them.
class GmCharStatValues : public chstatetest::ChStateTest {
protected:
    void SetUp() override {
        chstatetest::ChStateTest::SetUp();
        // Gives the test agent the profession that kCsvAttribute belongs to.
        chstatetest::P().professions[kCsvAgent] = {1, 0, 0};
    }
    // Sends one attribute message: the first word is the message id, the second the agent. The
    // handler has to answer 1, so a record it does not take shows up here and not as a wrong text
    // later.
    static void Attrib(std::initializer_list<uint32_t> words) {
        std::vector<uint32_t> record = chstatetest::Msg(words);
        EXPECT_EQ(ChCliAttribOnMessage(ChCliAttribs(), record.data()), 1u);
    }
    // The stats message carries the whole table, so the current values are copied first and one is
    // replaced. With zeros in the other places, setting stat 14 would wipe out the stat 13 set
    // just before it. The index must be below ChCliStatCount.
    static void Stats(uint32_t index, uint32_t value) {
        uint32_t values[ChCliStatCount] = {};
        for (uint32_t i = 0; i < ChCliStatCount; ++i) values[i] = ChCliGetPlayerStat(i);
        values[index] = value;
        ChCliOnStats(ChCliProgressTopic(), values);
    }
};

TEST_F(GmCharStatValues, RaiseTextAddsTheShortfallOnlyWhenPointsRunShort) {
    struct Case {
        uint32_t points, base;
        int32_t shortfall;  // 0: no shortfall text
    };
    // Rank 5 costs 6 to raise, rank 0 costs 1.
    Attrib({56, kCsvAgent, 0, 0});
    // The shortfall is the cost less the free points: at rank 5 with 2 points it is 6 - 2 = 4, and
    // at rank 0 with none it is 1 - 0 = 1. With exactly 6 points for a cost of 6 nothing is
    // missing and the second text stays away.
    for (const Case& c : {Case{100, 5, 0}, Case{6, 5, 0}, Case{5, 5, 1}, Case{2, 5, 4}, Case{0, 0, 1}}) {
        Attrib({57, kCsvAgent, c.points});
        Attrib({60, kCsvAgent, kCsvAttribute, c.base, c.base});
        // Looked up after both messages, so that nextCost belongs to the rank just set.
        const ChCliAttribEntry* e = ChCliGetAttribute(kCsvAgent, kCsvAttribute);
        ASSERT_NE(e, nullptr);
        const std::u16string name = TextEncodeString(ConstGetAttributeName(kCsvAttribute));
        TArray<char16_t> want;
        TextEncodeStringArgsTo(&want, 711, TextParamNum1, e->nextCost, TextParamNum2, c.base, TextParamNum3,
                               c.base + 1, TextParamSeg1, name.c_str());
        // The shortfall text follows the raise text in the same buffer, with text 2 put in twice
        // between them; the order counts because the encoded strings are compared whole.
        if (c.shortfall) {
            TextAppendStringTo(&want, 2);
            TextAppendStringTo(&want, 2);
            TextAppendStringArgsTo(&want, 712, TextParamSeg1, name.c_str(), TextParamNum1, c.shortfall);
        }
        TArray<char16_t> got;
        GmTipCharAttribText(&got, GmTipAttribStyleRaise, kCsvAgent, kCsvAttribute);
        EXPECT_EQ(std::u16string(got.Data()), std::u16string(want.Data())) << c.points << " " << c.base;
    }
}

// Equal base and effective ranks select text 707. A difference in either direction selects 708, as
// with 3 raised to 5 and 4 lowered to 2.
TEST_F(GmCharStatValues, RankTextTellsAChangedRankApart) {
    Attrib({56, kCsvAgent, 10, 0});
    const std::u16string name = TextEncodeString(ConstGetAttributeName(kCsvAttribute));
    for (const auto& [base, effective, id] :
         {std::tuple{3u, 3u, 707u}, std::tuple{3u, 5u, 708u}, std::tuple{4u, 2u, 708u}}) {
        Attrib({60, kCsvAgent, kCsvAttribute, base, effective});
        TArray<char16_t> got;
        GmTipCharAttribText(&got, GmTipAttribStyleRank, kCsvAgent, kCsvAttribute);
        EXPECT_EQ(std::u16string(got.Data()),
                  std::u16string(TextEncodeStringArgs(id, TextParamNum1, base, TextParamNum2, effective,
                                                      TextParamSeg1, name.c_str())))
            << base << " " << effective;
    }
}

// For 40 of 100 the text gets 100 - 40 = 60 missing. When nothing is missing, as with 90 of 90,
// the same text 773 is still used with a 0. One source serves all pairs, so it has to read the
// stats at each GetText.
TEST_F(GmCharStatValues, StatThirteenTooltipCountsWhatIsMissingToStatFourteen) {
    GmCharStatTipSource thirteen(13);
    for (const auto& [have, need] : {std::pair{40u, 100u}, std::pair{0u, 250u}, std::pair{90u, 90u}}) {
        Stats(13, have);
        Stats(14, need);
        EXPECT_EQ(std::u16string(thirteen.GetText()),
                  std::u16string(TextEncodeStringArgs(773, TextParamNum1, need - have, TextParamNum2, need)))
            << have << " of " << need;
    }
}

// Adds a root frame to the client state. The frames are created after the state and destroyed
// before it, so a stat line does not outlive the records it reads.
class GmCharStatLine : public GmCharStatValues {
protected:
    void SetUp() override {
        GmCharStatValues::SetUp();
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        GmCharStatValues::TearDown();
    }
    // Walks from the stat frame to its line and on to the value child, then asks that child for
    // its encoded source, which is why the tests compare with encoded texts. An absent child or an
    // empty source gives an empty string.
    static std::u16string Shown(FrameId stat) {
        const FrameId line = FrameGetChild(stat, GmCharStatChildLine);
        const FrameId value = line ? FrameGetChild(line, UiCtlStatChildValue) : 0;
        TArray<char16_t> source;
        if (value) FrameSendMsg(value, CtlMsgTextGetSource, nullptr, &source);
        return source.Count() ? std::u16string(source.Data()) : std::u16string();
    }
};

TEST_F(GmCharStatLine, ShowsAndFollowsTheClientsValueAndLogsAStatWithoutName) {
    // Set before the frames exist, so the first text shown has to come from the values the client
    // already holds.
    Stats(9, 12);
    Stats(4, 3);
    // Has to stand before the frames are created, because the missing name is logged while they
    // are being set up.
    LogLines log(2);
    uint32_t nine = 9, four = 4;
    const FrameId a = FrameCreate(0, 0, 1, &GmCharStatProc, &nine, nullptr);
    const FrameId b = FrameCreate(0, 0, 2, &GmCharStatProc, &four, nullptr);
    EXPECT_EQ(Shown(a), std::u16string(TextEncodeStringArgs(4, TextParamNum1, 12)));
    EXPECT_EQ(Shown(b), std::u16string(TextEncodeStringArgs(4, TextParamNum1, 3)));
    // Exactly one line, though the name is missing only for the second frame.
    EXPECT_EQ(log.Count("GmCharStat has no name for stat 4."), 1);
    // A change of stat 9 reaches only its own line.
    Stats(9, 30);
    Stats(4, 8);
    // The client already holds 30 for stat 9, but this notification names stat 4, so the line
    // keeps its old 12. Only the one naming stat 9 makes it read the new value.
    FrameSendMsg(a, UiNotifyProgressValue, reinterpret_cast<void*>(uintptr_t{4}), nullptr);
    EXPECT_EQ(Shown(a), std::u16string(TextEncodeStringArgs(4, TextParamNum1, 12)));
    FrameSendMsg(a, UiNotifyProgressValue, reinterpret_cast<void*>(uintptr_t{9}), nullptr);
    EXPECT_EQ(Shown(a), std::u16string(TextEncodeStringArgs(4, TextParamNum1, 30)));
}

}  // namespace
