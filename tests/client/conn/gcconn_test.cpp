// Server connections: the authentication address list, retries, the `authsrv`
// override and the remembered address, against refusing ports, the loopback peer and
// a fake executive that records where connects go.
#include "client/conn/gctest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>

#include "base/time/time.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "platform/event/evt.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"

using namespace gctest;

namespace {

// ---- real sockets ----

TEST_F(GcTest, RefusingAuthServerRetriesOnceThenReportsTheFailure) {
    PeerResolveNames({{AuthHost, {0x7F000001}}});
    LogLines log;
    // Held until the command waits: a command that arrives after the attempt's last
    // failure rightly starts an attempt of its own.
    PeerResolveHold(true);
    Start(PeerRefusingPort());
    game_.Run([] {
        const ExeNetAddr none{};
        EXPECT_TRUE(GcConnSetAuthTarget(0, &none)) << "selector 1 is current after start-up";
        // The first call moved the selector from 1 to 0, so repeating it with 0 changes nothing
        // and returns false.
        EXPECT_FALSE(GcConnSetAuthTarget(0, &none));
    });
    // A command waits for the connection and takes the layer's code when it fails.
    game_.Run([] {
        // No delete follows: a command joins the queue when it is constructed. Its value 1 never
        // reaches a server, so the result checked below has to come from the connection layer.
        new TestCmd(1);
        GcCmdPump();
    });
    PeerResolveHold(false);
    // Waits for both the event and the command's completion, because the checks below read both
    // and nothing here says which comes first.
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtConnectFailed) == 1 && !g_finished.empty(); }));
    const std::vector<std::string> lines = log.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Retrying auth server connection"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Retrying game server connection"), 0);
    const std::vector<uint32_t> codes = game_.Codes();
    EXPECT_EQ(codes.front(), GcEvtAddressList);
    // An index into the codes is also an index into the events. The wait above has already seen
    // the event, so the search cannot run off the end.
    const PeerEvent& failed = game_.events[std::find(codes.begin(), codes.end(), uint32_t(GcEvtConnectFailed)) -
                                           codes.begin()];
    // The payload is a 32-bit 3, low byte first. The length is passed explicitly because the
    // literal contains zero bytes.
    EXPECT_EQ(failed.data, RecordBytes("\x03\0\0\0", 4));
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, uint32_t(GcAuthUnreachable)}}));
    EXPECT_EQ(GcConnAuthStatus(), GcAuthUnreachable);
    // One lookup serves both attempts: the retry works from the address list already fetched.
    EXPECT_EQ(PeerResolveCount(), 1u);
    EXPECT_EQ(GcConnOutstandingForTest(), 0) << "the retried object was freed once, after its last attempt";
}

// The refusing port the tests above rely on stays refusing while other programs run
// beside them: nothing else can bind it, on any loopback address.
TEST(GcRefusingPort, RefusesConnectsAndNoOtherSocketCanTakeIt) {
    const uint16_t port = PeerRefusingPort();
    ASSERT_NE(port, 0u);
    EXPECT_EQ(PeerRefusingPort(), port);
    const auto at = [port](uint32_t address) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(address);
        addr.sin_port = htons(port);
        return addr;
    };
    for (const uint32_t address : {0x7F000001u, 0x7F000002u}) {
        SCOPED_TRACE(address);
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = at(address);
        EXPECT_NE(connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
        EXPECT_EQ(errno, ECONNREFUSED);
        close(client);
        // As a listener of the peer would try it.
        const int other = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        // On Linux two sockets that both set SO_REUSEADDR may share a port while neither listens.
        // The connect above showed that nobody listens, so the bind fails only if the socket
        // holding the port did not set the option.
        setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        EXPECT_NE(bind(other, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
        EXPECT_EQ(errno, EADDRINUSE);
        close(other);
    }
}

TEST_F(GcTest, LookupWithoutResultLeavesNoAddress) {
    PeerResolveNames({});
    PeerResolveHold(true);  // the lookup thread would otherwise answer before the status is read
    Start(PeerRefusingPort());
    game_.Run([] {
        const ExeNetAddr none{};
        EXPECT_TRUE(GcConnSetAuthTarget(0, &none));
        EXPECT_EQ(GcConnAuthStatus(), GcAuthBusy);
    });
    PeerResolveHold(false);
    // The address list event is posted even when the lookup finds nothing, which makes it the
    // signal that the status is final. With no address there is nothing to connect to, hence no
    // failure event either.
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtAddressList) == 1; }));
    EXPECT_EQ(GcConnAuthStatus(), GcAuthNoAddress);
    EXPECT_EQ(game_.Count(GcEvtConnectFailed), 0u);
}

