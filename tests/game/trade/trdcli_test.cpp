// The trade client against the loopback game server: each request's message and
// precondition, the single pending request, the answers to it, the server's session
// messages, and a mutation loop over the topic.
#include <gtest/gtest.h>


#include "client/catalog/catmutate.h"
#include "game/comm/gamepeer.h"
#include "game/trade/trdcli.h"
#include "support/loglines.h"

namespace {

using namespace gamepeer;

// Plays the server by hand: Server() delivers a message, and the client's replies and notices are
// read back. sent_ must equal the number of messages the client has sent so far, so a test that
// causes one without Expect has to count it.
class TrdCliTest : public GamePeerTest {
protected:
    void SetUp() override {
        GamePeerTest::SetUp();
        // Sets how many payload words are kept for each notice code, for the checks that compare a
        // notice's words.
        for (uint32_t code : {TrdNotifyItemOffered, TrdNotifyItemReturned, TrdNotifyValue}) RecordWords(code) = 1;
        RecordWords(TrdNotifyOpened) = 2;
        Connect();
        game_.Run([] { TrdCliInstallRoutes(); });
    }
    // Sets sent_ to 1 instead of adding to it, so this suits only the first session of a test. A
    // later one sends message 0 directly and raises sent_ itself.
    void Open(uint32_t partner = 77) {
        Server({0, partner});
        sent_ = 1;  // the echo of message 0
    }
    // Runs f on the game thread and returns its result. The capture by reference relies on Run
    // returning after the lambda has finished.
    template <class F>
    uint32_t Call(F f) {
        uint32_t result = 0;
        game_.Run([&] { result = f(); });
        return result;
    }
    uint32_t Flags() { return Call([] { return TrdCliGetFlags(); }); }
    uint32_t Pending() { return Call([] { return TrdCliIsRequestPending(); }); }
    // Copies the entries while still inside Run, since the pointer leads into the client's own
    // list, which later messages change. gold may be null.
    std::vector<TrdOfferEntry> Mine(uint32_t* gold = nullptr) {
        std::vector<TrdOfferEntry> out;
        game_.Run([&] {
            uint32_t count = 0;
            const TrdOfferEntry* entries = nullptr;
            TrdCliGetMyOffer(gold, &count, &entries);
            out.assign(entries, entries + count);
        });
        return out;
    }
    // The last message the client sent as its record words (id and `fields` words).
    std::vector<uint32_t> Last(uint32_t fields) {
        // The copy takes 1 + fields words from the newest record, so at least one message must
        // have been sent and fields must not exceed what it holds.
        const std::vector<PeerMessage> all = Sent(sent_);
        std::vector<uint32_t> words(1 + fields);
        std::memcpy(words.data(), all.back().record.data(), 4 * words.size());
        return words;
    }
    // Sends a request and expects its message.
    void Expect(const std::function<uint32_t()>& request, std::vector<uint32_t> message) {
        // sent_ goes up before Last() reads, so that the new message is included in the count
        // asked for.
        EXPECT_EQ(Call(request), 1u);
        ++sent_;
        EXPECT_EQ(Last(uint32_t(message.size() - 1)), message);
    }
    // Unlike the Codes() of the party fixture, this leaves the notices in place; clear them before
    // the step under test.
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const Notice& n : Notices()) codes.push_back(n.code);
        return codes;
    }

    size_t sent_ = 0;
};

