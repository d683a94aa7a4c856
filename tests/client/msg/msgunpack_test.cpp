// The unpacker: resumable at any byte, and every malformed server stream fails the
// connection with a log line instead of asserting.
#include <gtest/gtest.h>

#include <random>

#include "client/msg/msgpack.h"
#include "client/msg/msgtest.h"

using namespace msgtest;

namespace {

// Two copies of a group that ends with a run of fields stored as sent.
Bytes GroupedBytes() {
    return {0x06, 0x00, 0x05, 0x02,                                            // id, a, two copies
            0x7E, 0x11, 0x12, 0x13, 0x14, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,  // small, tag, vec2
            0x21, 0x22, 0x23, 0x24,                                            // word
            0x7F, 0x31, 0x32, 0x33, 0x34, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0xC0,  // small, tag, vec2
            0x41, 0x42, 0x43, 0x44};                                           // word
}

// Several messages, with splits possible inside numbers, texts, counts and groups.
Bytes Stream() {
    const Bytes allKinds = {0x01, 0x00, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0x00, 0x00, 0x80, 0x3F,
                            0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xBF, 0x02, 0x01, 0x00, 0x00, 0x00, 0x3F,
                            0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
                            0x00, 0xC0, 0xAB, 0xEF, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0x02, 0x03, 0x04, 0x05,
                            0x06, 0x07, 0x08, 0x03, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x03, 0x00, 0x48,
                            0x00, 0x69, 0x00, 0x21, 0x00, 0x88, 0x77, 0xF1, 0xF2, 0xF3, 0xF4, 0x01, 0x00, 0xC1,
                            0xC2, 0xC3, 0xC4};
    const Bytes repeated = {0x02, 0x00, 0x07, 0x03, 0x02, 0x01, 0x02, 0x00, 0x61, 0x00, 0x62, 0x00,
                            0x04, 0x03, 0x00, 0x00, 0x06, 0x05, 0x03, 0x00, 0x78, 0x00, 0x79, 0x00, 0x7A, 0x00};
    const Bytes zero = {0x02, 0x00, 0x09, 0x00};
    const Bytes counted = {0x05, 0x00, 0x01, 0x02, 0x03, 0x04, 0x02, 0x00, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22};
    const Bytes text = {0x03, 0x00, 0x02, 0x00, 0x4F, 0x00, 0x4B, 0x00};
    return Concat({allKinds, repeated, zero, counted, text, GroupedBytes(), repeated});
}

std::vector<Bytes> CallsFor(const std::vector<Bytes>& deliveries) {
    KeyedClient client;
    for (const Bytes& d : deliveries) EXPECT_EQ(client.Deliver(d), 1u);
    return client.recorder.calls;
}

}  // namespace

TEST(MsgUnpack, StreamSplitAtEveryByteGivesTheSameHandlerCalls) {
    const Bytes stream = Stream();
    const std::vector<Bytes> reference = CallsFor({stream});
    ASSERT_EQ(reference.size(), 7u);
    for (size_t split = 1; split < stream.size(); ++split) {
        const Bytes a(stream.begin(), stream.begin() + long(split)), b(stream.begin() + long(split), stream.end());
        ASSERT_EQ(CallsFor({a, b}), reference) << "split at " << split;
    }
    std::vector<Bytes> single;
    for (uint8_t byte : stream) single.push_back({byte});
    EXPECT_EQ(CallsFor(single), reference);
}

TEST(MsgUnpack, GroupCopiesEndingWithStoredFieldsLandInTheirSlots) {
    KeyedClient client;
    ASSERT_EQ(client.Deliver(GroupedBytes()), 1u);
    ASSERT_EQ(client.recorder.calls.size(), 1u);
    GroupedRecord got;
    std::memcpy(&got, client.recorder.calls[0].data(), sizeof got);
    EXPECT_EQ(got.id, 6u);
    EXPECT_EQ(got.a, 5u);
    EXPECT_EQ(got.k, 2u);
    EXPECT_EQ(got.copies[0].tag, 0x14131211u);
    EXPECT_EQ(got.copies[0].v[0], 1.0f);
    EXPECT_EQ(got.copies[0].v[1], 2.0f);
    EXPECT_EQ(got.copies[0].word, 0x24232221u);
    EXPECT_EQ(got.copies[0].small, 0x7Eu);
    EXPECT_EQ(got.copies[1].tag, 0x34333231u);
    EXPECT_EQ(got.copies[1].v[0], 3.0f);
    EXPECT_EQ(got.copies[1].v[1], -4.0f);
    EXPECT_EQ(got.copies[1].word, 0x44434241u);
    EXPECT_EQ(got.copies[1].small, 0x7Fu);
}

