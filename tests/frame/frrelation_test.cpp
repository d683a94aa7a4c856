/*
 * Checks how frames are related: lookup by child id and name, the created and sorted sibling
 * lists, ancestry, activation order, and moves within and between parents. Each parent's children
 * stand in two lists at once, and most tests change one and confirm through List that the other
 * kept its order. Activation is watched from two sides: Order reads the sequence of top-level
 * frames, while ProcW logs who gained or lost activation. The fixture builds a new root for each
 * test and tears it down afterwards.
 */
#include "frame/relation/frrelation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/core/str.h"
#include "frame/api/frame_internal.h"
#include "support/fatal.h"

namespace {

// (frame, value) of every message 2, in order.
std::vector<std::pair<FrameId, uintptr_t>> gActivations;

// The value travels in the pointer itself and is never dereferenced: 1 for the frame that becomes
// active, 0 for the one that stops being so.
uint32_t ProcW(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgActivate) gActivations.push_back({msg->frame, reinterpret_cast<uintptr_t>(arg)});
    return 0;
}

class FrameTree : public ::testing::Test {
protected:
    void SetUp() override { FrRootCreate(); gActivations.clear(); }
    void TearDown() override {
        // Cleared while the frames still exist, so the setting does not outlast the frame it
        // names.
        FrActivationSetPointerFrame(0);
        FrRootDestroy();
        FrRecycleIds();
    }
    static FrameId Make(FrameId parent, uint32_t childId = 0, const char16_t* name = nullptr,
                        uint32_t style = 0) {
        return FrameCreate(parent, style, childId, ProcW, nullptr, name);
    }
    // Only frames with this style enter the activation order; a plain frame from Make does not.
    static FrameId Window(uint32_t childId = 0) { return Make(0, childId, nullptr, FrameStyleTopLevel); }
    // The list runs from back to front: the last entry is the frontmost frame.
    static std::vector<FrameId> Order() {
        std::vector<FrameId> out;
        FrActivationCollect(&out);
        return out;
    }
    // Walks one list until a step returns 0. Both codes must belong to the same list, created or
    // sorted, or the walk would mix the two orders.
    static std::vector<FrameId> List(FrameId parent, uint32_t first, uint32_t next) {
        std::vector<FrameId> out;
        for (FrameId f = FrameGetRelative(parent, first, 0); f; f = FrameGetRelative(parent, next, f))
            out.push_back(f);
        return out;
    }
};

TEST_F(FrameTree, LookupsByChildIdAndNameFollowTheirRules) {
    FrameId p = Make(0);
    // Two siblings may share a child id, and names that differ only in case count as equal. In
    // both lookups the frame made first answers.
    FrameId a = Make(p, 4, u"Ok"), b = Make(p, 4, u"OK"), c = Make(p, 5);
    EXPECT_EQ(FrameGetChild(p, 4), a);
    EXPECT_EQ(FrameFindChildByName(p, StrHashI(u"ok", 16)), a);
    EXPECT_EQ(FrameGetChildId(c), 5u);
    FrameDestroy(a);
    EXPECT_EQ(FrameGetChild(p, 4), b);
    // The id passes on to b when a goes, but the name does not: the lookup finds nothing although
    // b was made with it.
    EXPECT_EQ(FrameFindChildByName(p, StrHashI(u"OK", 16)), 0u);
    FrameDestroy(b);
    EXPECT_EQ(FrameGetChild(p, 4), 0u);
    EXPECT_EQ(FrameGetChild(0, 4), 0u);
}

