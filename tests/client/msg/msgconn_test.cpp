// The message connection: raw exchange and key agreement, the cipher, the output
// buffer, the send limiter and flush lists.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/crypto/bignum.h"
#include "client/msg/msgdh.h"
#include "client/msg/msgpack.h"
#include "client/msg/msgtest.h"
#include "support/fatal.h"

using namespace msgtest;

namespace {

// The tests play the server to a client connection: a MemSocket keeps what the client sends, and a
// Recorder keeps the exchange codes and decoded messages. In the exchange tests the peer computes
// the key from the client's public value and the seed, and a Keystream for each direction then
// encrypts or decrypts like the real far end. The output tests skip the exchange by creating
// connections with a ready key. Where the send limit or a flush list matters, TestClock is moved
// by hand, so the times are exact.
const uint8_t Seed[20] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
                          0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53};
// A text message as 16-bit little-endian words: 3 for the message, 2 for the number of characters,
// then "O" and "K".
const Bytes OkText = {0x03, 0x00, 0x02, 0x00, 0x4F, 0x00, 0x4B, 0x00};

// Type 1, then the length of the whole packet with its two header bytes, then the seed. Length 22
// carries exactly the 20 bytes of Seed; 21 cuts the last one off, and 23 wraps round to repeat the
// first.
Bytes SeedPacket(uint32_t length) {
    Bytes p = {1, uint8_t(length)};
    for (uint32_t k = 2; k < length; ++k) p.push_back(Seed[(k - 2) % 20]);
    return p;
}

// A client in the raw exchange, its public value taken from what it sent.
struct ExchangeClient {
    // The private value is fixed, so every run does the same exchange. The public value is what
    // follows the two header bytes of the first packet, and clearing `sent` afterwards leaves only
    // later, encrypted output there.
    explicit ExchangeClient(const Bytes& params = PeerDefaultParams()) : params(params) {
        RegisterChannel();
        const uint8_t privateValue[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        conn = MsgConnCreate(socket.Socket(), Channel, Recorder::OnCode, uint32_t(params.size()), params.data(), 20,
                             privateValue);
        publicValue.assign(socket.sent.begin() + 2, socket.sent.end());
        socket.sent.clear();
    }
    // The body of a destructor runs before the members are destroyed, so the socket and recorder
    // still exist while the connection goes.
    ~ExchangeClient() { MsgConnDestroy(conn, false); }
    // The server's half of the agreement: its own private value with the client's public one gives
    // the secret, and the seed goes into the key.
    void ServerKey(uint8_t key[20]) { PeerExchangeKey(params, PeerDefaultPrivate(), publicValue, Seed, key); }
    // Returns 1 while the connection goes on and 0 once it has refused something.
    uint32_t Deliver(const Bytes& bytes) { return MsgConnOnReceive(conn, bytes.data(), uint32_t(bytes.size()), &recorder); }

    Bytes params;
    MemSocket socket;
    Recorder recorder;
    MsgConn* conn;
    Bytes publicValue;
};

}  // namespace

// Type 0, then the total length, then the value in whole 4-byte words. The most is 66 bytes: 2 of
// header and 64 for a 512-bit value.
TEST(MsgExchange, PublicValuePacketCarriesTheWordsOfA) {
    RegisterChannel();
    MemSocket socket;
    const Bytes params = PeerDefaultParams();
    MsgConn* conn = MsgConnCreate(socket.Socket(), Channel, nullptr, uint32_t(params.size()), params.data(), 0, nullptr);
    ASSERT_GE(socket.sent.size(), 2u);
    EXPECT_EQ(socket.sent[0], 0);
    EXPECT_EQ(socket.sent[1], socket.sent.size());
    EXPECT_EQ((socket.sent.size() - 2) % 4, 0u);
    EXPECT_LE(socket.sent.size(), 66u);
    EXPECT_EQ(MsgConnState(conn), MsgConnStateExchange);
    MsgConnDestroy(conn, false);
}

