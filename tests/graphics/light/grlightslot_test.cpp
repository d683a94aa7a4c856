// The light slot table: preferred slots, least recently assigned reuse, the
// exclusion mask and clearing the most recent assignments.
#include "graphics/light/grlightslot.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const void* Obj(int i) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1000 + i)); }

TEST(GrLightSlotTest, WantedSlotThenLeastRecentlyAssigned) {
    GrLightSlotTable t;
    GrLightSlotTableInit(&t);
    EXPECT_EQ(GrLightSlotAssign(&t, 0, 5, Obj(1)), 5u);
    EXPECT_EQ(t.order.Last()->index, 5u);
    // Slot 5 is taken: the first of the order is slot 0, empty, and nothing is replaced.
    EXPECT_EQ(GrLightSlotAssign(&t, 0, 5, Obj(2)), 0u);
    EXPECT_EQ(t.slots[5].object, Obj(1));
    EXPECT_EQ(GrLightSlotAssign(&t, 0xFFFFFFFF, 5, Obj(3)), GrLightSlotNone);
    EXPECT_EQ(t.slots[5].object, Obj(1));
}

TEST(GrLightSlotTest, ReuseSkipsExcludedSlots) {
    GrLightSlotTable t;
    GrLightSlotTableInit(&t);
    for (uint32_t i = 0; i < 32; ++i) GrLightSlotAssign(&t, 0, i, Obj(static_cast<int>(i)));
    // Order is 0..31 by assignment; 0 and 1 excluded: slot 2 is reused.
    EXPECT_EQ(GrLightSlotAssign(&t, 0x3, 0, Obj(99)), 2u);
    EXPECT_EQ(t.slots[2].object, Obj(99));
    EXPECT_EQ(t.order.Last()->index, 2u);
}

TEST(GrLightSlotTest, ClearRecentEmptiesExactlyTheRecentRun) {
    GrLightSlotTable t;
    GrLightSlotTableInit(&t);
    GrLightSlotClearRecent(&t);  // fresh: nothing changes
    EXPECT_EQ(t.order.First()->index, 0u);
    for (int i : {4, 9, 17}) GrLightSlotAssign(&t, 0, static_cast<uint32_t>(i), Obj(i));
    GrLightSlotClearRecent(&t);
    for (const GrLightSlot& s : t.slots) EXPECT_EQ(s.object, nullptr) << s.index;
    EXPECT_EQ(t.order.Last()->index, 17u);  // slots keep their place in the order
}

}  // namespace