TEST_F(FrameTree, OrderKeysAndSiblingMovesChangeOnlyTheirOwnList) {
    FrameId p = Make(0);
    FrameId a = Make(p, 1), b = Make(p, 2), c = Make(p, 3);
    // New children have key 0, so a key of 5 sends a behind b and c in the sorted list, while the
    // created list stays as it was.
    FrameSetChildOrder(a, 5);
    EXPECT_EQ(List(p, FrRelSortedFirst, FrRelSortedNext), (std::vector<FrameId>{b, c, a}));
    EXPECT_EQ(List(p, FrRelCreatedFirst, FrRelCreatedNext), (std::vector<FrameId>{a, b, c}));
    EXPECT_EQ(FrameGetRelative(p, FrRelSortedLast, 0), a);
    EXPECT_EQ(FrameGetRelative(p, FrRelSortedPrev, b), 0u);
    FrameSetChildOrder(c, -1);   // negative keys go in front
    EXPECT_EQ(List(p, FrRelSortedFirst, FrRelSortedNext), (std::vector<FrameId>{c, b, a}));
    FrameSetChildOrder(c, 0);    // equal keys: after the ones already there
    EXPECT_EQ(List(p, FrRelSortedFirst, FrRelSortedNext), (std::vector<FrameId>{b, c, a}));

    struct Case { FrameId frame; uint32_t where; FrameId sibling; std::vector<FrameId> order; };
    // Without a sibling, 1 means last and 0 means first. With one, 0 puts the frame directly
    // behind it and 1 directly before it. Each row works on the order left by the row before: from
    // b, a, c, placing c before b gives c, b, a. The value 7 does not send c to the end.
    const Case cases[] = {
        {a, 1, 0, {b, c, a}}, {a, 0, 0, {a, b, c}}, {a, 0, b, {b, a, c}},
        {c, 1, b, {c, b, a}}, {c, 7, 0, {c, b, a}},
    };
    for (const Case& k : cases) {
        FrameSetSiblingPos(k.frame, k.where, k.sibling);
        EXPECT_EQ(List(p, FrRelCreatedFirst, FrRelCreatedNext), k.order);
        std::vector<FrameId> back;
        // Walking backward from the last child and inserting in front must rebuild the same order;
        // this catches back links that disagree with the forward ones.
        for (FrameId f = FrameGetRelative(p, FrRelCreatedLast, 0); f; f = FrameGetRelative(p, FrRelCreatedPrev, f))
            back.insert(back.begin(), f);
        EXPECT_EQ(back, k.order);
        TArray<FrameId> collected;
        collected.Add(99);   // what the array held stays in front
        FrameCollectChildren(p, &collected);
        ASSERT_EQ(collected.Count(), 4u);
        EXPECT_EQ(collected[0], 99u);
        EXPECT_EQ(std::vector<FrameId>(collected.Data() + 1, collected.Data() + 4), k.order);
    }
    FrameSetSiblingPos(c, 1, 0);   // last of all: destroyed first
    FrameDestroyChildren(p);
    EXPECT_FALSE(FrameIsValid(a) || FrameIsValid(b) || FrameIsValid(c));
    // Relation codes end at 7, and a step to a neighbour needs a frame to start from, so both
    // calls are fatal rather than answered with 0.
    EXPECT_FATAL(FrameGetRelative(p, 8, 0), nullptr);
    EXPECT_FATAL(FrameGetRelative(p, FrRelSortedNext, 0), nullptr);
}

TEST_F(FrameTree, DescendantTestIncludesItselfButNotAncestors) {
    // The declarators are initialised from left to right, so each parent exists before its child
    // is made.
    FrameId p = Make(0), c = Make(p), g = Make(c);
    EXPECT_EQ(FrameIsDescendant(p, p), 1u);
    EXPECT_EQ(FrameIsDescendant(p, g), 1u);
    EXPECT_EQ(FrameIsDescendant(c, p), 0u);
    // As an ancestor, 0 matches nothing; it does not stand for the root here.
    EXPECT_EQ(FrameIsDescendant(0, p), 0u);
    EXPECT_EQ(FrameGetParent(c), p);
    EXPECT_EQ(FrameGetParent(FrRootId()), 0u);
}

