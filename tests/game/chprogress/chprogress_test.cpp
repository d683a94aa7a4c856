// Local player progress: deltas announced once per frame, the chat line of value 9
// with its tier, the flag word, titles, track texts, named points, and indexes the
// server cannot make the client grow without bound.
#include <gtest/gtest.h>

#include <deque>

#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "game/char/chcontext.h"
#include "game/chmsg/chneighbours.h"
#include "game/chmsg/topictest.h"
#include "game/chprogress/chprogress.h"
#include "game/host/viewops.h"
#include "peer/gamerole.h"
#include "support/loglines.h"
#include "text/text/text.h"

namespace {

using namespace chtopic;

// Drives the local player's progress messages through ChCliProgressApply and checks the stored
// values, the notices, the view calls and the chat lines. Announcements of single changes are
// deferred: the fixture's view table queues the function here, and EndFrame runs the queue as the
// end of a frame would. A test therefore sends, looks, ends the frame and looks again. The queue
// and the two records beside it are static, so the fixture's constructor empties them before each
// test.
std::deque<void (*)()>& Deferred() {
    static std::deque<void (*)()> q;
    return q;
}
// Each row starts with the call it records: 0 is showGain with agent and value, 1 is showCounter
// with agent, kind and value.
std::vector<std::vector<uint32_t>>& ViewCalls() {
    static std::vector<std::vector<uint32_t>> calls;
    return calls;
}
std::vector<std::u16string>& ChatLines() {
    static std::vector<std::u16string> lines;
    return lines;
}

// The topic registered with the character context before any test's context exists.
const bool g_chProgressInstalled = [] {
    // The variable exists only so that this runs during static initialisation, ahead of main and
    // of any fixture.
    ChCliProgressInstall();
    CatGameRoutesReset();
    return true;
}();

class ChProgress : public ContextTest {
protected:
    ChProgress() : feed_(Ids(), [](const void* r) { ChCliProgressApply(ChCliProgressTopic(), r); }) {
        Deferred().clear();
        ViewCalls().clear();
        ChatLines().clear();
        views_.deferCall = [](void (*fn)()) { Deferred().push_back(fn); };
        views_.showGain = [](AgentId a, uint32_t v) { ViewCalls().push_back({0, a, v}); };
        views_.showCounter = [](AgentId a, uint32_t k, uint32_t v) { ViewCalls().push_back({1, a, k, v}); };
        GameSetViewOps(&views_);
        neighbours_.showText = [](uint32_t channel, const char16_t* text) {
            // Checked inside the callback, so a line on another channel fails whichever test
            // caused it.
            EXPECT_EQ(channel, 10u);
            ChatLines().push_back(text);
        };
        ChCliSetNeighbourOps(&neighbours_);
    }
    // Both tables are members, so they are withdrawn before the fixture is gone.
    ~ChProgress() override {
        GameSetViewOps(nullptr);
        ChCliSetNeighbourOps(nullptr);
    }
    // The mutation test at the end spells out the same ids, so a new one belongs in both places.
    static std::vector<uint32_t> Ids() {
        return {141, 143, 144, 145, 176, 224, 234, 235, 236, 237, 238, 239, 240, 243, 244, 245, 246, 247, 248};
    }
    static void EndFrame() {
        while (!Deferred().empty()) {
            void (*fn)() = Deferred().front();
            // Taken off the queue before it runs, so a function that defers another call may add
            // to the queue safely; the loop then runs that one as well.
            Deferred().pop_front();
            fn();
        }
    }
    // Takes every notice but returns only the progress indexes, so other notices waiting at that
    // moment are lost to later checks.
    std::vector<uint32_t> ProgressPosts() {
        std::vector<uint32_t> indexes;
        for (const Notice& n : notices_.Take())
            if (n.code == UiNotifyProgressValue) indexes.push_back(n.Value());
        return indexes;
    }
    static ChCliProgressState& S() { return ChCliProgressTopic(); }

