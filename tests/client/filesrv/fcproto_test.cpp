// The file-server protocol on bytes written out by hand: the opening, the sequence
// byte rules and round-trip classes, window doubling and halving with the option
// packet, in-place and assembled packets, the refusal rules, and the acknowledgement
// in front of a request. The peer's packet writer makes the server's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/diag/log.h"
#include "client/filesrv/fcproto.h"
#include "peer/filepeer.h"
#include "support/loglines.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The connection's owner as the tests see it: a clock, the mode, what was sent and
// which packets came through (with where their bytes lay).
struct Owner final : FcProtoOwner {
    uint32_t now = 1000;
    uint32_t mode = 0;
    bool current = true;
    bool accept = true;
    std::vector<Bytes> sent;
    std::vector<Bytes> packets;
    std::vector<const uint8_t*> where;
    uint32_t Now() override { return now; }
    uint32_t WindowMode() override { return mode; }
    bool IsCurrent() override { return current; }
    void Send(const uint8_t* d, uint32_t n) override { sent.emplace_back(d, d + n); }
    bool OnPacket(const uint8_t* p, uint32_t n) override {
        packets.emplace_back(p, p + n);
        where.push_back(p);
        return accept;
    }
};

Bytes Packet(uint8_t seq, uint8_t type, uint32_t length) {
    Bytes body(length - 4, 0xAB);
    return FilePeerPacketBytes(seq, type, body);
}

bool Feed(FcProtoConn* conn, Owner* owner, const Bytes& bytes, uint32_t* consumed = nullptr) {
    uint32_t n = 0;
    const bool ok = FcProtoRead(conn, owner, bytes.data(), uint32_t(bytes.size()), &n);
    if (consumed) *consumed = n;
    return ok;
}

// One round trip of `rtt` ms: the client advances, the server echoes on a status packet.
void RoundTrip(FcProtoConn* conn, Owner* owner, uint32_t rtt) {
    FcProtoTryAdvance(conn, owner->now);
    owner->now += rtt;
    ASSERT_TRUE(Feed(conn, owner, Packet(conn->ownSequence, 1, 8)));
    ASSERT_EQ(conn->peerSequence, conn->ownSequence);
}

TEST(FcProto, OpeningIsTwentyOneBytes) {
    uint8_t opening[FcOpeningBytes];
    FcBuildOpening(opening);
    const Bytes expected = {0x01, 0x00, 0x00, 0x00, 0x00, 0xF1, 0x00, 0x10, 0x00, 0x01, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(opening, opening + FcOpeningBytes), expected);
}

TEST(FcProto, SequenceByteRPlusOneAdvancesAndRPlusTwoDrops) {
    FcProtoConn conn;
    Owner owner;
    LogLines log(2);
    EXPECT_TRUE(Feed(&conn, &owner, Packet(241, 1, 8)));
    EXPECT_EQ(conn.peerSequence, 241);
    FcProtoTryAdvance(&conn, owner.now);
    EXPECT_EQ(conn.ownSequence, 242);
    // A second try while the advance is in flight changes nothing.
    FcProtoTryAdvance(&conn, owner.now + 5);
    EXPECT_EQ(conn.ownSequence, 242);
    EXPECT_EQ(conn.advanceTime, owner.now);
    owner.now += 40;
    EXPECT_TRUE(Feed(&conn, &owner, Packet(242, 1, 8)));
    EXPECT_EQ(conn.peerSequence, 242);
    EXPECT_EQ(conn.fastCount, 1u) << "the echo measured one fast round trip";
    EXPECT_FALSE(Feed(&conn, &owner, Packet(244, 1, 8)));
    EXPECT_EQ(log.Count("sequence byte 244 where 242"), 1);
    // The byte wraps from 255 to 0.
    FcProtoConn wrap;
    wrap.ownSequence = wrap.peerSequence = 255;
    FcProtoTryAdvance(&wrap, owner.now);
    EXPECT_TRUE(Feed(&wrap, &owner, Packet(0, 1, 8)));
    EXPECT_EQ(wrap.peerSequence, 0);
}

TEST(FcProto, WindowDoublesAfterFourFastTripsAndTellsTheServerOnce) {
    FcProtoConn conn;
    Owner owner;
    for (int i = 0; i < 4; ++i) RoundTrip(&conn, &owner, 10000);
    EXPECT_EQ(conn.windows[0], 32768u);
    ASSERT_EQ(owner.sent.size(), 1u);
    const Bytes option = {conn.ownSequence, 0x10, 0x0C, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00};
    EXPECT_EQ(owner.sent[0], option);
    // A fifth series stays at the cap and says nothing.
    for (int i = 0; i < 4; ++i) RoundTrip(&conn, &owner, 1);
    EXPECT_EQ(conn.windows[0], 32768u);
    EXPECT_EQ(owner.sent.size(), 1u);
}

