// Wire form of every field kind, pinned by bytes written by hand, both ways: what the
// packers send and what the unpacker rebuilds from the same bytes.
#include <gtest/gtest.h>

#include "client/msg/msgpack.h"
#include "client/msg/msgtest.h"
#include "support/fatal.h"

using namespace msgtest;

namespace {

// Pins the wire form by packing sample records, flushing, and comparing the decrypted bytes with
// handwritten ones, then delivers those same bytes and compares the record the handler receives.
// Sending takes either a packed record or an array of argument slots, and both must give the same
// bytes. The remaining tests cover records, counts and texts that don't fit their definition,
// which are fatal, and sends before the key exchange, which are dropped. Bytes a message doesn't
// use are filled with 0xCC so that a leak onto the wire shows up.
AllKindsRecord SampleAllKinds() {
    AllKindsRecord r{};
    std::memset(static_cast<void*>(&r), 0xCC, sizeof r);  // bytes the wire must not carry
    r.id = 1;
    r.agent = 0x11223344;
    r.tag = 0x55667788;
    r.f = 1.0f;
    r.pos[0] = 2.0f;
    r.pos[1] = -1.0f;
    r.plane = 0xFFFF0102;
    r.v2[0] = 0.5f;
    r.v2[1] = 4.0f;
    r.v3[0] = 1.0f;
    r.v3[1] = 2.0f;
    r.v3[2] = -2.0f;
    r.u8 = 0xFFFFFFAB;
    r.u16 = 0xFFFFBEEF;
    r.u32 = 0xDEADBEEF;
    for (int k = 0; k < 8; ++k) r.blob[k] = uint8_t(k + 1);
    r.count = 3;
    for (int k = 0; k < 6; ++k) r.array[k] = uint8_t(0xA1 + k);
    r.text[0] = u'H', r.text[1] = u'i', r.text[2] = u'!', r.text[3] = 0;
    r.int8 = 0x12347788;
    for (int k = 0; k < 4; ++k) r.blob9[k] = uint8_t(0xF1 + k);
    r.count2 = 1;
    for (int k = 0; k < 4; ++k) r.array10[k] = uint8_t(0xC1 + k);
    return r;
}

// Fields follow each other little-endian without padding, so the 112-byte record shrinks to 87
// bytes. Integers take their defined width, counts take two bytes, and a text sends its length in
// UTF-16 units and then the units without a terminator.
const Bytes AllKindsWire = {
    0x01, 0x00,                                                  // id
    0x44, 0x33, 0x22, 0x11,                                      // agentid
    0x88, 0x77, 0x66, 0x55,                                      // tag32
    0x00, 0x00, 0x80, 0x3F,                                      // f32 1.0
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xBF,              // pos2 (2, -1)
    0x02, 0x01,                                                  // uint16 plane
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x40,              // vec2 (0.5, 4)
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0,  // vec3 (1, 2, -2)
    0xAB,                                                        // uint8
    0xEF, 0xBE,                                                  // uint16
    0xEF, 0xBE, 0xAD, 0xDE,                                      // uint32
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,              // blob (8)
    0x03, 0x00,                                                  // count (4 x 2) = 3
    0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,                          // array, 6 bytes
    0x03, 0x00, 0x48, 0x00, 0x69, 0x00, 0x21, 0x00,              // wstr (6) "Hi!"
    0x88, 0x77,                                                  // code 8, 2 bytes
    0xF1, 0xF2, 0xF3, 0xF4,                                      // code 9, 4 bytes
    0x01, 0x00,                                                  // count (2 x 4) = 1
    0xC1, 0xC2, 0xC3, 0xC4,                                      // code 10, 4 bytes
};

// Both copies are filled whatever k is, so with k below 2 the record holds valid data that must
// stay off the wire. The copies after them keep the 0xCC fill.
RepeatedRecord SampleRepeated(uint32_t k) {
    RepeatedRecord r{};
    std::memset(static_cast<void*>(&r), 0xCC, sizeof r);
    r.id = 2;
    r.a = 7;
    r.k = k;
    r.copies[0].b = 0x0102;
    r.copies[0].t[0] = u'a', r.copies[0].t[1] = u'b', r.copies[0].t[2] = 0;
    r.copies[1].b = 0x0304;
    r.copies[1].t[0] = 0;
    return r;
}

// Id 2, then a = 7 and the repeat count 2 in one byte each. Copy 0 is 0x0102, length 2 and "ab";
// copy 1 is 0x0304 and length 0.
const Bytes RepeatedWire = {0x02, 0x00, 0x07, 0x02, 0x02, 0x01, 0x02, 0x00, 0x61, 0x00, 0x62, 0x00, 0x04, 0x03, 0x00, 0x00};
const Bytes RepeatedZeroWire = {0x02, 0x00, 0x07, 0x00};

class MsgPackTest : public ::testing::Test {
protected:
    // Packed messages wait in the connection, so a test has to flush before client.Sent() can see
    // them.
    void Flush() { MsgConnFlushIfPending(client.conn); }
    KeyedClient client;
};

}  // namespace