TEST_F(FrameTree, ActivationKeepsTooltipAndPointerFrameInFront) {
    FrameId w1 = Window(), w2 = Window();
    EXPECT_TRUE(gActivations.empty());   // entering the order tells nobody
    EXPECT_EQ(Order(), (std::vector<FrameId>{w1, w2}));

    // Activating a plain child brings its top-level ancestor forward. The old front hears its loss
    // before the new one hears its gain.
    FrameActivate(Make(w1));
    EXPECT_EQ(Order(), (std::vector<FrameId>{w2, w1}));
    EXPECT_EQ(gActivations, (decltype(gActivations){{w2, 0}, {w1, 1}}));

    gActivations.clear();
    FrameActivate(Make(0));   // no top-level ancestor: the front only loses
    EXPECT_EQ(gActivations, (decltype(gActivations){{w1, 0}}));
    EXPECT_EQ(Order(), (std::vector<FrameId>{w2, w1}));

    FrameId tip = Window(FrTooltipChildId);
    EXPECT_EQ(Order(), (std::vector<FrameId>{w2, w1, tip}));
    gActivations.clear();
    FrameActivate(w2);
    EXPECT_EQ(Order(), (std::vector<FrameId>{w1, w2, tip}));
    // The tooltip hears the loss although it keeps its place at the front of the order.
    EXPECT_EQ(gActivations, (decltype(gActivations){{tip, 0}, {w2, 1}}));

    // The pointer frame stays directly behind the tooltip; windows come behind both.
    FrameId pointer = Window();
    FrActivationSetPointerFrame(pointer);
    FrameActivate(pointer);
    EXPECT_EQ(Order(), (std::vector<FrameId>{w1, w2, pointer, tip}));
    FrameId w3 = Window();
    FrameActivate(w3);
    EXPECT_EQ(Order(), (std::vector<FrameId>{w1, w2, w3, pointer, tip}));
    FrameActivate(w1);
    EXPECT_EQ(Order(), (std::vector<FrameId>{w2, w3, w1, pointer, tip}));
    // This leaves w2, w1, w3, pointer, tip. With the pointer frame and the tooltip gone, w3 is in
    // front and w1 next, which the checks below rely on.
    FrameActivate(w3);
    FrActivationSetPointerFrame(0);
    FrameDestroy(pointer);

    // Destroying the front hands it to the next one.
    FrameDestroy(tip);
    gActivations.clear();
    FrameDestroy(w3);
    EXPECT_EQ(gActivations, (decltype(gActivations){{w3, 0}, {w1, 1}}));
    EXPECT_EQ(Order(), (std::vector<FrameId>{w2, w1}));
}

TEST_F(FrameTree, RelationMovePutsTheFrameBesideItsRelativeInTheWalkedList) {
    struct Case {
        uint32_t code;
        int frame;                  // index among a, b, c
        int related;                // -1: none
        std::vector<int> created, sorted;
    };
    // For first and next the frame lands directly behind its relative, for last and prev directly
    // before it. Next of a is b, so a goes behind b: b, a, c. Only the list named by the code
    // changes, and a frame without a relative stays put.
    const Case cases[] = {
        {FrRelCreatedNext, 0, 1, {1, 0, 2}, {0, 1, 2}},
        {FrRelCreatedPrev, 2, 1, {0, 2, 1}, {0, 1, 2}},
        {FrRelSortedNext, 0, 1, {0, 1, 2}, {1, 0, 2}},
        {FrRelSortedPrev, 2, 1, {0, 1, 2}, {0, 2, 1}},
        {FrRelCreatedFirst, 2, 0, {0, 2, 1}, {0, 1, 2}},
        {FrRelCreatedLast, 0, 2, {1, 0, 2}, {0, 1, 2}},
        {FrRelSortedFirst, 2, 0, {0, 1, 2}, {0, 2, 1}},
        {FrRelSortedLast, 0, 2, {0, 1, 2}, {1, 0, 2}},
        {FrRelCreatedPrev, 0, -1, {0, 1, 2}, {0, 1, 2}},
        {FrRelCreatedFirst, 0, 0, {0, 1, 2}, {0, 1, 2}},   // its own relative: stays
    };
    for (const Case& c : cases) {
        FrameId p = Make(0);
        // A braced list is evaluated in order, so index 0 is the child created first. Each row
        // gets fresh children because the moves change the lists.
        const FrameId kids[3] = {Make(p), Make(p), Make(p)};
        auto ids = [&kids](const std::vector<int>& at) {
            std::vector<FrameId> out;
            for (int i : at) out.push_back(kids[i]);
            return out;
        };
        // The parent's links supply the first and last child; the call returns the relative it
        // found, or 0 for none.
        const FrameId got = FrameRelationMove(&FrameFromId(p)->tree, c.code, kids[c.frame]);
        EXPECT_EQ(got, c.related < 0 ? 0 : kids[c.related]) << c.code;
        EXPECT_EQ(List(p, FrRelCreatedFirst, FrRelCreatedNext), ids(c.created)) << c.code;
        EXPECT_EQ(List(p, FrRelSortedFirst, FrRelSortedNext), ids(c.sorted)) << c.code;
        FrameDestroy(p);
    }
    // A detached record with nothing in it relates nothing and moves nothing.
    FrameId p = Make(0), a = Make(p), b = Make(p);
    FrTreeLinks detached;
    EXPECT_EQ(FrameRelationMove(&detached, FrRelCreatedFirst, a), 0u);
    EXPECT_EQ(List(p, FrRelCreatedFirst, FrRelCreatedNext), (std::vector<FrameId>{a, b}));
    // The record and the frame must both be given, and the code must be below 8.
    EXPECT_FATAL(FrameRelationMove(nullptr, FrRelCreatedFirst, a), nullptr);
    EXPECT_FATAL(FrameRelationMove(&detached, FrRelCreatedFirst, 0), nullptr);
    EXPECT_FATAL(FrameRelationMove(&detached, 8, a), nullptr);
}

}  // namespace

