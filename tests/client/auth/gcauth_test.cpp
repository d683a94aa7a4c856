// The authentication connection against the loopback peer: the messages after the
// key exchange and after the hello, the keep-alive on the fake clock, the file the
// server pushes, the switch the hello may set, and a lost connection.
#include "client/auth/authtest.h"

#include "base/compress/cmp.h"
#include "base/geom/crc.h"

using namespace authtest;

namespace {

// Each test starts the connection layer against a scripted peer and waits for the message or event
// that ends the step under test. It then checks some of what that step leaves behind: messages the
// peer received, events posted, file 10 in the archive, settings and log lines. Where a case needs
// a new connection, the test calls TearDown and SetUp itself inside its loop, while the cases for
// the pushed file share one connection and only reset the file.
class GcAuthTest : public AuthTest {};

TEST_F(GcAuthTest, AfterTheExchangeNamesVersionAndLanguageThenKeepAliveAndFileCrc) {
    const std::vector<uint8_t> file10 = {'C', 'h', 'a', 't', 'F', 'i', 'l', 't', 'e', 'r'};
    // The file and the language are in place before Start because both are reported in the opening
    // messages: 22 carries the language and 35 the file's CRC.
    ArchiveWrite(GcAuthDataFileId, file10);
    game_.Run([] { GcSetLanguage(3); });
    AuthPeerConfig config;
    config.helloValue = 4242;
    Start(config);
    ASSERT_TRUE(WaitPeer(35));
    const std::vector<uint32_t> ids = peer_->Ids();
    ASSERT_GE(ids.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + 5), (std::vector<uint32_t>{1, 2, 22, 0, 35}));

    const PeerMessage version = PeerLast(2);
    // The first field of a record is read at offset 4, so the 16 bytes of the installation id
    // follow the build number at 8.
    EXPECT_EQ(As<uint32_t>(version.record, 4), GcBuildNumber);
    EXPECT_EQ(0, std::memcmp(version.record.data() + 8, GcGetInstallationId(), 16));
    EXPECT_EQ(As<uint32_t>(PeerLast(22).record, 4), 3u);
    EXPECT_EQ(As<uint32_t>(PeerLast(0).record, 4) & 1, 1u) << "the clock goes out with bit 0 set";
    EXPECT_EQ(As<uint32_t>(PeerLast(35).record, 4), CrcCalc(0, file10.data(), uint32_t(file10.size())));
    const std::vector<PeerEvent> hello = Events(GcEvtHello);
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(As<uint32_t>(hello[0].data), 4242u);
    int32_t value = 0;
    game_.Run([&] { EXPECT_EQ(GcGetHelloValue(&value), 0); });
    EXPECT_EQ(value, 4242);

    // The keep-alive repeats every 120 s of the game clock, and only then.
    game_.Poll(119000);
    // At 119 s nothing new may be sent. The flush and the short polls give a message sent too
    // early the time to reach the peer before the count is taken; the next 1000 ms then complete
    // the 120 s.
    game_.PollFor(20);
    game_.Run([] { GcFlushOutput(); });
    game_.PollFor(20);
    EXPECT_EQ(PeerCount(0), 1u);
    game_.Poll(1000);
    ASSERT_TRUE(WaitPeer(0, 2));
    game_.Poll(120000);
    ASSERT_TRUE(WaitPeer(0, 3));
    EXPECT_EQ(As<uint32_t>(PeerLast(0).record, 4) & 1, 1u);
}