TEST_F(MsgPackTest, EveryFieldKindPacksToItsWireForm) {
    const AllKindsRecord r = SampleAllKinds();
    MsgSendPacked(client.conn, sizeof r, &r);
    Flush();
    EXPECT_EQ(client.Sent(), AllKindsWire);
}

TEST_F(MsgPackTest, EveryFieldKindUnpacksFromItsWireForm) {
    ASSERT_EQ(client.Deliver(AllKindsWire), 1u);
    ASSERT_EQ(client.recorder.calls.size(), 1u);
    AllKindsRecord got;
    std::memcpy(&got, client.recorder.calls[0].data(), sizeof got);
    AllKindsRecord want = SampleAllKinds();
    // Integers arrive zero-extended; texts with their terminator.
    want.plane = 0x0102, want.u8 = 0xAB, want.u16 = 0xBEEF, want.int8 = 0x7788;
    // The structs are packed, so comparing raw bytes meets no padding. From here on only the bytes
    // in use are compared, because want holds 0xCC in the unused tails.
    EXPECT_EQ(0, std::memcmp(&got, &want, offsetof(AllKindsRecord, array)));
    EXPECT_EQ(0, std::memcmp(got.array, want.array, 6));
    // Eight bytes are the three characters of "Hi!" and the terminator, which the unpacker adds
    // since the wire has none.
    EXPECT_EQ(0, std::memcmp(got.text, want.text, 8));
    // Twelve bytes cover int8, blob9 and count2, which lie side by side.
    EXPECT_EQ(0, std::memcmp(&got.int8, &want.int8, 12));
    EXPECT_EQ(0, std::memcmp(got.array10, want.array10, 4));
}

TEST_F(MsgPackTest, ArgumentSlotsPackLikeTheRecord) {
    const AllKindsRecord r = SampleAllKinds();
    // A slot carries the float's bit pattern, so 1.0f must become 0x3F800000; a plain conversion
    // to uintptr_t would give 1.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return uintptr_t(u);
    };
    // Each number takes one slot and a vector one slot per component, while blobs, arrays and
    // texts are passed as pointers. A count has a slot of its own before its array.
    const uintptr_t slots[] = {1, r.agent, r.tag, bits(1.0f), bits(2.0f), bits(-1.0f), r.plane, bits(0.5f), bits(4.0f),
                               bits(1.0f), bits(2.0f), bits(-2.0f), r.u8, r.u16, r.u32, uintptr_t(r.blob), 3,
                               uintptr_t(r.array), uintptr_t(r.text), r.int8, uintptr_t(r.blob9), 1, uintptr_t(r.array10)};
    MsgSendArgs(client.conn, slots, std::size(slots));
    Flush();
    EXPECT_EQ(client.Sent(), AllKindsWire);

    const char16_t ab[] = u"ab";
    const char16_t empty[] = u"";
    // After the count, each copy adds its own two slots, so two copies make seven slots and none
    // leaves three.
    const uintptr_t repeated[] = {2, 7, 2, 0x0102, uintptr_t(ab), 0x0304, uintptr_t(empty)};
    MsgSendArgs(client.conn, repeated, std::size(repeated));
    const uintptr_t none[] = {2, 7, 0};
    MsgSendArgs(client.conn, none, std::size(none));
    Flush();
    // Sent() returns only what was sent since the previous call, so the AllKinds message isn't in
    // it.
    EXPECT_EQ(client.Sent(), Concat({RepeatedWire, RepeatedZeroWire}));
}

TEST_F(MsgPackTest, RepeatGroupSendsOnlyItsCountOfCopies) {
    RepeatedRecord r = SampleRepeated(2);
    MsgSendPacked(client.conn, sizeof r, &r);  // the record covers all 11 copies
    // The two filled copies stay in the record; only the count keeps them from being sent.
    r.k = 0;
    MsgSendPacked(client.conn, sizeof r, &r);
    Flush();
    EXPECT_EQ(client.Sent(), Concat({RepeatedWire, RepeatedZeroWire}));
}

TEST_F(MsgPackTest, RepeatCountZeroEndsTheMessageAfterItsCountByte) {
    // The next message's bytes follow the count byte at once.
    ASSERT_EQ(client.Deliver(Concat({RepeatedZeroWire, RepeatedWire})), 1u);
    // One delivery held both messages, so the handler must run twice before MsgConnOnReceive
    // returns.
    ASSERT_EQ(client.recorder.calls.size(), 2u);
    RepeatedRecord first, second;
    // The recorder keeps 156 bytes per call, the bound with its spare copy, so reading the
    // 144-byte struct stays inside it.
    std::memcpy(&first, client.recorder.calls[0].data(), sizeof first);
    std::memcpy(&second, client.recorder.calls[1].data(), sizeof second);
    EXPECT_EQ(first.a, 7u);
    EXPECT_EQ(first.k, 0u);
    EXPECT_EQ(second.k, 2u);
    EXPECT_EQ(second.copies[0].b, 0x0102u);
    EXPECT_EQ(std::u16string(second.copies[0].t), u"ab");
    EXPECT_EQ(second.copies[1].b, 0x0304u);
    EXPECT_EQ(second.copies[1].t[0], 0);
}