// Thousands of frames make the child index grow several times over: every frame is
// still found under its id, and among equal ids the one entered first answers.
TEST_F(FrameTree, ChildLookupsHoldAcrossGrowthAndMoves) {
    const FrameId p = Make(0), q = Make(0);
    const FrameId first = Make(p, 7);
    std::vector<FrameId> others;
    // Makes 3000 children, so others[i] has the child id 100 + i. The second child with id 7 comes
    // only after all this growth and must still rank behind the first.
    for (uint32_t id = 100; id < 3100; ++id) others.push_back(Make(p, id));
    const FrameId second = Make(p, 7);
    EXPECT_EQ(FrameGetChild(p, 7), first);
    for (uint32_t i = 0; i < others.size(); i += 97) EXPECT_EQ(FrameGetChild(p, 100 + i), others[i]);
    EXPECT_EQ(FrameGetChild(q, 100), 0u);
    // Entries go by parent and id together: first leaves id 7 of p to second and becomes 100 under
    // q, without disturbing the child 100 of p.
    FrameMoveTo(first, q, 100);
    EXPECT_EQ(FrameGetChild(p, 7), second);
    EXPECT_EQ(FrameGetChild(q, 100), first);
    EXPECT_EQ(FrameGetChild(p, 100), others[0]);
    const FrameId third = Make(p, 7);
    FrameDestroy(second);
    EXPECT_EQ(FrameGetChild(p, 7), third);
    // Removing thousands of entries must not lose the one that stays, third under id 7.
    for (const FrameId f : others) FrameDestroy(f);
    EXPECT_EQ(FrameGetChild(p, 100), 0u);
    EXPECT_EQ(FrameGetChild(p, 7), third);
}

TEST_F(FrameTree, AFrameMovesWithItsChildrenToAnotherParent) {
    const FrameId from = Make(0), to = Make(0);
    const FrameId kept = Make(to, 1);
    const FrameId moved = Make(from, 3, u"Mover"), inner = Make(moved, 9);
    // The frame takes the new child id 2 in place of 3, keeps its name and its own children, and
    // joins the end of its new parent's created list.
    FrameMoveTo(moved, to, 2);
    EXPECT_EQ(FrameGetChild(from, 3), 0u);
    EXPECT_TRUE(List(from, FrRelCreatedFirst, FrRelCreatedNext).empty());
    EXPECT_EQ(FrameGetChild(to, 2), moved);
    EXPECT_EQ(FrameGetChildId(moved), 2u);
    EXPECT_EQ(FrameGetParent(moved), to);
    EXPECT_EQ(FrameFindChildByName(to, StrHashI(u"mover", 16)), moved);
    EXPECT_EQ(FrameGetChild(moved, 9), inner);
    EXPECT_EQ(List(to, FrRelCreatedFirst, FrRelCreatedNext), (std::vector<FrameId>{kept, moved}));
    // Inner lies below to, by way of moved, so this move would make to its own ancestor.
    EXPECT_FATAL(FrameMoveTo(to, inner, 5), "FrameMoveTo(): into its own subtree");
    // Making a frame accepts an id that a sibling already has, but moving one does not: kept holds
    // 1.
    EXPECT_FATAL(FrameMoveTo(inner, to, 1), "FrameMoveTo(): the child id is taken");
    // The new parent owns it now: destroying that parent takes it along.
    FrameDestroy(to);
    EXPECT_FALSE(FrameIsValid(moved));
    EXPECT_FALSE(FrameIsValid(inner));
    EXPECT_TRUE(FrameIsValid(from));
}
