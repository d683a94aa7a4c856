// The account and character commands against the loopback peer in the
// authentication server's role: every kind's message, reply, event and payload; the
// character list, travel and the game connect; the store order's encrypted block;
// the messages outside the commands.
#include <bit>

#include "client/acctcmd/gcacctcmd.h"
#include "client/auth/authtest.h"
#include "client/conn/gcgame.h"
#include "client/oaep/oaeptest.h"
#include "peer/acctpeer.h"
#include "support/fatal.h"

using namespace authtest;

namespace {

const uint8_t HeroId[16] = {0xE1, 0xE2, 0xE3};
const uint8_t SecondId[16] = {0x51, 0x52};

// One account with two characters. Its name is in mixed case, so the tests can see it come back in
// lower case, and only Hero is given an id here. The tests rely on Hero, the first entry, being
// the current character after login.
AuthPeerConfig Config() {
    AuthPeerAccount account;
    account.name = u"Player@Example.com";
    account.password = u"secret words";
    account.characters = {{u"Hero", {}, 0, {}}, {u"Sidekick", {}, 0, {}}};
    std::memcpy(account.characters[0].id, HeroId, 16);
    AuthPeerConfig config;
    config.accounts = {account};
    return config;
}

std::vector<uint8_t> Utf16(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) bytes.push_back(uint8_t(c)), bytes.push_back(uint8_t(c >> 8));
    return bytes;
}

bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

class GcAcctCmdTest : public AuthTest {
protected:
    // Brings the client to the logged-in state that the commands start from. An ASSERT in here
    // leaves only this helper, so a failed login does not by itself stop the calling test.
    void Login() {
        Start(Config());
        game_.Run([] { GcCmdLogin(u"Player@Example.com", u"secret words", nullptr, nullptr, 0); });
        ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) == 1; }));
        ASSERT_EQ(As<uint32_t>(Events(GcEvtLogin)[0].data), 0u);
    }
    // Runs a request and waits for its event; the last one posted.
    PeerEvent Run(const std::function<void()>& request, uint32_t event) {
        // The count is taken before the request runs, so an earlier event with the same code
        // cannot end the wait.
        const size_t before = game_.Count(event);
        game_.Run(request);
        EXPECT_TRUE(PollUntil([&] { return game_.Count(event) > before; })) << "event " << event;
        const auto all = Events(event);
        // On a timeout the EXPECT has already marked the failure, and returning an empty event
        // keeps back() off an empty list.
        return all.empty() ? PeerEvent{} : all.back();
    }
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const PeerEvent& e : game_.events) codes.push_back(e.code);
        return codes;
    }
};

// One row of the table: the call, the message it must put on the wire, and the event that must
// answer it. The size is that of the whole event payload, including the result word it starts
// with.
struct KindCase {
    uint32_t kind;
    std::function<void()> request;
    uint32_t sent;
    uint32_t finishing;  // the peer's reply that finishes it
    uint32_t event;
    uint32_t size;
};

