// The tournament table, the feat lists and the observable-match list played through
// the game connection, with the stage and match-list timing on the simulated clock.
#include "client/catalog/catwire.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/mslists.h"
#include "game/party/pytest.h"
#include "support/loglines.h"

namespace pytest {
namespace {

// Packs server messages, feeds them to the client connection, and checks what the getters return,
// what the client sends back and what it posts. Stage rows, table rebuilds and matches arrive one
// message at a time, and a closing message makes them current, so the order of deliveries matters.
// Out, Posts and Codes hand over what has gathered and start afresh, which is why a bare call to
// Posts clears the slate before a step. Advance moves the clock on which the resend limits are
// measured.
constexpr uint32_t kMapKind4 = 25;
// Map ids, not kinds: map 298 is of kind 15, as map 25 is of kind 4.
constexpr uint32_t kMapKind15 = 298;

class MsListsTest : public PyTest {
protected:
    void Raw(const CatWire& w) {
        // ASSERT returns from the lambda alone, so a refused delivery fails the test but does not
        // stop it.
        OnGame([&] { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); });
    }
    // 372 for tournament `id` of `kind` in `state`, starting `startIn` seconds after receipt.
    void Tournament(uint32_t id, uint32_t kind = 1, uint32_t state = 1, uint32_t startIn = 100, uint32_t msg = 372) {
        // The age (10 s) is taken off the receipt time.
        CatWire w(msg);
        // The start field has the age added back: startIn 200 goes out as 210 with age 10, which
        // leaves 200 seconds at receipt, the figure the notice test expects.
        w.U32(id).U8(kind).U32(500).U32(0).U32(10).U32(0).U32(0).U32(startIn + 10);
        w.U8(0).U8(0).U8(11).U8(12).U8(13);
        for (uint32_t k = 0; k < 5; ++k) w.U16(k);
        w.U32(19).U8(20).U8(21).U32(22).U8(state);
        Raw(w);
    }
    // A row carries no tournament or stage. Rows wait in pendingRows until message 380 names their
    // owner and version. The 0xFFFF field must read back as -1, so it is checked as a signed
    // 16-bit value.
    void Row(uint32_t value) {
        CatWire w(379);
        w.U16(value).Str(u"Team").Str(u"TAG").U16(0xFFFF);
        for (uint32_t k = 0; k < 4; ++k) w.U8(k);
        w.U16(1).U16(2).U8(1).U8(2).U8(3).U8(4).U16(5).U16(6).U32(7).U32(8).U32(9).U8(10);
        Raw(w);
    }
    void Feat(uint32_t category, uint32_t subKey, uint32_t index, const std::u16string& text,
              const std::vector<std::u16string>& names) {
        CatWire w(401);
        w.U16(category).U8(1).U8(subKey).U8(index).U32(7).Str(text).U8(uint32_t(names.size()));
        for (const auto& n : names) w.Str(n);
        Raw(w);
    }
};

TEST_F(MsListsTest, StageRequestsWithinTwoSecondsAnswerFromTheRecord) {
    Tournament(3);
    Row(11);
    Row(12);
    // Tournament 3, stage 1, version 5: claims the two rows just delivered.
    Send(380, {3u, 1u, 5u});
    OnGame([] {
        EXPECT_EQ(MsCliGetTournamentRowCount(3, 1), 2u);
        EXPECT_EQ(MsCliGetTournamentRow(3, 1, 1)->rank, 2u);
        EXPECT_EQ(MsCliGetTournamentRow(3, 1, 0)->value3, -1);
        EXPECT_NE(MsCliRequestTournamentStage(3, 1), nullptr);
    });
    EXPECT_TRUE(Out().empty());
    // 2.5 seconds after the rows came the record is too old to answer, so a request goes out
    // quoting the held version 5.
    Advance(2500);
    OnGame([] { EXPECT_EQ(MsCliRequestTournamentStage(3, 1), nullptr); });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{154, {3, 1, 5}}}));
    // The record is now 3.5 seconds old, but the request was sent 1 second ago, and sending
    // restarts the two-second window.
    Advance(1000);
    OnGame([] { EXPECT_NE(MsCliRequestTournamentStage(3, 1), nullptr); });
    EXPECT_TRUE(Out().empty());
    // After more than a minute the held version is no longer quoted: the same stage is asked for
    // with version 0.
    Advance(61000);
    OnGame([] {
        EXPECT_EQ(MsCliRequestTournamentStage(3, 1), nullptr);
        EXPECT_EQ(MsCliRequestTournamentStage(3, 7), nullptr);  // no stage record: version 0
        EXPECT_EQ(MsCliRequestTournamentStage(4, 1), nullptr);  // no tournament: nothing sent
    });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{154, {3, 1, 0}}, {154, {3, 7, 0}}}));
}

