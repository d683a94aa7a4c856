/*
 * Tests an intrusive priority queue: items embed a node that records the owning queue and the row
 * they hold in its heap array. The queue gets a comparison function and the node's member offset,
 * and must keep those back references right through pushes, pops, removals from the middle, and
 * items being moved or destroyed. Hand-traced heaps cover single steps; a seeded random run then
 * compares the queue with a sorted model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "base/containers/priq.h"
#include "support/fatal.h"

namespace {

struct Timer {
    TPriQNode<Timer> node;
    uint32_t due = 0;
    uint32_t seq = 0;
    int id = 0;
};

// True when a must leave the queue before b. This is plain unsigned order, so it suits keys that
// do not wrap.
bool SmallestFirst(const Timer* a, const Timer* b) { return a->due < b->due; }
// As the scheduler orders its contexts: wrap-safe due time, then sequence.
bool DueThenSequence(const Timer* a, const Timer* b) {
    if (a->due != b->due) return PriQTimeBefore(a->due, b->due);
    return PriQTimeBefore(a->seq, b->seq);
}

using Queue = TPriQ<Timer>;

// The ASSERT macros return from this helper only, so a mismatch is recorded while the calling test
// runs on.
void ExpectConsistent(const Queue& q) {
    for (uint32_t row = 0; row < q.Count(); ++row) {
        Timer* t = q.At(row);
        ASSERT_EQ(t->node.Owner(), &q);
        ASSERT_EQ(t->node.Row(), row);
    }
}

std::vector<uint32_t> Drain(Queue& q) {
    std::vector<uint32_t> out;
    while (Timer* t = q.Pop()) {
        EXPECT_EQ(t->node.Owner(), nullptr);
        out.push_back(t->due);
        ExpectConsistent(q);
    }
    return out;
}

TEST(PriQ, PopsInKeyOrder) {
    Queue q(SmallestFirst, &Timer::node);
    Timer t[4];
    const uint32_t keys[] = {5, 3, 8, 1};
    for (int i = 0; i < 4; ++i) {
        t[i].due = keys[i];
        q.Push(&t[i]);
        ExpectConsistent(q);
    }
    EXPECT_EQ(q.Top(), &t[3]);
    EXPECT_EQ(Drain(q), (std::vector<uint32_t>{1, 3, 5, 8}));
    EXPECT_EQ(q.Top(), nullptr);
    q.Push(&t[0]);  // a removed item can be pushed again
    EXPECT_EQ(q.Top(), &t[0]);
}

TEST(PriQ, EqualKeysComeOutInPushOrder) {
    Queue q(SmallestFirst, &Timer::node);
    Timer a, b;
    a.due = b.due = 4;
    q.Push(&a);
    q.Push(&b);
    // Neither timer compares before the other, so b stays below a in the heap.
    EXPECT_EQ(q.Pop(), &a);
    EXPECT_EQ(q.Pop(), &b);
}

struct WrapCase {
    uint32_t earlier, later;
};

class PriQWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(PriQWrapTest, TimesCompareByTheSignedDifference) {
    const WrapCase& c = GetParam();
    Queue q(DueThenSequence, &Timer::node);
    Timer a, b;
    // The later time goes in first, so push order cannot produce the right answer. For the first
    // case 0x00000010 - 0xFFFFFFF0 is 0x20, positive as a signed number, so 0xFFFFFFF0 counts as
    // earlier.
    a.due = c.later;
    b.due = c.earlier;
    q.Push(&a);
    q.Push(&b);
    EXPECT_EQ(q.Pop(), &b);
    EXPECT_EQ(q.Pop(), &a);
}

INSTANTIATE_TEST_SUITE_P(Table, PriQWrapTest, ::testing::Values(
    WrapCase{0xFFFFFFF0, 0x00000010},   // across the unsigned wrap
    WrapCase{0x7FFFFFF0, 0x80000010},   // across the signed wrap
    WrapCase{0xFFFF0001, 0xFFFF0002},
    WrapCase{100, 200}));

TEST(PriQ, SequenceBreaksTiesOfDueTime) {
    Queue q(DueThenSequence, &Timer::node);
    Timer t[3];
    for (int i = 0; i < 3; ++i) {
        t[i].due = 0xFFFFFFFF;
        t[i].seq = 0xFFFFFFFE + i;  // 0xFFFFFFFE, 0xFFFFFFFF, 0 (wrapped)
    }
    q.Push(&t[2]);
    q.Push(&t[0]);
    q.Push(&t[1]);
    EXPECT_EQ(q.Pop(), &t[0]);
    EXPECT_EQ(q.Pop(), &t[1]);
    EXPECT_EQ(q.Pop(), &t[2]);
}

TEST(PriQ, AnItemIsInAtMostOneQueue) {
    Queue a(SmallestFirst, &Timer::node), b(SmallestFirst, &Timer::node);
    Timer t;
    a.Push(&t);
    EXPECT_FATAL(b.Push(&t), "Item already queued");
    EXPECT_FATAL(a.Push(&t), "Item already queued");
    EXPECT_FATAL(b.Remove(&t), "Item not in this queue");
    // The refused calls changed nothing: b is still empty and t can still be removed from a.
    EXPECT_EQ(b.Count(), 0u);
    a.Remove(&t);
    b.Push(&t);
    EXPECT_EQ(t.node.Owner(), &b);
}

TEST(PriQ, OffsetChecksAreFatal) {
    // Built without an offset, the queue cannot find the node inside an item; the offset must be
    // set once, before the first push.
    Queue q(SmallestFirst);
    Timer t;
    EXPECT_FATAL(q.Push(&t), "Queue node offset not set");
    q.SetLinkOffset(&Timer::node);
    EXPECT_FATAL(q.SetLinkOffset(&Timer::node), "Queue node offset already set");
    q.Push(&t);
    EXPECT_EQ(q.Count(), 1u);
}

TEST(PriQ, RemovingRowsKeepsTheHeap) {
    Queue q(SmallestFirst, &Timer::node);
    Timer t[8];
    const uint32_t keys[] = {0, 50, 10, 60, 70, 20, 30, 40};
    for (int i = 0; i < 8; ++i) {
        t[i].due = keys[i];
        q.Push(&t[i]);
    }
    auto rows = [&q] {
        std::vector<uint32_t> dues;
        for (uint32_t row = 0; row < q.Count(); ++row) dues.push_back(q.At(row)->due);
        return dues;
    };
    // The children of row r sit at 2r + 1 and 2r + 2. The 40 pushed last entered at row 7 and rose
    // past 60 and 50, stopping below 0.
    ASSERT_EQ(rows(), (std::vector<uint32_t>{0, 40, 10, 50, 70, 20, 30, 60}));
    Timer* last = q.At(7);
    q.RemoveAt(7);  // the last row only shortens the heap
    EXPECT_EQ(last->node.Owner(), nullptr);
    EXPECT_EQ(rows(), (std::vector<uint32_t>{0, 40, 10, 50, 70, 20, 30}));
    q.RemoveAt(3);  // the last item (30) rises into another subtree
    // 30 lands in row 3 under 40 and swaps up into row 1, where 0 stops it; a removal that only
    // sank the replacement would break the heap.
    EXPECT_EQ(rows(), (std::vector<uint32_t>{0, 30, 10, 40, 70, 20}));
    q.RemoveAt(0);  // the last item (20) sinks
    // 20 is put at the root, then trades places with 10, the smaller of its children 30 and 10.
    EXPECT_EQ(rows(), (std::vector<uint32_t>{10, 30, 20, 40, 70}));
    ExpectConsistent(q);
    EXPECT_EQ(Drain(q), (std::vector<uint32_t>{10, 20, 30, 40, 70}));
}

TEST(PriQ, DestroyedItemsAndQueuesLetGo) {
    Timer kept;
    {
        Queue q(SmallestFirst, &Timer::node);
        auto gone = std::make_unique<Timer>();
        gone->due = 1;
        kept.due = 2;
        q.Push(gone.get());
        q.Push(&kept);
        gone.reset();  // leaves the queue
        EXPECT_EQ(q.Count(), 1u);
        EXPECT_EQ(q.Top(), &kept);
        ExpectConsistent(q);
    }
    EXPECT_EQ(kept.node.Owner(), nullptr);  // the queue is gone; the item is free
    Timer copy = kept;
    EXPECT_EQ(copy.node.Owner(), nullptr);
}

TEST(PriQ, MovedItemsKeepTheirPlace) {
    Queue q(SmallestFirst, &Timer::node);
    TArray<Timer> store(1);
    for (uint32_t i = 0; i < 20; ++i) {
        Timer* t = store.AddSpace(1);  // growth moves every queued timer
        t->due = 100 - i;
        q.Push(t);
    }
    ExpectConsistent(q);
    // Keys run from 100 down to 81, so the timer added last is on top.
    EXPECT_EQ(q.Top(), store.At(19));
    store.DeleteUnordered(0);  // the first timer leaves, the last one moves into its slot
    ExpectConsistent(q);
    EXPECT_EQ(q.Count(), 19u);
    // The timer with 81 now lives in slot 0; only the one with 100 has left.
    EXPECT_EQ(q.Top(), store.At(0));
    std::vector<uint32_t> want;
    for (uint32_t due = 81; due <= 99; ++due) want.push_back(due);
    EXPECT_EQ(Drain(q), want);
}

// Random pushes and removals from anywhere against a sorted model.
TEST(PriQ, AgreesWithAModelUnderRandomOperations) {
    std::mt19937 rng(7);
    Queue q(DueThenSequence, &Timer::node);
    std::vector<Timer> timers(200);
    uint32_t seq = 0;
    for (int step = 0; step < 20000; ++step) {
        Timer& t = timers[rng() % timers.size()];
        if (t.node.Owner()) {
            if (rng() % 2) {
                q.Remove(&t);
            } else {
                Timer* top = q.Top();
                for (const Timer& other : timers) {
                    if (other.node.Owner()) {
                        ASSERT_FALSE(DueThenSequence(&other, top));
                    }
                }
                q.Pop();
            }
        } else {
            // Keys change only while the timer is out of the queue, since the heap would not
            // notice a change. Offsets 0 to 255 stay below the wrap, and 256 gives 0.
            t.due = 0xFFFFFF00u + rng() % 512;  // straddles the wrap
            t.seq = seq++;
            q.Push(&t);
        }
        if (step % 97 == 0) ExpectConsistent(q);
    }
    std::vector<std::pair<int32_t, uint32_t>> model;
    for (const Timer& t : timers) {
        // Subtracting the base turns wrapped times into offsets from 0 to 511, which sort plainly:
        // 0x00000010 becomes 272. Sequence numbers are unique, so the expected order has no ties.
        if (t.node.Owner()) model.push_back({static_cast<int32_t>(t.due - 0xFFFFFF00u), t.seq});
    }
    std::sort(model.begin(), model.end());
    for (const auto& m : model) {
        Timer* t = q.Pop();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(static_cast<int32_t>(t->due - 0xFFFFFF00u), m.first);
        EXPECT_EQ(t->seq, m.second);
    }
    EXPECT_EQ(q.Count(), 0u);
}

}  // namespace