TEST_F(GcAcctCmdTest, EveryKindSendsItsMessageAndPostsItsEventWithThePayloadSize) {
    // These are static because the request lambdas capture nothing and can use only locals of
    // static storage.
    static const uint32_t ids[2] = {7, 8}, quantities[2] = {1, 2};
    static const char16_t* const seven[7] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g"};
    static const char16_t* const sixteen[16] = {};
    static const uint32_t five[5] = {1, 2, 3, 4, 5};
    static const uint8_t create[16] = {9};
    static const uint8_t look[4] = {1, 2, 3, 4};
    static const GcStoreOrder order{2, ids, quantities, {1, 2, 3, 4, 5}, {u"n", u"m", u"s", u"c", u"z", u"4111", u"p",
                                                                           u"3/09", u"e", u"x", u"y", u"w", u"q", u"99"}};
    // The order of the rows matters. Newbie is created before it is renamed to Oldie and then to
    // Paid, and the deletion takes Sidekick, so that Hero is still there to be played. A kind can
    // stand for more than one message: 19 sends 42 and posts event 37, or sends 55 and posts 203
    // for the paid rename. Where rows share an event, the checks after the loop see the payload of
    // the last one.
    const KindCase cases[] = {
        {2, [] { GcCmdChangeEmail(u"New@Example.com", u"secret words"); }, 5, 3, 16, 260},
        {3, [] { GcCmdValidationRequest(); }, 23, 3, 17, 4},
        {4, [] { GcCmdAccountText(u"Some Text"); }, 24, 3, 18, 132},
        {5, [] { GcCmdChangePassword(u"secret words", u"other words"); }, 25, 3, 19, 132},
        {9, [] { GcCmdSetAddress(seven); }, 40, 3, 23, 4},
        {10, [] { GcCmdGetAddress(); }, 34, 5, 24, 380},
        {11, [] { GcCmdGetContentList(); }, 21, 14, 25, 76},
        {12, [] { GcCmdCharacterDelete(u"Sidekick"); }, 7, 3, 33, 44},
        {14, [] { GcCmdDistrictCounts(1, 2, 3); }, 11, 26, 27, 64},
        {15, [] { GcCmdTravel(4, 5, 6, 7, u"Hero", HeroId, SecondId, 8); }, 41, 9, 29, 84},
        {17, [] { GcCmdCharacterPlay(u"Hero"); }, 10, 8, 35, 88},
        {18, [] { GcCmdCharacterCreate(u"Newbie", create, 4, look); }, 9, 3, 36, 112},
        {19, [] { GcCmdCharacterRename(u"Newbie", u"Oldie"); }, 42, 3, 37, 84},
        {19, [] { GcCmdCharacterRenamePaid(u"Oldie", u"Paid"); }, 55, 3, 203, 84},
        {22, [] { GcCmdFriendChange(u"Pal", 1); }, 12, 3, 38, 88},
        {22, [] { GcCmdFriendSet(u"Pal", u"Buddy", 2); }, 26, 3, 38, 88},
        {28, [] { GcCmdStoreCheck(5); }, 29, 3, 55, 4},
        {29, [] { GcCmdStoreCatalogue(0); }, 39, 29, 56, 10768},
        {29, [] { GcCmdStoreCatalogue(1); }, 48, 29, 56, 10768},
        {30, [] { GcCmdStoreAccountCreate(five, sixteen); }, 31, 3, 55, 8},
        {31, [] { GcCmdStoreAccountLogin(u"name", u"code"); }, 36, 3, 55, 8},
        {32, [] { GcCmdStoreOrder(&order); }, 54, 3, 59, 36},
        {33, [] { GcCmdStorePhonePay(1, 2, 3, u"phone"); }, 51, 3, 201, 36},
        {34, [] { GcCmdStorePhoneQuery(1, 2); }, 52, 3, 190, 92},
        {35, [] { GcCmdStoreCartQuote(2, ids, quantities); }, 43, 3, 60, 168},
        {36, [] { GcCmdStoreClose(); }, 45, 3, 62, 4},
        {37, [] { GcCmdGetPurchaseOffer(); }, 53, 3, 193, 8},
        {38, [] { GcCmdValidationCode(u"ABCDE"); }, 50, 3, 191, 4},
    };
    Login();
    for (const KindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " message " << c.sent);
        const size_t sentBefore = PeerCount(c.sent);
        const PeerEvent e = Run(c.request, c.event);
        EXPECT_EQ(PeerCount(c.sent), sentBefore + 1);
        EXPECT_EQ(e.data.size(), c.size);
        EXPECT_EQ(As<uint32_t>(e.data), 0u) << "result";
        game_.Run([] { EXPECT_EQ(GcCmdPump(), nullptr) << "nothing left queued"; });
    }
    // What the replies left in the payloads.
    const auto address = Events(GcEvtGetAddress).back().data;
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(address.data() + 4), 28), u"t0");
    // The last of seven texts. The six before it take 28 + 28 + 32 + 32 + 12 + 28 = 160 units, or
    // 320 bytes, so this one starts at 324, and its 28 units end at 380, the payload size in the
    // table.
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(address.data() + 4 + 2 * (28 + 28 + 32 + 32 + 12 + 28)), 28), u"t6");
    const auto content = Events(GcEvtContentList).back().data;
    EXPECT_EQ(As<uint32_t>(content, 4), 0x1414u);
    EXPECT_EQ(As<uint32_t>(content, 8), 2u) << "pairs";
    EXPECT_EQ(As<uint32_t>(content, 12), 1u);
    EXPECT_EQ(As<uint32_t>(content, 16), 2u);
    EXPECT_EQ(As<uint32_t>(content, 24), 0xFFFFu) << "16-bit halves widened";
    const auto district = Events(GcEvtDistrictCounts).back().data;
    EXPECT_EQ(As<uint32_t>(district, 4), 1u);
    EXPECT_EQ(As<uint32_t>(district, 8), 2u) << "map id";
    EXPECT_EQ(As<uint32_t>(district, 16), 12u) << "total";
    EXPECT_EQ(As<uint32_t>(district, 20), 5u);
    EXPECT_EQ(As<uint32_t>(district, 24), 7u);
    // A command's record starts with message id and sequence, four bytes each, so its own values
    // begin at byte 8.
    const PeerMessage districtAsk = PeerLast(11);
    EXPECT_EQ(As<uint32_t>(districtAsk.record, 8), 1u);
    EXPECT_EQ(As<uint32_t>(districtAsk.record, 12), 3u) << "third value before the map id";
    EXPECT_EQ(As<uint32_t>(districtAsk.record, 16), 2u);
    // After the 16-byte head come 128 value words (512 bytes), then three tables of 4 rows by 128
    // columns (6144 bytes), then the texts. The check of table 2, row 3, column 1 therefore reads
    // word 1024 + 384 + 1 = 1409, at byte 528 + 5636 = 6164.
    const auto catalogue = Events(GcEvtStoreCatalogue).back().data;
    EXPECT_EQ(As<uint32_t>(catalogue, 4), 0x2901u);
    EXPECT_EQ(As<uint32_t>(catalogue, 12), 2u) << "entries";
    EXPECT_EQ(As<uint32_t>(catalogue, 16 + 4), 0x3501u) << "second entry's value";
    // Group g, word j of entry n at table g, row j, column n.
    EXPECT_EQ(As<uint32_t>(catalogue, 16 + 512 + 4 * (2 * 512 + 3 * 128 + 1)), 0x331u);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(catalogue.data() + 16 + 512 + 6144 + 128), 16), u"second")
        << "each entry's text replaces the last";
    // The payload has its own word order: 0x303 comes before 0x302. The sixth word is a float
    // compared by its bits, and it is the negative of the peer's value. Eight words after the
    // result make the 36 bytes of the table.
    const auto words = Events(GcEvtPhonePay).back().data;
    const uint32_t expected[8] = {0x301, 0x303, 0x302, 0x304, 0x305, std::bit_cast<uint32_t>(-AcctPeerFloat), 0x306,
                                  0x307};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(As<uint32_t>(words, 4 + 4 * k), expected[k]) << k;
    const auto quote = Events(GcEvtStoreCartQuote).back().data;
    EXPECT_EQ(As<uint32_t>(quote, 12), 0u) << "the quote keeps no w2";
    EXPECT_EQ(As<uint32_t>(quote, 36), 2u);
    EXPECT_EQ(As<uint32_t>(quote, 40), 0xB1u) << "block B first";
    EXPECT_EQ(As<uint32_t>(quote, 48), 0xB3u);
    EXPECT_EQ(As<uint32_t>(quote, 40 + 64), 0xA1u);
    EXPECT_EQ(As<uint32_t>(Events(GcEvtPurchaseOffer).back().data, 4), AcctPeerOfferValue);
    EXPECT_EQ(As<uint32_t>(Events(GcEvtStoreAccount).back().data, 4), AcctPeerStoreValue);
    const auto phone = Events(GcEvtPhoneQuery).back().data;
    EXPECT_EQ(As<uint32_t>(phone, 4), 0x3601u);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(phone.data() + 12), 4), u"abc");
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(phone.data() + 20), 20), u"phone");
    // The account text and the e-mail names go lower-cased.
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(Events(GcEvtAccountText).back().data.data() + 4), 64), u"some text");
    const auto email = Events(GcEvtChangeEmail).back().data;
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(email.data() + 4), 64), u"player@example.com");
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(email.data() + 132), 64), u"new@example.com");
    // Character list: created, renamed twice, the deleted one marked.
    game_.Run([] {
        // The entry follows the character through both renames and keeps the id from its creation.
        // Deletion does not remove an entry: Sidekick is still found, told apart by its status.
        GcCharacterSummary entry{};
        EXPECT_EQ(GcFindCharacterSummary(u"Paid", &entry), 1u);
        EXPECT_EQ(entry.appearanceSize, 4u);
        EXPECT_EQ(entry.characterId[0], 9) << "the creation value";
        EXPECT_EQ(GcFindCharacterSummary(u"Newbie", &entry), 0u);
        ASSERT_EQ(GcFindCharacterSummary(u"Sidekick", &entry), 1u);
        EXPECT_EQ(entry.status, 3600u);
    });
}