TEST(MsgUnpack, BytesBeyondAReceivedCountKeepEarlierData) {
    KeyedClient client;
    // 3 items, then 1: the fourth slot of the second record still holds the first's data.
    const Bytes three = {0x05, 0x00, 0, 0, 0, 0, 0x03, 0x00, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    const Bytes one = {0x05, 0x00, 0, 0, 0, 0, 0x01, 0x00, 9, 9, 9, 9};
    ASSERT_EQ(client.Deliver(Concat({three, one})), 1u);
    ASSERT_EQ(client.recorder.calls.size(), 2u);
    CountedRecord second;
    std::memcpy(&second, client.recorder.calls[1].data(), sizeof second);
    EXPECT_EQ(second.count, 1u);
    EXPECT_EQ(second.items[0], 0x09090909u);
    EXPECT_EQ(second.items[1], 0x02020202u);
}

// Malformed server input: the delivery answers 0, a log line names the unpacker,
// and nothing is delivered afterwards.
struct BadStream {
    const char* name;
    Bytes bytes;
    size_t callsBefore;
};

class MsgUnpackBad : public ::testing::TestWithParam<BadStream> {};

TEST_P(MsgUnpackBad, FailsTheConnection) {
    const BadStream& c = GetParam();
    KeyedClient client;
    LogLines log(2);  // the level-2 lines of failed connections
    EXPECT_EQ(client.Deliver(c.bytes), 0u);
    EXPECT_EQ(client.recorder.calls.size(), c.callsBefore);
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("MsgConnUnpack: ", 0), 0u) << lines[0];
    EXPECT_EQ(client.Deliver({0x03, 0x00, 0x00, 0x00}), 0u);  // refused from now on
    EXPECT_EQ(client.recorder.calls.size(), c.callsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MsgUnpackBad,
    ::testing::Values(
        // A wide string one unit over capacity: wstr (20) with length 20.
        BadStream{"TextAtCapacity", {0x03, 0x00, 0x14, 0x00}, 0},
        BadStream{"TextAfterAGoodMessage", {0x03, 0x00, 0x01, 0x00, 0x41, 0x00, 0x03, 0x00, 0xFF, 0xFF}, 1},
        BadStream{"CountOverMaximum", {0x05, 0x00, 0, 0, 0, 0, 0x11, 0x00}, 0},
        BadStream{"RepeatOverMaximum", {0x02, 0x00, 0x07, 0x0C}, 0},
        BadStream{"UnknownIdInsideTable", {0x00, 0x00}, 0},
        BadStream{"IdBeyondTable", {0x34, 0x12}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MsgUnpack, HandlerRefusalFailsTheConnection) {
    KeyedClient client;
    client.recorder.answer = 0;
    LogLines log(2);  // the level-2 lines of failed connections
    EXPECT_EQ(client.Deliver({0x03, 0x00, 0x00, 0x00}), 0u);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"MsgConnUnpack: handler refused message 3"});
}

TEST(MsgUnpack, TruncatedMessageWaitsForTheRest) {
    KeyedClient client;
    EXPECT_EQ(client.Deliver({0x01}), 1u);  // half an id
    EXPECT_EQ(client.Deliver({0x00, 0x44, 0x33}), 1u);  // inside a tag
    EXPECT_TRUE(client.recorder.calls.empty());
}

// Seeded mutation loop: random and mutated server streams in random pieces never
// crash or assert; they are delivered or fail the connection.
TEST(MsgUnpackFuzz, RandomAndMutatedStreams) {
    std::mt19937 random(20);
    const Bytes base = Stream();
    for (int round = 0; round < 1500; ++round) {
        Bytes stream = base;
        if (round % 3 == 0) {
            stream.resize(random() % 300);
            for (uint8_t& b : stream) b = uint8_t(random());
            if (stream.size() > 1) stream[1] = 0;  // ids inside the table now and then
        } else {
            const int edits = 1 + int(random() % 6);
            for (int e = 0; e < edits; ++e) {
                const size_t at = random() % stream.size();
                switch (random() % 4) {
                case 0: stream[at] = uint8_t(random()); break;
                case 1: stream[at] ^= uint8_t(1u << (random() % 8)); break;
                case 2: stream.erase(stream.begin() + long(at)); break;
                case 3: stream.insert(stream.begin() + long(at), uint8_t(random())); break;
                }
                if (stream.empty()) stream.push_back(0);
            }
        }
        KeyedClient client;
        size_t at = 0;
        uint32_t alive = 1;
        while (at < stream.size()) {
            const size_t n = std::min(stream.size() - at, size_t(1 + random() % 40));
            const uint32_t result = client.Deliver(Bytes(stream.begin() + long(at), stream.begin() + long(at + n)));
            if (!alive) {
                ASSERT_EQ(result, 0u);
            }
            alive = result;
            at += n;
        }
    }
}