TEST_F(MsgPackTest, TextOfCapacityMinusOneIsSentAndOneMoreIsFatal) {
    TextRecord r{};
    // Fills 19 of 20 units; the last one stays zero from the initializer and serves as the
    // terminator.
    for (int k = 0; k < 19; ++k) r.text[k] = char16_t(u'a' + k);
    MsgSendPacked(client.conn, sizeof r, &r);
    Flush();
    const Bytes sent = client.Sent();
    // Id, length and 19 units of two bytes each; the terminator isn't sent.
    ASSERT_EQ(sent.size(), 2u + 2u + 38u);
    EXPECT_EQ(sent[2], 19);
    r.text[19] = u'z';  // no terminator inside the capacity
    EXPECT_FATAL(MsgSendPacked(client.conn, sizeof r, &r), "Message text beyond its capacity");
}

// Records that do not fit their definition are programmer errors.
struct BadSend {
    const char* name;
    uint32_t size;       // record size passed
    uint32_t patchAt;    // record offset patched with `value` (0: none)
    uint32_t value;
    const char* message;
};

// WithParamInterface adds only the parameter, because MsgPackTest already brings the
// ::testing::Test base.
class MsgPackFatal : public MsgPackTest, public ::testing::WithParamInterface<BadSend> {};

TEST_P(MsgPackFatal, IsFatal) {
    const BadSend& c = GetParam();
    RepeatedRecord r = SampleRepeated(2);
    // Offset 0 means no patch, so the id can't be changed this way.
    if (c.patchAt) std::memcpy(reinterpret_cast<uint8_t*>(&r) + c.patchAt, &c.value, 4);
    EXPECT_FATAL(MsgSendPacked(client.conn, c.size, &r), c.message);
}

// The size must cover all 11 copies even though only two are used: one copy less (132 bytes) or
// four bytes more (148) is refused. A size of 10 ends two bytes into k. Offset 8 is k itself, and
// 12 is one over its maximum of 11.
INSTANTIATE_TEST_SUITE_P(
    Records, MsgPackFatal,
    ::testing::Values(BadSend{"ShortRecord", sizeof(RepeatedRecord) - 12, 0, 0, "MsgDefErr: 2"},
                      BadSend{"LongRecord", sizeof(RepeatedRecord) + 4, 0, 0, "MsgDefErr: 2"},
                      BadSend{"RecordEndsInsideAField", 10, 0, 0, "MsgDefErr: 2"},
                      BadSend{"RepeatOverMaximum", sizeof(RepeatedRecord), 8, 12, "Message repeat count beyond its maximum"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MsgPackTest, UndefinedIdAndOversizedCountAreFatal) {
    RepeatedRecord r = SampleRepeated(1);
    r.id = 77;
    EXPECT_FATAL(MsgSendPacked(client.conn, sizeof r, &r), "Message id not defined");
    CountedRecord c{};
    // The definition allows 16 elements, so 17 is the first count refused.
    c.count = 17;
    EXPECT_FATAL(MsgSendPacked(client.conn, sizeof c, &c), "Message count beyond its maximum");
    // Message 5 takes four slots: id, value, count and the array pointer. The trailing 9 has no
    // field to go to.
    const uintptr_t extra[] = {5, 1, 0, 0, 9};
    EXPECT_FATAL(MsgSendArgs(client.conn, extra, std::size(extra)), "MsgDefErr: 5");
}

TEST(MsgPackState, NothingIsPackedBeforeTheExchangeCompletes) {
    RegisterChannel();
    MemSocket socket;
    MsgConn* conn = MsgConnCreate(socket.Socket(), Channel, nullptr, 0, nullptr, 4, "abcd");
    ASSERT_TRUE(conn);
    // MsgConnCreate has already written its own opening to the socket; clearing it lets the final
    // check see only what the sends add.
    socket.sent.clear();
    RepeatedRecord r = SampleRepeated(1);
    MsgSendPacked(conn, sizeof r, &r);
    r.id = 77;  // not even looked up
    MsgSendPacked(conn, sizeof r, &r);
    // Sending early is ignored, even with an undefined id, but an explicit flush at this stage is
    // fatal.
    EXPECT_FATAL(MsgConnFlush(conn), "Message flush before the key exchange");
    EXPECT_TRUE(socket.sent.empty());
    MsgConnDestroy(conn, false);
}