TEST_F(GcAcctCmdTest, ChangeOfAccountNameCarriesBothDigestsAndTakesEffectUnlessDeferred) {
    Login();
    game_.Run([] { GcCmdChangeEmail(u"New@Example.com", u"secret words"); });
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtChangeEmail) == 1; }));
    // The peer's own digest functions rebuild what the client must have sent. The proof for the
    // old name and password depends on the word at byte 8 of the record, so that word is taken
    // from there. Challenge, new digest and new name lie at 12, 32 and 52, each digest being 20
    // bytes.
    const PeerMessage m = PeerLast(5);
    uint8_t digest[20], challenge[20], next[20];
    AuthPeerPasswordDigest(u"player@example.com", u"secret words", digest);
    AuthPeerChallenge(As<uint32_t>(m.record, 8), AuthPeerConfig{}.serverValue, digest, challenge);
    AuthPeerPasswordDigest(u"new@example.com", u"secret words", next);
    EXPECT_EQ(std::memcmp(m.record.data() + 12, challenge, 20), 0);
    EXPECT_EQ(std::memcmp(m.record.data() + 32, next, 20), 0);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(m.record.data() + 52), 64), u"new@example.com");
    // The peer's account status is 3: not deferred.
    game_.Run([] {
        char16_t name[64];
        GcGetAccountName(name, 64);
        EXPECT_EQ(Units(name, 64), u"new@example.com");
    });
}

