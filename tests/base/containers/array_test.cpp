/*
 * Drives TArray and TBlock through growth, deletion, copying and handing blocks over, checking
 * counts, capacities and contents along the way. The growth rule is tested twice: as a table on
 * ArrayGrowCapacity alone, then through TArray::Add, whose capacities must follow the same rule.
 * EXPECT_FATAL returns to the test after a refused call, so later lines can check what the array
 * still holds, while the death test lets the process really end. Rotation counts live objects in a
 * static that must be back at zero once its test's arrays are gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/containers/array.h"
#include "support/fatal.h"

namespace {

// The first three fields are the state going into a growth, the last two the state it must leave.
// The step is part of the result because growing can change it.
struct GrowCase {
    uint32_t needed, capacity, step;
    uint32_t wantCapacity, wantStep;
};

// In {170, 100, 64} one step more gives only 164, so 170 is rounded up to 192, three steps of 64.
// In {1025, 1024, 64} the capacity is already 16 steps, so the step becomes 128 and the capacity
// 1024 + 128 = 1152.
const GrowCase kGrowCases[] = {
    {10, 0, 64, 10, 64},        // empty array: exactly what is asked
    {300, 100, 64, 300, 64},    // at least twice the capacity and the step
    {20, 5, 64, 20, 64},        // below the step: double or the request
    {3, 2, 64, 4, 64},          // small arrays double
    {130, 100, 64, 164, 64},    // within one step: one step more
    {170, 100, 64, 192, 64},    // beyond one step: rounded up to the step
    {129, 128, 64, 192, 64},
    {1024, 960, 64, 1024, 64},  // below 16 steps the step stays
    {1025, 1024, 64, 1152, 128},  // 16 steps reached: the step doubles first
    {2049, 2048, 128, 2304, 256},
    {5, 4, 1, 5, 1},            // a step of one grows to exactly the request
    {33, 32, 2, 36, 4},         // a step of two doubles at 32 elements
};

class ArrayGrowRule : public ::testing::TestWithParam<GrowCase> {};

TEST_P(ArrayGrowRule, GivesCapacityAndStep) {
    const GrowCase& c = GetParam();
    // The step is passed in and out by pointer, so the constant test row is copied first.
    uint32_t step = c.step;
    EXPECT_EQ(ArrayGrowCapacity(c.needed, c.capacity, &step), c.wantCapacity);
    EXPECT_EQ(step, c.wantStep);
}

INSTANTIATE_TEST_SUITE_P(Table, ArrayGrowRule, ::testing::ValuesIn(kGrowCases));

TEST(Array, DefaultStepIs256BytesOfElements) {
    struct Twelve { char b[12]; };
    struct TwentyFour { char b[24]; };
    struct Big { char b[300]; };
    EXPECT_EQ(TArray<uint8_t>().GrowStep(), 256u);
    EXPECT_EQ(TArray<uint16_t>().GrowStep(), 128u);
    EXPECT_EQ(TArray<uint32_t>().GrowStep(), 64u);
    // The division rounds down: 256 / 12 gives 21. For 300-byte elements it would give 0, so the
    // step is held at one or more.
    EXPECT_EQ(TArray<Twelve>().GrowStep(), 21u);
    EXPECT_EQ(TArray<TwentyFour>().GrowStep(), 10u);
    EXPECT_EQ(TArray<Big>().GrowStep(), 1u);
    EXPECT_EQ(TArray<uint32_t>(7).GrowStep(), 7u);
}

TEST(Array, AddOneAtATimeFollowsTheGrowthSequence) {
    // With a step of 64 the capacity doubles up to 64, then rises by 64 until 1024 = 16 * 64. From
    // there it rises by 128 until 2048 = 16 * 128, and by 256 after that.
    std::vector<uint32_t> want = {1, 2, 4, 8, 16, 32, 64};
    for (uint32_t c = 128; c <= 1024; c += 64) want.push_back(c);
    for (uint32_t c = 1152; c <= 2048; c += 128) want.push_back(c);
    want.push_back(2304);
    want.push_back(2560);

    TArray<uint32_t> a;
    std::vector<uint32_t> seen;
    for (uint32_t i = 0; i < 2560; ++i) {
        EXPECT_EQ(a.Add(i), i + 1);
        if (seen.empty() || seen.back() != a.Capacity()) seen.push_back(a.Capacity());
    }
    EXPECT_EQ(seen, want);
    EXPECT_EQ(a.GrowStep(), 256u);
    for (uint32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], i);
}

TEST(Array, IndexAndCountChecksAreFatal) {
    TArray<int> a;
    EXPECT_FATAL(a.Pop(), "");
    EXPECT_FATAL(a.Last(), "");
    a.Add(1);
    a.Add(2);
    EXPECT_FATAL(a.At(2), "");
    EXPECT_FATAL(a.AtConst(2), "");
    EXPECT_FATAL(a.DeleteOrdered(2), "");
    EXPECT_FATAL(a.DeleteUnordered(2), "");
    EXPECT_FATAL(a.Truncate(3), "");
    // The destination index comes first: 1 + 2 runs past the count of 2. In the next call it is
    // the source range that does.
    EXPECT_FATAL(a.MoveElements(1, 0, 2), "");
    EXPECT_FATAL(a.MoveElements(0, 1, 2), "");
    EXPECT_FATAL(a.SetCapacity(1, 2), "");
    EXPECT_EQ(a.Count(), 2u);
}

using ArrayDeathTest = ::testing::Test;

TEST_F(ArrayDeathTest, BadIndexEndsTheProcess) {
    // This style starts the test binary afresh for the child process instead of carrying on from a
    // bare fork. The child must exit with code 1 and name array.h on stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT({ TArray<int> a; a.Add(5); a.At(1); }, ::testing::ExitedWithCode(1), "array.h");
    EXPECT_EXIT({ TArray<int> a; a.Pop(); }, ::testing::ExitedWithCode(1), "array.h");
}

TEST(Array, CountOperations) {
    TArray<uint32_t> a;
    a.SetCount(5, true);
    EXPECT_EQ(a.Count(), 5u);
    EXPECT_EQ(a.Capacity(), 5u);
    for (uint32_t v : a) EXPECT_EQ(v, 0u);
    a.SetCount(3, true);  // only grows
    EXPECT_EQ(a.Count(), 5u);

    EXPECT_EQ(a.SetCapacity(10, 2), 2u);  // lowers the count, exact capacity
    EXPECT_EQ(a.Capacity(), 10u);
    EXPECT_EQ(a.Resize(8, 4), 4u);  // capacity already enough: unchanged
    EXPECT_EQ(a.Capacity(), 10u);
    // The capacity of 10 is below the step of 64 and 11 is less than double, so it doubles to 20.
    EXPECT_EQ(a.Resize(11, 4), 4u);  // grows by the rule
    EXPECT_EQ(a.Capacity(), 20u);

    a.SetCapacity(0, 0);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.Capacity(), 0u);
}

TEST(Array, DeletionAndMoves) {
    TArray<int> a;
    for (int v : {0, 1, 2, 3, 4, 5}) a.Add(v);
    a.DeleteOrdered(1);  // 0 2 3 4 5
    // The last element fills the hole, so the order is not kept.
    a.DeleteUnordered(0);  // 5 2 3 4
    a.DeleteUnordered(3);  // last: only the count drops
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{5, 2, 3}));
    a.Add(7);
    a.MoveElements(1, 0, 3);  // overlapping, forward
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{5, 5, 2, 3}));
    a.MoveElements(0, 1, 3);  // overlapping, backward
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{5, 2, 3, 3}));
    EXPECT_EQ(a.Pop(), 3);
    EXPECT_EQ(*a.Last(), 3);
    int* space = a.AddSpace(2);
    space[0] = 8;
    space[1] = 9;
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{5, 2, 3, 8, 9}));
    // Elements 1 to 2 and 0 to 1 share one element. CopyElements refuses overlap; MoveElements is
    // the call that allows it.
    EXPECT_FATAL(TArray<int>::CopyElements(a.At(1), a.At(0), 2), "");
}

TEST(Array, AddOfOwnElementSurvivesGrowth) {
    // A step of one makes each further Add here grow the storage, so a reference to a[0] is at
    // risk every time.
    TArray<std::string> a(1);
    a.Add(std::string(40, 'x'));
    for (int i = 0; i < 10; ++i) a.Add(a[0]);  // the source lives in the storage that moves
    for (const std::string& s : a) EXPECT_EQ(s, std::string(40, 'x'));
    TArray<uint64_t> b;
    b.Add(0x1122334455667788);
    for (int i = 0; i < 8; ++i) b.Add(*b.Last());
    for (uint64_t v : b) EXPECT_EQ(v, 0x1122334455667788u);
}

// A rotation that constructs as 1, 0, 0, 0, counting live objects.
struct Rotation {
    static int live;
    float w = 1, x = 0, y = 0, z = 0;
    Rotation() { ++live; }
    // Copies count as live too, so an element left undestroyed, or destroyed twice, while a block
    // moves would shift the total. Assignment creates no object and leaves the count alone.
    Rotation(const Rotation& o) : w(o.w), x(o.x), y(o.y), z(o.z) { ++live; }
    Rotation& operator=(const Rotation&) = default;
    ~Rotation() { --live; }
};
int Rotation::live = 0;

TEST(Array, ElementsWithConstructorsAreBuiltAndDestroyed) {
    {
        TArray<Rotation> a(2);
        a.SetCount(3, false);
        EXPECT_EQ(Rotation::live, 3);
        for (const Rotation& r : a) EXPECT_EQ(r.w, 1.0f);
        a[2].x = 5;
        for (int i = 0; i < 40; ++i) a.AddSpace(1);  // several moves to new blocks
        EXPECT_EQ(Rotation::live, 43);
        EXPECT_EQ(a[2].x, 5.0f);
        a.Truncate(10);
        EXPECT_EQ(Rotation::live, 10);
        TArray<Rotation> copy(a);
        EXPECT_EQ(copy.Capacity(), 10u);
        EXPECT_EQ(copy.GrowStep(), a.GrowStep());
        EXPECT_EQ(Rotation::live, 20);
        a.DeleteOrdered(0);
        a.Pop();
        EXPECT_EQ(Rotation::live, 18);
        // Here a holds 8 elements and copy 10. Cutting a to 4 destroys four, which leaves 14.
        a.SetCapacity(4, 4);
        EXPECT_EQ(Rotation::live, 14);
    }
    EXPECT_EQ(Rotation::live, 0);
}

TEST(Array, AttachAdoptsTheUsableSize) {
    auto* block = static_cast<uint32_t*>(MEM_ALLOC(40, 0));
    // The allocator may give more than the 40 bytes asked for, so the expected capacity comes from
    // MemSize.
    const uint32_t usable = MemSize(block) / 4;
    TArray<uint32_t> a;
    a.Add(1);
    a.Attach(block, 3);
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(a.Capacity(), usable);
    EXPECT_EQ(a.Count(), 3u);

    auto* small = static_cast<uint32_t*>(MEM_ALLOC(8, 0));
    EXPECT_FATAL(a.Attach(small, MemSize(small) / 4 + 1), "");
    EXPECT_EQ(a.Data(), block);  // refused before anything was freed
    // A refused Attach leaves the block with the caller, who must free it. Detach likewise hands
    // its block back to the caller.
    MemFree(small);
    uint32_t* taken = a.Detach();
    EXPECT_EQ(taken, block);
    EXPECT_EQ(a.Count(), 0u);
    MemFree(taken);
}

TEST(Array, CopyAndMoveKeepElements) {
    TArray<int> a(16);
    for (int i = 0; i < 20; ++i) a.Add(i);
    TArray<int> b(a);
    // The copy is sized to its 20 elements, not to the 32 that the source grew to, but it takes
    // over the step.
    EXPECT_EQ(b.Capacity(), 20u);
    EXPECT_EQ(b.GrowStep(), 16u);
    TArray<int> c(std::move(a));
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Data(), nullptr);
    c = b;
    b = std::move(c);
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()).back(), 19);
    TArray<int> empty, copy(empty);
    EXPECT_EQ(copy.Data(), nullptr);
}

TEST(Block, AssignmentCopiesTheUsableBytes) {
    TBlock<uint8_t> a, b;
    EXPECT_EQ(a.Size(), 0u);
    a.SetSize(20);
    for (uint32_t i = 0; i < a.Size(); ++i) a.Data()[i] = static_cast<uint8_t>(i);
    b = a;
    ASSERT_GE(b.Size(), a.Size());
    EXPECT_EQ(MemCmp(a.Data(), b.Data(), a.Size()), 0);
    // Through a reference, so the self-assignment is what runs (clang warns on `b = b`).
    const TBlock<uint8_t>& self = b;
    // An assignment that released its own block before copying would lose the data; byte 7 shows
    // that it survives.
    b = self;
    EXPECT_EQ(b.Data()[7], 7);
    TBlock<uint8_t> none;
    b = none;
    EXPECT_EQ(b.Data(), nullptr);
}

}  // namespace
