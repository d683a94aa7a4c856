// The game-server connection against the loopback peer playing a game server on
// 127.0.0.2: the opening record, its own messages, the leave message and delayed
// close, and losses before and after the handshake.
#include "client/conn/gctest.h"
#include "support/fatal.h"

using namespace gctest;

namespace {

// The fixture starts a loopback peer, opens the game connection through a GameCmd and then lets
// each test act as the server or the player. The hooks copy what the connection reports into
// globals, and GameCmd::Complete appends to g_finished, so a test waits with PollUntil until one
// of these changes and then checks the rest. Connect has to come before any use of peer_, and
// Flush has to run before answers kept on the flush list can be seen by the peer.
constexpr uint32_t LeaveDef[] = {8};
constexpr uint32_t FpsDef[] = {10, MsgU32};
constexpr uint32_t DoneDef0[] = {10, MsgU32, MsgU32};
constexpr uint32_t RefuseDef[] = {11, MsgU32};
constexpr uint32_t FpsQueryDef[] = {12};
constexpr uint32_t RoundTripDef[] = {13, MsgU32};
// The record is 3 words and two 512-byte strings, 12 + 512 + 512 = 1036 bytes, which the texts
// struct in the handshake test has to match exactly.
constexpr uint32_t TextsDef[] = {14, MsgU32, MsgU32, MsgWstr(256), MsgWstr(256)};

// An opening record as the game-connect command builds it: any bytes the server expects.
const PeerBytes kGameOpening = {0, 1, 20, 0, 0x50, 0x8F, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4, 5, 6, 7, 8};

uint32_t g_frameMs = 0;
// The first hook writes this on every report, so it holds the live connection after a handshake
// and null once the connection is gone.
MsgConn* g_agentConn = nullptr;
MsgFlushList* g_flushList = nullptr;
std::vector<uint32_t> g_samples;

// The initialisers are positional, so their order must follow the members of GcGameHooks. The
// first and third have the same signature, and swapping them would still compile.
const GcGameHooks Hooks{
    [](MsgConn* conn) { g_agentConn = conn; },
    [] { return g_frameMs; },
    [](MsgConn* conn) { MsgConnSetFlushList(conn, g_flushList); },
    [](uint32_t sample) { g_samples.push_back(sample); },
};

class GcGameTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        PeerTables t;
        t.toServer = {LeaveDef, FpsDef};
        t.toServerWords = {1, 2};
        t.toClient = {DoneDef0, RefuseDef, FpsQueryDef, RoundTripDef, TextsDef};
        // One count for each definition above, in the same order: the number of its entries with
        // the id included, so DoneDef0 counts 3 and TextsDef 5.
        t.toClientWords = {3, 2, 1, 2, 5};
        PeerRegisterServer(GcGameChannel, t);
        // The list must exist before a connection is made, because the third hook hands the
        // current pointer to that connection.
        g_flushList = MsgFlushListCreate(1);
        g_agentConn = nullptr;
        g_samples.clear();
        GcGameSetHooks(&Hooks);
    }
    void TearDown() override {
        // The base closes and releases the connections first, while the hooks and the flush list
        // they use are still there. Destroying the list earlier would leave a closing connection
        // with a dangling pointer.
        GcTest::TearDown();
        GcGameSetHooks(nullptr);
        PeerReleaseServer(GcGameChannel);
        MsgFlushListDestroy(g_flushList);
    }
    // A game server on 127.0.0.2 at the client port, reached by a game-connect command.
    void Connect(PeerConfig config) {
        // These three fields are set over whatever the test passed in, so a test only chooses how
        // the peer refuses or closes.
        config.channelId = GcGameChannel;
        config.openingBytes = uint32_t(kGameOpening.size());
        // The peer takes the address as a plain number with 127 in the top byte, while Loopback(2,
        // 1) builds the same address in network byte order.
        config.address = 0x7F000002;
        peer_ = std::make_unique<TestPeer>(config);
        Start(peer_->Port());
        game_.Run([] {
            new GameCmd(Loopback(2, 1), kGameOpening);  // the port becomes the client port
            GcCmdPump();
        });
    }
    void Flush() {
        game_.Run([] { MsgFlushListRun(g_flushList); });
    }
    std::vector<uint32_t> PeerIds() {
        std::vector<uint32_t> ids;
        for (const PeerMessage& m : peer_->Messages()) ids.push_back(m.id);
        return ids;
    }

    std::unique_ptr<TestPeer> peer_;
};