TEST_F(GcAcctCmdTest, DeletingTheCurrentCharacterClearsItAtSendAndAnnouncesTheLoginState) {
    Login();
    game_.Run([] {
        char16_t name[20];
        GcGetCharacterName(name, 20);
        ASSERT_EQ(Units(name, 20), u"Hero");
        // The name and id are read back in the same callback, before the test waits for the event,
        // so they are cleared by the sending and not by the reply.
        GcCmdCharacterDelete(u"Hero");
        GcGetCharacterName(name, 20);
        EXPECT_EQ(Units(name, 20), u"") << "cleared when the message goes out";
        uint8_t id[16];
        GcGetCharacterId(id);
        EXPECT_EQ(std::memcmp(id, std::array<uint8_t, 16>{}.data(), 16), 0);
    });
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtCharacterDelete) == 1; }));
    const std::vector<uint32_t> codes = Codes();
    const auto at = std::find(codes.begin(), codes.end(), GcEvtCharacterDelete);
    // The poll above has shown the event to be in the list; this makes sure that another entry
    // follows before at[1] is read.
    ASSERT_NE(at + 1, codes.end());
    EXPECT_EQ(at[1], GcEvtLoginState) << "event 43 follows event 33";
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(PeerLast(7).record.data() + 8), 20), u"Hero");
}

TEST_F(GcAcctCmdTest, PlayingACharacterBringsItsIdAndTheGameServersAddress) {
    Login();
    const PeerEvent e = Run([] { GcCmdCharacterPlay(u"Hero"); }, GcEvtCharacterPlay);
    const PeerMessage sent = PeerLast(10);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(sent.record.data() + 8), 20), u"Hero");
    ASSERT_EQ(e.data.size(), 88u);
    // Id at 44, address at 60 and value at 84 run without a gap to the end at 88.
    EXPECT_EQ(std::memcmp(e.data.data() + 44, AcctPeerPlayId, 16), 0) << "the second id of message 17";
    EXPECT_EQ(std::vector<uint8_t>(e.data.begin() + 60, e.data.begin() + 84), AcctPeerAddress());
    EXPECT_EQ(As<uint32_t>(e.data, 84), AcctPeerAddressValue);
    game_.Run([] {
        uint8_t id[16];
        GcGetCharacterId(id);
        EXPECT_EQ(std::memcmp(id, AcctPeerPlayId, 16), 0);
    });
    const std::vector<uint32_t> codes = Codes();
    EXPECT_EQ(codes.back(), GcEvtLoginState);
}

