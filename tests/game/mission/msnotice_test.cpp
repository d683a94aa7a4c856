// Mission notices by kind and viewer, gathered texts, window values and scores.
#include "game/mission/mscli_internal.h"
#include "base/file/fileid.h"
#include "game/host/mapops.h"
#include "game/mission/msnotice.h"
#include "text/color/constcolor.h"
#include "game/party/pytest.h"
#include "support/loglines.h"

namespace pytest {
namespace {

// Checks which notice a viewer gets for an event, first in the lookup table alone and then through
// server messages. Message 399 gives a kind and a side. The client compares the side with the
// viewer's own, picks the onlooker, same or other column and posts 0x10000029 with a colour and a
// mark for a second line. Mission must run first, since it sets up the parties from which sides
// and colours are taken. The last tests follow score clocks and check the calls that reach the map
// operations.
constexpr uint32_t kRed = MsNoticeRed, kWhite = MsNoticeWhite, kGreen = MsNoticeGreen;

TEST(MsNoticeTable, KindsZeroToSeventeen) {
    // {kind, onlooker, same, other} as {text, with name, colour, second line}.
    struct Row {
        MsNoticeCell cells[3];
    };
    // An empty cell has text 0, which means no notice for that viewer. Colour 0 leaves the colour
    // to be worked out from the viewer, as in kind 2. MsNoticeSecondByMap leaves the second line
    // to the map's kind.
    const Row rows[MsNoticeKindCount] = {
        {{{}, {2628, false, kRed, 0}, {}}},
        {{{}, {2629, false, kRed, 0}, {}}},
        {{{2632, true, 0, 0}, {2630, false, 0, 0}, {2631, false, 0, 0}}},
        {{{54520, true, 0, 0}, {37712, false, 0, 0}, {54519, false, 0, 0}}},
        {{{}, {2636, false, 0, 0}, {2638, true, 0, 0}}},
        {{{2635, true, 0, 0}, {2633, false, 0, 0}, {2634, false, 0, 0}}},
        {{{2640, true, 0, 0}, {2639, false, kRed, 0}, {}}},
        {{{2641, false, kWhite, 0}, {2641, false, kWhite, 0}, {2641, false, kWhite, 0}}},
        {{{2642, false, kWhite, 0}, {2642, false, kWhite, 0}, {2642, false, kWhite, 0}}},
        {{{2645, true, 0, 0}, {2643, false, 0, 0}, {2644, false, 0, 0}}},
        {{{28139, false, 0, 0}, {28139, false, 0, 0}, {28139, false, 0, 0}}},
        {{{54747, true, MsNoticeRedIfSame, 0}, {54746, false, kRed, 0}, {54745, false, kGreen, 0}}},
        {{{58608, false, MsNoticeRedIfSame, 0}, {58608, false, kRed, 0}, {58608, false, kGreen, 0}}},
        {{{}, {}, {}}},
        {{{2646, false, kWhite, 2653}, {2646, false, kWhite, 2653}, {2646, false, kWhite, 2653}}},
        {{{2647, false, kWhite, 0}, {2647, false, kWhite, 0}, {2647, false, kWhite, 0}}},
        {{{2649, true, 0, 0}, {2648, false, 0, MsNoticeSecondByMap}, {}}},
        {{{2651, true, 0, 0}, {2650, false, 0, MsNoticeSecondByMap}, {}}},
    };
    for (uint32_t kind = 0; kind < MsNoticeKindCount; ++kind)
        for (uint32_t v = 0; v < 3; ++v) {
            const MsNoticeCell got = MsNoticeLookup(kind, MsNoticeViewer(v)), want = rows[kind].cells[v];
            EXPECT_EQ(got.text, want.text) << kind << " " << v;
            EXPECT_EQ(got.withName, want.withName) << kind << " " << v;
            EXPECT_EQ(got.colour, want.colour) << kind << " " << v;
            EXPECT_EQ(got.second, want.second) << kind << " " << v;
        }
    // A kind past the table reads like an empty cell.
    EXPECT_EQ(MsNoticeLookup(18, MsViewerSame).text, 0u);
}

class MsNoticeTest : public PyTest {
protected:
    // A mission with the player's party 2 on side 100 and party 3 on side 200 (colour 4).
    void Mission(uint32_t map, uint32_t onlooker = 0) {
        Instance(map, InstanceExplorable, onlooker);
        Send(427, {2u, 100u, 0u, 0u, 7u, std::u16string(u"Ours")});
        Send(427, {3u, 200u, 0u, 4u, 7u, std::u16string(u"Theirs")});
        Send(464, {2u});
        Send(465, {2u});
        Send(432, {2u, 0u});
        Posts();
    }
    // Posts is emptied here, so notifications with other codes are lost to later checks.
    std::vector<Posted> Notices() {
        std::vector<Posted> out;
        for (const Posted& p : Posts())
            if (p.code == 0x10000029) out.push_back(p);
        return out;
    }
};

TEST_F(MsNoticeTest, ColoursAndColumnsFollowTheViewer) {
    Mission(25);
    // Side 200 is the other side, and kind 0 has an empty cell in that column.
    Send(399, {0u, 200u});  // kind 0 about the other side: nothing
    EXPECT_TRUE(Notices().empty());
    Send(399, {0u, 100u});
    EXPECT_EQ(Notices(), (std::vector<Posted>{{0x10000029, {kRed, 0}}}));
    Send(399, {2u, 100u});  // own side: the viewer's colour, green
    Send(399, {2u, 200u});  // other side: red
    // Green although it is about the other side: kind 11 fixes its colour in the table, unlike
    // kind 2 just before.
    Send(399, {11u, 200u});
    Send(399, {14u, 0u});   // no side: a second line
    EXPECT_EQ(Notices(), (std::vector<Posted>{{0x10000029, {kGreen, 0}}, {0x10000029, {kRed, 0}}, {0x10000029, {kGreen, 0}},
                                             {0x10000029, {kWhite, 1}}}));
    Send(399, {2u, 999u});  // a side no party has
    Send(399, {18u, 100u});
    EXPECT_TRUE(Notices().empty());
}

TEST_F(MsNoticeTest, OnlookersSeeTheSideColourAndKind0Not) {
    Mission(25, 1);
    Send(399, {0u, 100u});
    EXPECT_TRUE(Notices().empty());
    uint32_t colour = 0;
    // Party 3 was created with colour index 4, so an onlooker must see that entry's colour and not
    // red or green.
    OnGame([&] { ConstColorGetRgba(4, &colour); });
    Send(399, {2u, 200u});
    Send(399, {2u, 100u});  // colour index 0: green
    EXPECT_EQ(Notices(), (std::vector<Posted>{{0x10000029, {colour, 0}}, {0x10000029, {kGreen, 0}}}));
}

TEST_F(MsNoticeTest, SecondLineOfKind16DependsOnTheMapKind) {
    Send(390, {12u});
    // Same kind and side in both halves; the map alone turns the second word from 0 to 1.
    Mission(21);  // kind 3: no second line
    Send(399, {16u, 100u});
    EXPECT_EQ(Notices(), (std::vector<Posted>{{0x10000029, {kGreen, 0}}}));
    Mission(25);  // kind 4
    Send(399, {16u, 100u});
    EXPECT_EQ(Notices(), (std::vector<Posted>{{0x10000029, {kGreen, 1}}}));
}

TEST_F(MsNoticeTest, GatheredTextsAndScores) {
    LogLines log(2);
    // The bad text costs one log line but does not hold back the notice, and the accumulator is
    // empty afterwards.
    Send(429, {std::u16string(u"\x0108\x0101")});  // not a valid encoded text
    Send(381, {1u});
    EXPECT_EQ(Notices(), (std::vector<Posted>{{0x10000029, {kGreen, 0}}}));
    EXPECT_EQ(log.Count("MsCliOnTextNotice"), 1);
    OnGame([] { EXPECT_EQ(MsCliGet()->textAccumulator.Count(), 0u); });
    Send(420, {3u, 2u, 0u, std::u16string(u"Time"), 5u, std::u16string(u""), 0u, 0u, 0u});
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x100000AE}));
    // The clock starts from 0 on arrival and runs in milliseconds.
    Advance(1500);
    OnGame([] { EXPECT_EQ(MsCliGetScoreTime(3), 1500u); });
    // 423 stops the clock at 400: a further second does not change it.
    Send(423, {3u, 400u});
    Advance(1000);
    OnGame([] { EXPECT_EQ(MsCliGetScoreTime(3), 400u); });
    // 422 sets it running again from 100, so 50 ms later it reads 150.
    Send(422, {3u, 100u});
    Advance(50);
    OnGame([] { EXPECT_EQ(MsCliGetScoreTime(3), 150u); });
    Send(421, {3u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x100000AF, {3}}}));
    // A removed score reads 0, the same as one that has just started.
    OnGame([] { EXPECT_EQ(MsCliGetScoreTime(3), 0u); });
}