TEST_F(GcAuthTest, WithoutLanguageOrFileTheCrcIsZeroAndNo22IsSent) {
    Start();
    ASSERT_TRUE(WaitPeer(35));
    const std::vector<uint32_t> ids = peer_->Ids();
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + 4), (std::vector<uint32_t>{1, 2, 0, 35}));
    EXPECT_EQ(As<uint32_t>(PeerLast(35).record, 4), 0u);
    // A language chosen later goes out at once, an unchanged or unknown one not.
    game_.Run([] {
        GcSetLanguage(11);
        GcSetLanguage(5);
        GcSetLanguage(5);
    });
    ASSERT_TRUE(WaitPeer(22));
    // A second message 22 would need a moment to arrive, so the count waits for it. Of the three
    // calls above only the first 5 is sent: 11 is not a known language, and the repeated 5 changes
    // nothing.
    game_.PollFor(20);
    EXPECT_EQ(PeerCount(22), 1u);
    EXPECT_EQ(As<uint32_t>(PeerLast(22).record, 4), 5u);
}

// ---- the pushed file ----

std::vector<uint8_t> Packed(const std::vector<uint8_t>& file, uint32_t size, uint32_t crc) {
    // The header is the size in four bytes and the CRC in four, followed by the compressed data.
    // Both values come from the caller instead of being worked out from the file, so that a case
    // can announce something untrue.
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &size, 4);
    std::memcpy(out.data() + 4, &crc, 4);
    std::vector<uint8_t> packed(file.size());
    // This stays 0 for an empty file, which leaves the 8-byte header alone as the result.
    uint32_t packedSize = 0;
    if (!file.empty()) CmpCompress(packed.data(), &packedSize, file.data(), uint32_t(file.size()), nullptr, 0, 0);
    out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
    return out;
}

std::vector<uint8_t> Text(size_t n) {
    std::vector<uint8_t> bytes(n);
    // The pattern is 20 characters long without its terminator, so byte 20 is '[' again and any
    // length gives the same content each time.
    for (size_t k = 0; k < n; ++k) bytes[k] = uint8_t("[ChatFilter]\nword=1\n"[k % 20]);
    return bytes;
}

struct PushCase {
    const char* name;
    // Pushed exactly as it stands, header included, so a case can also be too short to hold a
    // header.
    std::vector<uint8_t> collected;
    bool stored;          // file 10 becomes `file`
    bool deleted;         // file 10 is gone
    // What file 10 has to contain afterwards; for a push that is dropped, that is the old content.
    std::vector<uint8_t> file;
    const char* logLine;  // null: none expected
};

TEST_F(GcAuthTest, PushedFileIsStoredDeletedOrDroppedAndEvent51FollowsEachTime) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    const std::vector<uint8_t> fresh = Text(3000);
    const uint32_t freshCrc = CrcCalc(0, fresh.data(), uint32_t(fresh.size()));
    // Only one bit of the announced CRC is wrong; size and data are good, so the CRC comparison
    // alone can reject this push.
    std::vector<uint8_t> badCrc = Packed(fresh, uint32_t(fresh.size()), freshCrc ^ 1);
    std::vector<uint8_t> corrupt = Packed(fresh, uint32_t(fresh.size()), freshCrc);
    // Damage starts at byte 12, leaving the 8-byte header and the first four data bytes intact,
    // and then hits every seventh byte. An XOR with a nonzero value changes each byte it touches.
    for (size_t k = 12; k < corrupt.size(); k += 7) corrupt[k] ^= 0x5A;
    std::vector<uint8_t> tooLong = {4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};  // 6 data bytes for a file of 4
    const std::vector<PushCase> cases = {
        {"stored", Packed(fresh, uint32_t(fresh.size()), freshCrc), true, false, fresh, nullptr},
        {"size 0 with matching CRC deletes", Packed({}, 0, 0), false, true, {}, nullptr},
        {"size 40000 is ignored", Packed(fresh, 40000, freshCrc), false, false, old, "ignored"},
        {"bad CRC keeps the old file", badCrc, false, false, old, "CRC does not match"},
        {"corrupt data keeps the old file", corrupt, false, false, old, "GcAuthOnChunk"},
        {"data longer than the size", tooLong, false, false, old, "carries"},
        {"fewer than 8 bytes", {1, 2, 3}, false, false, old, nullptr},
    };
    Start();
    ASSERT_TRUE(WaitPeer(35));
    EXPECT_EQ(GcGetDownloadedFileMark(), -1);
    size_t events = 0;
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored and the deleted case change file 10, so each case begins by writing the old
        // content back.
        ArchiveWrite(GcAuthDataFileId, old);
        LogLines log(2);
        peer_->Push(c.collected, 1000);
        // The event follows dropped pushes as well, which makes it the one signal that any case
        // has been dealt with. Comparing with the previous total keeps an earlier case's event
        // from ending the wait.
        ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtFileStored) > events; }));
        events = game_.Count(GcEvtFileStored);
        // The mark is -1 until the first push and 0 after each one, whether or not the file was
        // kept.
        EXPECT_EQ(GcGetDownloadedFileMark(), 0);
        if (c.deleted) {
            EXPECT_FALSE(ArchiveHas(GcAuthDataFileId));
        }
        else EXPECT_EQ(ArchiveRead(GcAuthDataFileId), c.file);
        if (c.logLine) {
            EXPECT_EQ(log.Count(c.logLine), 1);
        }
        else EXPECT_EQ(log.Take(), std::vector<std::string>{});
    }
}