TEST_F(GcAcctCmdTest, TravelSendsTheFormItsTargetAsksForAndANewerRequestCancelsTheOlder) {
    Login();
    // The region set here shows up twice below: as word 5 of the travel-out message, and as what
    // -3 stands for.
    game_.Run([] { GcSetRegion(6); });
    PeerEvent e = Run([] { GcCmdTravelOut(); }, GcEvtTravel);
    PeerMessage m = PeerLast(41);
    // Words 0 and 1, the message id and the sequence, are left out of the loop; the sequence
    // depends on what was sent before.
    const uint32_t want[] = {41, 0, 11, 0, 0, 6, 0};
    for (int k = 2; k < 7; ++k) EXPECT_EQ(As<uint32_t>(m.record, 4 * k), want[k]) << k;
    ASSERT_EQ(e.data.size(), 84u);
    EXPECT_EQ(As<uint32_t>(e.data, 4), AcctPeerTravelCode) << "reply 9 replaces the target code";
    EXPECT_EQ(As<uint32_t>(e.data, 8), AcctPeerTravelB);
    EXPECT_EQ(std::vector<uint8_t>(e.data.begin() + 56, e.data.begin() + 80), AcctPeerAddress());
    EXPECT_EQ(As<uint32_t>(e.data, 80), AcctPeerTravelValue);

    // Low five bits 2: the first form with the second id.
    e = Run([] { GcCmdTravel(0x22, 1, 2, -3, u"Hero", HeroId, SecondId, 9); }, GcEvtTravel);
    // 0x22 is 32 + 2, so its low five bits are 2 and message 37 goes out; targets 4 and 11 give
    // message 41.
    m = PeerLast(37);
    EXPECT_EQ(As<uint32_t>(m.record, 8), 0x22u);
    EXPECT_EQ(As<int32_t>(m.record, 20), 6) << "-3: the current district region";
    EXPECT_EQ(std::memcmp(m.record.data() + 24, SecondId, 16), 0);

    // Two requests in one go: the first is cancelled.
    const size_t before = game_.Count(GcEvtTravel);
    // Both requests are made in one callback, so the first is still unanswered when the second
    // arrives. Each of them posts an event, the cancelled one first, so a caller waiting for the
    // older request is released too.
    game_.Run([] {
        GcCmdTravel(3, 0, 0, 1, u"Hero", HeroId, SecondId, 0);
        GcCmdTravel(3, 0, 0, 2, u"Hero", HeroId, SecondId, 0);
    });
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtTravel) == before + 2; }));
    const auto travels = Events(GcEvtTravel);
    EXPECT_EQ(As<uint32_t>(travels[before].data), GcResultCancelled);
    EXPECT_EQ(As<uint32_t>(travels[before + 1].data), 0u);
    game_.Run([] { EXPECT_EQ(GcGetRegion(), 2); });
}

