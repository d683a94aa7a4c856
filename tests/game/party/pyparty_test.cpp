// The party client played through the game connection: party records, the roster,
// the local gates of the requests, lists, marks, states and dropped server data.
#include "game/party/pytest.h"
#include "support/loglines.h"

namespace pytest {
namespace {

// Builds on PyTest, whose Posts() and Out() hand back what has gathered since their last call. A
// test that doesn't drain them first finds the broadcasts and messages of its own setup in the
// next comparison.
class PartyClientTest : public PyTest {
protected:
    // Party `id` with these players, hero 7 owned by player 3 and henchman 9 when asked.
    void MakeParty(uint32_t id, std::vector<uint32_t> players, bool heroAndHenchman = false) {
        // 464 begins a record and 465 with the same id ends it; the entries sent between them fill
        // the party. Players join in the order of the vector, which fixes their roster positions.
        // The hero's third word names its owner, so pass player 3 when asking for the pair.
        Send(464, {id});
        for (uint32_t p : players) Send(457, {id, p, 0u});
        if (heroAndHenchman) {
            Send(448, {id, 7u, 3u, 1u, 2u});
            Send(445, {id, 9u, std::u16string(u"Hench"), 4u, 5u});
        }
        Send(465, {id});
    }
};

TEST_F(PartyClientTest, RosterListsPlayersWithTheirHeroesThenHenchmen) {
    MakeParty(4, {5, 3}, true);
    EXPECT_TRUE(Posts().empty()) << "a party being received is filled without broadcasts";
    // Makes party 4 the client's own, with the second word as the leader flag. From here on party
    // id 0 in a getter stands for it, which is why the calls below mix 0 and 4.
    Send(432, {4u, 1u});
    OnGame([] {
        std::vector<std::pair<uint32_t, uint32_t>> roster;
        for (uint32_t n = 0; const PyCliRosterEntry* e = PyCliGetRosterEntry(0, n); ++n) {
            EXPECT_EQ(e->position, n);
            roster.push_back({e->kind, e->id});
        }
        // Each pair is kind and id: players are kind 0, while the hero and the henchman share kind
        // 1.
        EXPECT_EQ(roster, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 5}, {0, 3}, {1, 7}, {1, 9}}));
        EXPECT_EQ(PyCliFindRosterPlayer(4, 3)->position, 1u);
        EXPECT_EQ(PyCliFindRosterPlayer(4, 5)->position, 0u);
        EXPECT_EQ(PyCliFindRosterAgent(4, 7)->position, 2u);
        EXPECT_EQ(PyCliFindRosterAgent(4, 9)->position, 3u);
        EXPECT_EQ(PyCliFindRosterAgent(4, 8), nullptr);
        uint32_t owner = 0;
        EXPECT_EQ(PyCliFindHeroOwner(0, 7, &owner), 1u);
        EXPECT_EQ(owner, 3u);
        const PartyClient::Party* p = PartyClient::Find(PartyClient::Get(), 4);
        ASSERT_NE(p, nullptr);
        // The lookup tables pair an id with its roster position and are sorted by id, not by
        // arrival. Player 3 arrived second, so {3, 1} stands before {5, 0}.
        EXPECT_EQ(p->rosterPlayers, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}, {5, 0}}));
        EXPECT_EQ(p->rosterAgents, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 2}, {9, 3}}));
        // An attached agent joins the roster after the henchmen.
        PyCliPartyAddEntry(4, 2);
        // Id 2 is lower than 7 and 9, yet its position is 4: ids order the lookup table, not the
        // roster itself.
        EXPECT_EQ(PyCliGetRosterEntry(0, 4)->id, 2u);
        EXPECT_EQ(PyCliFindRosterAgent(0, 2)->position, 4u);
    });
}

