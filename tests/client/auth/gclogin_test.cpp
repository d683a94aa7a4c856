// Login and the account session against the loopback peer: the direct login and its
// events, the failure code of a wrong password, the second login form, the login
// without a character name, the re-login from the stored digest, the address reply,
// the messages sent once per connection, logout and a lost connection.
#include "client/auth/authtest.h"
#include "client/msg/msg_internal.h"

using namespace authtest;

namespace {

// Runs whole logins against a scripted peer and checks both sides: the events posted to the game
// and the messages the peer received. A test fills an AuthPeerConfig, calls Start, logs in and
// polls until the wanted event or message has arrived, because the answers come in asynchronously.
// This account is the shared fixture, so many numbers expected below, such as feature counts,
// appearance sizes and settings bytes, come from here and must change with it. Session getters are
// mostly called inside game_.Run, after the login event.
AuthPeerAccount Account() {
    AuthPeerAccount a;
    a.name = u"Player.One@Example.com";
    a.password = u"correct horse";
    a.characterId[0] = 0xC1;
    a.features = {(3u << 16) | 89, (1u << 16) | 7, (5u << 16) | 12};
    AuthPeerCharacter first{u"Aria Dawn", {0xA1}, 11, {1, 2, 3, 4}};
    AuthPeerCharacter second{u"Brann Stone", {0xB2}, 22, {9, 8}};
    a.characters = {first, second};
    a.settings = {0x01, 0x00, 'f', 0x10};
    a.send34 = true;
    return a;
}

class GcLoginTest : public AuthTest {
protected:
    // The argument logins is the total of login events since the test began, not the number of new
    // ones, so a second login has to pass 2 or the wait would end at once on the first event. A
    // failed ASSERT here returns only from this helper; the calling test goes on.
    void Login(const char16_t* name, const char16_t* password, const char16_t* character, size_t logins = 1) {
        game_.Run([=] { GcCmdLogin(name, password, character, nullptr, 0); });
        ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) >= logins; }));
    }
    GcLoginBlock LastBlock() {
        const std::vector<PeerEvent> events = Events(GcEvtLogin);
        EXPECT_FALSE(events.empty());
        EXPECT_EQ(events.back().data.size(), sizeof(GcLoginBlock));
        return events.empty() ? GcLoginBlock{} : As<GcLoginBlock>(events.back().data);
    }
    // Answers 99 without an event, a value that matches neither the 0 nor the 1 the tests expect.
    uint32_t LastLoginState() {
        const std::vector<PeerEvent> events = Events(GcEvtLoginState);
        return events.empty() ? 99 : As<uint32_t>(events.back().data);
    }
};