TEST_F(GcAcctCmdTest, GameConnectWritesTheOpeningRecordAndASecondWaitsForThePendingOne) {
    Login();
    static constexpr uint32_t Leave[] = {8};
    // The game server's side of the channel for the test's length, the peer gone first.
    struct GameServer {
        explicit GameServer(uint16_t port) {
            PeerTables t;
            t.toServer = {Leave};
            t.toServerWords = {1};
            PeerRegisterServer(GcGameChannel, t);
            PeerConfig config;
            config.channelId = GcGameChannel;
            // 4 bytes of head, five words, two ids of 16 bytes and two more words: 4 + 20 + 32 + 8
            // = 64, the record built up in want below.
            config.openingBytes = 64;
            config.address = 0x7F000002;
            config.port = port;
            peer = std::make_unique<TestPeer>(config);
        }
        ~GameServer() {
            peer.reset();
            PeerReleaseServer(GcGameChannel);
        }
        std::unique_ptr<TestPeer> peer;
    } server(peer_->Port());
    TestPeer& game = *server.peer;
    static ExeNetAddr address{}, refusing{};
    address.family = ExeAddrFamilyInet;
    // Port and address go in with their bytes reversed: port 0x1F90 would be stored as 0x901F. The
    // address is the one given to the game server above.
    address.port = uint16_t((peer_->Port() >> 8) | (peer_->Port() << 8));
    address.address = 0x0200007Fu;
    // The first connect goes where nothing listens: it stays pending until refused.
    refusing = address;
    refusing.port = uint16_t((PeerRefusingPort() >> 8) | (PeerRefusingPort() << 8));
    game_.Run([] { GcCmdGameConnect(0xA, 0xB, &address, 0xC, 0xD, 0xE); });
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtGameConnect) == 1; }));
    const PeerEvent done = Events(GcEvtGameConnect)[0];
    EXPECT_EQ(As<uint32_t>(done.data), 0u) << "the game server's handshake finishes it";
    ASSERT_EQ(done.data.size(), 48u);
    EXPECT_EQ(As<uint32_t>(done.data, 4), 0xAu);
    EXPECT_EQ(std::memcmp(done.data.data() + 12, &address, 24), 0);
    EXPECT_EQ(As<uint32_t>(done.data, 44), 0xEu);
    const PeerBytes opening = game.Opening();
    uint8_t accountId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    PeerBytes want = {0, 5, 12, 0};
    for (uint32_t word : {GcBuildNumber, 1u, 0xAu, 0xBu, 0xCu})
        for (int b = 0; b < 4; ++b) want.push_back(uint8_t(word >> (8 * b)));
    want.insert(want.end(), accountId, accountId + 16);
    uint8_t characterId[16];
    game_.Run([&] { GcGetCharacterId(characterId); });
    want.insert(want.end(), characterId, characterId + 16);
    for (uint32_t word : {0xDu, 0xEu})
        for (int b = 0; b < 4; ++b) want.push_back(uint8_t(word >> (8 * b)));
    EXPECT_EQ(opening, want) << "the record, byte for byte";

    // A connect while the game connection's connect is pending waits in the queue.
    game_.Run([] {
        // The finished connection is closed first. The connect to the refusing port must then
        // still be pending when the next one is made, which the ASSERT makes sure of.
        GcGameDisconnect();
        GcCmdGameConnect(0xA, 0xB, &refusing, 0xC, 0xD, 0xE);
        ASSERT_EQ(GcGameConnectPending(), 1u);
        GcCmdGameConnect(0xA, 0xB, &address, 0xC, 0xD, 0xF);
        // The pump hands back the command it could not start. The head is still new, and pumping
        // again changes nothing while the older connect is pending.
        GcCmd* head = GcCmdPump();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->state, GcCmdNew);
        EXPECT_EQ(GcCmdPump(), head) << "still waiting";
    });
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtGameConnect) == 2; }));
    EXPECT_EQ(As<uint32_t>(Events(GcEvtGameConnect)[1].data), GcResultCancelled) << "the older connect";
}

TEST_F(GcAcctCmdTest, FriendNoticesPostBeforeTheCommandCompletes) {
    Login();
    game_.Run([] { GcCmdFriendSet(u"Pal", u"Buddy", 2); });
    // The two notices and the command's completion share one event code, so three events are
    // awaited, and their order in the list is what the test is about.
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtFriend) == 3; }));
    const auto events = Events(GcEvtFriend);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(As<uint32_t>(events[k].data), 0u);
        EXPECT_EQ(As<uint32_t>(events[k].data, 4), AcctPeerFriendValue + uint32_t(k));
        EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(events[k].data.data() + 8), 20), u"");
        EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(events[k].data.data() + 48), 20), u"Notice");
    }
    // The completion repeats the request: the value 2 and both names, 20 units each at 8 and 48,
    // which ends at 88.
    EXPECT_EQ(As<uint32_t>(events[2].data, 4), 2u);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(events[2].data.data() + 8), 20), u"Pal");
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(events[2].data.data() + 48), 20), u"Buddy");
}

