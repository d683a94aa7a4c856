/*
 * Checks the per-thread property sets: how creators fill the slots, how destroyers empty them, and
 * which set a thread reads. A thread's pointer selects its own set, a null pointer falls back to
 * one set shared by the process, and PropSetNone means no set at all. Registered functions and the
 * shared set outlive a test, so each test has to undo what it changes there.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "support/fatal.h"

namespace {

// Two spare slots stand in for modules; the real modules' slots stay registered.
constexpr uint32_t kLowSlot = 20;
constexpr uint32_t kHighSlot = 23;
std::vector<int> g_calls;  // +slot for a creator, -slot for a destroyer

// The slot values are made-up addresses that are only compared. They must be non-null, because
// destroyers skip empty slots.
void* CreateLow() { g_calls.push_back(kLowSlot); return reinterpret_cast<void*>(0x100); }
void* CreateHigh() {
    g_calls.push_back(kHighSlot);
    // Creators run with the new set installed, after the lower slots.
    EXPECT_EQ(PropGet(kLowSlot), reinterpret_cast<void*>(0x100));
    return reinterpret_cast<void*>(0x200);
}
void DestroyLow(void*) { g_calls.push_back(-static_cast<int>(kLowSlot)); }
void DestroyHigh(void*) { g_calls.push_back(-static_cast<int>(kHighSlot)); }

class PropTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        PropSetCreateFn(kLowSlot, &CreateLow);
        PropSetCreateFn(kHighSlot, &CreateHigh);
        PropSetDestroyFn(kLowSlot, &DestroyLow);
        PropSetDestroyFn(kHighSlot, &DestroyHigh);
    }
    // Unregisters both slots and clears the thread's pointer, so sets made by later tests do not
    // call these functions.
    void TearDown() override {
        for (uint32_t slot : {kLowSlot, kHighSlot}) {
            PropSetCreateFn(slot, nullptr);
            PropSetDestroyFn(slot, nullptr);
        }
        ExeSetThreadProps(nullptr);
    }
};

TEST_F(PropTest, CreatorsRunInSlotOrderAndDestroyersInReverse) {
    PropSet* set = PropThreadCreate(PropFlagInteractive);
    EXPECT_EQ(ExeGetThreadProps(), nullptr);  // the caller's pointer is restored
    EXPECT_EQ(set->slots[kLowSlot], reinterpret_cast<void*>(0x100));
    EXPECT_EQ(set->slots[kHighSlot], reinterpret_cast<void*>(0x200));
    // The creators of the real modules ran as well, but they do not write to g_calls, so the list
    // below holds only the two test slots.
    EXPECT_NE(set->slots[PropSlotRandom], nullptr);
    EXPECT_NE(set->slots[PropSlotSimClock], nullptr);
    PropThreadDestroy(set);
    EXPECT_EQ(g_calls, (std::vector<int>{20, 23, -23, -20}));
}

TEST_F(PropTest, DestroyersSkipEmptySlots) {
    PropSet* set = PropThreadCreate(PropFlagNoCreators);
    EXPECT_TRUE(g_calls.empty());
    for (void* slot : set->slots) EXPECT_EQ(slot, nullptr);
    // Filled by hand, as no creator ran; only this slot's destroyer may be called, hence -23
    // without -20.
    set->slots[kHighSlot] = reinterpret_cast<void*>(1);
    PropThreadDestroy(set);
    EXPECT_EQ(g_calls, (std::vector<int>{-23}));
}

TEST_F(PropTest, InteractiveFlagFromFlagBitZero) {
    struct Case { uint32_t flags; bool interactive; };
    // Only bit 0 counts: 2 is binary 10 and gives a non-interactive set, 3 is binary 11 and gives
    // an interactive one. The set stores the inverse, so interactive reads as 0.
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}}) {
        PropSet* set = PropThreadCreate(c.flags);
        EXPECT_EQ(set->notInteractive, c.interactive ? 0u : 1u);
        ExeSetThreadProps(set);
        EXPECT_EQ(PropIsInteractive(), c.interactive) << c.flags;
        if (c.interactive) PROP_ASSERT_INTERACTIVE();
        else EXPECT_FATAL(PROP_ASSERT_INTERACTIVE(), "PropIsInteractive()");
        PropThreadDestroy(set);  // installed: leaves the thread with no pointer
        EXPECT_EQ(ExeGetThreadProps(), nullptr);
    }
}

TEST_F(PropTest, ThreadWithoutPointerUsesTheProcessWideSet) {
    // A fresh thread starts with a null pointer. The join makes its write to the shared set
    // visible before the check that follows.
    std::thread([] {
        EXPECT_TRUE(PropIsInteractive());
        EXPECT_NE(PropGet(PropSlotRandom), nullptr);  // the static generator
        EXPECT_EQ(PropGet(kLowSlot), nullptr);
        PropSetValue(kLowSlot, reinterpret_cast<void*>(7));
    }).join();
    EXPECT_EQ(PropGet(kLowSlot), reinterpret_cast<void*>(7));  // same set here
    // The shared set lasts as long as the process; a leftover 7 would break the null check on this
    // slot further down.
    PropSetValue(kLowSlot, nullptr);

    PropSet* own = PropThreadCreate(PropFlagNoCreators);
    ExeSetThreadProps(own);
    PropSetValue(kLowSlot, reinterpret_cast<void*>(9));
    EXPECT_EQ(own->slots[kLowSlot], reinterpret_cast<void*>(9));
    ExeSetThreadProps(nullptr);
    EXPECT_EQ(PropGet(kLowSlot), nullptr);
    // Empties the slot so that DestroyLow is not called for a value its creator never made.
    own->slots[kLowSlot] = nullptr;
    PropThreadDestroy(own);
}

TEST_F(PropTest, ThreadMarkedWithoutSet) {
    // Unlike a null pointer, this mark gives no fallback to the shared set: reads return null, the
    // thread is not interactive, and writes are fatal.
    ExeSetThreadProps(PropSetNone);
    EXPECT_EQ(PropGet(PropSlotRandom), nullptr);
    EXPECT_FALSE(PropIsInteractive());
    EXPECT_FATAL(PropSetValue(kLowSlot, nullptr), "");
    // Creating a set there keeps the mark.
    PropSet* set = PropThreadCreate(PropFlagNoCreators);
    EXPECT_EQ(ExeGetThreadProps(), PropSetNone);
    // The set was never installed on this thread, so destroying it leaves the mark alone;
    // destroying an installed set clears the pointer.
    PropThreadDestroy(set);
    EXPECT_EQ(ExeGetThreadProps(), PropSetNone);
}

TEST_F(PropTest, MisuseIsFatal) {
    // The slot count is one past the last valid index, the smallest value that must be rejected.
    EXPECT_FATAL(PropGet(PropSlotCount), "");
    EXPECT_FATAL(PropSetCreateFn(PropSlotCount, nullptr), "");
    EXPECT_FATAL(PropThreadDestroy(nullptr), "");
}

}  // namespace
