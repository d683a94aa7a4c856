// The chat edit state: whisper partners, the sent-line history and its cursor, saved
// lines, plain player names, whisper-name checks and the target candidates.
#include <gtest/gtest.h>

#include "game/chat/chattest.h"
#include "game/chatedit/ctchatedit.h"
#include "game/friend/friend.h"
#include "game/host/socialops.h"
#include "support/fatal.h"
#include "text/text/text.h"

namespace {

using namespace chattest;

// Checks the chat edit module through its calls, each test starting from a newly initialised,
// still disabled module and a reset friend list. Init and shutdown run inside the event context,
// where handlers are registered, and InContext then returns to the fixture's property set.
// Candidates are gathered only while the module is enabled, so a test that reads partners through
// them calls CtChatEditEnable first; the last partner, the history and the saved lines work
// without it.
class CtChatEditTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        FriendReset();
        InContext([] { CtChatEditInit(); });
    }
    void TearDown() override {
        CtChatEditDisable();
        InContext([] { CtChatEditShutdown(); });
        FriendReset();
        GameSetSocialOps(nullptr);
        ChatTest::TearDown();
    }
    // Returns the whole candidate list, so party members, friends and guild names come along when
    // a test provides them.
    static std::vector<std::u16string> Partners() {
        std::vector<std::u16string> out;
        // The most recent is the last one added or moved; read them through the candidates.
        TArray<char16_t> list;
        CtChatEditGetCandidates(&list);
        // The texts lie end to end, each with its terminator, and an empty text closes the list.
        for (const char16_t* p = list.Data(); *p; p += std::u16string(p).size() + 1) {
            const std::u16string text(p);
            // Each candidate is text 8 with the name as its literal: take the literal.
            const size_t start = text.find_first_not_of(text.substr(0, 2));
            // The start search skips the two leading units and the length drops the closing one:
            // for Anna that is 7 units, start 2 and 4 taken. A name that began with one of the
            // leading units would lose it.
            out.push_back(text.substr(start, text.size() - start - 1));
        }
        return out;
    }
};

TEST_F(CtChatEditTest, PartnersKeepTheEightMostRecent) {
    CtChatEditEnable();
    const char16_t* names[] = {u"Anna", u"Bert", u"Carl", u"Dora", u"Emil", u"Fritz", u"Gerd", u"Hans", u"Ines"};
    for (const char16_t* n : names) CtChatEditAddPartner(n);
    EXPECT_EQ(std::u16string(CtChatEditGetLastPartner()), u"Ines");
    EXPECT_EQ(Partners().size(), 8u);
    EXPECT_EQ(Partners().back(), u"Bert");  // Anna, the least recent, made room
    // Adding a known partner only makes it the most recent, so the count stays 8 and no other is
    // pushed out.
    CtChatEditAddPartner(u"Carl");
    EXPECT_EQ(std::u16string(CtChatEditGetLastPartner()), u"Carl");
    EXPECT_EQ(Partners().size(), 8u);
}