TEST_F(MsNoticeTest, WorldEffectsReachTheMap) {
    // Static, since the map operations are plain function pointers and cannot capture. Clearing it
    // keeps a repeated run in the same process from seeing old calls.
    static std::vector<std::string> calls;
    calls.clear();
    static GameMapOps map{};
    map.envFade = [](uint32_t a, uint32_t b, float seconds) {
        // The message gives 2500 milliseconds and the operation takes 2.5 seconds; multiplying
        // back gives a whole number to compare.
        calls.push_back("fade " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(int(seconds * 1000)));
    };
    // Null names mean that the override is taken away; otherwise there are six names of three
    // units, written here as file ids.
    map.envOverride = [](const char16_t (*names)[3], uint32_t flag) {
        std::string line = names ? "override " + std::to_string(flag) : "remove";
        for (uint32_t k = 0; names && k < 6; ++k) line += " " + std::to_string(FileNameToId(names[k]));
        calls.push_back(line);
    };
    OnGame([] { GameSetMapOps(&map); });
    Send(398, {3u, 4u, 2500u});
    Send(424, {1u});
    Send(424, {2u});
    // Value 7 is neither set nor remove and must add no call, so the list ends with "remove".
    Send(424, {7u});
    OnGame([] { GameSetMapOps(nullptr); });
    EXPECT_EQ(calls, (std::vector<std::string>{"fade 3 4 2500", "override 1 158346 277110 33265 277110 277110 158358",
                                               "remove"}));
}

}  // namespace
}  // namespace pytest