TEST_F(MsListsTest, MatchListRefreshWithin15SecondsOnlyBroadcasts) {
    OnGame([] { MsCliRequestMatchList(); });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{147, {}}}));
    Advance(10000);
    Posts();
    OnGame([] { MsCliRequestMatchList(); });
    EXPECT_TRUE(Out().empty());
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x1000010C}));
    // This makes 15 seconds since the request that was sent, and the limit has just run out. The
    // call at 10 seconds sent nothing and did not restart it.
    Advance(5000);
    OnGame([] { MsCliRequestMatchList(); });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{147, {}}}));
}

TEST_F(MsListsTest, RebuildIsSeenOnlyWhenCommitted) {
    Tournament(2);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x10000159}));
    // 370 opens a rebuild and 371 commits it. In between, getters still read the old table, so
    // tournament 2 stays visible and 5 does not.
    Send(370);
    Tournament(5);
    OnGame([] {
        EXPECT_NE(MsCliGetTournament(2), nullptr);
        EXPECT_EQ(MsCliGetTournament(5), nullptr);
    });
    EXPECT_TRUE(Codes().empty()) << "no change announced during a rebuild";
    // The commit replaces the table as a whole: 2 was not sent again, so it is gone.
    Send(371);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x10000113, 0x10000159}));
    OnGame([] {
        EXPECT_EQ(MsCliGetTournament(2), nullptr);
        EXPECT_EQ(MsCliGetTournamentCount(), 1u);
        uint32_t cursor = 0;
        EXPECT_EQ(MsCliNextTournament(&cursor)->id, 5u);
        EXPECT_EQ(MsCliNextTournament(&cursor), nullptr);
    });
    Send(376, {5u, 9u, 4u, std::u16string(u"Us")});
    Send(377, {5u, 8u});  // another value: kept
    OnGame([] { EXPECT_EQ(MsCliGetTournamentPartyValue(5), 9u); });
    // Removing the tournament takes the party's value with it, so the getter falls back to 0.
    Send(373, {5u});
    OnGame([] {
        EXPECT_EQ(MsCliGetTournamentPartyValue(5), 0u);
        EXPECT_EQ(MsCliGetTournamentCount(), 0u);
    });
    // Ids past the bound and unknown tournaments are logged and dropped.
    LogLines log(2);
    Tournament(MsTournamentIdLimit);
    Send(373, {77u});
    // No rebuild is open here, so this commit is the third message to be logged.
    Send(371);
    EXPECT_EQ(log.Count("MsCliOnTournament"), 3);
    Row(1);
    Send(380, {77u, 0u, 1u});  // rows for a missing tournament are dropped silently
    OnGame([] { EXPECT_TRUE(MsCliGet()->lists.pendingRows.empty()); });
}

