#include <gtest/gtest.h>

#include <vector>

#include "base/containers/fifo.h"
#include "support/fatal.h"

namespace {

struct GrowCase {
    uint32_t hint, capacity, step;
    uint32_t wantCapacity, wantStep;
};

class FifoGrowRule : public ::testing::TestWithParam<GrowCase> {};

TEST_P(FifoGrowRule, GivesCapacityAndStep) {
    const GrowCase& c = GetParam();
    uint32_t step = c.step;
    EXPECT_EQ(FifoGrowCapacity(c.hint, c.capacity, &step), c.wantCapacity);
    EXPECT_EQ(step, c.wantStep);
}

INSTANTIATE_TEST_SUITE_P(Table, FifoGrowRule, ::testing::Values(
    GrowCase{5, 0, 0, 5, 0},        // first block: the hint
    GrowCase{5, 4, 0, 8, 0},        // small queues double
    GrowCase{20, 4, 0, 20, 0},      // at least twice: the hint
    GrowCase{33, 32, 0, 64, 0},     // still doubling below 64
    GrowCase{65, 64, 0, 128, 64},   // the step comes into use
    GrowCase{129, 128, 64, 192, 64},
    GrowCase{300, 200, 64, 320, 64},  // beyond one step: rounded up to the step
    GrowCase{500, 200, 64, 500, 64}));

std::vector<int> Drain(TFifo<int>& f) {
    std::vector<int> out;
    while (!f.Empty()) out.push_back(f.Pop());
    return out;
}

// Four elements that wrap (the oldest at the third slot) in a queue of capacity 4.
template <class T>
void FillWrapped(TFifo<T>& f) {
    f.SetCount(4, 0);
    ASSERT_EQ(f.Capacity(), 4u);
    for (int v : {1, 2, 3, 4}) f.Push(static_cast<T>(v));
    f.Pop();
    f.Pop();
    f.Push(5);
    f.Push(6);
    ASSERT_EQ(f.Capacity(), 4u);
    ASSERT_EQ(f.Oldest(), f.At(0));
}

template <class T>
class FifoWrapTest : public ::testing::Test {};
// One byte elements grow in place inside the first heap block, eight-byte ones move.
using ElementTypes = ::testing::Types<uint8_t, uint64_t>;
TYPED_TEST_SUITE(FifoWrapTest, ElementTypes);

TYPED_TEST(FifoWrapTest, GrowthKeepsWrappedElementsInOrder) {
    TFifo<TypeParam> f;
    FillWrapped(f);
    f.SetCount(8, f.Count());
    EXPECT_EQ(f.Capacity(), 8u);
    f.Push(7);
    std::vector<int> out;
    while (!f.Empty()) out.push_back(static_cast<int>(f.Pop()));
    EXPECT_EQ(out, (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST(Fifo, GrowthByPushKeepsOrder) {
    TFifo<int> f;
    std::vector<int> want;
    int next = 0;
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < round % 7 + 3; ++i) {
            f.Push(next);
            want.push_back(next++);
        }
        for (int i = 0; i < round % 5; ++i) {
            EXPECT_EQ(f.Pop(), want.front());
            want.erase(want.begin());
        }
    }
    EXPECT_EQ(*f.Newest(), next - 1);
    EXPECT_EQ(Drain(f), want);
}

TEST(Fifo, SmallerCountDropsTheOldest) {
    TFifo<int> f;
    for (int v : {1, 2, 3, 4, 5}) f.Push(v);
    f.SetCount(0, 2);
    EXPECT_EQ(Drain(f), (std::vector<int>{4, 5}));
    f.Push(9);
    f.SetCount(0, 3);  // room for two more behind the newest
    *f.At(1) = 10;
    *f.At(2) = 11;
    EXPECT_EQ(Drain(f), (std::vector<int>{9, 10, 11}));
}

TEST(Fifo, EmptyAccessIsFatal) {
    TFifo<int> f;
    EXPECT_FATAL(f.Pop(), "Fifo is empty");
    EXPECT_FATAL(f.Oldest(), "Fifo is empty");
    f.Push(1);
    EXPECT_FATAL(f.Pop(nullptr), "");
    EXPECT_FATAL(f.At(1), "");
    EXPECT_FATAL(f.SetCount(0, 5), "");  // a count beyond the capacity needs a hint
    int out = 0;
    f.Pop(&out);
    EXPECT_EQ(out, 1);
}

}  // namespace