    Feed feed_;
    GameViewOps views_{};
    ChCliNeighbourOps neighbours_{};
};

TEST_F(ChProgress, TwoDeltasInOneFrameGiveOneAnnouncement) {
    feed_.Send(239, {2u, 5u});
    feed_.Send(239, {2u, 3u});
    // The second delta joins the announcement already pending instead of queuing another; the
    // value read after the frame is 5 + 3.
    EXPECT_EQ(Deferred().size(), 1u);
    EXPECT_TRUE(ProgressPosts().empty());
    EndFrame();
    EXPECT_EQ(ProgressPosts(), std::vector<uint32_t>{2});
    EXPECT_EQ(ChCliGetPlayerStat(S(), 2), 8u);
    EndFrame();
    EXPECT_TRUE(ProgressPosts().empty());
}

TEST_F(ChProgress, ValueNineShowsAChatLineWithItsTier) {
    for (uint32_t value : {11u, 16u}) {
        // The message carries a difference, so the wanted value is reached from the present one:
        // 11 - 0, then 16 - 11. Ending the frame inside the loop gives each value its own chat
        // line.
        feed_.Send(239, {9u, value - ChCliGetPlayerStat(S(), 9)});
        EndFrame();
    }
    const std::u16string tier10 = TextEncodeStringArgs(84410, TextParamNum1, 11, TextParamNum2, 10, TextParamEnd);
    const std::u16string tier15 = TextEncodeStringArgs(84410, TextParamNum1, 16, TextParamNum2, 15, TextParamEnd);
    EXPECT_EQ(ChatLines(), (std::vector<std::u16string>{tier10, tier15}));
    // 10 still belongs to tier 5 while 11 is in tier 10, so a tier starts one above its number.
    EXPECT_EQ(ChCliStatTier(10), 5u);
}

TEST_F(ChProgress, TheWholeSetPostsOnlyForValuesThatWereAnnouncedNonzero) {
    uint32_t values[ChCliStatCount] = {};
    values[4] = 7;
    std::vector<Field> fields(std::begin(values), std::end(values));
    feed_.Send(234, fields);
    // Value 4 went from 0 to 7 without a post. Only the step from 7 to 8 posts, and the values
    // that stay 0 are silent both times.
    EXPECT_TRUE(ProgressPosts().empty());
    fields[4] = 8u;
    feed_.Send(234, fields);
    EXPECT_EQ(ProgressPosts(), std::vector<uint32_t>{4});
}

TEST_F(ChProgress, GainsShowOnTheControlledCharacterButNotLosses) {
    ChCliBase own(77, 0x30000001);
    C()->controlled = &own;
    feed_.Send(239, {0u, 5u});
    feed_.Send(239, {5u, 2u});
    feed_.Send(239, {3u, uint32_t(-4)});
    // The context holds the address of a local object, so it is cleared before the test ends. The
    // view calls were made during Send and need no end of frame.
    C()->controlled = nullptr;
    // A gain in value 0 goes to showGain, one in value 5 to showCounter as kind 3, and the loss of
    // 4 shows nothing.
    EXPECT_EQ(ViewCalls(), (std::vector<std::vector<uint32_t>>{{0, 77, 5}, {1, 77, 3, 2}}));
    EndFrame();
    // The loss is still stored: 0 - 4 wraps, and the value is read back as the same unsigned word.
    EXPECT_EQ(ChCliGetPlayerStat(S(), 3), uint32_t(-4));
}

TEST_F(ChProgress, AResetBeforeTheFrameEndsLeavesNothingToAnnounce) {
    feed_.Send(239, {1u, 5u});
    // The function is already queued and a reset cannot take it back, so it has to cope with state
    // that was emptied meanwhile.
    ChCliReset();
    EndFrame();  // the deferred announcement finds nothing pending
    EXPECT_TRUE(ProgressPosts().empty());
    EXPECT_EQ(ChCliGetPlayerStat(S(), 1), 0u);
}

TEST_F(ChProgress, FlagsTitlesAndTracks) {
    S().flags = 0x6;
    feed_.Send(240, {0x1u, 0x3u});
    // The first field holds the new bits and the second the mask: 6 without the bits of 3 is 4,
    // and adding 1 gives 5. Bit 2 lies outside the mask and survives.
    EXPECT_EQ(S().flags, 0x5u);
    EXPECT_EQ(ChCliGetLocalFlagBit(S(), 2), 1u);

    notices_.Take();
    feed_.Send(246, {3u, 9u});  // no title yet
    EXPECT_TRUE(notices_.Take().empty());
    feed_.Send(247, {3u, 1u, 0u, 2u, 3u, 4u, 5u, 6u, 7u, std::u16string(u"a"), std::u16string(u"")});
    feed_.Send(247, {5u, 1u, 4u, 2u, 3u, 4u, 5u, 6u, 7u, std::u16string(u"b"), std::u16string(u"c")});
    feed_.Send(246, {3u, 9u});
    EXPECT_EQ(ChCliGetTitleValue(S(), 3), 9u);
    uint32_t it = 0;
    EXPECT_EQ(ChCliEnumTitles(S(), &it), 3u);
    EXPECT_EQ(ChCliEnumTitles(S(), &it), 5u);
    EXPECT_EQ(ChCliEnumTitles(S(), &it), 0xFFFFFFFFu);
    // Setting title 5 to 0 takes it out of the enumeration, which now goes from 3 straight to the
    // end value.
    feed_.Send(246, {5u, 0u});
    it = 0;
    EXPECT_EQ(ChCliEnumTitles(S(), &it), 3u);
    EXPECT_EQ(ChCliEnumTitles(S(), &it), 0xFFFFFFFFu);

    const std::u16string text = TextEncodeString(5);
    feed_.Send(244, {2u, 1u, 25u, text});
    EXPECT_EQ(std::u16string(ChCliGetTrackText(S(), 2, 0, 0)), text);
    // The rank 25 is shown as the two numbers 2 and 5.
    const std::u16string rank = ChCliFormatTitleRank(1, 25);
    // A server's text goes in only when the string files hold its ids (none in this test).
    EXPECT_EQ(rank, std::u16string(TextEncodeStringArgs(33145, TextParamNum1, 2, TextParamNum2, 5, TextParamEnd)));
    EXPECT_EQ(std::u16string(ChCliGetTrackText(S(), 2, 1, 1)),
              std::u16string(TextConcat(TextEncodeString(10),
                                        TextEncodeStringArgs(33146, TextParamSeg1,
                                                             TextFromOutside(text.c_str(), "test"), TextParamSeg2,
                                                             rank.c_str(), TextParamEnd))));
    ChCliReset();
    // Track 2 was the only one sent, so the list had grown to the slots 0 to 2.
    EXPECT_EQ(S().tracks.Count(), 3u);  // kept across servers
    EXPECT_EQ(S().titles.Count(), 0u);
}

TEST_F(ChProgress, NamedPointsAreSetChangedAndClearedOnlyByTheirId) {
    feed_.Send(141, {4u, W(1.0f), W(2.0f), 3u, 7u, 8u, 9u, std::u16string(u"p")});
    feed_.Send(144, {4u, 70u});
    feed_.Send(145, {4u, 90u});
    feed_.Send(145, {5u, 90u});  // an empty slot
    ChCliNamedPointInfo info{};
    ASSERT_EQ(ChCliGetNamedPoint(S(), 4, &info), 1u);
    EXPECT_EQ(info.x, 1.0f);
    EXPECT_EQ(info.plane, 3u);
    // Message 144 replaced the 8 sent with the point; 145 set the second value in the same way,
    // and its twin for slot 5 made no point there.
    EXPECT_EQ(info.value8, 70u);
    EXPECT_EQ(info.second, 90u);
    EXPECT_EQ(std::u16string(info.name), u"p");
    uint32_t it = 0;
    // Slots 0 to 3 are empty and are passed over, so the first result is point 4.
    EXPECT_EQ(ChCliEnumNamedPoints(S(), &it, &info), 1u);
    EXPECT_EQ(info.id, 4u);
    EXPECT_EQ(ChCliEnumNamedPoints(S(), &it, &info), 0u);
    feed_.Send(143, {4u});
    EXPECT_EQ(ChCliGetNamedPoint(S(), 4, &info), 0u);
    // The id was 4 from the call before, so a failed lookup clears the caller's struct.
    EXPECT_EQ(info.id, 0u);
    size_t posts = 0;
    for (const Notice& n : notices_.Take()) posts += n.code == UiNotifyNamedPoint;
    // One post each for 141, 144, 145 and 143; the 145 for the empty slot adds none.
    EXPECT_EQ(posts, 4u);
}

TEST_F(ChProgress, IndexesBeyondOurBoundsAreLoggedAndDropped) {
    LogLines log(2);
    feed_.Send(239, {15u, 1u});
    feed_.Send(247, {ChCliTitleMax, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, std::u16string(u""), std::u16string(u"")});
    // The largest index is the sharp case, because index + 1 wraps to 0 and a size worked out that
    // way would look small.
    feed_.Send(244, {0xFFFFFFFFu, 0u, 0u, std::u16string(u"")});
    feed_.Send(141, {ChCliNamedPointMax, 0u, 0u, 0u, 0u, 0u, 0u, std::u16string(u"")});
    EXPECT_EQ(log.Take().size(), 4u);
    EXPECT_EQ(S().titles.Count() + S().tracks.Count() + S().points.Count(), 0u);
    // The dropped delta must not have queued an announcement either.
    EXPECT_TRUE(Deferred().empty());
}

TEST_F(ChProgress, OwnNameTeamAndPlayerWord) {
    const std::u16string me = GameRoleEncodedName(u"Me");
    feed_.Send(176, {me});
    feed_.Send(243, {0x616E696Du});
    notices_.Keep(UiNotifyPlayerWord12, 8);
    feed_.Send(245, {12u, 99u});
    EXPECT_EQ(std::u16string(ChCliTextGet(C()->ownName)), me);
    EXPECT_EQ(C()->ownTeam, 0x616E696Du);
    EXPECT_EQ(C()->players[12].word12, 99u);
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Word(0), 12u);
}