TEST_F(MsListsTest, NoticeNamesTheSoonestTournamentOfTheParty) {
    Instance(kMapKind4, InstanceOutpost);
    OnGame([] { ASSERT_EQ(MsCliGetMapKind(), 4u); });
    Tournament(1, 1, 1, 500);
    Tournament(2, 1, 1, 200);
    Tournament(3, 0, 1, 5);  // kind 0 counts only in maps of kind 15
    Send(376, {1u, 1u, 4u, std::u16string(u"A")});
    Send(376, {3u, 1u, 4u, std::u16string(u"A")});
    Posts();
    // Of the party's tournaments 1 (500 s) and 2 (200 s), the nearer is named. Tournament 3 is
    // nearer still at 5 s but does not count in this map.
    Send(376, {2u, 1u, 4u, std::u16string(u"A")});
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Posts().back(), (Posted{0x1000013A, {4, 2, 200}}));
    // 600 seconds pass both starts. The time left stops at 0 instead of going negative, and the
    // tie goes to tournament 1.
    Advance(600000);  // both started: 0 seconds away, the first in index order stays
    OnGame([] { MsCliUpdateTournamentNotice(); });
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x1000013A, {4, 1, 0}}}));
    Send(374, {1u});
    Send(374, {2u});
    const std::vector<Posted> cleared = Posts();
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), Posted{0x1000013A, {0, 0, 0}}), 1);
    OnGame([] { MsCliUpdateTournamentNotice(); });
    EXPECT_TRUE(Posts().empty()) << "the cleared notice is announced once";
    // The party never left tournament 3, so a map of kind 15 is enough to bring the notice back.
    Instance(kMapKind15, InstanceOutpost);
    OnGame([] { MsCliUpdateTournamentNotice(); });
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x1000013A}));
    // State 2 quotes the party name: an empty one or one with control units still builds.
    for (const std::u16string& party : {std::u16string(), std::u16string(u"a\x01\x09b")}) {
        // Message 375 has the layout of 372. State 2 changes the notice's first word from 4 to 5.
        Tournament(3, 0, 2, 5, 375);
        Send(378, {3u, 1u, 4u, party});
        EXPECT_EQ(Posts().back(), (Posted{0x1000013A, {5, 3, 5}}));
    }
}

TEST_F(MsListsTest, FeatEntriesReplacedAndGroupsCompleted) {
    Feat(3, 2, 0, u"First", {u"Ann", u"Bo"});
    Feat(3, 2, 0, u"Second", {u"Cy"});  // replaces (and frees) the first
    OnGame([] {
        const MsFeatEntry* e = MsCliGetFeat(3, 2, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::u16string(e->text), u"Second");
        EXPECT_EQ(e->nameCount, 1u);
        EXPECT_EQ(std::u16string(e->names[0]), u"Cy");
        // The first entry had two names, so a leftover "Bo" would show up here.
        EXPECT_EQ(e->names[1], nullptr);
        MsCliRequestFeats(3, 2);
    });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{144, {3, 2}}}));
    Posts();
    Send(402, {3u, 2u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000084, {3, 2}}}));
    OnGame([] { MsCliRequestFeats(3, 2); });
    EXPECT_TRUE(Out().empty()) << "a group completed under a minute ago is answered at once";
    Send(402, {3u, 2u});  // completed twice with no entry between: empty
    OnGame([] { EXPECT_EQ(MsCliGetFeat(3, 2, 0), nullptr); });
    Send(402, {9u, 9u});  // no such group
    // Exactly one minute after the last completion the group may be asked for again.
    Advance(60000);
    OnGame([] { MsCliRequestFeats(3, 2); });
    EXPECT_EQ(Out().size(), 1u);
}

TEST_F(MsListsTest, MatchesAreListedWhenCommitted) {
    for (uint32_t id : {40u, 41u}) {
        CatWire w(411);
        w.U32(id).U16(1).U16(2).U8(3).U8(4).U8(5).U8(2);
        // Each team's leading byte is 3, which sets both flag0 and flag1, hence the sum of 2
        // below.
        for (const char16_t* name : {u"Red", u"Blue"})
            w.U8(3).U8(9).U8(1).U8(2).U8(3).U8(4).U8(5).U16(600).U8(7).Str(name);
        Raw(w);
    }
    OnGame([] { EXPECT_EQ(MsCliGetMatchCount(), 0u); });
    Send(412);
    OnGame([] {
        EXPECT_EQ(MsCliGetMatchCount(), 2u);
        const MsMatch* m = MsCliFindMatch(41);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m, MsCliGetMatch(1));
        EXPECT_EQ(m->teamCount, 2u);
        EXPECT_EQ(std::u16string(m->teams[1].name), u"Blue");
        EXPECT_EQ(m->teams[0].flag0 + m->teams[0].flag1, 2u);
        EXPECT_EQ(m->teams[0].byte2, 9u);
        MsCliObserveMatch(40);
    });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{145, {40}}}));
    // Nothing arrived since the last commit, so this one publishes an empty list.
    Send(412);
    OnGame([] { EXPECT_EQ(MsCliFindMatch(41), nullptr); });
}

}  // namespace
}  // namespace pytest