TEST_F(GcAuthTest, PushedFileBeyondItsBoundIsDroppedAndTheNextOneIsRead) {
    Start();
    ASSERT_TRUE(WaitPeer(35));
    LogLines log(2);
    // One byte more than the header and the largest allowed data together.
    std::vector<uint8_t> huge(8 + GcAuthPushedFileMax + 1, 0x41);
    peer_->Push(huge, 4096);
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtFileStored) == 1; }));
    EXPECT_EQ(log.Count("dropped"), 1);
    EXPECT_FALSE(ArchiveHas(GcAuthDataFileId));
    // A valid push on the same connection shows that nothing of the oversized one is left in front
    // of it.
    const std::vector<uint8_t> fresh = Text(500);
    peer_->Push(Packed(fresh, 500, CrcCalc(0, fresh.data(), 500)), 4096);
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtFileStored) == 2; }));
    EXPECT_EQ(ArchiveRead(GcAuthDataFileId), fresh);
}

TEST_F(GcAuthTest, TheNextHelloCarriesTheStoredFilesCrc) {
    Start();
    ASSERT_TRUE(WaitPeer(35));
    const std::vector<uint8_t> fresh = Text(700);
    const uint32_t crc = CrcCalc(0, fresh.data(), 700);
    peer_->Push(Packed(fresh, 700, crc), 300);
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtFileStored) == 1; }));
    // A login opens a fresh connection, whose hello reports the new CRC.
    game_.Run([] { GcCmdLogin(u"nobody", u"x", nullptr, nullptr, 0); });
    // The second message 35 is all that is needed here; how the login itself ends plays no part.
    ASSERT_TRUE(WaitPeer(35, 2));
    EXPECT_EQ(As<uint32_t>(PeerLast(35).record, 4), crc);
}

// ---- the switch the hello may set ----

struct HelloCase {
    const char16_t* commandLine;
    uint32_t portalUse;
    // The flag expected after the hello, which differs from portalUse only where the command line
    // holds a switch.
    uint32_t newauth;
};

const GcPortalComponent& WorkingPortal() {
    // Static, so the table is still there when TearDown runs after the test body has returned.
    // Every entry is filled, and those that return a value return 0.
    static const GcPortalComponent component{
        [] { return 0u; },
        [](uint32_t, uint32_t, const ExeNetAddr*, const char*) { return 0u; },
        [] {},
        [] {},
        [](GcPortalNotifyFn, uintptr_t) {},
        [](const char16_t*, const char16_t*, const char*) { return 0u; },
        [](const char16_t*) { return 0u; },
        [](uint8_t*) { return 0u; },
        [](const char*) { return 0u; },
        [](const char*, const char16_t*) { return 0u; },
        [](uint32_t) { return 0u; },
        [](GcPortalAccountList*) { return 0u; },
    };
    return component;
}