TEST_F(GcLoginTest, DirectLoginPostsStatusLoginBlockAndLoginStateThenSendsSystemAndVersionOnce) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    Start(config);
    LogLines log;
    Login(u"Player.One@Example.com", u"correct horse", u"Brann Stone");
    EXPECT_EQ(peer_->Accepted(), 1u) << peer_->LastRefusal();
    // The login state follows the login event, for which Login() waits, so it needs a wait of its
    // own.
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLoginState) == 1; }));
    // The order counts too: the account status is posted before the login block, and the login
    // state last.
    EXPECT_EQ(LoginCodes(), (std::vector<uint32_t>{GcEvtAccountStatus, GcEvtLogin, GcEvtLoginState}));
    EXPECT_EQ(As<uint32_t>(Events(GcEvtAccountStatus)[0].data), 3u);
    EXPECT_EQ(LastLoginState(), 1u);

    const GcLoginBlock block = LastBlock();
    const AuthPeerAccount a = Account();
    EXPECT_EQ(block.result, 0u);
    // Typed as Player.One, so the session keeps the name in lower case.
    EXPECT_EQ(Units(block.accountName, 64), u"player.one@example.com");
    EXPECT_EQ(Units(block.characterName, 20), u"Brann Stone");
    EXPECT_EQ(block.territory, 2);
    EXPECT_EQ(block.wasPortal, 0u);
    EXPECT_EQ(block.accountStatus, 3);
    EXPECT_EQ(block.value17, 0x1717u);
    EXPECT_EQ(block.accountKind, 3u);
    EXPECT_EQ(0, std::memcmp(block.accountId, a.accountId, 16));
    EXPECT_EQ(0, std::memcmp(block.characterId, a.characterId, 16));
    EXPECT_EQ(block.contentMask[0], 3u);
    EXPECT_EQ(block.contentMask[1], 0x40000000u);
    EXPECT_EQ(block.secondMask[0], 0x10u);
    EXPECT_EQ(block.oneByte, 0x5A);
    EXPECT_EQ(block.renameCounter, 2u);
    EXPECT_EQ(block.values27[0], 0x2701u);
    EXPECT_EQ(block.values27[1], 0x2702u);
    EXPECT_EQ(block.has34, 1u);
    EXPECT_EQ(block.words34[2], 0x3403u);

    // The session.
    game_.Run([&] {
        EXPECT_EQ(GcIsLoggedIn(), 1u);
        char16_t name[64];
        GcGetAccountName(name, 64);
        EXPECT_EQ(std::u16string(name), u"player.one@example.com");
        EXPECT_EQ(GcGetTerritory(), 2);
        EXPECT_EQ(GcGetRegion(), 2);
        // The two mask words are joined with the second one on top: 0x40000000 shifted up by 32
        // bits, plus 3.
        EXPECT_EQ(GcGetAccountContent(0), 0x4000000000000003ull);
        // With argument 1 the low part 3 becomes 0x3F because bit 30 of the high word is set; the
        // high word itself stays.
        EXPECT_EQ(GcGetAccountContent(1), 0x400000000000003Full) << "bit 30 of the high word widens the mask";
        EXPECT_EQ(GcGetAccountContent2(1), 0x0000000100020010ull);
        // A feature is packed as count in the upper 16 bits and id in the lower, so (3 << 16) | 89
        // reads as three of feature 89. An id not in the list, like 13, counts 0.
        EXPECT_EQ(GcGetAccountFeatureCount(89), 3u);
        EXPECT_EQ(GcGetAccountFeatureCount(12), 5u);
        EXPECT_EQ(GcGetAccountFeatureCount(13), 0u);
        EXPECT_EQ(GcGetRenameCount(), 2u);
        EXPECT_EQ(GcGetCharacterCount(), 2u);
        GcCharacterSummary summary;
        // A null name stands for the character logged in, here the second of the list, so a lookup
        // that just took the first entry would fail.
        ASSERT_EQ(GcFindCharacterSummary(nullptr, &summary), 1u);
        EXPECT_EQ(std::u16string(summary.name), u"Brann Stone");
        EXPECT_EQ(summary.appearanceSize, 2u);
        EXPECT_EQ(summary.value, 22u);
        EXPECT_EQ(summary.characterId[0], 0xB2);
        // Indexes start at 0, so 2 is one past the end of two characters and gives 0.
        EXPECT_EQ(GcGetCharacterSummary(2, &summary), 0u);
        uint8_t settings[16];
        uint32_t size = 0;
        GcGetStoredSettings(settings, sizeof settings, &size);
        EXPECT_EQ(std::vector<uint8_t>(settings, settings + size), (std::vector<uint8_t>{1, 0, 'f', 0x10}));
    });

    // After the account data: the system record and the version, once.
    ASSERT_TRUE(WaitPeer(19));
    const PeerMessage system = PeerLast(15);
    // The record holds the data size at offset 4 and the data from offset 8; the data repeats its
    // own size at its offset 2, which is 10 here.
    EXPECT_EQ(As<uint32_t>(system.record, 4), 92u);
    EXPECT_EQ(system.record[8], 3) << "record version";
    EXPECT_EQ(As<uint16_t>(system.record, 10), 92u);
    // The installation identifier follows straight after the 92 bytes, at offset 100.
    EXPECT_EQ(0, std::memcmp(system.record.data() + 8 + 92, GcGetInstallationId(), 16));
    // Only the length is sent: "correct horse" has 7 + 1 + 5 = 13 characters.
    EXPECT_EQ(As<uint32_t>(PeerLast(19).record, 8), 13u) << "characters of the password typed";
    // Another account record on the same connection sends neither again.
    PeerWireWriter again(17);
    again.U32(999).U32(0).U32(0).Raw(a.contentMask, 8).Raw(a.secondMask, 8).Raw(a.accountId, 16);
    again.Raw(a.characterId, 16).U32(0).U16(0).U8(0).U32(0);
    peer_->Peer().Send(PeerWire(again.bytes));
    peer_->Peer().Send(PeerWire(PeerWireWriter(0).U32(1).bytes));
    // That a message does not come cannot be waited for, so the game runs on for a while to give a
    // wrong second copy time to arrive.
    game_.PollFor(50);
    EXPECT_EQ(PeerCount(15), 1u);
    EXPECT_EQ(PeerCount(19), 1u);
    // The password never reaches the log.
    for (const std::string& line : log.Take()) EXPECT_EQ(line.find("correct horse"), std::string::npos) << line;
}