TEST_F(GcAcctCmdTest, TheOrdersSecretTextsTravelOnlyInTheEncryptedBlock) {
    // A one-digit month gets a leading zero on its way out; a two-digit one is sent unchanged.
    struct Case {
        const char16_t* expiry;
        std::u16string sent;
    } cases[] = {{u"3/09", u"03/09"}, {u"12/09", u"12/09"}};
    Login();
    for (const Case& c : cases) {
        // Static so that the captureless lambda below can use it, and therefore filled anew in
        // each pass.
        static GcStoreOrder order{};
        static const uint32_t ids[1] = {77}, quantities[1] = {3};
        order = GcStoreOrder{1, ids, quantities, {1, 2, 3, 4, 5}, {}};
        const char16_t* texts[14] = {u"first", u"last", u"street", u"ab", u"cd", u"4111111111111111", u"city",
                                     c.expiry, u"mail", u"phone", u"x", u"y", u"zip", u"987"};
        std::copy(std::begin(texts), std::end(texts), order.texts);
        Run([] { GcCmdStoreOrder(&order); }, GcEvtStoreOrder);
        const PeerMessage m = PeerLast(54);
        // id, sequence, five values, then the block.
        EXPECT_EQ(oaeptest::Decrypt(m.record.data() + 28, 256), "4111111111111111:987");
        // The block ends at 28 + 256 = 284. The text field behind it is sent empty, and the next
        // one starts 64 bytes on, at 348.
        EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(m.record.data() + 284), 32), u"") << "the clear field";
        EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(m.record.data() + 348), 64), u"first");
        EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(m.record.data() + 676), 12), u"city");
        EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(m.record.data() + 700), 8), c.sent);
        // The search covers the whole record in the wire's 16-bit text form, so a copy left in a
        // clear field would be found.
        EXPECT_FALSE(Contains(m.record, Utf16(u"4111111111111111")));
        EXPECT_FALSE(Contains(m.record, Utf16(u"987")));
        // Each list is a count and room for 128 words: ids from 1116, then the quantity count at
        // 1116 + 512 = 1628 and the quantities at 1632.
        EXPECT_EQ(As<uint32_t>(m.record, 1112), 1u) << "product count";
        EXPECT_EQ(As<uint32_t>(m.record, 1116), 77u);
        EXPECT_EQ(As<uint32_t>(m.record, 1116 + 512), 1u) << "quantity count";
        EXPECT_EQ(As<uint32_t>(m.record, 1116 + 516), 3u);
    }
}