TEST_F(CtChatEditTest, WhisperNamesAreBoundedAndFollowTheNameRules) {
    struct Case {
        std::u16string name;
        uint32_t valid;
    };
    const Case cases[] = {
        {u"Ann Bo", 1}, {u"Anna", 1}, {u"", 0}, {u"Abcdefghijklmnopqrs", 1},  // 19 characters
        {u"Abcdefghijklmnopqrst", 0},                                          // 20: no room for the terminator
        {u"Ann\nBo", 0}, {u"Ann\x01", 0}, {u"A[b]c", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CtIsWhisperNameValid(c.name.c_str(), 20), c.valid) << c.name.size();
    EXPECT_EQ(CtIsWhisperNameValid(nullptr, 20), 0u);
    // Partners pass a name check too: the line break keeps this one from being stored.
    CtChatEditAddPartner(u"Ann\nBo");
    EXPECT_EQ(CtChatEditGetLastPartner(), nullptr);
}

TEST_F(CtChatEditTest, HistoryStoresDistinctLinesAndWalksFromRest) {
    EXPECT_EQ(CtChatEditHistoryBack(), nullptr);
    CtChatEditHistoryRest();
    CtChatEditAddHistory(u"one");
    CtChatEditAddHistory(u"two");
    CtChatEditAddHistory(u"two");  // the same line again is stored once
    EXPECT_EQ(CtChatEditHistoryForward(), nullptr);
    CtChatEditHistoryRest();
    EXPECT_EQ(std::u16string(CtChatEditHistoryBack()), u"two");
    EXPECT_EQ(std::u16string(CtChatEditHistoryBack()), u"one");
    // This step moves the cursor past the oldest line, so the next forward step lands on "one" and
    // not on "two".
    EXPECT_EQ(CtChatEditHistoryBack(), nullptr);
    EXPECT_EQ(std::u16string(CtChatEditHistoryForward()), u"one");
    CtChatEditHistoryRest();
    // The lines run from A to r, all different, since a repeat of the last would not be stored.
    // With "one" and "two" that makes 52 lines for a history of 50.
    for (int k = 0; k < 50; ++k) CtChatEditAddHistory((u"line " + std::u16string(1, char16_t(u'A' + k))).c_str());
    uint32_t count = 0;
    const char16_t* oldest = nullptr;
    while (const char16_t* line = CtChatEditHistoryBack()) oldest = line, ++count;
    EXPECT_EQ(count, 50u);
    EXPECT_EQ(std::u16string(oldest), u"line A");  // "one" and "two" were dropped
    EXPECT_FATAL(CtChatEditAddHistory(u""), "CtChatEditAddHistory: empty line");
}

TEST_F(CtChatEditTest, SavedLinesComeBackWithTheirFocus) {
    TArray<char16_t> out;
    // Starts at 9 so that the 0 expected below must have been written by the load.
    uint32_t value = 9;
    CtChatEditLoadLine(&out, &value);
    EXPECT_EQ(std::u16string(out.Data()), u"");
    EXPECT_EQ(value, 0u);
    CtChatEditSaveLine(u"typing", 1);
    CtChatEditSaveTarget(u"Ann", 2);
    CtChatEditLoadLine(&out, &value);
    EXPECT_EQ(std::u16string(out.Data()), u"typing");
    EXPECT_EQ(value, 1u);
    CtChatEditLoadTarget(&out, &value);
    EXPECT_EQ(std::u16string(out.Data()), u"Ann");
    EXPECT_EQ(value, 2u);
    // Shutdown discards the stored texts, after which a load is fatal. TearDown shuts down again,
    // so a second call has to be allowed.
    InContext([] { CtChatEditShutdown(); });
    EXPECT_FATAL(CtChatEditLoadLine(&out, &value), "CtChatEditLoad: no text stored");
}

TEST_F(CtChatEditTest, CopyPlayerNameStopsBeforeABracketedWord) {
    struct Case {
        std::u16string name;
        uint32_t capacity;
        std::u16string plain;
    };
    // The capacity counts the terminator: with 4, Abcdefghi keeps three characters; with 5, Ann Bo
    // is cut to Ann and a blank, and that blank goes too.
    const Case cases[] = {
        {u"Ann Bo [TAG]", 20, u"Ann Bo"},
        {u"Name(3)", 20, u"Name(3)"},  // the parenthesis does not open the word
        {u"Ann (x) Bo", 20, u"Ann"},
        {u"Abcdefghi", 4, u"Abc"},
        {u"  Lead Word", 20, u"  Lead Word"},
        {u"Ann\tBo   ", 20, u"Ann\tBo"},
        {u"Ann Bo", 5, u"Ann"},  // cut, without the blank before the cut
        {u"(x)", 20, u""},
    };
    for (const Case& c : cases) {
        char16_t out[32];
        CtCopyPlayerName(out, c.name.c_str(), c.capacity);
        EXPECT_EQ(std::u16string(out), c.plain) << std::string(c.name.begin(), c.name.end());
    }
    char16_t out[4];
    EXPECT_FATAL(CtCopyPlayerName(out, u"x", 0), nullptr);
}

// The party and guild of the candidates' test.
const char16_t* OwnName() { return u"Me Myself"; }
// The count takes in the third member, whose flags are 0.
uint32_t TwoPlayers() { return 3; }
bool Member(uint32_t i, uint32_t* player, uint32_t* flags) {
    const uint32_t players[3] = {1, 2, 4};
    *player = players[i];
    *flags = i == 2 ? 0 : 1;  // the third is no player
    return i < 3;
}
uint32_t RosterCount() { return 3; }
// Only Gil Da can come through: the second name is the local player's own and the third is
// offline.
const char16_t* Roster(uint32_t i, uint32_t* online) {
    static const char16_t* names[3] = {u"Gil Da", u"Me Myself", u"Off Line"};
    *online = i != 2;
    return names[i];
}

TEST_F(CtChatEditTest, CandidatesGatherPartnersPartyFriendsAndGuildButNotOneself) {
    const GameSocialOps social{&OwnName, &TwoPlayers, &Member, nullptr, &RosterCount, &Roster};
    GameSetSocialOps(&social);
    Local(1, 0);
    Player(1, u"Me Myself");
    Player(2, u"Pat Ry [GLD]");
    FriendAdd(u"Fay Char", u"fay", 3);  // status 1
    CtChatEditAddPartner(u"Me Myself");
    CtChatEditAddPartner(u"Wes Per");
    CtChatEditRecompute();  // disabled: nothing
    TArray<char16_t> list;
    CtChatEditGetCandidates(&list);
    EXPECT_EQ(list.Count(), 1u);
    Seen().clear();
    CtChatEditEnable();
    // The order is partners, party, friends, guild. Me Myself is missing although it was added as
    // a partner and stands in the party and the roster, and Pat Ry has lost the bracketed tag.
    EXPECT_EQ(Partners(), (std::vector<std::u16string>{u"Wes Per", u"Pat Ry", u"Fay Char", u"Gil Da"}));
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].code, CtNotifyCandidates);
    CtChatEditGetCandidates(&list);
    EXPECT_EQ(Seen()[0].payload != nullptr, true);
    // Each candidate is text 8 with the name.
    EXPECT_EQ(LeadingId(list.Data()), CtCandidateTextId);
    Seen().clear();
    CtChatEditOnConnEvent(Event{GcEvtNames, {}}.View());  // nothing changed: no broadcast
    EXPECT_TRUE(Seen().empty());
    FriendReset();
    // The rebuilt list lacks Fay Char, and this difference brings the one broadcast.
    CtChatEditOnConnEvent(Event{GcEvtFriend, {}}.View());
    EXPECT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Partners(), (std::vector<std::u16string>{u"Wes Per", u"Pat Ry", u"Gil Da"}));
}

}  // namespace
