// The game state joined up: GameStateStartup on the game thread, then server
// messages and connection events through the real modules, showing what only works
// when two modules answer each other (the character client and the party client,
// the friend list, the communication client, the chat log).
#include <string>
#include <vector>

#include "client/catalog/catalog.h"
#include "client/conn/gcevent.h"
#include "client/notify/uinotify.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"
#include "game/chatlog/ctchatlog.h"
#include "game/chmsg/chneighbours.h"
#include "game/comm/commcli.h"
#include "game/friend/friend.h"
#include "game/gamestate/gamestate.h"
#include "game/host/socialops.h"
#include "game/gamestate/gstest.h"
#include "game/trade/trdcli.h"
#include "peer/gamerole.h"
#include "text/text/text.h"

namespace pytest {
namespace {

// Helpers for tests in which one module's message has to show up in another. Send feeds server
// messages, OnGame runs checks on the game thread, and Posts hands over the notices posted so far.
class GameStateTest : public GameStateFixture {
protected:
    void MakeOwnParty(uint32_t id, const std::vector<uint32_t>& players) {
        // The order matters: 464 opens the roster of party id, each 457 adds a player, 465 closes
        // it, and 432 makes that party the client's own.
        Send(464, {id});
        for (uint32_t p : players) Send(457, {id, p, 0u});
        Send(465, {id});
        Send(432, {id, 1u});
        // The result is dropped on purpose: the call clears away the notices of the set-up, so a
        // test sees only what it causes itself.
        Posts();
    }
    // Event 38 as the connection layer posts it.
    static void Friend38(uint32_t kind, const std::u16string& character, const std::u16string& name) {
        // The event is laid out by hand, little-endian: two words and two names of 20 units give 4
        // + 4 + 40 + 40 = 88 bytes. The first word is the result, 0 for success.
        std::vector<uint8_t> bytes;
        auto word = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
        };
        auto text = [&](const std::u16string& t) {
            for (size_t k = 0; k < 20; ++k) {
                // Shorter names are filled up with zeros and longer ones cut at 20 units, so the
                // second name starts at the same offset whatever the first one is.
                const char16_t c = k < t.size() ? t[k] : 0;
                bytes.push_back(uint8_t(c));
                bytes.push_back(uint8_t(c >> 8));
            }
        };
        word(0), word(kind), text(character), text(name);
        FriendOnConnEvent(GcEventView{GcEvtFriend, 0, uint32_t(bytes.size()), bytes.data()});
    }
    size_t Count(uint32_t code) {
        size_t n = 0;
        // Reading the notices also uses them up, so two counts in a row do not see the same ones.
        for (const Posted& p : Posts()) n += p.code == code;
        return n;
    }
};

TEST_F(GameStateTest, TheOwnTeamAndNameAndTradeMessagesAreRoutedFromStartUp) {
    // Three messages for different modules are sent with no set-up by the test, so their routes
    // can only come from the fixture's start-up.
    Send(243, {9u});
    Send(176, {GameRoleEncodedName(u"Ada Velmora")});
    Send(0, {77u});  // trade: a session opened by partner 77
    OnGame([] {
        EXPECT_EQ(TrdCliGetFlags() & TrdFlagOpen, TrdFlagOpen);
        EXPECT_EQ(ChCliGetOwnTeam(), 9u);
        const char16_t* own = ChCliGetOwnName();
        EXPECT_EQ(std::u16string(own ? own : u""), GameRoleEncodedName(u"Ada Velmora"));
    });
}

TEST_F(GameStateTest, TheCharacterClientAndTheChatSeeTheOwnParty) {
    MakeOwnParty(2, {5, 6});
    OnGame([] {
        // The one roster is asked through two tables of functions, the character client's and the
        // social one, which must agree on players 5 and 6.
        EXPECT_TRUE(ChCliPeers().rosterHasPlayer(6));
        EXPECT_FALSE(ChCliPeers().rosterHasPlayer(8));
        EXPECT_EQ(GameSocial().partyPlayerCount(), 2u);
        uint32_t player = 0, flags = 0;
        ASSERT_TRUE(GameSocial().partyMember(1, &player, &flags));
        // Members are numbered from 0 in the order they were added, so 1 is player 6 and 2 is
        // already past the end.
        EXPECT_EQ(player, 6u);
        EXPECT_FALSE(GameSocial().partyMember(2, &player, &flags));
        EXPECT_TRUE(GameSocial().partyFindMember(5));
        EXPECT_FALSE(GameSocial().partyFindMember(8));
        // An agent the character client attaches joins the party's roster.
        ChCliPeers().partyAddEntry(2, 4001);
        EXPECT_TRUE(ChCliPeers().rosterHasAgent(4001));
        ChCliPeers().partyRemoveEntry(2, 4001);
        EXPECT_FALSE(ChCliPeers().rosterHasAgent(4001));
    });
}

TEST_F(GameStateTest, AMarkOfTheCharacterChannelMarksThePartyMember) {
    MakeOwnParty(2, {5, 6});
    // The message names player 6 and mark 3. It arrives at the character client, yet the mark is
    // read back from the party client, so this fails if the first does not pass it on.
    Send(53, {6u, 3u});
    OnGame([] {
        const PyCliMember* marked = PyCliGetMarkedMember(0);
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->player, 6u);
        EXPECT_EQ(marked->mark, 3u);
    });
}

TEST_F(GameStateTest, ProfessionsOfMessage184AnswerTheCharacterPeers) {
    Send(184, {4001u, 3u, 5u, 1u});
    OnGame([] {
        uint32_t primary = 0, secondary = 0, flags = 0;
        ASSERT_TRUE(ChCliPeers().professions(4001, &primary, &secondary, &flags));
        EXPECT_EQ(primary, 3u);
        EXPECT_EQ(secondary, 5u);
        // Agent 4002 was never named by a message 184, so the answer is false rather than
        // professions of zero.
        EXPECT_FALSE(ChCliPeers().professions(4002, &primary, &secondary, &flags));
    });
}