TEST_F(GcTest, AuthServerConnectionCarriesTheOpeningRecord) {
    PeerConfig config;
    config.channelId = AuthChannel;
    TestPeer peer(config);
    PeerResolveNames({{AuthHost, {0x7F000001}}});
    Start(peer.Port());
    game_.Run([] {
        const ExeNetAddr none{};
        GcConnSetAuthTarget(0, &none);
    });
    ASSERT_TRUE(game_.PollUntil([] { return AuthStandIn::active != nullptr; }));
    // u8 0, u8 4, u16 12, u32 36688, u32 1, u32 4
    EXPECT_EQ(peer.Opening(), (PeerBytes{0, 4, 12, 0, 0x50, 0x8F, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0}));
    // Event 0 is the address list from the lookup, so the connection event is the second one.
    const PeerEvent& connected = game_.events[1];
    ASSERT_EQ(connected.code, GcEvtConnected);
    GcConnRecord record;
    ASSERT_EQ(connected.data.size(), sizeof record);
    std::memcpy(&record, connected.data.data(), sizeof record);
    EXPECT_EQ(record.serverKind, GcServerAuth);
    const ExeNetAddr expected = Loopback(1, peer.Port());
    EXPECT_TRUE(ExeAddrEqual(&record.address, &expected));
}

// `nth` counts from 0 and looks at connection events only: with nth = 1 the first such event is
// skipped and the second one's id is returned. Gives 0 when there are too few, which the wrap test
// below never expects as an id.
uint32_t ConnectedId(const PeerGameThread& game, size_t nth) {
    size_t seen = 0;
    for (const PeerEvent& e : game.events) {
        if (e.code != GcEvtConnected) continue;
        if (seen++ != nth) continue;
        GcConnRecord record;
        EXPECT_EQ(e.data.size(), sizeof record);
        std::memcpy(&record, e.data.data(), sizeof record);
        return record.connectionId;
    }
    return 0;
}

TEST_F(GcTest, ConnectionIdsWrapPastTheLargestToOne) {
    PeerConfig config;
    config.channelId = AuthChannel;
    TestPeer peer(config);
    PeerResolveNames({{AuthHost, {0x7F000001}}});
    Start(peer.Port());
    GcConnSetNextIdForTest(0xFFFFFFFFu);
    auto connect = [&] {
        game_.Run([] {
            const ExeNetAddr none{};
            GcConnSetAuthTarget(0, &none);
        });
        ASSERT_TRUE(game_.PollUntil([] { return AuthStandIn::active != nullptr; }));
    };
    connect();
    EXPECT_EQ(ConnectedId(game_, 0), 0xFFFFFFFFu);
    // Waiting for the release puts the second connect after the end of the first connection. Its
    // id would be 0 by plain 32-bit overflow; 1 is expected because 0 is skipped.
    peer.Drop();
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    connect();
    EXPECT_EQ(ConnectedId(game_, 1), 1u);
}

// ---- a fake executive: where connects go ----

struct Attempt {
    ExeNetAddr address;
    ExeSocketNotifyProc proc;
    // Handed back in the failure record by FakeAbort, so the caller can tell which attempt ended.
    uintptr_t user;
    // Cleared by the first abort, so a second abort of the same id reports nothing.
    bool open = true;
};
// Held by FakeConnect, FakeAbort and Targets(), since connects may be made on another thread than
// the one that inspects them.
std::mutex g_attemptsLock;
std::vector<Attempt> g_attempts;

