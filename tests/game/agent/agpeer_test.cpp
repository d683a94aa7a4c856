// The agent module against the loopback peer playing a game server: the game
// connection hands the agent module its connection when it opens, the server's
// creation and tick messages reach the agents, and the stall messages reach the
// server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client/catalog/catalog.h"
#include "client/conn/gctest.h"
#include "game/agent/agent.h"
#include "peer/gamecatalog.h"

using namespace gctest;

namespace {

const PeerBytes Opening = {0, 1, 20, 0, 0x50, 0x8F, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4, 5, 6, 7, 8};

// Every agent of the registered kind gets a handler that ignores its notifications and no object.
// The test reads results from queries and from the peer, but a flush still needs a handler to
// call.
void Owner(AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
    *handler = [](const AgentNotification&) {};
    *object = nullptr;
}

// The first hook passes the opened connection to the agent module; the three others stay null.
// GcGameSetHooks takes a pointer, so the table has static lifetime.
const GcGameHooks Hooks{&AgSetConnection, nullptr, nullptr, nullptr};

// Lays the words out in host byte order, four bytes each. The first word of each message is its
// id, so Words({31, 16}) is an eight-byte message 31 with one argument.
PeerBytes Words(std::initializer_list<uint32_t> words) {
    PeerBytes bytes(4 * words.size());
    std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

// Copies the bits instead of converting the value: F(1) is 0x3F800000, while a cast to uint32_t
// would give 1.
uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class AgPeerTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        PeerGameCatalogRegister();
        game_.Run([] {
            GcGameSetHooks(&Hooks);
            AgRegisterKind(1, &Owner);
            AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        });
    }
    void TearDown() override {
        // AgRemoveAll(false) only queues the removals, so the explicit flush is needed to deliver
        // them before the hooks and the connection go.
        game_.Run([] {
            AgRemoveAll(false);
            AgFlushNotifications();
            GcGameSetHooks(nullptr);
        });
        GcTest::TearDown();
        CatGameRoutesReset();
        PeerGameCatalogRelease();
    }
    void Connect() { ConnectGamePeer(&peer_, Opening); }
    // Frames of the agent views, with the connection's output flushed after each.
    void Frames(uint32_t count) {
        game_.Run([count] {
            // The loop body is AgStep alone. The flush runs once, after the last step, so messages
            // written during any of the steps leave together.
            for (uint32_t k = 0; k < count; ++k) AgStep(16);
            MsgConnFlush(GcGetGameConn());
        });
    }

    std::unique_ptr<TestPeer> peer_;
};

}  // namespace

TEST_F(AgPeerTest, CreationTicksAndStallsTravelOverTheGameConnection) {
    Connect();
    peer_->Send(Words({32, 20000}));
    // Agent 5 at (10, 20); the queries at the end of the test read this position back.
    peer_->Send(Words({33, 5, 0, 1, 1, F(10), F(20), 0, F(1), F(0), 0, F(100), F(1), F(10), 0, F(5), 0, 0, 0,
                       0, F(0), F(0), F(0), F(0), 0, 0, F(0), F(0), 0}));
    peer_->Send(Words({31, 16}));
    bool created = false;
    // Messages arrive asynchronously, so the test polls, and reads agent state only inside
    // game_.Run. Message 32 set the clock to 20000 and the tick added 16, which gives 20016.
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] { created = AgIsIdValid(5) && AgGetServerTime() == 20016; });
        return created;
    }));
    Frames(79);  // 1264 ms without a tick
    ASSERT_TRUE(peer_->WaitMessages(1, 5000));
    peer_->Send(Words({31, 16}));
    // The next frame must run with the tick already applied, so the test first waits for 20016 +
    // 16 = 20032. Message 12 is then expected after that single frame.
    uint32_t server = 0;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] { server = AgGetServerTime(); });
        return server == 20032;
    }));
    Frames(1);
    ASSERT_TRUE(peer_->WaitMessages(2, 5000));
    const std::vector<PeerMessage> got = peer_->Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 11u);
    EXPECT_EQ(got[1].id, 12u);
    game_.Run([] {
        float x = 0, y = 0;
        AgGetPoint(5, &x, &y);
        EXPECT_EQ(x, 10.0f);
        EXPECT_EQ(y, 20.0f);
    });
}