TEST_F(GcLoginTest, WrongPasswordReportsTheServersCode) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    // Set to show that the peer's code reaches the login block unchanged.
    config.failureCode = 31;
    Start(config);
    Login(u"player.one@example.com", u"wrong horse", u"Aria Dawn");
    EXPECT_EQ(peer_->Refused(), 1u);
    // The name was found and only the digest differed, so this is the password path and not an
    // unknown account.
    EXPECT_EQ(peer_->LastRefusal(), "challenge digest");
    EXPECT_EQ(LastBlock().result, 31u);
    // A failed login posts a login state as well, with 0, so code that waits for that event is not
    // left hanging.
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLoginState) == 1; }));
    EXPECT_EQ(LastLoginState(), 0u);
    game_.PollFor(30);
    EXPECT_EQ(PeerCount(15), 0u) << "no account data, no system record";
    game_.Run([] { EXPECT_EQ(GcIsLoggedIn(), 0u); });
}

TEST_F(GcLoginTest, HelloAskingForTheSecondFormSendsMessage18WithThePassword) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    // The peer's hello then asks for message 18, which carries the password itself, in place of
    // message 4 with its digest.
    config.loginForm = 1;
    Start(config);
    Login(u"PLAYER.ONE@EXAMPLE.COM", u"correct horse", u"Aria Dawn");
    EXPECT_EQ(peer_->Accepted(), 1u) << peer_->LastRefusal();
    EXPECT_EQ(PeerCount(4), 0u);
    EXPECT_EQ(PeerCount(18), 1u);
    EXPECT_EQ(LastBlock().result, 0u);
}

TEST_F(GcLoginTest, TheSecondFormsPasswordDoesNotStayInTheOutputBuffer) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    config.loginForm = 1;
    Start(config);
    Login(u"player.one@example.com", u"not the password", u"Aria Dawn");
    // The peer's refusal proves that the message left the buffer, so the search below looks at
    // what remains after sending.
    EXPECT_EQ(LastBlock().result, config.failureCode);
    game_.Run([] {
        const MsgConn* conn = GcAuthGetConn();
        ASSERT_NE(conn, nullptr);
        const std::u16string password = u"not the password";
        // Covers the whole array, not just the part in use, since leftovers would lie beyond it.
        const std::string buffer(reinterpret_cast<const char*>(conn->out), sizeof conn->out);
        // The text is stored in 16-bit units, hence two bytes for each character.
        const std::string needle(reinterpret_cast<const char*>(password.data()), password.size() * 2);
        EXPECT_EQ(buffer.find(needle), std::string::npos);
    });
}

TEST_F(GcLoginTest, NoCharacterNameTakesTheFirstOfTheListAndSendsStatus1) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    Start(config);
    Login(u"player.one@example.com", u"correct horse", nullptr);
    EXPECT_EQ(LastBlock().result, 0u);
    ASSERT_TRUE(WaitPeer(14));
    // With no name given, the client picks a character only after the list has arrived and then
    // sends message 14 with status 1.
    EXPECT_EQ(As<uint32_t>(PeerLast(14).record, 4), 1u);
    game_.Run([] {
        char16_t name[20];
        GcGetCharacterName(name, 20);
        EXPECT_EQ(std::u16string(name), u"Aria Dawn");
        EXPECT_EQ(GcIsLoggedIn(), 1u);
    });
}

TEST_F(GcLoginTest, ReloginWithAllTextsAbsentUsesTheStoredDigest) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    config.loginForm = 1;  // the password text travels: it must be empty now
    Start(config);
    Login(u"player.one@example.com", u"correct horse", u"Aria Dawn");
    ASSERT_EQ(LastBlock().result, 0u);
    // Null texts mean the stored values; 2 waits for the second login event, as the first is still
    // in the list.
    Login(nullptr, nullptr, nullptr, 2);
    // The session keeps a digest and not the text, so it cannot satisfy a server that wants the
    // text. Only this second login is refused.
    EXPECT_EQ(peer_->Refused(), 1u) << "the second form needs the password text";
    EXPECT_EQ(peer_->LastRefusal(), "password text");
    const PeerMessage second = PeerLast(18);
    EXPECT_EQ(As<uint16_t>(second.record, 160), 0u) << "empty password text";
    EXPECT_EQ(Units(LastBlock().characterName, 20), u"Aria Dawn") << "the stored name is sent";
}