TEST(FcProto, RoundTripClassesAndResets) {
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> rtts;
        uint32_t window;
        uint32_t fast, slow;
        size_t options;
    };
    const Case cases[] = {
        // Slow trips in mode 1 cannot go below 512, so no option.
        {1, {1000, 1000, 1000, 1000}, 512, 0, 0, 0},
        // Two slow, then a fast one: both counts back to 0, the window unchanged.
        {0, {20000, 20000, 5}, 16384, 0, 0, 0},
        {0, {20000, 20000, 5, 5, 5, 5}, 16384, 3, 0, 0},
        // Between T and 2T: both counts reset.
        {0, {5, 5, 5, 15000, 5}, 16384, 1, 0, 0},
        // Four slow trips in mode 0 halve the window.
        {0, {20000, 20000, 20000, 20000}, 8192, 0, 0, 1},
        // A slow one after fast ones resets.
        {0, {5, 5, 20000, 5}, 16384, 1, 0, 0},
        // Mode 1 doubles from 512 with trips of at most 500 ms.
        {1, {500, 500, 500, 500}, 1024, 0, 0, 1},
    };
    for (const Case& c : cases) {
        FcProtoConn conn;
        Owner owner;
        owner.mode = c.mode;
        for (uint32_t rtt : c.rtts) RoundTrip(&conn, &owner, rtt);
        EXPECT_EQ(conn.windows[c.mode], c.window) << "mode " << c.mode << " trips " << c.rtts.size();
        EXPECT_EQ(conn.fastCount, c.fast);
        EXPECT_EQ(conn.slowCount, c.slow);
        EXPECT_EQ(owner.sent.size(), c.options);
    }
}

TEST(FcProto, PacketsUpTo1460AreHandledInPlaceLongerOnesAssembled) {
    FcProtoConn conn;
    Owner owner;
    const Bytes small = Packet(241, 6, 1460);
    EXPECT_TRUE(Feed(&conn, &owner, small));
    ASSERT_EQ(owner.packets.size(), 1u);
    EXPECT_EQ(conn.large, nullptr) << "no large buffer for 1460 bytes";

    // 1461 bytes arrive in three pieces; the reader takes each and hands the whole
    // packet, header included, from its own buffer.
    const Bytes big = Packet(241, 6, 1461);
    uint32_t consumed = 0;
    EXPECT_TRUE(FcProtoRead(&conn, &owner, big.data(), 3, &consumed));
    EXPECT_EQ(consumed, 0u) << "under four bytes wait in the socket";
    EXPECT_TRUE(FcProtoRead(&conn, &owner, big.data(), 700, &consumed));
    EXPECT_EQ(consumed, 700u);
    EXPECT_TRUE(FcProtoRead(&conn, &owner, big.data() + 700, 761, &consumed));
    EXPECT_EQ(consumed, 761u);
    ASSERT_EQ(owner.packets.size(), 2u);
    EXPECT_EQ(owner.packets[1], big);
    EXPECT_EQ(owner.where[1], conn.large.get());

    // An incomplete small packet is left where it is.
    const Bytes half = Packet(241, 1, 100);
    EXPECT_TRUE(FcProtoRead(&conn, &owner, half.data(), 50, &consumed));
    EXPECT_EQ(consumed, 0u);

    // A full-size packet and a small one behind it in one delivery.
    Bytes two = Packet(241, 6, 32772);
    const Bytes tail = Packet(241, 9, 4);
    two.insert(two.end(), tail.begin(), tail.end());
    EXPECT_TRUE(Feed(&conn, &owner, two, &consumed));
    EXPECT_EQ(consumed, two.size());
    EXPECT_EQ(owner.packets.back(), tail);
}

TEST(FcProto, RefusalRules) {
    struct Case {
        Bytes bytes;
        bool current;
        bool ok;
    };
    const Case cases[] = {
        {{241, 1, 3, 0}, true, false},              // length 3
        {{241, 1, 0x05, 0x80}, true, false},        // length 32773
        {Packet(241, 1, 8), false, true},           // status from any server
        {Packet(241, 1, 7), true, false},           // status too short
        {Packet(241, 2, 32), false, true},          // server information from any server
        {Packet(241, 2, 31), false, false},
        {Packet(241, 4, 4), true, false},           // type 4 whatever its length
        {Packet(241, 4, 200), true, false},
        {Packet(241, 0, 16), true, false},          // client types
        {Packet(241, 3, 12), true, false},
        {Packet(241, 7, 8), true, false},
        {Packet(241, 16, 12), true, false},
        {Packet(241, 255, 8), true, false},
        {Packet(241, 5, 20), true, true},
        {Packet(241, 5, 19), true, false},
        {Packet(241, 5, 20), false, false},         // file header from a server not current
        {Packet(241, 6, 5), true, true},
        {Packet(241, 6, 5), false, false},
        {Packet(241, 9, 4), true, true},
        {Packet(241, 9, 4), false, false},
        {Packet(241, 15, 8), true, true},
        {Packet(241, 15, 7), true, false},
        {Packet(241, 15, 8), false, false},
    };
    for (const Case& c : cases) {
        FcProtoConn conn;
        Owner owner;
        owner.current = c.current;
        LogLines quiet;
        EXPECT_EQ(Feed(&conn, &owner, c.bytes), c.ok)
            << "type " << int(c.bytes[1]) << " length " << (c.bytes[2] | c.bytes[3] << 8) << " current " << c.current;
    }
}

