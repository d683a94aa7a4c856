// Definition checks and the channel registry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/msg/msgtest.h"
#include "support/fatal.h"

using namespace msgtest;

namespace {

// Checks how large a record MsgDescSize allows for a message definition, and then how the channel
// registry uses such definitions. Table rows feed one parameterized test, which expects either an
// exact bound or a fatal error naming the id. The registry tests register rows under a channel
// number and a second key, look them up by id and release them again, because the registry
// outlives a single test.
struct SizeCase {
    const char* name;
    std::vector<uint32_t> def;  // id 42 first
    uint32_t bound;             // 0: the definition is malformed
};

class MsgDescSizeTest : public ::testing::TestWithParam<SizeCase> {};

}  // namespace

TEST_P(MsgDescSizeTest, BoundsOrRefuses) {
    const SizeCase& c = GetParam();
    // The id alone takes 4 bytes, so a valid definition can't bound at 0 and that value is free to
    // mark a refusal.
    if (c.bound)
        EXPECT_EQ(MsgDescSize(c.def.data(), uint32_t(c.def.size()), 512), c.bound);
    else
        EXPECT_FATAL(MsgDescSize(c.def.data(), uint32_t(c.def.size()), 512), "MsgDefErr: 42");
}

// An integer takes 4 record bytes whatever its wire width. In RepeatGroup one copy is 4 bytes for
// MsgU16 plus 8 for four UTF-16 units, taken 11 + 1 times. CountedArray has 16 elements of 1 << 2
// bytes, hence 64. CountOverLimit asks for 129 * 4 = 516 bytes and TextOverLimit for 258 * 2 =
// 516, both just over the limit of 512.
INSTANTIATE_TEST_SUITE_P(
    Definitions, MsgDescSizeTest,
    ::testing::Values(
        SizeCase{"IdOnly", {42}, 4},
        SizeCase{"Numbers", {42, MsgAgentId, MsgF32(), MsgPos2, MsgU16, MsgVec3, MsgU8}, 4 + 4 + 4 + 8 + 4 + 12 + 4},
        SizeCase{"ThreeByteInteger", {42, MsgFieldDesc(4, 0, 3)}, 8},
        // The group counts N + 1 times in the bound.
        SizeCase{"RepeatGroup", {42, MsgU8, MsgRepeat(11), MsgU16, MsgWstr(4)}, 4 + 4 + 4 + 12 * 12},
        SizeCase{"CountedArray", {42, MsgCount(16, 2), MsgArray}, 4 + 4 + 64},
        SizeCase{"BlobAtLimit", {42, MsgBlob(512)}, 516}, SizeCase{"TextAtLimit", {42, MsgWstr(256)}, 516},
        SizeCase{"CodeAbove12", {42, 13}, 0}, SizeCase{"IntegerOfWidth0", {42, MsgFieldDesc(4, 0, 0)}, 0},
        SizeCase{"IntegerOfWidth5", {42, MsgFieldDesc(4, 0, 5)}, 0}, SizeCase{"EmptyBlob", {42, MsgBlob(0)}, 0},
        SizeCase{"BlobOverLimit", {42, MsgBlob(513)}, 0}, SizeCase{"CountAfterCount", {42, MsgCount(2, 0), MsgCount(2, 0), MsgArray}, 0},
        SizeCase{"ArrayWithoutCount", {42, MsgArray}, 0}, SizeCase{"CountBeforeInteger", {42, MsgCount(2, 0), MsgU8}, 0},
        SizeCase{"CountOverLimit", {42, MsgCount(129, 2), MsgArray}, 0}, SizeCase{"EndsInCount", {42, MsgCount(4, 0)}, 0},
        SizeCase{"OddText", {42, MsgWstr(5)}, 0}, SizeCase{"TextWithoutSubKind", {42, MsgFieldDesc(7, 0, 4)}, 0},
        SizeCase{"TextOverLimit", {42, MsgWstr(258)}, 0}, SizeCase{"TwoRepeats", {42, MsgRepeat(2), MsgU8, MsgRepeat(2), MsgU8}, 0},
        SizeCase{"RepeatOf0", {42, MsgRepeat(0), MsgU8}, 0}, SizeCase{"RepeatOf129", {42, MsgRepeat(129), MsgU8}, 0},
        SizeCase{"EmptyGroup", {42, MsgU8, MsgRepeat(3)}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MsgDescSizeTables, TestDefinitionsBoundAsTheirRecords) {
    EXPECT_EQ(MsgDescSize(AllKinds, std::size(AllKinds), 512), sizeof(AllKindsRecord));
    // The record structs have no spare copy, so the bound exceeds sizeof by one copy: 144 + 12 =
    // 156 here, 2008 + 500 = 2508 for Large.
    EXPECT_EQ(MsgDescSize(Repeated, std::size(Repeated), 512), sizeof(RepeatedRecord) + 12);
    EXPECT_EQ(MsgDescSize(Large, std::size(Large), 512), sizeof(LargeRecord) + 500);
}

namespace {
uint32_t Accept(const void*, void*) { return 1; }
constexpr uint32_t A[] = {1, MsgU32};
constexpr uint32_t B[] = {7, MsgU8};
constexpr uint32_t Big[] = {3, MsgRepeat(5), MsgBlob(500)};  // bounds at 3008
// Bounds at 4 + 4 + 17 * 500 = 8508. The 16 copies alone would give 8008 and stay under 8192, so
// the extra copy is what tips it over.
constexpr uint32_t TooBig[] = {4, MsgRepeat(16), MsgBlob(500)};
}  // namespace

TEST(MsgChannel, ModulesMergeRowsAndConnectionsSizeTheirRecordByTheLargest) {
    const MsgOutEntry outA[] = {{A, 2}};
    const MsgOutEntry outB[] = {{B, 2}};
    const MsgInEntry inBig[] = {{Big, 3, Accept}};
    MsgChannelRegister(40, 0, outA, 1, nullptr, 0);
    // A second call with the same key adds to the rows already there, so ids 1 and 7 are both
    // found below.
    MsgChannelRegister(40, 0, outB, 1, inBig, 1);
    uint32_t maxRecord = 0;
    MsgChannel* channel = MsgChannelAcquire(40, 0, &maxRecord);
    ASSERT_TRUE(channel);
    EXPECT_EQ(maxRecord, 3008u);
    EXPECT_EQ(MsgChannelOutFormat(channel, 1)->definition, A);
    EXPECT_EQ(MsgChannelOutFormat(channel, 7)->definition, B);
    // An unknown id is fatal when looked up for sending, but gives null when looked up for
    // receiving.
    EXPECT_FATAL(MsgChannelOutFormat(channel, 2), "Message id not defined");
    EXPECT_EQ(MsgChannelInFormat(channel, 3)->handler, &Accept);
    EXPECT_EQ(MsgChannelInFormat(channel, 2), nullptr);
    EXPECT_EQ(MsgChannelInFormat(channel, 4000), nullptr);
    // Registering while a connection holds the channel is fatal.
    EXPECT_FATAL(MsgChannelRegister(40, 0, nullptr, 0, nullptr, 0), "Channel registered while a connection holds it");
    // Gives back the reference taken by MsgChannelAcquire; the connection below takes its own.
    MsgChannelReleaseRef(channel);

    MemSocket socket;
    MsgConn* conn = MsgConnCreateKeyed(socket.Socket(), 40, 0, TestKey());
    EXPECT_EQ(conn->record.Count(), 3008u);
    // Released from the registry, the channel lives on while the connection holds it.
    MsgChannelRelease(40, 0);
    // maxRecord still holds 3008 from the first acquire, so the 0 shows that a failed acquire
    // overwrites it.
    EXPECT_EQ(MsgChannelAcquire(40, 0, &maxRecord), nullptr);
    EXPECT_EQ(maxRecord, 0u);
    EXPECT_EQ(MsgConnCreate(socket.Socket(), 40, nullptr, 0, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(MsgChannelInFormat(conn->channel, 3)->handler, &Accept);
    MsgConnDestroy(conn, false);
}

// Channels still registered at exit were left to the process: the registry's list
// went with its static and LeakSanitizer reported every channel's tables. The
// registry now lets go of what it holds when it ends.
void RegisterAndExit() {
    const MsgOutEntry outA[] = {{A, 2}};
    const MsgInEntry inBig[] = {{Big, 3, Accept}};
    MsgChannelRegister(42, 0, outA, 1, inBig, 1);
    MsgChannelRegister(43, 1, outA, 1, nullptr, 0);
    // std::exit runs the destructors of statics, which is where the registry frees its channels;
    // _exit would skip them.
    std::exit(0);
}

TEST(MsgChannel, ChannelsStillRegisteredAtExitAreFreed) {
    // The threadsafe style runs the test binary anew for the child, so it doesn't inherit channels
    // from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RegisterAndExit(), testing::ExitedWithCode(0), "");
}

TEST(MsgChannel, MisuseIsFatal) {
    const MsgOutEntry outA[] = {{A, 2}};
    MsgChannelRegister(41, 0, outA, 1, nullptr, 0);
    EXPECT_FATAL(MsgChannelRegister(41, 0, outA, 1, nullptr, 0), "Message id registered twice");
    const MsgInEntry noHandler[] = {{B, 2, nullptr}};
    EXPECT_FATAL(MsgChannelRegister(41, 0, nullptr, 0, noHandler, 1), "Message row without handler");
    const MsgInEntry tooBig[] = {{TooBig, 3, Accept}};
    EXPECT_FATAL(MsgChannelRegister(41, 1, nullptr, 0, tooBig, 1), "Message bound over 8192 bytes");
    // The element limit follows the direction: 512 for what the client sends.
    constexpr uint32_t wide[] = {9, MsgBlob(1000)};
    // The bound is only 4 + 1000 bytes, far below 8192, so a refusal of this definition can come
    // only from the element limit.
    const MsgOutEntry out[] = {{wide, 2}};
    const MsgInEntry in[] = {{wide, 2, Accept}};
    EXPECT_FATAL(MsgChannelRegister(41, 0, out, 1, nullptr, 0), "MsgDefErr: 9");
    MsgChannelRegister(41, 0, nullptr, 0, in, 1);
    MsgChannelRegister(41, 1, out, 1, nullptr, 0);
    // Outgoing rows were refused under second key 0 and accepted under 1; with 0x80 set in the
    // channel number, the incoming rows are refused.
    EXPECT_FATAL(MsgChannelRegister(0x80 | 41, 0, nullptr, 0, in, 1), "MsgDefErr: 9");
    // If id 1 stayed registered, a repeated run in the same process would fail at its first
    // registration as a duplicate.
    MsgChannelRelease(41, 0);
    MsgChannelRelease(41, 1);
    MsgChannelRelease(0x80 | 41, 0);
}