TEST_F(GcAcctCmdTest, MessagesOutsideTheCommandsPostEventsAndFillTheNoteList) {
    Login();
    auto send = [&](PeerWireWriter w) { peer_->Peer().Send(PeerWire(w.bytes)); };
    PeerWireWriter names(11);
    names.U32(0x11).Text(u"One").Text(u"Two");
    send(names);
    PeerWireWriter text(12);
    text.U32(0x12).Text(u"Name").Text(u"hello");
    send(text);
    PeerWireWriter texts(13);
    texts.U32(1).U32(2).Text(u"left").Text(u"right");
    send(texts);
    const uint8_t key[16] = {0x4B, 0x45, 0x59};
    for (uint32_t id : {16u, 18u}) {
        PeerWireWriter note{uint16_t(id)};
        // Both notes carry the same key but different values, 0x1610 and 0x1612, so the lookup
        // below shows which one it picks. The time word holds 3 in its low half and 90 in its high
        // half; read as days and minutes, they give the (3 + 109207) * 1440 + 90 minutes expected
        // further down.
        note.U32(0x1600 + id).U32(3u | (90u << 16)).Raw(key, 16).Text(u"From").Text(u"To").Text(u"note text");
        send(note);
    }
    // Code 0 adds no text event, while code 5 posts one that carries the code; the two text events
    // counted below are that one and the one from message 13.
    for (uint32_t code : {0u, 5u}) {
        PeerWireWriter notice(19);
        notice.U32(code);
        send(notice);
    }
    PeerWireWriter n32(32);
    n32.U32(0x32).U16(0xB).U8(0xC).U8(0xD).Text(u"Who");
    send(n32);
    // The last message sent is the one to wait for: once its event is in, the events of the
    // earlier ones are expected to be there too.
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtNotice40) == 1; }));
    const auto e44 = Events(GcEvtNames).at(0).data;
    ASSERT_EQ(e44.size(), 84u);
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(e44.data() + 40), 20), u"Two");
    EXPECT_EQ(As<uint32_t>(e44, 80), 0x11u);
    const auto e45 = Events(GcEvtText).at(0).data;
    EXPECT_EQ(e45.size(), 12u + 46u) << "the text's bytes with the terminator, + 46";
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(e45.data() + 44), 6), u"hello");
    const auto e46 = Events(GcEvtTexts);
    ASSERT_EQ(e46.size(), 2u);
    EXPECT_EQ(As<GcTextsPayload>(e46[0].data).a, 1u);
    EXPECT_EQ(Units(As<GcTextsPayload>(e46[0].data).second, 512), u"right");
    EXPECT_EQ(As<GcTextsPayload>(e46[1].data).a, 5u) << "message 19 with a code";
    EXPECT_EQ(Events(GcEvtNoteAdded).size(), 1u);
    ASSERT_EQ(Events(GcEvtNoteCount).size(), 1u);
    EXPECT_EQ(As<uint32_t>(Events(GcEvtNoteCount)[0].data), 2u);
    const auto e40 = Events(GcEvtNotice40)[0].data;
    ASSERT_EQ(e40.size(), 56u);
    EXPECT_EQ(As<uint32_t>(e40, 40), 0x32u);
    // The message's 16-bit and 8-bit values are widened to words and change places: 0xC is at 44,
    // 0xB only at 52.
    EXPECT_EQ(As<uint32_t>(e40, 44), 0xCu);
    EXPECT_EQ(As<uint32_t>(e40, 52), 0xBu);
    game_.Run([&] {
        GcNote note{};
        ASSERT_EQ(GcGetNote(key, &note), 1u);
        EXPECT_EQ(note.value, 0x1610u) << "the first match";
        EXPECT_EQ(note.time, ((3ull + 109207) * 1440 + 90) * 600000000ull);
        EXPECT_EQ(Units(note.text, 256), u"note text");
        const uint8_t other[16] = {};
        EXPECT_EQ(GcGetNote(other, &note), 0u);
        EXPECT_FATAL(GcGetNote(key, nullptr), "GcGetNote without an output record");
        GcClearAccountState();
        EXPECT_EQ(GcGetNoteCount(), 0u);
    });
}

TEST_F(GcAcctCmdTest, RepliesForNoWaitingCommandAreLoggedAndDropped) {
    Login();
    LogLines log;
    PeerWireWriter content(14);
    content.U32(999).U32(1).U16(0);
    peer_->Peer().Send(PeerWire(content.bytes));
    PeerWireWriter travel(9);
    travel.U32(998).U32(1).U32(2).Raw(AcctPeerAddress().data(), 24).U32(3);
    peer_->Peer().Send(PeerWire(travel.bytes));
    std::string lines;
    // Lines are gathered across polls, because the one for 999 may arrive in an earlier poll than
    // the one for 998 that ends the wait.
    ASSERT_TRUE(PollUntil([&] {
        for (const std::string& line : log.Take()) lines += line + "\n";
        return lines.find("GcAcctOnTravel: no waiting command for sequence 998") != std::string::npos;
    }));
    EXPECT_NE(lines.find("GcAcctOnContentList: no waiting command for sequence 999"), std::string::npos);
    EXPECT_EQ(game_.Count(GcEvtTravel) + game_.Count(GcEvtContentList), 0u);
}

TEST_F(GcAcctCmdTest, SendNameGoesOutOnlyWithAConnection) {
    // Nothing is started yet, so this name has no connection to go out on. It is dropped and not
    // kept for later, which the count of 1 after the login proves.
    game_.Run([] { GcSendName(u"before"); });
    Login();
    game_.Run([] { GcSendName(u"a chat line"); });
    ASSERT_TRUE(WaitPeer(17));
    EXPECT_EQ(PeerCount(17), 1u);
    // This message is no command and has no sequence, so its text starts at byte 4, right after
    // the id.
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(PeerLast(17).record.data() + 4), 256), u"a chat line");
}

}  // namespace