TEST_F(GcLoginTest, ReloginFromTheStoredDigestIsAccepted) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    // Uses the default form, which sends a digest of the challenge, so the stored password digest
    // is enough.
    Start(config);
    Login(u"player.one@example.com", u"correct horse", u"Aria Dawn");
    ASSERT_EQ(LastBlock().result, 0u);
    // A character name may be given while the account texts are absent; only the absent ones come
    // from the session.
    Login(nullptr, nullptr, u"Brann Stone", 2);
    EXPECT_EQ(peer_->Accepted(), 2u) << peer_->LastRefusal();
    EXPECT_EQ(LastBlock().result, 0u);
    EXPECT_EQ(Units(LastBlock().accountName, 64), u"player.one@example.com");
}

TEST_F(GcLoginTest, AddressReplyFinishesTheLoginWithItsAddressAndTerritory) {
    AuthPeerAccount a = Account();
    a.address = true;
    a.gameAddress[0] = 2;
    a.gameAddress[4] = 127;
    a.gameAddress[7] = 9;
    a.addressValue = 5;
    AuthPeerConfig config;
    config.accounts = {a};
    Start(config);
    Login(u"player.one@example.com", u"correct horse", u"Aria Dawn");
    const GcLoginBlock block = LastBlock();
    EXPECT_EQ(block.result, 0u);
    // The 24 bytes must arrive as the peer wrote them, with no field changed on the way.
    EXPECT_EQ(0, std::memcmp(&block.address, a.gameAddress, 24));
    // The address reply's value 5 becomes the territory; without such a reply the direct login
    // test gets 2.
    EXPECT_EQ(block.territory, 5);
    EXPECT_EQ(GcGetTerritory(), 5);
}

TEST_F(GcLoginTest, LogoutSends13AndClearsTheSession) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    Start(config);
    Login(u"player.one@example.com", u"correct horse", u"Aria Dawn");
    // Waits for the first login state, so that the count of 2 after the logout can only come from
    // the logout.
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLoginState) == 1; }));
    game_.Run([] { GcLogout(); });
    ASSERT_TRUE(WaitPeer(13));
    EXPECT_EQ(game_.Count(GcEvtLoginState), 2u);
    EXPECT_EQ(LastLoginState(), 0u);
    game_.Run([] {
        EXPECT_EQ(GcIsLoggedIn(), 0u);
        EXPECT_EQ(GcGetCharacterCount(), 0u);
        EXPECT_EQ(GcGetAccountContent(0), 0u);
        EXPECT_EQ(GcGetAccountFeatureCount(89), 0u);
        // After a logout no stored settings count as known, as before the first login.
        EXPECT_EQ(GcGetStoredSettingsStatus(), -1);
    });
}

TEST_F(GcLoginTest, LosingTheConnectionAfterLoginIsReportedOnce) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    Start(config);
    Login(u"player.one@example.com", u"correct horse", u"Aria Dawn");
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLoginState) == 1; }));
    // Created after the login, so it holds only lines written from the loss onwards.
    LogLines log(0);
    peer_->Peer().Drop();
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLoginState) == 2; }));
    EXPECT_EQ(LastLoginState(), 0u);
    EXPECT_EQ(log.Count("Login server connection lost"), 1);
    // Gives a second report time to appear before the count is checked again.
    game_.PollFor(30);
    EXPECT_EQ(game_.Count(GcEvtLoginState), 2u);
}

TEST_F(GcLoginTest, SettingsUploadSendsOnlyAChangedBlockInPieces) {
    AuthPeerConfig config;
    config.accounts = {Account()};
    // Keeps the peer from answering the upload by itself, so that the test can send its own
    // refusal.
    config.answerUploads = false;
    Start(config);
    // Answers 0 before a login: a block can be compared with the server's copy only once that copy
    // has arrived.
    game_.Run([] { EXPECT_EQ(GcCmdStoreSettings(2, "ab"), 0u) << "no server copy known yet"; });
    Login(u"player.one@example.com", u"correct horse", u"Aria Dawn");
    // The same four bytes as the settings in Account(). The call still answers 1, so 1 does not
    // mean that something was sent.
    const uint8_t same[] = {1, 0, 'f', 0x10};
    game_.Run([&] { EXPECT_EQ(GcCmdStoreSettings(4, same), 1u); });
    game_.PollFor(30);
    EXPECT_EQ(PeerCount(33), 0u) << "an unchanged block is not sent";
    std::vector<uint8_t> block(700);
    // Gives neighbouring bytes different values, so pieces lost or joined in the wrong order show
    // in the comparison.
    for (size_t k = 0; k < block.size(); ++k) block[k] = uint8_t(k * 7);
    game_.Run([&] { EXPECT_EQ(GcCmdStoreSettings(uint32_t(block.size()), block.data()), 1u); });
    // Message 33 announces the upload with its total size and the 32s carry the data; 700 bytes
    // need more than one.
    ASSERT_TRUE(WaitPeer(32, 2));
    const PeerMessage start = PeerLast(33);
    EXPECT_EQ(As<uint32_t>(start.record, 8), 700u);
    std::vector<uint8_t> joined;
    for (const PeerMessage& m : peer_->Messages())
        if (m.id == 32) joined.insert(joined.end(), m.record.begin() + 12, m.record.begin() + 12 + As<uint32_t>(m.record, 8));
    EXPECT_EQ(joined, block);
    // The server refuses; the same block then goes out again.
    PeerWireWriter done(3);
    // The sequence is taken from the upload's own message 33, so that the answer finds its
    // command; 9 is the refusal code.
    done.U32(As<uint32_t>(start.record, 4)).U32(9);
    peer_->Peer().Send(PeerWire(done.bytes));
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtStoreSettings) == 1; }));
    EXPECT_EQ(As<uint32_t>(Events(GcEvtStoreSettings)[0].data), 9u);
    // After the refusal the block must still count as changed. Had the client taken it as the
    // server's copy when sending, this call would send nothing and the wait for a second message
    // 33 would fail.
    game_.Run([&] { EXPECT_EQ(GcCmdStoreSettings(uint32_t(block.size()), block.data()), 1u); });
    ASSERT_TRUE(WaitPeer(33, 2));
}