// Records the target and reports a started connect without opening a socket. The notify procedure
// is not called here, so an attempt stays pending until it is aborted. Ids are positions plus one:
// the first attempt gets id 1 and sits at index 0, which leaves 0 to mean no attempt.
uint32_t FakeConnect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc, uintptr_t user,
                     const void*, uint32_t, uint32_t, uint32_t) {
    std::lock_guard hold(g_attemptsLock);
    g_attempts.push_back({*addr, proc, user});
    *outId = uint32_t(g_attempts.size());
    return 0;
}

// Ends a pending attempt by reporting a failed connect to `proc`. Id 0, ids beyond the list and
// attempts already aborted are ignored.
void FakeAbort(ExeSocketNotifyProc proc, uint32_t id) {
    Attempt attempt;
    {
        // The lock covers only the lookup and is released before `proc` runs: a callback that
        // started another connect would enter FakeConnect and deadlock on this non-recursive
        // mutex.
        std::lock_guard hold(g_attemptsLock);
        if (!id || id > g_attempts.size() || !g_attempts[id - 1].open) return;
        g_attempts[id - 1].open = false;
        attempt = g_attempts[id - 1];
    }
    ExeSockConnectRecord record{};
    record.user = attempt.user;
    uintptr_t word = 0;
    proc(nullptr, ExeSockFailed, &record, &word);
}

class GcAddrTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        g_attempts.clear();
        // Copies the table in force after the base set-up and replaces two entries, so every other
        // executive operation keeps working as before.
        ExeOpTable ops = ExeCurrentOps();
        ops.socketConnect = &FakeConnect;
        ops.socketAbortConnect = &FakeAbort;
        previous_ = ExeInstallOps(ops);
        stored.clear();
        GcAuthSetAddressStore(&store_);
    }
    void TearDown() override {
        // The base tear-down runs while the fakes are still installed. An attempt aborted during
        // it carries an id that only FakeAbort understands.
        GcTest::TearDown();
        ExeInstallOps(previous_);
    }
    static std::vector<ExeNetAddr> Targets() {
        std::lock_guard hold(g_attemptsLock);
        std::vector<ExeNetAddr> out;
        for (const Attempt& a : g_attempts) out.push_back(a.address);
        return out;
    }
    // Builds a stored record by hand: the 24 address bytes, then the stamp low byte first, 28
    // bytes in all. A stamp of 700000000 (0x29B92700) ends the record with 00 27 B9 29.
    static void Store(ExeNetAddr address, uint32_t stamp) {
        stored = RecordBytes(&address, sizeof address);
        stored.insert(stored.end(), {uint8_t(stamp), uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24)});
    }

    // Static because the store's callbacks are plain functions that receive no object.
    static inline PeerBytes stored;
    // A clock that stands still, so the ages computed from it are exact to the second.
    static inline uint32_t now = 700000000;

private:
    // Copies at most `capacity` bytes and returns the number copied; an empty store gives 0.
    static uint32_t Read(void* out, uint32_t capacity) {
        const uint32_t n = std::min<uint32_t>(capacity, uint32_t(stored.size()));
        std::memcpy(out, stored.data(), n);
        return n;
    }
    static void Write(const void* data, uint32_t size) { stored = RecordBytes(data, size); }
    static uint32_t Now() { return now; }
    const GcAddrStore store_{&Read, &Write, &Now};
    ExeOpTable previous_{};
};

bool Same(const ExeNetAddr& a, const ExeNetAddr& b) { return ExeAddrEqual(&a, &b); }