TEST_F(GameStateTest, TheSkillLibraryAnswersTheHeldBit) {
    // 220: the library's bit set, one word holding skills 1 and 3.
    const std::vector<uint8_t> bytes = {220, 0, 1, 0, 0x0A, 0, 0, 0};
    // The bytes are the code 220, a count of one word, then the word 0x0A. That is binary 1010, so
    // bits 1 and 3 are set: skill 3 is held and skill 2 is not.
    OnGame([&] {
        ASSERT_EQ(feed_->Deliver(bytes.data(), bytes.size()), 1u);
        EXPECT_TRUE(ChCliNeighbours().skillHeld(3));
        EXPECT_FALSE(ChCliNeighbours().skillHeld(2));
    });
}

TEST_F(GameStateTest, LinesOfAnIgnoredPlayerAreDroppedAndOthersShown) {
    OnGame([] {
        // The first event brings the character name. The second only turns the entry to kind 2 and
        // leaves that name empty, so the ignore check works on the name kept from the first.
        Friend38(1, u"Bob Char", u"bob");
        Friend38(2, u"", u"bob");
        EXPECT_TRUE(ChCliNeighbours().isIgnored(u"Bob Char"));
        EXPECT_FALSE(ChCliNeighbours().isIgnored(u"Pal"));
    });
    const std::u16string line = TextEncodeStringArgs(5, 7, u"hi", 0);
    for (const char16_t* sender : {u"Bob Char", u"Pal"}) {
        SCOPED_TRACE(std::string(sender, sender + std::char_traits<char16_t>::length(sender)));
        // The text travels in 93 and the sender in 96, so the line can be shown or dropped only at
        // the second message. The pair must be sent in this order.
        Send(93, {line});
        Send(96, {0u, std::u16string(sender), std::u16string(u"t")});
        // The count also clears the notices, so the line shown for one sender cannot be counted
        // for the next.
        EXPECT_EQ(Count(UiNotifyChatNamedLine), sender == std::u16string(u"Pal") ? 1u : 0u);
    }
}

TEST_F(GameStateTest, PartyResultsBecomeChatLinesOnChannel10) {
    OnGame([] { PyCliRequestStart(); });  // no own party: refused with a result
    std::vector<Posted> lines;
    for (const Posted& p : Posts())
        if (p.code == CommNotifyShowText) lines.push_back(p);
    EXPECT_EQ(lines, (std::vector<Posted>{{CommNotifyShowText, {10}}}));
}

TEST_F(GameStateTest, TheChatLogLivesFromStartUpToShutDown) {
    OnGame([] {
        EXPECT_NE(CtChatLogAdd(u"a line", 1), 0u);
        uint32_t cursor = 0, channel = 0;
        const char16_t* text = CtChatLogNext(&cursor, &channel);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(channel, 1u);
        EXPECT_EQ(FriendGetStatus(), FriendStatusUnknown);
        GameStateShutdown();
        // The cursor goes back to the start, so the null answer means that the log is empty and
        // not that the walk had reached its end.
        cursor = 0;
        EXPECT_EQ(CtChatLogNext(&cursor, &channel), nullptr);
        GameStateStartup();  // the fixture shuts it down again
    });
}

}  // namespace
}  // namespace pytest

namespace pytest {
namespace {

TEST_F(GameStateTest, LeavingTheGameClearsTheChatRingAndClosesTheTrade) {
    const uint32_t accepted[12] = {};  // event 30, result 0
    // The attach comes before the connection event is posted, so the event finds its receiver in
    // place.
    OnGame([] { MsCliAttach(); });
    Post(GcEvtGameConnect, accepted, sizeof accepted);
    Instance(10, 0);
    Send(0, {77u});
    OnGame([] {
        CommCliSendText(u"hello", 0);
        // The ring entry and the in-game state are asserted before leaving, and the trade was
        // opened above; otherwise the empty values checked afterwards would prove nothing.
        ASSERT_NE(CommCliRingText(0), nullptr);
        ASSERT_EQ(MsCliIsInGame(), 1u);
        MsCliLeaveGame();
        EXPECT_EQ(CommCliRingText(0), nullptr);
        EXPECT_EQ(CommCliRingIndex(), 0u);
        EXPECT_EQ(TrdCliGetFlags() & TrdFlagOpen, 0u);
        // The test undoes its own attach, which was made here and not by the fixture.
        MsCliDetach();
    });
}

}  // namespace
}  // namespace pytest

namespace pytest {
namespace {

TEST_F(GameStateTest, TheItemClientAnswersTheCharacterPeers) {
    // 352: item 9's general information, model file 4242, type 2, no file to fetch.
    Send(352, {9u, 4242u, 2u, 7u, 0x1234u, 11u, 5u, 0x10u, 99u});
    OnGame([] {
        uint32_t model = 0, type = 0;
        ASSERT_TRUE(ChCliPeers().itemInfo(9, &model, &type));
        EXPECT_EQ(model, 4242u);
        EXPECT_EQ(type, 2u);
        // None of the words sent is 1, so this quantity is not copied from the message: a
        // described item counts as one until told otherwise.
        EXPECT_EQ(ChCliPeers().itemQuantity(9), 1u);
        // An item the server never described is no item, not a fatal lookup.
        EXPECT_FALSE(ChCliPeers().itemInfo(8, &model, &type));
        EXPECT_EQ(ChCliPeers().itemQuantity(8), 0u);
    });
}

}  // namespace
}  // namespace pytest
