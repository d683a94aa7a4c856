// Authentication connections driven through the dispatcher's callback: which
// connection becomes the active one, the keep-alive timer, refusals and losses.
#include "client/auth/authdirect.h"
#include "client/auth/authtest.h"

using namespace authtest;

namespace {

// Opens, feeds and closes connections by hand through DirectConn, so each test fixes the exact
// order of hellos, packets and losses. An opened connection is pending and GcAuthCheckConnection
// answers -1; a hello, built here as message 1 with the server value as its first field, makes it
// active and starts the keep-alive timer, provided no other connection is active. The tests do
// this inside game_.Run, between the registering and the releasing of the auth tables.
std::vector<uint8_t> Hello(uint32_t serverValue) { return PeerWireWriter(1).U32(serverValue).U32(5).U32(0).U32(0).bytes; }

class GcAuthConnTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        game_.Run([] { GcAuthTablesRegister(); });
    }
    void TearDown() override {
        // Released before the base TearDown, the mirror of SetUp, so the tables live only while
        // the base fixture's game is there.
        game_.Run([] { GcAuthTablesRelease(); });
        AuthTest::TearDown();
    }
};

TEST_F(GcAuthConnTest, AHelloOnASecondConnectionLeavesTheActiveOneAndItsKeepAlive) {
    game_.Run([&] {
        DirectConn first, second;
        ASSERT_TRUE(first.Open(11, 1));
        ASSERT_TRUE(second.Open(12, 2)) << "both were connecting before either said hello";
        uint32_t id = 0;
        EXPECT_EQ(GcAuthCheckConnection(&id), -1) << "key exchanges under way";
        ASSERT_TRUE(first.Deliver(Hello(0x1111)));
        EXPECT_EQ(GcAuthCheckConnection(&id), 0);
        EXPECT_EQ(id, 11u);
        EXPECT_EQ(game_.TimerCount(), 1u);
        ASSERT_TRUE(second.Deliver(Hello(0x2222)));
        EXPECT_EQ(GcAuthCheckConnection(&id), 0);
        EXPECT_EQ(id, 11u) << "the first hello's connection stays active";
        EXPECT_EQ(GcAuthServerValue(), 0x1111u);
        EXPECT_EQ(game_.TimerCount(), 1u) << "no second keep-alive";
        // A third connection while one is active is refused at once.
        DirectConn third;
        EXPECT_FALSE(third.Open(13, 3));
        first.Close();
        EXPECT_EQ(game_.TimerCount(), 0u) << "the keep-alive goes with the active connection";
        // The second connection's earlier hello does not make it a successor: the answer falls
        // back to -1, not to 0 with id 12.
        EXPECT_EQ(GcAuthCheckConnection(&id), -1) << "the second is still in its exchange";
        second.Close();
    });
}

TEST_F(GcAuthConnTest, ARefusedExchangeEndsTheWait) {
    game_.Run([&] {
        DirectConn conn;
        GcConnRecord record{};
        record.connectionId = 21;
        ASSERT_EQ(GcAuthConnCallback(GcSrvConnected, nullptr, sizeof record, &record, &conn.slot), 1u);
        uint32_t id = 0;
        EXPECT_EQ(GcAuthCheckConnection(&id), -1);
        LogLines log(2);
        // The last four bytes are the code 9, low byte first, which the log line repeats.
        EXPECT_FALSE(conn.Raw({2, 6, 9, 0, 0, 0})) << "an error packet fails the connection";
        EXPECT_EQ(log.Count("refused the connection with code 9"), 1);
        EXPECT_NE(GcAuthCheckConnection(&id), -1);
        conn.Close();
    });
}

TEST_F(GcAuthConnTest, MessagesOfTheCommandsGoToTheirHandlersOrAreIgnored) {
    // Static because the handler below is a lambda without captures, which cannot reach a local.
    static std::vector<uint32_t> seen;
    seen.clear();
    game_.Run([&] {
        DirectConn conn;
        ASSERT_TRUE(conn.Open(31, 4));
        // Without a handler a message of the commands is read and ignored.
        ASSERT_TRUE(conn.Deliver(PeerWireWriter(19).U32(5).bytes));
        GcAuthSetMessageHandler(19, [](const void* record, void*) {
            uint32_t code;
            // The record starts with a 4-byte message id, so the first field of the message lies
            // at offset 4.
            std::memcpy(&code, static_cast<const uint8_t*>(record) + 4, 4);
            seen.push_back(code);
            return 1u;
        });
        ASSERT_TRUE(conn.Deliver(PeerWireWriter(19).U32(6).bytes));
        conn.Close();
    });
    // The 5 delivered before the handler was set is not kept for it.
    EXPECT_EQ(seen, std::vector<uint32_t>{6});
}

}  // namespace