TEST_F(GcAddrTest, AuthsrvBypassesTheLookupWithItsPortOr6112) {
    struct Case {
        const char16_t* commandLine;
        const char16_t* text;
        uint16_t port;
    };
    for (const Case& c : {Case{u"-authsrv=127.0.0.1:7000", u"127.0.0.1:7000", 7000},
                          Case{u"/authsrv:127.0.0.1", u"127.0.0.1", 6112}}) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        g_attempts.clear();
        PeerResolveNames({{AuthHost, {0x7F000009}}});
        LogLines log;
        Start(GcDefaultPort);
        ParamInitFromText(c.commandLine);
        ASSERT_TRUE(GcSetAuthServerOverride(ParamGetString(ParamAuthSrv)));
        // The parameters are dropped before the connect, so the override has to work without the
        // parameter text it was read from.
        ParamReset();
        EXPECT_EQ(log.Count("AuthSrv (" + std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + ")"), 1);
        game_.Run([] {
            const ExeNetAddr none{};
            GcConnSetAuthTarget(0, &none);
        });
        // Checked without polling: with an override there is no lookup to wait for, and the
        // connect is made within the call.
        ASSERT_EQ(Targets().size(), 1u);
        EXPECT_TRUE(Same(Targets()[0], Loopback(1, c.port)));
        // A new login keeps the override.
        game_.Run([] {
            const ExeNetAddr none{};
            EXPECT_TRUE(GcConnSetAuthTarget(2, &none));
        });
        ASSERT_EQ(Targets().size(), 2u);
        EXPECT_TRUE(Same(Targets()[1], Loopback(1, c.port)));
        game_.PollFor(5);
        EXPECT_EQ(PeerResolveCount(), 0u);
        EXPECT_EQ(game_.Count(GcEvtAddressList), 0u);
        // Each round ends with the connections shut down and idle before the override and the
        // connection state are cleared, so the next case starts afresh.
        game_.Run([] { GcConnShutdown(); });
        GcConnWaitIdle();
        GcSetAuthServerOverride(u"");
        GcConnResetForTest();
    }
}

TEST_F(GcAddrTest, OverrideTextsThatAreNoAddressClearTheOverride) {
    // In turn: empty text, a host name, a port above 65535, the zero address and port zero.
    for (const char16_t* text : {u"", u"auth.example", u"127.0.0.1:70000", u"0.0.0.0", u"127.0.0.1:0"}) {
        // A valid override is set before each bad text, so that there is something to clear. The
        // connect after the loop then goes through the lookup to 127.0.0.2.
        ASSERT_TRUE(GcSetAuthServerOverride(u"127.0.0.1"));
        EXPECT_FALSE(GcSetAuthServerOverride(text));
    }
    PeerResolveNames({{AuthHost, {0x7F000002}}});
    Start(GcDefaultPort);
    game_.Run([] {
        const ExeNetAddr none{};
        GcConnSetAuthTarget(0, &none);
    });
    ASSERT_TRUE(game_.PollUntil([] { return Targets().size() == 1; }));
    EXPECT_TRUE(Same(Targets()[0], Loopback(2, GcDefaultPort)));
}

TEST_F(GcAddrTest, LookupAsksForTheNumberedHostNameInTheSwitchForm) {
    for (uint32_t fqdn : {0u, 1u}) {
        SCOPED_TRACE(fqdn);
        g_attempts.clear();
        // Only the name in the expected form resolves.
        PeerResolveNames({{fqdn ? std::string(AuthHost) + "." : std::string(AuthHost), {0x7F000005}}});
        // The flag selects the name with a trailing dot. If the lookup asked for the other form it
        // would find nothing, and the wait below would fail.
        ParamSetFlag(ParamFqdn, fqdn);
        Start(GcDefaultPort);
        game_.Run([] {
            const ExeNetAddr none{};
            GcConnSetAuthTarget(0, &none);
            GcConnSetAuthTarget(0, &none);  // a second call while the lookup runs starts none
        });
        ASSERT_TRUE(game_.PollUntil([] { return Targets().size() == 1; }));
        EXPECT_TRUE(Same(Targets()[0], Loopback(5, GcDefaultPort)));
        EXPECT_EQ(PeerResolveCount(), 1u);
        ParamSetFlag(ParamFqdn, 0);
        game_.Run([] { GcConnShutdown(); });
        GcConnWaitIdle();
        GcConnResetForTest();
    }
}