TEST_F(TrdCliTest, EveryRequestSendsItsMessageAndWaitsForItsAnswer) {
    Open();
    EXPECT_EQ(Last(1), (std::vector<uint32_t>{0, 77}));
    EXPECT_EQ(Notices().back().words, (std::vector<uint32_t>{1, 77}));
    struct Case {
        const char* name;
        std::function<uint32_t()> request;
        std::vector<uint32_t> message;
        uint32_t flagsWhilePending;
        uint32_t result;  // the server's answer
        uint32_t flagsAfter;
    };
    // The cases form one session, each starting from the flags the previous one left, so their
    // order can't change. Flag 1 is the open session, 2 a submitted offer, 4 an acceptance. Submit
    // and accept set their flag when sent and lose it if refused: submit goes 1, 3, then 1 on a
    // refusal. Withdraw and reopen clear flags only once the server agrees, so withdraw still
    // reads 3 while pending.
    const Case cases[] = {
        {"offer", [] { return TrdCliOfferItem(501, 3); }, {2, 501, 3}, 1, 0, 1},
        {"submit", [] { return TrdCliSubmitOffer(250); }, {3, 250}, 3, 0, 3},
        {"withdraw", [] { return TrdCliWithdrawOffer(); }, {6}, 3, 0, 1},
        {"submit again", [] { return TrdCliSubmitOffer(90); }, {3, 90}, 3, 1, 1},  // refused: bit 1 back off
        {"accept", [] { return TrdCliAccept(); }, {7}, 5, 1, 1},                    // refused: bit 2 back off
        {"accept", [] { return TrdCliAccept(); }, {7}, 5, 0, 5},
        {"reopen", [] { return TrdCliReopenOffer(); }, {4}, 5, 0, 1},
        {"remove", [] { return TrdCliRemoveItem(501); }, {5, 501, 3}, 1, 0, 1},
        {"cancel", [] { return TrdCliCancel(); }, {1}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Expect(c.request, c.message);
        EXPECT_EQ(Flags(), c.flagsWhilePending);
        EXPECT_EQ(Pending(), 1u);
        // One request at a time: every other call answers 0 and sends nothing.
        EXPECT_EQ(Call([] { return TrdCliOfferItem(1, 1) + TrdCliSubmitOffer(1) + TrdCliAccept() + TrdCliCancel(); }),
                  0u);
        // Cleared here so that the last notice checked below can only come from the server's
        // answer.
        Notices().clear();
        Server({1, c.result});
        EXPECT_EQ(Pending(), 0u);
        EXPECT_EQ(Flags(), c.flagsAfter);
        EXPECT_EQ(Codes().back(), c.result == 0 ? TrdNotifyAnswered : TrdNotifyRefused);
    }
    // Gold follows the server's answer, not the request: 250 was accepted, and the later 90 was
    // refused.
    uint32_t gold = 0;
    EXPECT_TRUE(Mine(&gold).empty());
    EXPECT_EQ(gold, 250u);  // the accepted submit; the refused one left it
    EXPECT_EQ(Sent(sent_).size(), sent_);  // nothing beyond the requests above
}

TEST_F(TrdCliTest, PreconditionsRefuseWithoutSending) {
    // Cancel without a session counts as done: it answers 1, yet leaves nothing pending.
    EXPECT_EQ(Call([] { return TrdCliCancel(); }), 1u);  // no session: 1, nothing sent
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(Call([] { return TrdCliReopenOffer(); }), 0u);    // no acceptance given
    EXPECT_EQ(Call([] { return TrdCliWithdrawOffer(); }), 0u);  // nothing submitted
    EXPECT_EQ(Call([] { return TrdCliRemoveItem(9); }), 0u);    // not offered
    Open();
    Expect([] { return TrdCliSubmitOffer(5); }, {3, 5});
    EXPECT_EQ(Call([] { return TrdCliSubmitOffer(6); }), 0u);  // pending: 0
    Server({1, 0});
    // The request is no longer pending, but the accepted submit left its flag set, and that blocks
    // a second one.
    EXPECT_EQ(Call([] { return TrdCliSubmitOffer(6); }), 0u);  // submitted already
    EXPECT_EQ(Sent(sent_).size(), sent_);
}

TEST_F(TrdCliTest, ResultsWithoutASessionOrAboveThreeChangeNothing) {
    Server({1, 0});
    Server({1, 2});
    EXPECT_TRUE(Notices().empty());
    Open();
    Expect([] { return TrdCliOfferItem(8, 1); }, {2, 8, 1});
    Notices().clear();
    // Neither answer ends the request. Result 4 is ignored without a notice; result 3 posts its
    // own notice and the client goes on waiting.
    Server({1, 4});
    Server({1, 3});
    EXPECT_EQ(Codes(), std::vector<uint32_t>{TrdNotifyResult3});
    EXPECT_EQ(Pending(), 1u);
}

// Offering item 40 twice keeps two entries, of 2 and 5, instead of one of 7. Removal sends the
// quantity of the first match, 2, and drops that entry only when result 0 arrives, so the entry of
// 5 remains. The item's return is announced before the answer.
TEST_F(TrdCliTest, RemovingAnItemTakesItsFirstEntryWhenTheServerAgrees) {
    Open();
    Expect([] { return TrdCliOfferItem(40, 2); }, {2, 40, 2});
    Server({1, 0});
    Expect([] { return TrdCliOfferItem(40, 5); }, {2, 40, 5});
    Server({1, 0});
    Expect([] { return TrdCliRemoveItem(40); }, {5, 40, 2});
    Notices().clear();
    Server({1, 0});
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{TrdNotifyItemReturned, TrdNotifyAnswered}));
    EXPECT_EQ(Notices()[0].words, std::vector<uint32_t>{40});
    const std::vector<TrdOfferEntry> left = Mine();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].quantity, 5u);
    // Refused: the offer stays as it was.
    Expect([] { return TrdCliRemoveItem(40); }, {5, 40, 5});
    Server({1, 1});
    EXPECT_EQ(Mine().size(), 1u);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(TrdCliTest, ServerMessagesMoveThePartnersOfferAndCloseTheSession) {
    // Message 5 opens a session as message 0 does, but its notice starts with 0 instead of 1 and
    // no echo is counted in sent_.
    Server({5, 66});
    EXPECT_EQ(Notices().back().code, TrdNotifyOpened);
    EXPECT_EQ(Notices().back().words, (std::vector<uint32_t>{0, 66}));
    EXPECT_EQ(Flags(), TrdFlagOpen);
    // 3 sets the partner's gold; each 4 appends an item and its quantity.
    Server({3, 1200});
    Server({4, 31, 2});
    Server({4, 32, 1});
    game_.Run([] {
        uint32_t gold = 0, count = 0;
        const TrdOfferEntry* entries = nullptr;
        TrdCliGetPartnerOffer(&gold, &count, &entries);
        EXPECT_EQ(gold, 1200u);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(entries[1].item, 32u);
    });
    {
        LogLines log;
        Server({2, 1, 5});  // a protocol error the client survives
        EXPECT_EQ(log.Count("TrdCliOnMessage: message 2 with first byte 1 dropped"), 1);
    }
    Notices().clear();
    // The same message with a first byte of 0 is accepted, and its value 5 reaches the notice.
    Server({2, 0, 5});
    Server({6});
    Server({7});
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{TrdNotifyValue, TrdNotifyMessage6, TrdNotifyPartnerCleared}));
    EXPECT_EQ(Notices()[0].words, std::vector<uint32_t>{5});

    Expect([] { return TrdCliOfferItem(10, 1); }, {2, 10, 1});
    Server({1, 0});
    Expect([] { return TrdCliOfferItem(11, 1); }, {2, 11, 1});
    Server({1, 0});
    // Two ways to end a session: result 2, which works here with no request pending, and message
    // 9. In both, the own items are returned first and the closing notice comes last, with flags
    // and offer empty afterwards.
    for (const auto& [ending, code] : {std::pair<std::vector<uint32_t>, uint32_t>{{1, 2}, TrdNotifyClosed},
                                       std::pair<std::vector<uint32_t>, uint32_t>{{9}, TrdNotifyEnded}}) {
        // The first ending closed the session, so the second needs a new one with an item to
        // return.
        if (code == TrdNotifyEnded) {
            Server({0, 5});
            ++sent_;
            Expect([] { return TrdCliOfferItem(12, 1); }, {2, 12, 1});
            Server({1, 0});
        }
        Notices().clear();
        Server(ending);
        ASSERT_FALSE(Notices().empty());
        EXPECT_EQ(Notices().back().code, code);
        EXPECT_EQ(Notices().front().code, TrdNotifyItemReturned);
        EXPECT_EQ(Flags(), 0u);
        EXPECT_TRUE(Mine().empty());
    }
}