TEST_F(PartyClientTest, RequestGatesShowTheirCodesAndSendNothing) {
    MakeParty(2, {5});
    struct Case {
        const char* name;
        uint32_t leader;
        bool started;
        void (*request)();
        std::vector<Posted> posted;
        std::vector<SentMessage> sent;
    };
    // A refused request shows one result code and sends nothing; an accepted one sends its message
    // and shows no code. Code 55 answers a non-leader and 42 a wrong started state, so "start
    // while started" gives 42 although the leader asks.
    const Case cases[] = {
        {"start by a non-leader", 0, false, &PyCliRequestStart, {{0x10000116, {55}}}, {}},
        {"start while started, even for the leader", 1, true, &PyCliRequestStart, {{0x10000116, {42}}}, {}},
        {"start by the leader", 1, false, &PyCliRequestStart, {}, {{156, {}}}},
        {"stop while not started", 1, false, &PyCliRequestStop, {{0x10000116, {42}}}, {}},
        {"stop by the leader", 1, true, &PyCliRequestStop, {}, {{157, {}}}},
        {"battle by a non-leader", 0, false, [] { PyCliRequestBattleChoice(3); }, {{0x10000116, {55}}}, {}},
        {"battle with a map", 1, false, [] { PyCliRequestBattle(12, 99, 3); }, {}, {{170, {12, 99, 3}}}},
        {"join without an entry", 1, true, [] { PyCliJoinBattle(1, u"x"); }, {{0x10000116, {42}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(432, {2u, c.leader});
        if (c.started) Send(439);
        // Drops what 432 and 439 caused, so the comparison sees the request's effects alone.
        Out(), Posts();
        OnGame([&] { c.request(); });
        std::vector<Posted> posted;
        // Other broadcasts are left out because a shown result also posts a chat line, 0x1000007E.
        for (const Posted& p : Posts())
            if (p.code == 0x10000116) posted.push_back(p);
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(Out(), c.sent);
        // Puts the client back to not started and nothing pending. Without this the next case
        // would meet the leftovers and could show code 2 or 42 in place of its own result.
        if (c.started) Send(440);
        Send(438, {0u});  // clears a pending start or stop
        Send(481, {0u});  // clears a pending battle request
    }
}

// The first start stays pending until 438 answers it. The second is refused locally with code 2,
// and after 438 brings result 80 a third start is sent again, so a failing answer frees the slot
// too.
TEST_F(PartyClientTest, ARequestWhileAnotherIsPendingShowsCode2) {
    MakeParty(2, {5});
    Send(432, {2u, 1u});
    OnGame([] { PyCliRequestStart(); });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{156, {}}}));
    Posts();
    OnGame([] { PyCliRequestStart(); });
    // Each shown result is also a line on the chat log's channel 10.
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000116, {2}}, {0x1000007E, {10}}}));
    EXPECT_TRUE(Out().empty());
    Send(438, {80u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x10000114, {80}}, {0x1000007E, {10}}}));
    OnGame([] { PyCliRequestStart(); });
    EXPECT_EQ(Out().size(), 1u);
}

TEST_F(PartyClientTest, LeavingAPartyOfOneSendsNothing) {
    MakeParty(2, {5});
    Send(432, {2u, 0u});
    OnGame([] { PyCliLeave(); });
    EXPECT_TRUE(Out().empty());
    // A henchman makes the party two strong, and that is enough for the leave request to go out:
    // the count covers more than players.
    Send(445, {2u, 11u, std::u16string(u"H"), 0u, 0u});
    OnGame([] { PyCliLeave(); });
    EXPECT_EQ(Out(), (std::vector<SentMessage>{{166, {}}}));
}

TEST_F(PartyClientTest, HeroRemovalAnnouncesOnlyHeroesWithAValue) {
    MakeParty(6, {5});
    // The fourth word is the value that decides: 0 for hero 20, 3 for hero 21. Removing hero 20 is
    // silent, while hero 21 is announced as party 6, hero 21, value 3 and the 77 from the 449
    // message. Both leave the party, as the final count of 0 shows.
    Send(448, {6u, 20u, 5u, 0u, 1u});
    Send(448, {6u, 21u, 5u, 3u, 1u});
    Posts();
    Send(449, {6u, 77u, 20u});
    EXPECT_TRUE(Posts().empty());
    Send(449, {6u, 77u, 21u});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{0x1000011C, {6, 21, 3, 77}}}));
    OnGame([] { EXPECT_EQ(PyCliGetPartyHeroCount(6), 0u); });
}

TEST_F(PartyClientTest, ARecordSentAgainKeepsAttachedAgentsAndStatus) {
    MakeParty(3, {5, 6});
    OnGame([] { PyCliPartyAddEntry(3, 40); });
    Send(472, {3u, 9u});
    // The second record replaces the members 5 and 6 with 8, but agent 40 and status 9 are kept
    // apart from the member list and survive it.
    MakeParty(3, {8});
    OnGame([] {
        EXPECT_EQ(PyCliGetPartyPlayerCount(3), 1u);
        EXPECT_EQ(PyCliGetPartyMember(3, 0)->player, 8u);
        EXPECT_EQ(PyCliGetAttachedCount(3), 1u);
        EXPECT_EQ(PyCliGetAttachedAgent(3, 0), 40u);
        EXPECT_EQ(PyCliGetPartyStatus(3), 9u);
    });
}