TEST_F(GcAddrTest, RememberedAddressIsTriedFirstUntil43200SecondsOld) {
    struct Case {
        uint32_t age;
        bool used;
    };
    for (const Case& c : {Case{0, true}, Case{43199, true}, Case{43200, false}, Case{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(c.age);
        const ExeNetAddr remembered = Loopback(4, GcDefaultPort);
        // The subtraction wraps for the last case: 700000000 - 0xFFFFFFFF is 700000001, a stamp
        // one second in the future. Its unsigned age is huge, so the record is refused.
        Store(remembered, now - c.age);
        const ExeNetAddr loaded = [] {
            // The reset drops the address held in memory, so every case reads the store again.
            GcConnResetForTest();
            return GcAuthLoadRememberedAddress();
        }();
        EXPECT_EQ(Same(loaded, remembered), c.used);
        if (!c.used) {
            EXPECT_TRUE(Same(loaded, ExeNetAddr{}));
        }
    }
    // In use: the list holds five servers and the remembered one is taken first.
    PeerResolveNames({{AuthHost, {0x7F000002, 0x7F000003, 0x7F000004, 0x7F000005, 0x7F000006}}});
    GcConnResetForTest();
    Store(Loopback(4, GcDefaultPort), now - 43199);
    Start(GcDefaultPort);
    game_.Run([] {
        const ExeNetAddr remembered = GcAuthLoadRememberedAddress();
        GcConnSetAuthTarget(0, &remembered);
    });
    ASSERT_TRUE(game_.PollUntil([] { return Targets().size() == 1; }));
    EXPECT_TRUE(Same(Targets()[0], Loopback(4, GcDefaultPort)));
}

TEST_F(GcAddrTest, RememberingWritesTheRecordOnceAndDamagedRecordsAreDropped) {
    const ExeNetAddr address = Loopback(7, 6112);
    GcAuthRememberAddress(&address);
    PeerBytes expected = RecordBytes(&address, sizeof address);
    // Byte by byte: GCC 12 at -O3 warns falsely (array bounds) on a list inserted here.
    for (uint32_t shift = 0; shift < 32; shift += 8) expected.push_back(uint8_t(now >> shift));
    EXPECT_EQ(stored, expected);
    // Empties only the store; the address is still remembered in memory, and that is what
    // suppresses the second write.
    stored.clear();
    GcAuthRememberAddress(&address);
    EXPECT_TRUE(stored.empty()) << "the same address is not written again";

    // One byte too short, one byte too long, and the right length with a wrong address family.
    const PeerBytes damaged[] = {PeerBytes(27, 1), PeerBytes(29, 1), [] {
                                     const ExeNetAddr a = Loopback(7, 6112);
                                     PeerBytes b = RecordBytes(&a, 24);
                                     b[0] = 23;  // family
                                     b.insert(b.end(), 4, 0);
                                     return b;
                                 }()};
    for (const PeerBytes& bytes : damaged) {
        stored = bytes;
        // Gives the 28-byte record a fresh stamp, so that only its family can be the reason to
        // drop it.
        if (stored.size() == 28) std::memcpy(stored.data() + 24, &now, 4);
        GcConnResetForTest();
        EXPECT_TRUE(Same(GcAuthLoadRememberedAddress(), ExeNetAddr{}));
    }
}

}  // namespace

namespace {

// Stored records are outside data: any bytes give the record's address or none.
TEST_F(GcAddrTest, MutatedRecordsGiveTheirAddressOrNone) {
    std::mt19937 random(21);
    const ExeNetAddr valid = Loopback(9, 6112);
    for (int round = 0; round < 4000; ++round) {
        // Ages from 0 to 49999 seconds fall on both sides of the 43200 limit.
        Store(valid, now - random() % 50000);
        const int flips = int(random() % 4);
        for (int k = 0; k < flips; ++k) stored[random() % stored.size()] ^= uint8_t(1u << (random() % 8));
        if (random() % 8 == 0) stored.resize(random() % 40, 0x5A);
        GcConnResetForTest();
        const ExeNetAddr loaded = GcAuthLoadRememberedAddress();
        if (Same(loaded, ExeNetAddr{})) continue;
        ASSERT_EQ(stored.size(), 28u);
        EXPECT_EQ(loaded.family, ExeAddrFamilyInet);
        EXPECT_EQ(0, std::memcmp(&loaded, stored.data(), sizeof loaded));
        uint32_t stamp;
        std::memcpy(&stamp, stored.data() + 24, 4);
        // Unsigned, so a flipped stamp that lies in the future counts as very old and must not
        // have been accepted.
        EXPECT_LT(now - stamp, GcRememberSeconds);
    }
}

// Posted-message events as a handler reads them: the head must describe the data.
TEST(GcEvent, ReadRefusesHeadsThatDoNotFitTheirPayload) {
    std::mt19937 random(46);
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> payload(random() % 40);
        // About two bytes in three are zero, which keeps the size in the head small often enough
        // to match a payload of at most 39 bytes.
        for (uint8_t& b : payload) b = uint8_t(random() % 3 == 0 ? random() : 0);
        uint32_t stop = 0;
        const EvtDispatchInfo info{EvtDispatchLive, EvtTypePost, uint32_t(payload.size()), &stop, nullptr};
        GcEventView view{};
        if (!GcEventRead(&info, payload.data(), &view)) continue;
        // The size must match exactly, with no bytes missing or left over, and the data is a
        // pointer into the payload rather than a copy.
        EXPECT_EQ(view.size + sizeof(EvtPostHead), payload.size());
        EXPECT_EQ(view.data, payload.data() + sizeof(EvtPostHead));
    }
    // A 12-byte head of three words, with the code first and the data size 4 last, followed by one
    // data word: 16 bytes in all.
    const uint32_t words[4] = {GcEvtTexts, 0, 4, 99};
    const EvtDispatchInfo wrongType{EvtDispatchLive, EvtTypeChar, 16, nullptr, nullptr};
    GcEventView view{};
    EXPECT_FALSE(GcEventRead(&wrongType, words, &view));
    const EvtDispatchInfo post{EvtDispatchLive, EvtTypePost, 16, nullptr, nullptr};
    ASSERT_TRUE(GcEventRead(&post, words, &view));
    EXPECT_EQ(view.code, uint32_t(GcEvtTexts));
    EXPECT_EQ(view.size, 4u);
}

}  // namespace

