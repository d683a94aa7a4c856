/*
 * Tests an intrusive doubly linked list whose links live inside the nodes, with the head acting as
 * one more link in the ring. The list knows only the byte offset of the link member, so one node
 * can sit in several lists through different members. The tests look at the raw pointers first,
 * then at placement, misuse, destruction, range moves and relocation in memory. Most order checks
 * go through Order, which walks both directions, because a broken prev pointer would not show in a
 * forward walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "support/fatal.h"

namespace {

// The uint64_t member pushes link to offset 16, a figure the raw pointer tests rely on and assert
// before using it.
struct Node {
    int id = 0;
    uint64_t pad[1] = {};
    TLink<Node> link;   // offset 16
    TLink<Node> other;  // a second list
};

std::vector<int> Forward(const TList<Node>& list) {
    std::vector<int> ids;
    for (const Node& n : list) ids.push_back(n.id);
    return ids;
}

// Walks both ways and checks that they agree.
std::vector<int> Order(const TList<Node>& list) {
    // The backward walk uses Prev alone and the forward one uses next links, so damage to either
    // direction shows as a mismatch.
    std::vector<int> back;
    for (Node* n = list.Last(); n; n = list.Prev(n)) back.push_back(n->id);
    std::reverse(back.begin(), back.end());
    std::vector<int> fwd = Forward(list);
    EXPECT_EQ(fwd, back);
    return fwd;
}

// Each id equals the node's index, so expected orders can be written as index lists.
class ListTest : public ::testing::Test {
protected:
    ListTest() {
        for (int i = 0; i < 6; ++i) nodes[i].id = i;
    }
    Node nodes[6];
    TList<Node> list{&Node::link};
};

TEST_F(ListTest, LinksHoldNodeAddressesAndTheEndMarker) {
    ASSERT_EQ(list.LinkOffset(), 16);
    // An unlinked link forms a ring of one: prev is its own address, and next is the same address
    // with bit 0 set.
    const ListLinkRaw* unlinked = nodes[0].link.Raw();
    EXPECT_EQ(unlinked->prev, unlinked);
    EXPECT_EQ(unlinked->next, reinterpret_cast<uintptr_t>(unlinked) + 1);
    EXPECT_EQ(TLink<Node>::Offset(&nodes[0].link), 0);

    list.LinkTail(&nodes[0]);
    list.LinkTail(&nodes[1]);
    // The two fields hold different things: prev points to a link, while next holds the address of
    // a whole node. The prev of the first node therefore leads to the link inside the list head.
    const ListLinkRaw* head = nodes[0].link.Raw()->prev;
    EXPECT_EQ(nodes[0].link.Raw()->next, reinterpret_cast<uintptr_t>(&nodes[1]));
    EXPECT_EQ(nodes[1].link.Raw()->prev, nodes[0].link.Raw());
    const uintptr_t end = nodes[1].link.Raw()->next;
    EXPECT_EQ(end & 1, 1u);
    // The head is treated as the link of an imagined node that starts 16 bytes before it. Adding
    // the offset to next then reaches the right link even at the end, and the extra 1 marks that
    // no real node is there.
    EXPECT_EQ(end, reinterpret_cast<uintptr_t>(head) - 16 + 1);
    EXPECT_EQ(end, TLink<Node>::EndMarker(reinterpret_cast<uintptr_t>(head) - 16));
    EXPECT_EQ(TLink<Node>::NextRaw(&nodes[1].link), reinterpret_cast<uintptr_t>(head) - 16);
    // The offset can be worked out from the ring alone, without the list: the previous link's next
    // holds the node's address, and this link lies 16 bytes beyond it. For the unlinked node
    // above, the same difference is 0.
    EXPECT_EQ(TLink<Node>::Offset(&nodes[0].link), 16);
    EXPECT_EQ(TLink<Node>::Offset(&nodes[1].link), 16);
    EXPECT_EQ(head->prev, nodes[1].link.Raw());
    EXPECT_EQ(head->next, reinterpret_cast<uintptr_t>(&nodes[0]));
    // An odd address already has bit 0 set, so the marker could not be told apart from it.
    EXPECT_FATAL(TLink<Node>::EndMarker(reinterpret_cast<uintptr_t>(head) + 1), "");
}

TEST_F(ListTest, LinkModesPlaceNodes) {
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    // With a null reference the position is taken relative to the head, so after means the front
    // and before means the end.
    list.Link(&nodes[0], ListLinkAfter, nullptr);    // 0
    list.Link(&nodes[1], ListLinkAfter, nullptr);    // front: 1 0
    list.Link(&nodes[2], ListLinkBefore, nullptr);   // end: 1 0 2
    list.Link(&nodes[3], ListLinkAfter, &nodes[1]);  // 1 3 0 2
    list.Link(&nodes[4], ListLinkBefore, &nodes[1]); // 4 1 3 0 2
    list.Link(&nodes[5], ListLinkBefore, &nodes[2]); // 4 1 3 0 5 2
    EXPECT_EQ(Order(list), (std::vector<int>{4, 1, 3, 0, 5, 2}));
    // Step by step: moving 2 behind 4 gives 4 2 1 3 0 5, moving 4 to the tail gives 2 1 3 0 5 4,
    // and moving 0 to the front gives 0 2 1 3 5 4.
    list.Link(&nodes[2], ListLinkAfter, &nodes[4]);  // already linked: moves
    list.LinkTail(&nodes[4]);
    list.LinkHead(&nodes[0]);
    EXPECT_EQ(Order(list), (std::vector<int>{0, 2, 1, 3, 5, 4}));
    EXPECT_EQ(list.Next(&nodes[4]), nullptr);
    EXPECT_EQ(list.Prev(&nodes[0]), nullptr);
    EXPECT_EQ(list.Next(&nodes[2]), &nodes[1]);
    list.Unlink(&nodes[3]);
    EXPECT_FALSE(list.IsLinked(&nodes[3]));
    EXPECT_TRUE(list.IsLinked(&nodes[1]));
    EXPECT_EQ(Order(list), (std::vector<int>{0, 2, 1, 5, 4}));
    list.Unlink(&nodes[3]);  // unlinking twice is harmless
    EXPECT_EQ(Order(list), (std::vector<int>{0, 2, 1, 5, 4}));
}

TEST_F(ListTest, MisuseIsFatal) {
    TList<Node> unset;
    EXPECT_EQ(unset.First(), nullptr);
    EXPECT_FATAL(unset.LinkTail(&nodes[0]), "List link offset not set");
    list.LinkTail(&nodes[0]);
    // The offset is built into the end marker and is needed to get from a node to its link, so it
    // cannot change while nodes are linked.
    EXPECT_FATAL(list.SetLinkOffset(24), "SetLinkOffset on a non-empty list");
    EXPECT_FATAL(list.Link(&nodes[0], ListLinkAfter, &nodes[0]), "");
    EXPECT_FATAL(list.Link(&nodes[1], 3, nullptr), "Invalid list link mode");
    EXPECT_FATAL(list.Link(&nodes[1], ListLinkAfter, &nodes[2]), "");  // reference in no list
    EXPECT_FATAL(list.Next(nullptr), "");
    EXPECT_FATAL(list.Unlink(nullptr), "");
    // The refused LinkTail left this list empty, so its offset can still be set.
    unset.SetLinkOffset(&Node::link);  // empty: allowed
    unset.LinkTail(&nodes[3]);
    EXPECT_EQ(unset.First(), &nodes[3]);
}

using ListDeathTest = ListTest;

TEST_F(ListDeathTest, SetLinkOffsetOnNonEmptyListEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT({ list.LinkTail(&nodes[0]); list.SetLinkOffset(24); },
                ::testing::ExitedWithCode(1), "SetLinkOffset on a non-empty list");
}

TEST_F(ListTest, DestructionUnlinks) {
    auto extra = std::make_unique<Node>();
    extra->id = 9;
    list.LinkTail(&nodes[0]);
    list.LinkTail(extra.get());
    // Another node follows extra, so its destructor has to join neighbours on both sides.
    list.LinkTail(&nodes[1]);
    extra.reset();  // a destroyed node leaves its list
    EXPECT_EQ(Order(list), (std::vector<int>{0, 1}));
    extra.reset();
    {
        // The reverse case: the list dies first and its nodes live on, so they must end up
        // unlinked rather than pointing at a dead head.
        TList<Node> temp(&Node::link);
        temp.LinkTail(&nodes[2]);
        temp.LinkTail(&nodes[3]);
    }
    EXPECT_FALSE(nodes[2].link.IsLinked());
    EXPECT_FALSE(nodes[3].link.IsLinked());
    ListUnlinkAll(&list);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_FALSE(nodes[0].link.IsLinked());
}

TEST_F(ListTest, TwoLinksMeanTwoLists) {
    // The member is part of the type, so this list needs no constructor argument or SetLinkOffset
    // call.
    TListDeclare<Node, &Node::other> second;
    for (int i = 0; i < 3; ++i) {
        list.LinkTail(&nodes[i]);
        second.LinkHead(&nodes[i]);
    }
    // Only link is unlinked, so node 1 leaves the first list and stays in the second, which runs
    // through other.
    nodes[1].link.Unlink();
    EXPECT_EQ(Order(list), (std::vector<int>{0, 2}));
    std::vector<int> ids;
    for (const Node& n : second) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<int>{2, 1, 0}));
}

// The boundaries themselves stay behind: after 0 and before 4 moves 1, 2 and 3. A head boundary
// leaves that side open, so two of them move the whole list.
struct MoveCase {
    int after, before;  // node ids in the source, -1 for the head
    int mode, ref;      // destination reference id, -1 for the head
    std::vector<int> wantSrc, wantDst;
};

class ListMoveRangeTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ListMoveRangeTest, MovesTheRunInOrder) {
    const MoveCase& c = GetParam();
    Node nodes[8];
    TList<Node> src(&Node::link), dst(&Node::link);
    for (int i = 0; i < 8; ++i) {
        nodes[i].id = i;
        (i < 5 ? src : dst).LinkTail(&nodes[i]);  // src 0..4, dst 5 6 7
    }
    auto at = [&](int id) { return id < 0 ? nullptr : &nodes[id]; };
    ListMoveRange(&dst, &src, at(c.after), at(c.before), c.mode, at(c.ref));
    EXPECT_EQ(Order(src), c.wantSrc);
    EXPECT_EQ(Order(dst), c.wantDst);
}

INSTANTIATE_TEST_SUITE_P(Table, ListMoveRangeTest, ::testing::Values(
    MoveCase{-1, -1, ListLinkBefore, -1, {}, {5, 6, 7, 0, 1, 2, 3, 4}},
    MoveCase{-1, -1, ListLinkAfter, -1, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
    MoveCase{0, 4, ListLinkAfter, 5, {0, 4}, {5, 1, 2, 3, 6, 7}},
    MoveCase{1, -1, ListLinkBefore, 7, {0, 1}, {5, 6, 2, 3, 4, 7}},
    MoveCase{-1, 2, ListLinkAfter, 7, {2, 3, 4}, {5, 6, 7, 0, 1}},
    MoveCase{2, 3, ListLinkAfter, -1, {0, 1, 2, 3, 4}, {5, 6, 7}},   // empty run
    MoveCase{4, -1, ListLinkBefore, -1, {0, 1, 2, 3, 4}, {5, 6, 7}}));

TEST_F(ListTest, MoveRangeChecks) {
    TList<Node> unset, other(&Node::other);
    list.LinkTail(&nodes[0]);
    EXPECT_FATAL(ListMoveRange(&list, &list, nullptr, nullptr, 1, nullptr), "");
    EXPECT_FATAL(ListMoveRange(&unset, &list, nullptr, nullptr, 1, nullptr), "");
    // Both lists have an offset, but they use different members, so nodes cannot pass from one to
    // the other.
    EXPECT_FATAL(ListMoveRange(&other, &list, nullptr, nullptr, 1, nullptr), "");
    TList<Node> dst(&Node::link);
    EXPECT_FATAL(ListMoveRange(&dst, &list, nullptr, nullptr, 0, nullptr), "");
    EXPECT_FATAL(ListMoveRange(&dst, &list, &nodes[3], nullptr, 1, nullptr), "");  // unlinked boundary
    // Every refused move must leave the source as it was.
    EXPECT_EQ(Order(list), (std::vector<int>{0}));
}

// Nodes and heads that move in memory keep their lists whole.
TEST_F(ListTest, MovedNodesAndHeadsStayLinked) {
    TArray<Node> store(2);
    TList<Node> moving(&Node::link);
    for (int i = 0; i < 20; ++i) {
        // This pointer is good only until the next AddSpace, which may move the array. The list
        // has to follow the nodes to their new places.
        Node* n = store.AddSpace(1);
        n->id = i;
        moving.LinkHead(n);  // reallocations move every node
    }
    std::vector<int> want;
    for (int i = 19; i >= 0; --i) want.push_back(i);
    EXPECT_EQ(Order(moving), want);
    store.DeleteOrdered(0);  // node 0 unlinks, the rest shift down
    // Node 0 was linked first at the head and so had become the last in the list.
    want.pop_back();
    EXPECT_EQ(Order(moving), want);

    // The first and last nodes refer to the head by address, so moving the list means rewriting
    // those references to the new head.
    TList<Node> taken(std::move(moving));
    EXPECT_EQ(moving.First(), nullptr);
    EXPECT_EQ(Order(taken), want);
    list.LinkTail(&nodes[0]);
    // The target held nodes[0], which has to be released before the new nodes are taken over.
    // Afterwards the fixture's list holds nodes that belong to store, and these unlink themselves
    // when store is destroyed at the end of the test.
    list = std::move(taken);
    EXPECT_FALSE(nodes[0].link.IsLinked());
    EXPECT_EQ(Order(list), want);
    Node copy = *list.First();
    EXPECT_FALSE(copy.link.IsLinked());  // a copy is in no list
}

struct Polymorphic {
    virtual ~Polymorphic() = default;
    int id = 0;
    TLink<Polymorphic> link;
};

TEST(List, MemberOffsetWorksForClassesWithVirtuals) {
    Polymorphic a, b;
    b.id = 1;
    TList<Polymorphic> list(&Polymorphic::link);
    // The expected offset is measured on a real object, because offsetof is not guaranteed to work
    // for a class with virtual functions, where hidden data may come before the members.
    EXPECT_EQ(list.LinkOffset(),
              reinterpret_cast<char*>(&a.link) - reinterpret_cast<char*>(&a));
    list.LinkTail(&a);
    list.LinkTail(&b);
    EXPECT_EQ(list.Next(&a), &b);
    EXPECT_EQ(list.Last(), &b);
}

}  // namespace