TEST_F(GcLoginTest, DistrictCountsReachTheCommandsHandler) {
    Start();
    static std::vector<uint8_t> seen;
    seen.clear();
    game_.Run([] {
        GcAuthSetMessageHandler(26, [](const void* record, void*) {
            const auto* b = static_cast<const uint8_t*>(record);
            // Takes the first five 32-bit fields: the id, the sequence and three values.
            seen.assign(b, b + 20);
            return 1u;
        });
        // The slots begin with the message id 11 and the sequence 7, which the reply repeats.
        const uintptr_t slots[] = {11, 7, 1, 0, 123};
        GcAuthSend(slots, 5);
    });
    ASSERT_TRUE(PollUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(As<uint32_t>(seen, 0), 26u);
    EXPECT_EQ(As<uint32_t>(seen, 4), 7u) << "sequence";
    EXPECT_EQ(As<uint32_t>(seen, 8), 2u) << "copies";
    EXPECT_EQ(As<uint32_t>(seen, 12), 0u);
    EXPECT_EQ(As<uint32_t>(seen, 16), 5u);
}

TEST_F(GcLoginTest, RoundTripSamplesAndPingStats) {
    game_.Run([] {
        // The mean is (100 + 300 + 200) / 3 = 200. With the 6000 it would be 1650.
        for (uint32_t sample : {100u, 300u, 6000u, 200u}) GcLoginOnRoundTrip(sample);
        uint32_t latest = 0, mean = 0;
        GcGetPingStats(&latest, &mean);
        EXPECT_EQ(latest, 200u);
        EXPECT_EQ(mean, 200u) << "a sample above 5000 ms is dropped";
        // A region of -3 is out of range and becomes 0, while -2 is still accepted.
        GcSetRegion(-3);
        EXPECT_EQ(GcGetRegion(), 0);
        GcSetRegion(-2);
        EXPECT_EQ(GcGetRegion(), -2);
    });
}

TEST_F(GcLoginTest, TheCharacterListStopsAtItsBound) {
    AuthPeerAccount account;
    account.name = u"many";
    account.password = u"characters";
    // Five more than fit, which is why the log line about dropped entries is expected five times.
    for (uint32_t k = 0; k < GcMaxCharacters + 5; ++k) {
        AuthPeerCharacter character;
        // Two letters keep the names distinct: k = 0 gives "Hero Aa", 25 gives "Hero Za" and 26
        // gives "Hero Ab".
        character.name = u"Hero " + std::u16string(1, char16_t(u'A' + k % 26)) + char16_t(u'a' + k / 26);
        account.characters.push_back(character);
    }
    AuthPeerConfig config;
    config.accounts = {account};
    Start(config);
    LogLines log(2);
    // "Hero Aa" is the first entry, so dropping the end of the list cannot remove the character
    // logging in.
    game_.Run([] { GcCmdLogin(u"many", u"characters", u"Hero Aa", nullptr, 0); });
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) == 1; }));
    EXPECT_EQ(As<GcLoginBlock>(Events(GcEvtLogin)[0].data).result, 0u);
    EXPECT_EQ(GcGetCharacterCount(), GcMaxCharacters);
    EXPECT_EQ(log.Count("the rest dropped"), 5);
}

}  // namespace
