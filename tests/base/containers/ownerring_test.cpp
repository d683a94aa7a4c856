/*
 * Exercises a circular, doubly linked ring whose nodes carry a common owner pointer, and the init
 * and destroy pair of a semaphore lock. Nodes are linked by hand, given an owner and then
 * dissolved back into self-linked, ownerless nodes.
 */
#include <gtest/gtest.h>

#include "base/containers/ownerring.h"
#include "base/core/semlock.h"
#include "support/fatal.h"

namespace {

// Splices node in right after ring, overwriting the links node had. A lone ring points to itself,
// so its prev ends up at node and the circle closes.
void Join(OwnerRingNode* ring, OwnerRingNode* node) {
    node->next = ring->next;
    node->prev = ring;
    ring->next->prev = node;
    ring->next = node;
}

}  // namespace

TEST(OwnerRing, SetOwnerReachesEveryNodeFromAnyNode) {
    OwnerRingNode a, b, c;
    Join(&a, &b);
    Join(&b, &c);
    int owner1 = 0, owner2 = 0;
    for (OwnerRingNode* start : {&a, &b, &c}) {
        OwnerRingSetOwner(start, &owner1);
        EXPECT_EQ(a.owner, &owner1);
        EXPECT_EQ(b.owner, &owner1);
        EXPECT_EQ(c.owner, &owner1);
        OwnerRingSetOwner(start, &owner2);
        EXPECT_EQ(c.owner, &owner2);
    }
    OwnerRingDissolve(&b);
    for (OwnerRingNode* node : {&a, &b, &c}) {
        EXPECT_EQ(node->next, node);
        EXPECT_EQ(node->prev, node);
        EXPECT_EQ(node->owner, nullptr);
    }
}

TEST(OwnerRing, DissolvingARingOfOneOnlyDropsTheOwner) {
    OwnerRingNode alone;
    int owner = 0;
    OwnerRingSetOwner(&alone, &owner);
    EXPECT_EQ(alone.owner, &owner);
    OwnerRingDissolve(&alone);
    EXPECT_EQ(alone.next, &alone);
    EXPECT_EQ(alone.prev, &alone);
    EXPECT_EQ(alone.owner, nullptr);
}

TEST(SemaphoreLock, DestroyNeedsAnIdleCount) {
    OsSemaphoreLock lock;
    OsSemaphoreLockInit(&lock);
    EXPECT_EQ(lock.count, 0u);
    EXPECT_NE(lock.semaphore, nullptr);
    EXPECT_NE(lock.event, nullptr);
    // A nonzero count makes destroy fatal; back at 0, the same lock can be torn down.
    lock.count = 1;
    EXPECT_FATAL(OsSemaphoreLockDestroy(&lock), nullptr);
    lock.count = 0;
    OsSemaphoreLockDestroy(&lock);
    EXPECT_EQ(lock.semaphore, nullptr);
}