TEST_F(GcAuthTest, HelloSetsNewauthUnlessASwitchWasGiven) {
    // Each switch is paired with the hello value that asks for the opposite: -oldauth with 1 has
    // to stay 0, and -newauth with 0 has to stay 1. With matching values the row could not tell
    // which side decided.
    const HelloCase cases[] = {
        {u"", 1, 1},
        {u"", 0, 0},
        {u"-oldauth", 1, 0},
        {u"-newauth", 0, 1},
    };
    for (const HelloCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "portal use " << c.portalUse);
        // The framework has already run SetUp once, so each case first takes that down and builds
        // its own; the framework's TearDown then closes the last.
        TearDown();
        SetUp();
        // This and the portal component have to come after SetUp, which resets both, and before
        // Start, because the hello is handled there.
        ParamInitFromText(c.commandLine);
        GcPortalSetComponent(&WorkingPortal());
        LogLines log(1);
        AuthPeerConfig config;
        config.portalUse = c.portalUse;
        Start(config);
        EXPECT_EQ(ParamGetFlag(ParamNewAuth), c.newauth);
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Auth server portal use request = " + std::to_string(c.portalUse)), 1);
    }
}

// ---- losing the connection ----

TEST_F(GcAuthTest, ConnectionLostBeforeLoginIsNotReported) {
    // Start returns only after the hello has arrived, so the drop below hits a working connection
    // on which no login was made.
    Start();
    LogLines log(0);
    peer_->Peer().Drop();
    // The checks that follow are about events that must not appear, so they wait until the release
    // has been posted.
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    EXPECT_EQ(log.Count("Login server connection lost"), 0);
    EXPECT_EQ(game_.Count(GcEvtLoginState), 0u);
    EXPECT_EQ(game_.Count(GcEvtConnectFailed), 0u) << "a hello was seen: the connect did not fail";
    uint32_t id = 0;
    game_.Run([&] { EXPECT_NE(GcAuthCheckConnection(&id), 0); });
    const size_t timers = game_.TimerCount();
    EXPECT_EQ(timers, 0u) << "the keep-alive stops with the active connection";
}

// A server that closes or refuses in the key exchange sends no hello: a sign-in waiting
// for one hears the connect failed, once, and the status no longer answers "busy".
struct AuthEarlyLossCase {
    const char* name;
    // Set for a server that closes during the exchange; refuse and refuseCode describe one that
    // answers with a refusal. The outcome expected is the same for all of them.
    bool closeInExchange;
    bool refuse;
    uint32_t refuseCode;
};

TEST_F(GcAuthTest, ConnectionLostBeforeItsHelloPostsOneFailedConnect) {
    const AuthEarlyLossCase cases[] = {
        {"closed in the exchange", true, false, 0},
        {"refused with a code", false, true, 9},
        {"refused without one", false, true, 0},
    };
    for (const AuthEarlyLossCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        LogLines log(2);
        AuthPeerConfig config;
        config.closeInExchange = c.closeInExchange;
        config.refuse = c.refuse;
        config.refuseCode = c.refuseCode;
        // No hello will come in these cases, so Start must not wait for one; it would run into the
        // 20 s limit and fail.
        Start(config, false);
        ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
        // Anything late would follow the release within a few rounds.
        PollUntil([] { return false; }, 200);
        // The condition polled above never holds, so the wait lasts its full 200 ms and its result
        // is ignored. A second failure posted late would be counted here.
        const std::vector<PeerEvent> failed = Events(GcEvtConnectFailed);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(As<uint32_t>(failed[0].data), uint32_t(GcServerAuth));
        EXPECT_EQ(game_.Count(GcEvtHello), 0u);
        EXPECT_EQ(log.Count("GcAuthConnLost: authentication connection lost before its hello"), 1);
        int32_t status = 0;
        game_.Run([&] { status = GcAuthCheckConnection(nullptr); });
        EXPECT_EQ(status, int32_t(GcAuthUnreachable));
        EXPECT_EQ(peer_->Peer().Accepted(), 1u) << "nothing tries again behind the sign-in's back";
    }
}

}  // namespace