namespace {

// The default store: stream 2 of archive file 2 in the data archive.
TEST(GcAddrArchive, RememberedAddressLivesInStream2OfFile2) {
    TempFolder folder;
    const std::u16string path = folder.Wide("data.vla");
    uint32_t error = 99;
    HArchive archive = ArchiveOpen(path.c_str(), FileFlagWrite, &error, nullptr);
    ASSERT_NE(archive, nullptr);
    GcAuthSetAddressStore(nullptr);
    GcAuthSetAddressArchive(archive);
    GcConnResetForTest();
    EXPECT_TRUE(Same(GcAuthLoadRememberedAddress(), ExeNetAddr{})) << "no stream yet";
    // Forgets the outcome of the failed load before an address is remembered.
    GcConnResetForTest();
    const ExeNetAddr address = Loopback(8, 6112);
    GcAuthRememberAddress(&address);
    EXPECT_TRUE(FileArchiveHasStream(archive, 2, 2));
    HFile file = FileOpenInArchive(archive, 2, 2, FileFlagRead, &error);
    ASSERT_NE(file, nullptr);
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    ASSERT_EQ(size, 28u);
    EXPECT_EQ(0, std::memcmp(data, &address, 24));
    uint32_t stamp;
    std::memcpy(&stamp, static_cast<const uint8_t*>(data) + 24, 4);
    // The stamp comes from the real clock here, so two seconds are allowed for the steps in
    // between.
    EXPECT_LE(TimeGetSeconds2001() - stamp, 2u);
    FileFreeBuffer(file, data);
    HandleClose(file);
    // Without this reset the address could come from memory, and the load would prove nothing
    // about the archive.
    GcConnResetForTest();
    EXPECT_TRUE(Same(GcAuthLoadRememberedAddress(), address));
    // Detached before the handle is closed, so the address code is not left with a closed archive.
    GcAuthSetAddressArchive(nullptr);
    GcConnResetForTest();
    HandleClose(archive);
    ExeFileWaitClosed(path.c_str());
}

}  // namespace
