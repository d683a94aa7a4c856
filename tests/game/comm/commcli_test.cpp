// The communication client: the sent-line ring, message 103 as the game server reads
// it, message 263 passing on only what the game server received, the result-code
// texts and the chat-log line with player numbers replaced by names.
#include <gtest/gtest.h>

#include "client/acctcmd/gcacctcmd.h"
#include "client/catalog/catalog.h"
#include "client/auth/authtest.h"
#include "game/chat/chattest.h"
#include "game/comm/commcli.h"
#include "game/comm/gamepeer.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "text/text/text.h"

namespace {

using namespace chattest;

// Sent lines are followed from the ring that stores them to the two messages that carry them,
// along with the texts shown in the chat log. CommRing tests look at the ring and the log
// directly, while CommGame and CommForward read what a peer received. The ring outlives a single
// test, so tests that send lines clear it before use and again when done. Line builds text of a
// chosen length from cycling letters, which makes both the slot and the cut-off point visible.
std::u16string Line(size_t length, char16_t first = u'a') {
    std::u16string s;
    for (size_t k = 0; k < length; ++k) s.push_back(char16_t(first + k % 26));
    return s;
}

using CommRing = ChatTest;

TEST_F(CommRing, TheSeventeenthLineOverwritesTheFirstAndLongLinesAreKeptWhole) {
    CommCliClearRing();
    // Lengths run from 3 to 19, so the length identifies the line. The ring has 16 slots: the line
    // of length 19 lands in slot 0 again and the next free index is 1.
    for (uint32_t k = 0; k < 17; ++k) CommCliSendText(Line(3 + k).c_str(), 0);
    EXPECT_EQ(CommCliRingIndex(), 1u);
    EXPECT_EQ(std::u16string(CommCliRingText(0)), Line(3 + 16));
    EXPECT_EQ(std::u16string(CommCliRingText(1)), Line(4));
    // Valid slots are 0 to 15; one beyond gives null.
    EXPECT_EQ(CommCliRingText(16), nullptr);
    const std::u16string longLine = Line(200);
    // Goes into slot 1, the current index. The ring keeps all 200 characters; the cut to 137 shows
    // up just in what the peers receive.
    CommCliSendText(longLine.c_str(), 0);
    EXPECT_EQ(std::u16string(CommCliRingText(1)), longLine);
    CommCliClearRing();
    EXPECT_EQ(CommCliRingIndex(), 0u);
    EXPECT_EQ(CommCliRingText(0), nullptr);
}

TEST_F(CommRing, ResultCodesMapToTheirTexts) {
    const std::pair<uint32_t, TextStringId> table[] = {
        {2, 1646},  {118, 1646}, {23, 501},   {36, 499},   {37, 500},  {44, 1268},  {52, 1922},  {53, 1920},
        {54, 1921}, {55, 1918},  {65, 1924},  {91, 502},   {117, 1919}, {123, 1294}, {231, 83574},
    };
    for (const auto& [code, id] : table) EXPECT_EQ(CommText(code), id) << code;
    // Starts listening after the table loop, so the count covers the unknown code alone.
    LogLines log(0);
    // A code without a text gives id 0 and one log line.
    EXPECT_EQ(CommText(5), 0u);
    EXPECT_EQ(log.Count("CommText: no string for 5"), 1);
}

TEST_F(CommRing, ShownLinesNamePlayersAndPlainTextIsRefused) {
    ChCliPlayerRecord* r = ChCliPlayerGrow(C(), 3, "test");
    // The stored name is itself an encoded text, not plain characters. The line below refers to
    // the player by number 3, and the name is filled in when it is shown.
    ChCliTextSet(&r->encodedName, TextEncodeStringArgs(2729, TextParamStr1, u"Alice Example"));
    CommCliShowText(10, TextEncodeStringArgs(1645, TextParamRef1, 3, TextParamStr2, u"hello"));
    ASSERT_EQ(Lines(), (std::vector<std::pair<uint32_t, TextStringId>>{{10, 1645}}));
    EXPECT_TRUE(Holds(Seen()[0], u"Alice Example"));
    EXPECT_TRUE(Holds(Seen()[0], u"hello"));
    // A number no player can have names no one rather than failing.
    CommCliShowText(10, TextEncodeStringArgs(1645, TextParamRef1, 0x10000000u));
    // The list still holds the earlier line, so 2 means that this one was shown as well.
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_FATAL(CommCliShowText(10, u"plain words"), "CommCliShowText: the text is not an encoded text");
}

using CommGame = gamepeer::GamePeerTest;

TEST_F(CommGame, MessageOneHundredThreeCarriesTheFirstHundredThirtySevenCharacters) {
    Connect();
    const std::u16string line = Line(200);
    game_.Run([&] {
        CommCliClearRing();
        CommCliSendText(line.c_str(), 0x2A);
        CommCliSendText(u"short", 0);
    });
    const std::vector<PeerMessage> sent = Sent(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 103u);
    // The record starts with four bytes before the text. Reading up to the zero unit gives 137
    // characters, so unit 138 is the terminator.
    const auto* text = reinterpret_cast<const char16_t*>(sent[0].record.data() + 4);
    EXPECT_EQ(std::u16string(text), line.substr(0, 137));
    uint32_t agent = 0;
    // The text field takes 138 units of two bytes whatever the line's length, which puts the agent
    // at offset 4 + 276 = 280.
    std::memcpy(&agent, sent[0].record.data() + 4 + 2 * 138, 4);
    EXPECT_EQ(agent, 0x2Au);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(sent[1].record.data() + 4)), u"short");
    game_.Run([] { CommCliClearRing(); });
}

class CommForward : public authtest::AuthTest {};

TEST_F(CommForward, MessageTwoHundredSixtyThreePassesOnOnlyWhatWasSent) {
    Start(AuthPeerConfig{});
    // The authentication connection is up once the hello arrived.
    const std::u16string longLine = Line(200, u'A');
    game_.Run([&] {
        CommCliInstallRoutes();  // 263 is a message the game catalogue receives
        CatGameRoutesReset();
        CommCliClearRing();
        // The 17th line is the long one and replaces slot 0. Its capital letters set it apart from
        // the lower-case lines before it.
        for (uint32_t k = 0; k < 17; ++k) CommCliSendText(k == 16 ? longLine.c_str() : Line(5 + k).c_str(), 0);
        // Each array is a message as received: its id, then the ring index. 16 is one past the
        // last slot.
        const uint32_t index16[2] = {263, 16}, index0[2] = {263, 0};
        EXPECT_EQ(CommCliForward(index16, nullptr), 1u);  // out of range: nothing
        EXPECT_EQ(CommCliForward(index0, nullptr), 1u);   // slot 0 holds the 17th line
        CommCliClearRing();
        // The return value is 1 in all three calls, so it does not tell whether anything was
        // passed on; the peer's count below does.
        EXPECT_EQ(CommCliForward(index0, nullptr), 1u);   // an empty slot: nothing
    });
    ASSERT_TRUE(WaitPeer(17));
    // Three forwards were asked for, but just the one naming a filled slot may reach the peer.
    EXPECT_EQ(PeerCount(17), 1u);
    EXPECT_EQ(authtest::Units(reinterpret_cast<const char16_t*>(PeerLast(17).record.data() + 4), 256),
              longLine.substr(0, 137));
    game_.Run([] { CommCliClearRing(); });
}

}  // namespace