TEST(FcProto, AcknowledgementGoesInFrontOfTheRequestInOneSend) {
    FcProtoConn conn;
    conn.unacknowledged = 3000;
    TArray<uint8_t> out;
    const FcRequestPair pairs[2] = {{0x1234, 0x1000}, {0x5678, 0}};
    FcProtoBuildRequest(&conn, 500, pairs, 2, &out);
    const Bytes expected = {242, 7, 8, 0, 0xB8, 0x0B, 0, 0,                  // ack of 3000
                            242, 3, 20, 0, 0x34, 0x12, 0, 0, 0, 0x10, 0, 0,  // request
                            0x78, 0x56, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(out.begin(), out.end()), expected);
    EXPECT_EQ(out.Count(), 12u + 8u * 2);
    EXPECT_EQ(conn.unacknowledged, 0u);
    EXPECT_EQ(conn.advanceTime, 500u);
    // Nothing pending: the request alone, and S stays while the advance is unechoed.
    TArray<uint8_t> alone;
    FcProtoBuildRequest(&conn, 600, pairs, 1, &alone);
    EXPECT_EQ(alone.Count(), 12u);
    EXPECT_EQ(alone[0], 242);
}

TEST(FcProto, AcknowledgementRulesAfterData) {
    FcProtoConn conn;
    Owner owner;
    owner.mode = 1;
    conn.unacknowledged = 511;
    FcProtoAfterData(&conn, &owner, false, true);
    EXPECT_TRUE(owner.sent.empty()) << "below the window";
    conn.unacknowledged = 512;
    FcProtoAfterData(&conn, &owner, false, true);
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(owner.sent[0], (Bytes{242, 7, 8, 0, 0, 2, 0, 0})) << "S advanced with the window's ack";
    // The last file complete: acknowledged at once, whatever the count.
    conn.unacknowledged = 10;
    FcProtoAfterData(&conn, &owner, true, false);
    ASSERT_EQ(owner.sent.size(), 2u);
    EXPECT_EQ(owner.sent[1], (Bytes{242, 7, 8, 0, 10, 0, 0, 0}));
    // A file complete while others are outstanding waits for the window.
    conn.unacknowledged = 10;
    FcProtoAfterData(&conn, &owner, true, true);
    EXPECT_EQ(owner.sent.size(), 2u);
}

TEST(FcProtoFuzz, MutatedStreamsStayInBounds) {
    std::mt19937 random(4130);
    LogLines quiet;
    for (int round = 0; round < 800; ++round) {
        FcProtoConn conn;
        Owner owner;
        owner.current = random() % 2;
        Bytes stream;
        const int packets = 1 + random() % 6;
        for (int i = 0; i < packets; ++i) {
            const uint8_t types[] = {1, 2, 5, 6, 9, 15, 4, 0};
            const uint32_t length = random() % 3 ? 4 + random() % 64 : 1400 + random() % 4000;
            const Bytes p = Packet(uint8_t(241 + random() % 2), types[random() % 8], length);
            stream.insert(stream.end(), p.begin(), p.end());
        }
        for (int e = random() % 4; e > 0; --e) stream[random() % stream.size()] = uint8_t(random());
        // Delivered in random pieces, keeping what the reader leaves.
        Bytes held;
        size_t at = 0;
        while (at < stream.size()) {
            const size_t n = std::min<size_t>(stream.size() - at, 1 + random() % 3000);
            held.insert(held.end(), stream.begin() + at, stream.begin() + at + n);
            at += n;
            uint32_t consumed = 0;
            const bool ok = FcProtoRead(&conn, &owner, held.data(), uint32_t(held.size()), &consumed);
            ASSERT_LE(consumed, held.size());
            if (!ok) break;
            held.erase(held.begin(), held.begin() + consumed);
            ASSERT_LT(held.size(), 1460u) << "at most one incomplete small packet stays";
        }
    }
}

}  // namespace