TEST_F(GcGameTest, HandshakeCompletesTheCommandAndTheConnectionAnswersItsMessages) {
    Connect(PeerConfig{});
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    // SetUp sets the command sequence to 0, so the first command is number 1; result 0 means
    // success.
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, 0}}));
    EXPECT_EQ(peer_->Opening(), kGameOpening) << "the opening record goes out byte for byte";
    ASSERT_NE(GcGetGameConn(), nullptr);
    EXPECT_EQ(g_agentConn, GcGetGameConn());
    EXPECT_EQ(GcGameStatus(), 0u);

    // Frame rate: 1000 / frame time, 40 when the counter reads 0.
    for (uint32_t frameMs : {0u, 16u}) {
        // The frame time is set before the query goes out, since the hook reads it when the answer
        // is made.
        g_frameMs = frameMs;
        const uint32_t query = 12;
        peer_->Send(RecordBytes(&query, 4));
        const size_t before = peer_->Messages().size();
        ASSERT_TRUE(game_.PollUntil([&] {
            // Flushing on each pass sends an answer queued during the wait; a single flush
            // beforehand could run too early.
            Flush();
            return peer_->Messages().size() > before;
        }));
        const PeerMessage answer = peer_->Messages().back();
        EXPECT_EQ(answer.id, 10u);
        uint32_t fps;
        // The first 4 bytes of the record are the message id, so the value starts at offset 4.
        std::memcpy(&fps, answer.record.data() + 4, 4);
        // Integer division: 16 ms gives 1000 / 16 = 62, and 0 ms takes the default instead of
        // dividing by zero.
        EXPECT_EQ(fps, frameMs ? 1000u / 16 : GcGameDefaultFps);
    }

    // Round trip and the two texts.
    const uint32_t sample[2] = {13, 250};
    peer_->Send(RecordBytes(sample, sizeof sample));
    // The members lie in wire order without padding, and the unused characters of both arrays are
    // zero, so the struct can be sent as it is.
    struct {
        uint32_t id = 14, a = 7, b = 8;
        char16_t first[256] = u"first";
        char16_t second[256] = u"second";
    } texts;
    peer_->Send(RecordBytes(&texts, sizeof texts));
    // The texts were sent after the sample on the same stream, so once their event is here the
    // sample has been handled too.
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtTexts) == 1; }));
    EXPECT_EQ(g_samples, std::vector<uint32_t>{250});
    EXPECT_EQ(game_.Count(GcEvtRoundTrip), 1u);
    const PeerEvent& event = game_.events.back();
    ASSERT_EQ(event.data.size(), sizeof(GcTextsPayload));
    GcTextsPayload payload;
    std::memcpy(&payload, event.data.data(), sizeof payload);
    EXPECT_EQ(payload.a, 7u);
    EXPECT_EQ(payload.b, 8u);
    EXPECT_EQ(std::u16string(payload.first), u"first");
    EXPECT_EQ(std::u16string(payload.second), u"second");
}

TEST_F(GcGameTest, DisconnectingTwiceSendsOneLeaveAndArmsOneTimer) {
    Connect(PeerConfig{});
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    // Timers already running are counted first, so the checks below measure only what the
    // disconnect adds and removes.
    const uint32_t timers = game_.TimerCount();
    game_.Run([] {
        EXPECT_EQ(GcGameDisconnect(), 1u);
        // The second call also returns 1, yet it must add neither a timer nor a message.
        EXPECT_EQ(GcGameDisconnect(), 1u);
    });
    EXPECT_EQ(game_.TimerCount(), timers + 1);
    EXPECT_EQ(GcGameStatus(), GcGameStatusDisconnect);
    ASSERT_TRUE(peer_->WaitMessages(1, 5000));
    // WaitMessages returns at the first message; these extra polls give a second leave message
    // time to show up before the list is compared.
    game_.PollFor(20);
    EXPECT_EQ(PeerIds(), std::vector<uint32_t>{8});
    EXPECT_EQ(game_.Count(GcEvtReleased), 0u) << "the close waits for its timer";
    // Four seconds later the timer closes the connection.
    game_.Poll(2000);
    // Together with the poll before it this is 4001 ms, just past the four-second delay.
    game_.Poll(2001);
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    EXPECT_EQ(GcGetGameConn(), nullptr);
    EXPECT_EQ(g_agentConn, nullptr);
    EXPECT_EQ(GcGameConnectPending(), 0u);
    EXPECT_EQ(game_.TimerCount(), timers);
    EXPECT_EQ(PeerIds(), std::vector<uint32_t>{8});
}

TEST_F(GcGameTest, LossAfterTheHandshakeIsReportedOnce) {
    Connect(PeerConfig{});
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    peer_->Drop();
    // Waiting for the release, not for the loss event, means a second loss event posted on the way
    // would be counted below.
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    ASSERT_EQ(game_.Count(GcEvtGameLost), 1u);
    for (const PeerEvent& e : game_.events)
        if (e.code == GcEvtGameLost) {
            // The payload is the status as four little-endian bytes, here 7.
            EXPECT_EQ(e.data, RecordBytes("\x07\0\0\0", 4));
        }
    EXPECT_EQ(GcGameStatus(), GcGameStatusLost);
}