TEST_F(PartyClientTest, ListsMembersFlagsAndMarks) {
    MakeParty(2, {5, 6, 7});
    MakeParty(9, {30});
    Send(432, {2u, 1u});
    Posts();
    Send(450, {9u});
    Send(460, {2u, 6u});
    Send(463, {2u, 6u, 1u});
    OnGame([] {
        EXPECT_TRUE(PyCliIsInvitedPlayer(30));
        EXPECT_FALSE(PyCliIsInvitedPlayer(5));
        // 460 and 463 each add a flag to player 6, at index 1 of the own party; together they read
        // 3.
        EXPECT_EQ(PyCliGetPartyMember(0, 1)->flags, 3u);
        EXPECT_EQ(PyCliIsMemberFlag1Set(2, 6), 1u);
        PyCliSetMark(5, 11);
        PyCliSetMark(7, 12);
        EXPECT_EQ(PyCliGetMarkedMember(0)->player, 7u);
        PyCliSetMark(7, 0);  // the newest goes: the one before it is announced
    });
    Send(455, {9u});
    // The third word of 0x10000112 is 0 when a mark is set. When the newest mark, on player 7, is
    // cleared, player 5 is announced again with mark 11 and the third word 7, the player who lost
    // it. 0x10000121 and 0x10000126 show no words because the recorder's table doesn't list them.
    const std::vector<Posted> expected = {
        {0x1000011E, {9}},          {0x10000121, {}},           {0x10000126, {}},
        {0x10000112, {5, 11, 0}},   {0x10000112, {7, 12, 0}},   {0x10000112, {5, 11, 7}},
        {0x1000012E, {9, 3}},
    };
    EXPECT_EQ(Posts(), expected);
    // Removing a member before a marked one keeps the mark on the right player.
    Send(462, {2u, 5u});
    // Player 5 held the last remaining mark and took it along on leaving. Player 7 has moved from
    // index 2 to 1, and a new mark must still find that player.
    OnGame([] {
        EXPECT_EQ(PyCliGetMarkedMember(0), nullptr);
        PyCliSetMark(7, 4);
        EXPECT_EQ(PyCliGetMarkedMember(0)->player, 7u);
        EXPECT_FALSE(PyCliIsInvitedPlayer(30));
    });
}

TEST_F(PartyClientTest, BusyCountAndTournamentState) {
    Send(439);
    Send(471, {2u, 1u, std::u16string()});
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x10000127, 0x10000115, 0x1000012D}));
    OnGame([] {
        EXPECT_TRUE(PyCliIsBusy());
        EXPECT_TRUE(PyCliHasTournamentState());
        EXPECT_FALSE(PyCliIsTournamentEntered());
    });
    Send(440);
    Send(471, {0u, 0u, std::u16string()});
    const std::vector<Posted> posted = Posts();
    // With both the start and the tournament state ended, the last broadcast carries a count of 0.
    EXPECT_EQ(posted.back(), (Posted{0x10000127, {0}}));
    Send(443, {1u});
    OnGame([] {
        EXPECT_FALSE(PyCliIsBusy());
        EXPECT_TRUE(PyCliIsTournamentEntered());
        PyCliReset();
        EXPECT_TRUE(PyCliIsTournamentEntered()) << "the tournament word outlives a reset";
    });
}

TEST_F(PartyClientTest, ResultTextsFollowTheTable) {
    OnGame([] {
        const std::pair<uint32_t, uint32_t> cases[] = {{0, 59896}, {1, 63117}, {2, 2599},  {3, 2582},
                                                       {33, 2599}, {40, 2599}, {41, 2599}, {42, 2599},
                                                       {55, 2610}, {79, 89156}, {80, 2599}, {255, 2599}};
        // Codes 80 and 255 lie past 79, the highest code here with a text of its own, and get
        // 2599, the text that code 2 also has. Battle codes do the same from 8 on.
        for (auto [code, text] : cases) EXPECT_EQ(PyCliResultTextId(code), text) << code;
        EXPECT_EQ(PyCliBattleTextId(0), 33746u);
        EXPECT_EQ(PyCliBattleTextId(7), 51804u);
        EXPECT_EQ(PyCliBattleTextId(8), 2599u);
    });
}

// Twelve messages go out and nine are dropped with a log line each. The other three are valid and
// set the scene: 464 and 465 for party 3, and the 451 that puts it on a list. The order matters,
// since each drop depends on the state left before it.
TEST_F(PartyClientTest, MessagesTheServerNeverSendsAreLoggedAndDropped) {
    LogLines log(2);
    Send(432, {50u, 1u});   // a party never sent
    Send(465, {3u});        // no record being received
    Send(464, {3u});
    Send(464, {4u});        // a second record begun
    Send(465, {4u});        // not the one being received
    Send(465, {3u});
    Send(458, {3u, 99u});   // no such member
    Send(459, {77u, 1u});   // no such party
    Send(453, {3u});        // on no list
    Send(451, {3u});
    Send(450, {3u});        // already on a list
    Send(440);              // no start
    EXPECT_EQ(log.Count("PyCli"), 9);
    OnGame([] { EXPECT_EQ(PyCliGetMyPartyId(), 0u); });
}

}  // namespace
}  // namespace pytest