TEST(MsgExchange, SeedSwitchesToEncryptionAndTheRestDecodesAtOnce) {
    ExchangeClient client;
    uint8_t key[20];
    client.ServerKey(key);
    // Both directions use the same key, but each needs its own Keystream, because every byte
    // passed through one advances it.
    Keystream toClient(key), toServer(key);
    // Seed and first message arrive in one delivery, so the client has to change to decryption in
    // the middle of the buffer.
    ASSERT_EQ(client.Deliver(Concat({SeedPacket(22), toClient.Crypt(OkText)})), 1u);
    EXPECT_EQ(MsgConnState(client.conn), MsgConnStateEncrypted);
    // Code 0 tells the handler that the exchange succeeded.
    EXPECT_EQ(client.recorder.codes, std::vector<uint32_t>{0});
    ASSERT_EQ(client.recorder.calls.size(), 1u);
    EXPECT_EQ(client.recorder.calls[0][4], 0x4F);
    // The send direction starts from the same permutation as the receive direction.
    TextRecord r{};
    r.text[0] = u'Z';
    MsgSendPacked(client.conn, sizeof r, &r);
    MsgConnFlush(client.conn);
    // Applying the keystream again decrypts. The terminating zero of the text is not sent, so one
    // character takes 6 bytes.
    EXPECT_EQ(toServer.Crypt(client.socket.sent), (Bytes{0x03, 0x00, 0x01, 0x00, 0x5A, 0x00}));
}

TEST(MsgExchange, RawPacketSplitAcrossDeliveriesIsReassembled) {
    ExchangeClient client;
    uint8_t key[20];
    client.ServerKey(key);
    Keystream toClient(key);
    const Bytes all = Concat({SeedPacket(22), toClient.Crypt(OkText)});
    for (size_t at : {size_t(1), size_t(2), size_t(13), size_t(21)}) ASSERT_LT(at, all.size());
    // The cuts leave first the type byte alone, then 13 of the 22 seed packet bytes. The last
    // delivery brings the other 9 together with the whole encrypted message.
    EXPECT_EQ(client.Deliver(Bytes(all.begin(), all.begin() + 1)), 1u);
    EXPECT_EQ(client.Deliver(Bytes(all.begin() + 1, all.begin() + 13)), 1u);
    EXPECT_EQ(MsgConnState(client.conn), MsgConnStateExchange);
    EXPECT_EQ(client.Deliver(Bytes(all.begin() + 13, all.end())), 1u);
    EXPECT_EQ(client.recorder.codes, std::vector<uint32_t>{0});
    EXPECT_EQ(client.recorder.calls.size(), 1u);
}

struct RawCase {
    const char* name;
    Bytes packet;
    std::vector<uint32_t> codes;  // what the exchange handler hears
};

class MsgExchangeRefused : public ::testing::TestWithParam<RawCase> {};

// Each packet returns 0, leaves the state at the exchange and logs one line. The handler hears a
// code only if the packet is a complete error packet.
TEST_P(MsgExchangeRefused, FailsTheConnection) {
    const RawCase& c = GetParam();
    ExchangeClient client;
    LogLines log(2);  // the level-2 lines of failed connections
    EXPECT_EQ(client.Deliver(c.packet), 0u);
    EXPECT_EQ(client.recorder.codes, c.codes);
    EXPECT_EQ(MsgConnState(client.conn), MsgConnStateExchange);
    EXPECT_EQ(log.Take().size(), 1u);
    // Nothing after a refused packet is taken.
    EXPECT_EQ(client.Deliver(SeedPacket(22)), 0u);
}