TEST_F(TrdCliTest, ThePartnersOfferIsBounded) {
    Open();
    LogLines log;
    // The loop includes its upper bound and sends 257 entries, one more than fits, so exactly one
    // is dropped and logged.
    for (uint32_t k = 0; k <= TrdOfferMaxEntries; ++k) Server({4, k, 1});
    EXPECT_EQ(log.Count("TrdCliOnMessage: partner offer beyond 256 entries dropped"), 1);
    uint32_t count = 0;
    // The getter accepts null for the outputs a caller doesn't want.
    game_.Run([&] { TrdCliGetPartnerOffer(nullptr, &count, nullptr); });
    EXPECT_EQ(count, TrdOfferMaxEntries);
}

TEST_F(TrdCliTest, MutatedTradeMessagesNeverStopTheClient) {
    const std::vector<std::vector<uint32_t>> seeds = {{0, 77}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0, 4}, {3, 9},
                                                      {4, 5, 2}, {5, 8},  {6},    {7},    {8},       {9}};
    // The fixed seed repeats the same sequence in each run, so a failing round can be reproduced.
    CatMutator random(4601);
    for (uint32_t round = 0; round < 600; ++round) {
        std::vector<uint8_t> bytes = agtest::Wire(seeds[random.Next(uint32_t(seeds.size()))]);
        random.Flip(&bytes, 1 + random.Next(3));
        // About one message in five is also cut short, possibly to nothing, which leaves the next
        // round's bytes to complete it.
        if (random.Next(5) == 0) bytes.resize(random.Next(uint32_t(bytes.size())));
        bool alive = true;
        game_.Run([&] {
            alive = feed_->Deliver(bytes.data(), bytes.size()) != 0;
            // Now and then an offer is requested, so that mutated answers can also meet a pending
            // request.
            if (round % 7 == 0) TrdCliOfferItem(3, 1);
        });
        // A connection that refused its input is replaced, or the remaining rounds would no longer
        // reach the trade client.
        if (!alive) game_.Run([this] { feed_ = std::make_unique<CatFeed>(); });
    }
    // The rounds may end with a session open or a request pending; the reset has to clear the
    // flags from whatever state is left.
    game_.Run([] { TrdCliReset(); });
    EXPECT_EQ(Flags(), 0u);
}

}  // namespace