TEST_F(GcGameTest, ServerRefusalCodeBecomesTheStatus) {
    Connect(PeerConfig{});
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    const uint32_t refuse[2] = {11, 42};
    peer_->Send(RecordBytes(refuse, sizeof refuse));
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    EXPECT_EQ(GcGameStatus(), 42u);
    for (const PeerEvent& e : game_.events)
        if (e.code == GcEvtGameLost) {
            // 42 is 0x2A, so the server's own code reaches the event unchanged.
            EXPECT_EQ(e.data, RecordBytes("\x2A\0\0\0", 4));
        }
    // The loop above passes even when no loss event exists, so this count is what proves there was
    // exactly one.
    EXPECT_EQ(game_.Count(GcEvtGameLost), 1u);
}

TEST_F(GcGameTest, AStatusWordOfAllOnesIsALossNotBusy) {
    Connect(PeerConfig{});
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    // Read as a signed number this code is -1, the value a connection check uses for an exchange
    // still running, so passing the status straight through would look like busy for ever.
    const uint32_t refuse[2] = {11, 0xFFFFFFFFu};
    peer_->Send(RecordBytes(refuse, sizeof refuse));
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    EXPECT_EQ(GcGameStatus(), 0xFFFFFFFFu);
    // Starting at 99 shows that the check really writes 0 to the id.
    uint32_t id = 99;
    game_.Run([&] { EXPECT_EQ(GcCheckConnection(GcServerGame, &id), int32_t(GcResultConnectionLost)); });
    EXPECT_EQ(id, 0u);
}

// A refusal is a failure whatever code it names (code 0 included); a close in the
// middle of the exchange is logged. Neither leaves anything keyed to flush.
struct LossCase {
    bool refuse;
    // Used only when refuse is true; otherwise the peer closes during the exchange and sends no
    // code.
    uint32_t code;
    // What the command completes with. It equals the code for 9, but code 0 becomes
    // MsgConnRefusedNoCode, because a result of 0 would read as success.
    uint32_t result;
    const char* logged;
};
class GcGameLossTest : public GcGameTest, public testing::WithParamInterface<LossCase> {};

TEST_P(GcGameLossTest, LossBeforeTheHandshakePostsNoLostEvent) {
    const LossCase& c = GetParam();
    LogLines log(2);
    PeerConfig config;
    config.refuse = c.refuse;
    config.refuseCode = c.code;
    config.closeInExchange = !c.refuse;
    Connect(config);
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, c.result}}));
    // The player leaves at once: nothing was keyed, so there is nothing to flush.
    game_.Run([] { GcGameDisconnect(); });
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    // The command's result has already told the caller about this failure, so a lost event would
    // report it twice.
    EXPECT_EQ(game_.Count(GcEvtGameLost), 0u);
    EXPECT_EQ(g_agentConn, nullptr);
    EXPECT_EQ(GcGameConnectPending(), 0u);
    EXPECT_EQ(log.Count(c.logged), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, GcGameLossTest,
    testing::Values(LossCase{true, 9, 9, "MsgConnOnReceive: server refused the connection with code 9"},
                    LossCase{true, 0, MsgConnRefusedNoCode, "MsgConnOnReceive: server refused the connection with code 0"},
                    LossCase{false, 0, GcGameStatusLost,
                             "GameSrvDispatch: peer closed the connection during the key exchange"}));

TEST_F(GcGameTest, RefusedPortFailsAfterThreeAttempts) {
    LogLines log;
    Start(PeerRefusingPort());
    game_.Run([] {
        new GameCmd(Loopback(2, 1), kGameOpening);
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    // The first attempt is no retry, so three attempts log the line twice.
    EXPECT_EQ(log.Count("Retrying game server connection"), 2);
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, GcGameStatusConnectFailed}}));
    EXPECT_EQ(GcGameConnectPending(), 0u);
}

TEST_F(GcGameTest, SecondConnectWhilePendingIsFatal) {
    Start(PeerRefusingPort());
    game_.Run([] {
        const ExeNetAddr address = Loopback(2, 1);
        // GcGameConnect is called directly because GameCmd::Start returns 0 while a connect is
        // pending and would never reach the fatal check.
        GcGameConnect(5, &address, uint32_t(kGameOpening.size()), kGameOpening.data());
        EXPECT_FATAL(GcGameConnect(6, &address, uint32_t(kGameOpening.size()), kGameOpening.data()), "Game connect while one is pending");
    });
    // Lets the first connect run out its attempts, so the fixture is not torn down with one still
    // pending.
    ASSERT_TRUE(game_.PollUntil([] { return GcGameConnectPending() == 0; }));
}

}  // namespace