// An error packet needs at least 6 bytes: type, length and a 4-byte little-endian code. So 0x39
// 0x30 0 0 reads as 0x3039, which is 12345, and the bytes after it are ignored. Code 0 is
// replaced, because the handler knows 0 as success.
INSTANTIATE_TEST_SUITE_P(
    Packets, MsgExchangeRefused,
    ::testing::Values(RawCase{"SeedOf21Bytes", SeedPacket(21), {}}, RawCase{"SeedOf23Bytes", SeedPacket(23), {}},
                      RawCase{"ErrorCode5", {2, 6, 5, 0, 0, 0}, {5}},
                      // A refusal is never heard as success, whatever code it names.
                      RawCase{"ErrorCode0", {2, 6, 0, 0, 0, 0}, {MsgConnRefusedNoCode}},
                      RawCase{"ErrorCodeInLongerPacket", {2, 8, 0x39, 0x30, 0, 0, 0xEE, 0xEE}, {12345}},
                      RawCase{"ErrorPacketTooShort", {2, 5, 5, 0, 0}, {}},
                      RawCase{"PublicValueFromServer", {0, 2}, {}}, RawCase{"UnknownType", {3, 22}, {}},
                      RawCase{"ZeroLength", {1, 0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MsgExchange, APeerClosingInTheExchangeOrInAMessageIsLogged) {
    struct Case {
        size_t messageBytes;  // of the first message, delivered after the seed
        const char* logged;   // null: nothing
    };
    // The all-ones size means that not even the seed was delivered. Sizes 4 and 1 stop after the
    // message's header words and inside the first of them; the full 8 bytes leave nothing
    // unfinished, so the close is not logged.
    const Case cases[] = {
        {~size_t(0), "Closer: peer closed the connection during the key exchange"},
        {4, "Closer: peer closed the connection in the middle of a message"},
        {1, "Closer: peer closed the connection in the middle of a message"},
        {OkText.size(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messageBytes);
        ExchangeClient client;
        if (c.messageBytes != ~size_t(0)) {
            uint8_t key[20];
            client.ServerKey(key);
            Keystream toClient(key);
            const Bytes text = toClient.Crypt(OkText);
            ASSERT_EQ(client.Deliver(Concat({SeedPacket(22), Bytes(text.begin(), text.begin() + long(c.messageBytes))})),
                      1u);
        }
        // Capturing begins after the deliveries, so only lines from the close are compared.
        LogLines log(2);
        MsgConnOnClosed(client.conn, "Closer");
        const auto lines = log.Take();
        if (c.logged) {
            EXPECT_EQ(lines, std::vector<std::string>{c.logged});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(MsgExchange, PublicValueWithZeroTopWordIsSentWith60Bytes) {
    // A modulus below 2^480 keeps A's top word 0; B = g^b mod p' keeps the exchange sound.
    const Bytes params = ParamsWithShortModulus();

    RegisterChannel();
    MemSocket socket;
    MsgConn* conn = MsgConnCreate(socket.Socket(), Channel, nullptr, uint32_t(params.size()), params.data(), 0, nullptr);
    // A 512-bit value would take 64 bytes. With its top word 0 that word is left out, which gives
    // 60 bytes and 2 of header. The message decoded below shows that both sides still reach the
    // same key from the shorter value.
    ASSERT_EQ(socket.sent.size(), 62u);
    EXPECT_EQ(socket.sent[1], 62);
    uint8_t key[20];
    PeerExchangeKey(params, PeerDefaultPrivate(), Bytes(socket.sent.begin() + 2, socket.sent.end()), Seed, key);
    Keystream toClient(key);
    Recorder recorder;
    const Bytes delivery = Concat({SeedPacket(22), toClient.Crypt(OkText)});
    EXPECT_EQ(MsgConnOnReceive(conn, delivery.data(), uint32_t(delivery.size()), &recorder), 1u);
    EXPECT_EQ(recorder.calls.size(), 1u);
    MsgConnDestroy(conn, false);
}

TEST(MsgCipher, KeyMixingIsTheDerivationThenRc4) {
    // Key, derived key and keystream computed apart from this code base.
    const uint8_t key[20] = {0xe5, 0xed, 0xf1, 0xf9, 0x85, 0x8d, 0x89, 0x91, 0x95, 0xad,
                             0xa1, 0xb9, 0xb5, 0x4d, 0x49, 0x41, 0x45, 0x4d, 0x71, 0x79};
    TArray<uint8_t> derived;
    CptDeriveKey(CptAlgRc4, 20, key, &derived);
    EXPECT_EQ(Bytes(derived.Data(), derived.Data() + 20),
              (Bytes{0x61, 0xd0, 0xbb, 0x81, 0x12, 0x58, 0xe6, 0x60, 0x01, 0x36,
                     0x27, 0xac, 0x1e, 0x19, 0x8c, 0x8c, 0xeb, 0xee, 0xda, 0x9f}));
    RegisterChannel();
    MemSocket socket;
    MsgConn* conn = MsgConnCreateKeyed(socket.Socket(), Channel, 0, key);
    // Encrypting zeros yields the keystream itself, which can be compared directly with the
    // expected bytes.
    const uint8_t zeros[16] = {};
    MsgConnWrite(conn, sizeof zeros, zeros);
    MsgConnFlush(conn);
    EXPECT_EQ(socket.sent, (Bytes{0xc8, 0xa4, 0x15, 0x74, 0x15, 0xa1, 0x73, 0x99, 0x7b, 0x39, 0x28, 0x30, 0xbc, 0x28,
                                  0x06, 0xc3}));
    MsgConnDestroy(conn, false);
}

// The packed record is 2000 bytes with all three copies in use. The first 1460 fill the output
// buffer and leave during the send; the other 540 wait for a flush.
TEST(MsgOutput, A2000ByteMessageLeavesAs1460And540Bytes) {
    KeyedClient client;
    LargeRecord r{};
    for (size_t k = 0; k < sizeof r.head; ++k) r.head[k] = uint8_t(k);
    r.a = 0x5A;
    r.k = 3;
    for (int c = 0; c < 3; ++c) std::fill(std::begin(r.copies[c]), std::end(r.copies[c]), uint8_t(0x10 + c));
    MsgSendPacked(client.conn, sizeof r, &r);
    EXPECT_EQ(client.socket.sizes, std::vector<uint32_t>{1460});
    MsgConnFlushIfPending(client.conn);
    MsgConnFlushIfPending(client.conn);  // nothing left: no send
    EXPECT_EQ(client.socket.sizes, (std::vector<uint32_t>{1460, 540}));
    // Round trip through a second client.
    KeyedClient reader;
    // The reader decrypts what the first client encrypted, so both must start from the same key.
    // The two sends are joined and arrive as one message.
    ASSERT_EQ(reader.Deliver(client.Sent()), 1u);
    ASSERT_EQ(reader.recorder.calls.size(), 1u);
    EXPECT_EQ(0, std::memcmp(reader.recorder.calls[0].data(), &r, sizeof r));
}

TEST(MsgOutput, ThirteenthFlushOfAWindowWaitsOnTheFlushList) {
    TestClock clock(1000);
    KeyedClient client;
    MsgFlushList* list = MsgFlushListCreate(100);
    // With nothing waiting to be sent the list reports an infinite time, so a caller has no reason
    // to wake up for it.
    EXPECT_TRUE(std::isinf(MsgFlushListRemaining(list)));
    MsgConnSetFlushList(client.conn, list);
    MsgConnSetSendLimit(client.conn, 3000, 12);
    TextRecord r{};
    // Twelve flushes at 1000 to 1011 use up the limit of 12 in 3000 ms. Runs 1 ms apart still
    // flush, although the list was created with a period of 100 ms.
    for (uint32_t k = 0; k < 12; ++k) {
        TestClock::now = 1000 + k;
        MsgSendPacked(client.conn, sizeof r, &r);
        MsgFlushListRun(list);
        ASSERT_EQ(client.socket.sizes.size(), k + 1);
    }
    TestClock::now = 1100;
    MsgSendPacked(client.conn, sizeof r, &r);
    // The last run was at 1011 and the period is 100 ms, so the next is due at 1111, which is 11
    // ms from 1100.
    EXPECT_NEAR(MsgFlushListRemaining(list), 0.011, 1e-9);
    MsgFlushListRun(list);
    // At 3999 the flush of 1000 is 2999 ms old and still counts, so the message stays buffered.
    // The run itself starts a new period, hence the 0.1 s remaining.
    TestClock::now = 3999;
    MsgFlushListRun(list);
    EXPECT_EQ(client.socket.sizes.size(), 12u);
    EXPECT_NEAR(MsgFlushListRemaining(list), 0.1, 1e-9);
    TestClock::now = 4000;  // the flush at 1000 leaves the window
    MsgFlushListRun(list);
    EXPECT_EQ(client.socket.sizes.size(), 13u);
    EXPECT_TRUE(std::isinf(MsgFlushListRemaining(list)));
    // Over the limit again, a full buffer still leaves at once.
    LargeRecord large{};
    large.k = 3;
    // The window now holds the flushes of 1001 to 1011 and the one at 4000, 12 again. The full
    // 1460 bytes go out regardless, while the 540 left over are held back by the limit.
    MsgSendPacked(client.conn, sizeof large, &large);
    EXPECT_EQ(client.socket.sizes.size(), 14u);
    EXPECT_EQ(client.socket.sizes.back(), 1460u);
    MsgFlushListRun(list);
    EXPECT_EQ(client.socket.sizes.size(), 14u);
    // A destroyed list is forgotten by its connections.
    MsgFlushListDestroy(list);
    MsgSendPacked(client.conn, sizeof r, &r);
    // The clock still stands at 4000 with the window full, so this shows that a direct flush is
    // not held back by the limit.
    MsgConnFlush(client.conn);
    EXPECT_EQ(client.socket.sizes.size(), 15u);
}

TEST(MsgOutput, NewFlushListIsDueAtOnce) {
    TestClock clock(50);
    KeyedClient client;
    MsgFlushList* list = MsgFlushListCreate(250);
    MsgConnSetFlushList(client.conn, list);
    TextRecord r{};
    MsgSendPacked(client.conn, sizeof r, &r);
    // The negative time means already due, not 250 ms away as the period might suggest.
    EXPECT_NEAR(MsgFlushListRemaining(list), -0.001, 1e-9);
    MsgFlushListRun(list);
    EXPECT_EQ(client.socket.sizes.size(), 1u);
    MsgConnDestroy(client.conn, true);  // leaves the list and closes the socket
    // Gives the client a live connection again in place of the destroyed one. The counts below
    // still belong to the first connection's close.
    client.conn = MsgConnCreateKeyed(client.socket.Socket(), Channel, 0, TestKey());
    EXPECT_EQ(client.socket.shutdowns, 1u);
    EXPECT_EQ(client.socket.destroys, 1u);
    MsgFlushListDestroy(list);
    EXPECT_FATAL(MsgConnSetSendLimit(client.conn, 0, 1), "Send limit without a window");
}

TEST(MsgDh, ParameterBlockIsASettingWithTheBuiltInDefault) {
    uint32_t length = 0;
    const uint8_t* block = MsgDhParams(&length);
    // The bytes changed below show the layout: version at 0, generator at 4, the 64-byte modulus
    // at 8 and the 64-byte server public value at 72, which makes 136.
    ASSERT_EQ(length, 136u);
    EXPECT_EQ(Bytes(block, block + length), PeerDefaultParams());

    Bytes custom = PeerDefaultParams();
    custom[72] ^= 0x40;  // another server public value
    std::string hex;
    for (uint8_t b : custom) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
        hex += ' ';
    }
    EXPECT_TRUE(MsgDhSetParamsHex(hex.c_str()));
    block = MsgDhParams(&length);
    EXPECT_EQ(Bytes(block, block + length), custom);

    LogLines log(2);  // the level-2 lines of failed connections
    Bytes bad = PeerDefaultParams();
    bad[0] = 2;  // version
    EXPECT_FALSE(MsgDhSetParams(bad.data(), uint32_t(bad.size())));
    bad = PeerDefaultParams();
    // The numbers are stored with the low byte first, so clearing bit 0 of this byte makes the
    // modulus even.
    bad[8] &= 0xFE;  // even modulus
    EXPECT_FALSE(MsgDhSetParams(bad.data(), uint32_t(bad.size())));
    bad = PeerDefaultParams();
    bad[4] = 1;  // generator 1
    EXPECT_FALSE(MsgDhSetParams(bad.data(), uint32_t(bad.size())));
    EXPECT_FALSE(MsgDhSetParams(bad.data(), 135));
    EXPECT_FALSE(MsgDhSetParamsHex("01 02 zz"));
    // One line for each of the five refusals, whether the block came as bytes or as hex text.
    EXPECT_EQ(log.Take().size(), 5u);
    // A refused block changes nothing: the custom one set earlier is still in force.
    block = MsgDhParams(&length);
    EXPECT_EQ(Bytes(block, block + length), custom);
    // The block is shared by the whole process, so it has to be reset before other tests use it.
    MsgDhResetParams();
    block = MsgDhParams(&length);
    EXPECT_EQ(Bytes(block, block + length), PeerDefaultParams());
}

// Random bytes in the raw exchange never assert: they are taken or refused.
TEST(MsgExchangeFuzz, RandomRawStreams) {
    RegisterChannel();
    // A fixed seed makes every run produce the same streams, so a failing round can be repeated.
    std::mt19937 random(104);
    for (int round = 0; round < 2000; ++round) {
        MemSocket socket;
        Recorder recorder;
        // No usable block: no exponentiation, the exchange logic alone.
        MsgConn* conn = MsgConnCreate(socket.Socket(), Channel, Recorder::OnCode, 0, nullptr, 0, nullptr);
        // Rounds alternate between a valid seed packet and a valid error packet, since purely
        // random bytes would seldom get past the first checks. About one in eight of the leading
        // 22 bytes is then replaced, and everything after them is random.
        Bytes stream = round % 2 ? SeedPacket(22) : Bytes{2, 6, 1, 0, 0, 0};
        stream.resize(stream.size() + random() % 64);
        for (size_t k = 0; k < stream.size(); ++k)
            if (random() % 8 == 0 || k >= 22) stream[k] = uint8_t(random());
        size_t at = 0;
        uint32_t alive = 1;
        while (at < stream.size()) {
            // Pieces of 1 to 30 bytes cut the packets at arbitrary places, so reassembly is
            // exercised too.
            const size_t n = std::min(stream.size() - at, size_t(1 + random() % 30));
            const uint32_t result = MsgConnOnReceive(conn, stream.data() + at, uint32_t(n), &recorder);
            // Once a delivery has returned 0, every later one must return 0 as well.
            if (!alive) {
                ASSERT_EQ(result, 0u);
            }
            alive = result;
            at += n;
        }
        MsgConnDestroy(conn, false);
    }
}
