// Traffic counters: running totals in 512 ms buckets read back as a rate.
#include <gtest/gtest.h>

#include "client/msg/msgpack.h"
#include "client/msg/msgperf.h"
#include "client/msg/msgtest.h"

using namespace msgtest;

TEST(MsgPerf, SteadyTrafficReadsAsItsRateAndIdleAsZero) {
    // Starts below the clock's wrap and crosses it.
    const uint32_t start = 0xFFFFF000u;
    TestClock clock(start);
    MsgPerfReset();
    EXPECT_EQ(MsgPerfRate(MsgPerfSent), 0u);
    for (uint32_t k = 0; k < 20; ++k) {
        TestClock::now = start + 512 * k + 7;
        MsgPerfAdd(MsgPerfSent, 1000);
    }
    EXPECT_EQ(MsgPerfRate(MsgPerfSent), 7000u * 1000 / 3584);  // about 1953
    EXPECT_EQ(MsgPerfRate(MsgPerfReceived), 0u);
    TestClock::now += 512;  // a quiet bucket since the last addition
    EXPECT_EQ(MsgPerfRate(MsgPerfSent), 7000u * 1000 / 4096);
    TestClock::now += 5000;
    EXPECT_EQ(MsgPerfRate(MsgPerfSent), 0u);
}

TEST(MsgPerf, FirstPeriodHasNoRate) {
    TestClock clock(0);
    MsgPerfReset();
    MsgPerfAdd(MsgPerfReceived, 5000);
    EXPECT_EQ(MsgPerfRate(MsgPerfReceived), 0u);
    TestClock::now = 1024;
    EXPECT_EQ(MsgPerfRate(MsgPerfReceived), 0u);  // one bucket, no period behind it
    MsgPerfAdd(MsgPerfReceived, 1000);
    EXPECT_EQ(MsgPerfRate(MsgPerfReceived), 1000u * 1000 / 1024);
}

TEST(MsgPerf, ConnectionsCountOnTheInteractiveThreadWithTheHeaderAllowance) {
    TestClock clock(0);
    MsgPerfReset();
    KeyedClient client;
    MsgPerfAdd(MsgPerfReceived, 0);
    MsgPerfAdd(MsgPerfSent, 0);
    TestClock::now = 512;
    ASSERT_EQ(client.Deliver({0x03, 0x00, 0x00, 0x00}), 1u);  // 4 + 52 bytes
    TextRecord r{};
    MsgSendPacked(client.conn, sizeof r, &r);
    MsgConnFlush(client.conn);  // 4 + 52 bytes
    EXPECT_EQ(MsgPerfRate(MsgPerfReceived), 56u * 1000 / 512);
    EXPECT_EQ(MsgPerfRate(MsgPerfSent), 56u * 1000 / 512);
}
