// The message connection against the loopback test peer over real TCP sockets.
#include <gtest/gtest.h>

#include "base/crypto/bignum.h"
#include "client/msg/msgpack.h"
#include "client/msg/msgtest.h"
#include "peer/peerclient.h"

using namespace msgtest;

namespace {

// The authentication server's opening record.
const Bytes kMsgOpening = {0, 4, 12, 0, 0x50, 0x8F, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};

// Runs a client connection against a test peer over TCP, from the key exchange to messages in both
// directions. A Session starts the peer, connects the link with the opening record and creates the
// connection on the link's socket. Pump then feeds received data to the connection, with the
// recorder collecting exchange codes and handler calls, until a condition holds or the connection
// fails. The tests differ mainly in the PeerConfig, which has to be complete before the Session is
// built.
struct Session {
    explicit Session(PeerConfig config, Bytes params = PeerDefaultParams()) : peer(std::move(config)) {
        RegisterChannel();
        EXPECT_TRUE(link.Connect(peer.Port(), kMsgOpening));
        conn = MsgConnCreate(link.Socket(), Channel, Recorder::OnCode, uint32_t(params.size()), params.data(), 0,
                             nullptr);
    }
    // Runs before the members are destroyed, so the link and its socket still exist while the
    // connection is torn down.
    ~Session() { MsgConnDestroy(conn, false); }
    template <class Until>
    uint32_t Pump(Until until) {
        // Recorder::OnCode and Recorder::Handle cast their parameter back to Recorder, so this
        // pointer must be the recorder.
        return link.Pump(conn, &recorder, 5000, until);
    }

    // Declared before link so that it is constructed first and destroyed last; the constructor
    // needs its port to connect.
    TestPeer peer;
    PeerClient link;
    Recorder recorder;
    MsgConn* conn = nullptr;
};

PeerConfig MsgPeerConfig() {
    PeerConfig config;
    config.channelId = Channel;
    return config;
}

}  // namespace

TEST(MsgPeer, HandshakeThenMessagesBothWays) {
    PeerConfig config = MsgPeerConfig();
    TextRecord hello{};
    hello.text[0] = u'h', hello.text[1] = u'i';
    config.greeting = {RecordBytes(hello)};
    Session s(config);
    // The expected delivery is 30 bytes: the 22-byte seed packet, then id, length and "hi" as 2 +
    // 2 + 4.
    ASSERT_EQ(s.Pump([&] { return !s.recorder.calls.empty(); }), 1u);
    EXPECT_EQ(s.recorder.codes, std::vector<uint32_t>{0});
    // The greeting came in the seed's delivery and was decoded at once.
    EXPECT_EQ(s.link.deliveries, std::vector<uint32_t>{22 + 2 + 2 + 4});
    // Skips the 4-byte id to reach the text.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s.recorder.calls[0].data() + 4)), u"hi");
    EXPECT_EQ(s.peer.Opening(), kMsgOpening);

    RepeatedRecord r{};
    r.a = 9;
    r.k = 2;
    r.copies[0].b = 0xBEEF;
    r.copies[0].t[0] = u'x';
    r.copies[1].b = 0x1234;
    MsgSendPacked(s.conn, sizeof r, &r);
    CountedRecord c{};
    c.value = 77;
    c.count = 2;
    c.items[0] = 0x01020304, c.items[1] = 0x05060708;
    MsgSendPacked(s.conn, sizeof c, &c);
    MsgConnFlush(s.conn);
    ASSERT_TRUE(s.peer.WaitMessages(2, 5000));
    const auto got = s.peer.Messages();
    RepeatedRecord back;
    std::memcpy(&back, got[0].record.data(), sizeof back);
    EXPECT_EQ(back.a, 9u);
    EXPECT_EQ(back.k, 2u);
    EXPECT_EQ(back.copies[0].b, 0xBEEFu);
    EXPECT_EQ(std::u16string(back.copies[0].t), u"x");
    EXPECT_EQ(back.copies[1].b, 0x1234u);
    // Compares 12 + 8 = 20 bytes: id, value, count and the two items in use out of 16.
    EXPECT_EQ(0, std::memcmp(got[1].record.data(), &c, offsetof(CountedRecord, items) + 8));

    s.peer.Send(RecordBytes(c));
    // The greeting was the first call, so this message is the second.
    ASSERT_EQ(s.Pump([&] { return s.recorder.calls.size() == 2; }), 1u);
    EXPECT_EQ(0, std::memcmp(s.recorder.calls[1].data(), &c, offsetof(CountedRecord, items) + 8));
}

TEST(MsgPeer, SeedOfWrongLengthFailsTheConnection) {
    // The lengths on either side of the valid 22.
    for (uint32_t length : {21u, 23u}) {
        PeerConfig config = MsgPeerConfig();
        config.seedPacketLength = length;
        Session s(config);
        EXPECT_EQ(s.Pump([] { return false; }), 0u) << length;
        // The peer hasn't closed, so the failure comes from the client's own check; no code is
        // reported and the state stays at the exchange.
        EXPECT_FALSE(s.link.peerClosed);
        EXPECT_TRUE(s.recorder.codes.empty());
        EXPECT_EQ(MsgConnState(s.conn), MsgConnStateExchange);
    }
}

TEST(MsgPeer, RefusalCodeReachesTheHandler) {
    PeerConfig config = MsgPeerConfig();
    config.refuse = true;
    config.refuseCode = 5;
    Session s(config);
    EXPECT_EQ(s.Pump([] { return false; }), 0u);
    EXPECT_EQ(s.recorder.codes, std::vector<uint32_t>{5});
}

TEST(MsgPeer, PublicValueWithZeroTopWordTravelsAs60Bytes) {
    const Bytes params = ParamsWithShortModulus();

    PeerConfig config = MsgPeerConfig();
    config.params = params;
    config.greeting = {RecordBytes(TextRecord{})};
    // Both sides must use the same parameters, so the block goes to the peer through config and to
    // the client here.
    Session s(config, params);
    ASSERT_EQ(s.Pump([&] { return !s.recorder.calls.empty(); }), 1u);
    // The modulus is below 2^480, so 60 bytes hold any public value. The greeting arriving shows
    // that both sides still derived the same key.
    EXPECT_EQ(s.peer.PublicValue().size(), 60u);
    EXPECT_EQ(s.recorder.codes, std::vector<uint32_t>{0});
}