// Name plates build texts around the own name, whose checks are fatal: a name that is
// no valid encoded text (plain words, a reference left open, nothing) is logged and
// dropped, and the name held before stays.
TEST_F(ChProgress, AnOwnNameThatIsNoEncodedTextIsDropped) {
    const std::u16string me = GameRoleEncodedName(u"Me");
    feed_.Send(176, {me});
    // Without its last unit the encoded name is a reference left open.
    const std::u16string open = me.substr(0, me.size() - 1);
    for (const std::u16string& bad : {std::u16string(u"Ada Velmora"), open, std::u16string()}) {
        // Made anew for each name, so each must give exactly one line of its own.
        LogLines log(2);
        feed_.Send(176, {bad});
        const std::vector<std::string> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("ChCliProgressApply"), std::string::npos) << lines[0];
        EXPECT_EQ(std::u16string(ChCliTextGet(C()->ownName)), me);
    }
}

TEST_F(ChProgress, ThePreferenceChangeSetsItsValuesAndFlagsAndPostsTwice) {
    Prefs prefs;
    std::vector<Field> f{7u, 3u};
    notices_.Keep(UiNotifySkillBarChanged, 4);
    notices_.Take();
    feed_.Send(224, f);
    // The second field goes to preference 34, while the 20 in preference 35 and the five flags are
    // set without being in the message.
    EXPECT_EQ(PrefGetValue(34), 3u);
    EXPECT_EQ(PrefGetValue(35), 20u);
    for (uint32_t flag = 73; flag <= 77; ++flag) EXPECT_EQ(PrefGetFlag(flag), 1) << flag;
    std::vector<Notice> n;
    // Only the two codes of interest are picked out, with their order kept, so other notices do
    // not disturb the count.
    for (Notice& x : notices_.Take())
        if (x.code == UiNotifyPlayerSkillSet || x.code == UiNotifySkillBarChanged) n.push_back(x);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].code, UiNotifyPlayerSkillSet);
    EXPECT_EQ(n[0].Value(), 3u);
    EXPECT_EQ(n[1].Word(0), 7u);
}

TEST(ChProgressMutation, MutatedMessagesNeverReachAFatalCheck) {
    struct Env : ContextTest {
        void TestBody() override {}
    } env;
    Prefs prefs;  // message 224 writes preferences, which start-up loads before any server
    MutationLoop({141, 143, 144, 145, 176, 224, 234, 235, 236, 237, 238, 239, 240, 243, 244, 245, 246, 247, 248}, 127,
                 4000, [](const void* r) { ChCliProgressApply(ChCliProgressTopic(), r); },
                 [](std::mt19937& rng) -> uint32_t { return rng() % 3 ? rng() % 20 : HostileNumber(rng); });
}

}  // namespace
