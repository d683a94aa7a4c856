/*
 * Tests a B-tree of copied items ordered by a caller's comparator, with 8 to 16 items in each node
 * below the root. Small trees are built by hand to pin exactly how nodes split, borrow and merge;
 * a long random run is compared with std::multiset. CheckNode verifies the shape recursively, and
 * WalkDescending reads the contents back through the iterator. A tree counts its active iterators
 * and refuses changes until that count is back at zero, so a walk must finish or be ended before
 * the next insert or remove.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "base/containers/btree.h"
#include "support/fatal.h"

namespace {

struct Item {
    int key;
    int tag;  // tells equal keys apart
};

// The tag is ignored, so items with the same key compare equal and only their position tells which
// came first.
int CompareKeys(const void* key, const void* item, void*) {
    const int a = static_cast<const Item*>(key)->key, b = static_cast<const Item*>(item)->key;
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::vector<int> Keys(const BTreeNode* node) {
    std::vector<int> keys;
    for (uint32_t i = 0; i < node->count; ++i) keys.push_back(static_cast<Item*>(node->items[i])->key);
    return keys;
}

// Checks the shape rules and returns the leaf depth.
int CheckNode(const BTreeNode* node, bool isRoot, const Item* low, const Item* high) {
    // The root alone may hold fewer than the minimum, but never zero items: an empty tree has no
    // root at all.
    EXPECT_LE(node->count, kBTreeMaxItems);
    EXPECT_GE(node->count, isRoot ? 1u : kBTreeMinItems);
    for (uint32_t i = 0; i + 1 < node->count; ++i)
        EXPECT_LE(CompareKeys(node->items[i], node->items[i + 1], nullptr), 0);
    // The bounds are the parent's items on either side of this child, null at the outer edges.
    // Equality is allowed because items with equal keys may end up on both sides of a separator.
    if (low) {
        EXPECT_LE(CompareKeys(low, node->items[0], nullptr), 0);
    }
    if (high) {
        EXPECT_LE(CompareKeys(node->items[node->count - 1], high, nullptr), 0);
    }
    // A null first child marks a leaf, and then the unused child slots must be null as well.
    if (!node->child[0]) {
        for (uint32_t i = 0; i <= kBTreeMaxItems; ++i) EXPECT_EQ(node->child[i], nullptr);
        return 0;
    }
    int depth = -1;
    for (uint32_t i = 0; i <= node->count; ++i) {
        const Item* lo = i ? static_cast<const Item*>(node->items[i - 1]) : low;
        const Item* hi = i < node->count ? static_cast<const Item*>(node->items[i]) : high;
        const int d = CheckNode(node->child[i], false, lo, hi);
        // The value -1 means no child has been measured yet. After that each child must report the
        // same depth, which keeps all leaves on one level.
        if (depth >= 0) {
            EXPECT_EQ(d, depth);
        }
        depth = d;
    }
    return depth + 1;
}

void CheckTree(const BTree& tree) {
    if (tree.root) CheckNode(tree.root, true, nullptr, nullptr);
}

std::vector<Item> WalkDescending(BTree* tree) {
    std::vector<Item> items;
    BTreeIter iter;
    for (void* at = BTreeIterLast(&iter, tree); at; at = BTreeIterPrev(&iter))
        items.push_back(*static_cast<Item*>(at));
    // Checked while iter is still in scope: running off the end must release the walk by itself,
    // without waiting for the destructor.
    EXPECT_EQ(tree->iterators, 0u);
    return items;
}

class BTreeTest : public ::testing::Test {
protected:
    // The item size lets the tree keep its own copies, so Insert may pass the address of a local.
    void SetUp() override { BTreeInit(&tree, CompareKeys, sizeof(Item)); }
    void Insert(int key, int tag = 0) {
        const Item item{key, tag};
        BTreeInsert(&tree, &item);
    }
    bool Remove(int key) {
        const Item item{key, 0};
        return BTreeRemove(&tree, &item);
    }
    BTree tree;
};

}  // namespace

TEST_F(BTreeTest, SeventeenAscendingInsertsSplitTheRoot) {
    // The 17th item is one more than a node holds, so the middle one, 9, moves up and leaves 8 on
    // each side.
    for (int k = 1; k <= 17; ++k) Insert(k);
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(Keys(tree.root), std::vector<int>{9});
    EXPECT_EQ(Keys(tree.root->child[0]), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Keys(tree.root->child[1]), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17}));
    CheckTree(tree);
    // One remove leaves 7 + 8: the leaves merge and the emptied root gives way to them.
    ASSERT_TRUE(Remove(17));
    // The 8 items on the left, the separator 9 and the 7 left on the right make 16, exactly a full
    // node.
    EXPECT_EQ(tree.root->count, 16u);
    EXPECT_EQ(tree.root->child[0], nullptr);
}

// Root [90, 180] over A = [5, 10..80] (9 items), B = [100..170], C = [190..265] (9 items).
TEST_F(BTreeTest, RepairBorrowsLeftThenRightThenMerges) {
    // The 17th key, 170, splits off 90 and the 26th, 260, splits off 180, leaving three leaves of
    // 8. The two inserts after the loop give the outer leaves one item each to spare.
    for (int k = 10; k <= 260; k += 10) Insert(k);
    Insert(5);
    Insert(265);
    ASSERT_EQ(Keys(tree.root), (std::vector<int>{90, 180}));
    ASSERT_EQ(tree.root->child[0]->count, 9u);
    ASSERT_EQ(tree.root->child[2]->count, 9u);

    ASSERT_TRUE(Remove(100));  // both siblings can lend: the left one does
    // Borrowing goes through the root: 80 moves up from the left leaf and 90 comes down into the
    // middle one.
    EXPECT_EQ(Keys(tree.root), (std::vector<int>{80, 180}));
    EXPECT_EQ(Keys(tree.root->child[1]), (std::vector<int>{90, 110, 120, 130, 140, 150, 160, 170}));
    EXPECT_EQ(tree.root->child[2]->count, 9u);

    ASSERT_TRUE(Remove(110));  // the left one has only 8: the right one lends
    EXPECT_EQ(Keys(tree.root), (std::vector<int>{80, 190}));
    EXPECT_EQ(Keys(tree.root->child[1]), (std::vector<int>{90, 120, 130, 140, 150, 160, 170, 180}));

    ASSERT_TRUE(Remove(120));  // nobody can lend: merge with the left sibling
    EXPECT_EQ(Keys(tree.root), (std::vector<int>{190}));
    // The left leaf's 8 items, the separator 80 and the 7 remaining items fill one node of 16, and
    // the root loses a separator.
    EXPECT_EQ(Keys(tree.root->child[0]),
              (std::vector<int>{5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 130, 140, 150, 160, 170,
                                180}));
    CheckTree(tree);

    // An inner item: its successor takes its place, and the child it came from borrows.
    ASSERT_TRUE(Remove(190));
    // First 200 replaces 190 in the root, which leaves the right leaf with 7 items. The left leaf
    // then lends 180 to the root, and 200 comes back down.
    EXPECT_EQ(Keys(tree.root), std::vector<int>{180});
    EXPECT_EQ(Keys(tree.root->child[1]), (std::vector<int>{200, 210, 220, 230, 240, 250, 260, 265}));
    EXPECT_FALSE(Remove(190));
    CheckTree(tree);
}

TEST_F(BTreeTest, RandomOperationsKeepShapeAndMatchAMultiset) {
    std::mt19937 rng(1234);
    std::multiset<int> model;
    for (int round = 0; round < 6000; ++round) {
        const int key = static_cast<int>(rng() % 700);
        // Two rounds in three insert, so the tree keeps growing. With only 700 possible keys,
        // duplicates and successful removes are both frequent.
        if (rng() % 3) {
            Insert(key, round);
            model.insert(key);
        } else {
            const bool inModel = model.count(key) > 0;
            ASSERT_EQ(Remove(key), inModel) << key;
            // Erasing by iterator drops a single copy, as BTreeRemove does; erasing by key would
            // drop all equal ones.
            if (inModel) model.erase(model.find(key));
        }
        if (round % 500 == 0) CheckTree(tree);
    }
    CheckTree(tree);
    const auto walked = WalkDescending(&tree);
    ASSERT_EQ(walked.size(), model.size());
    auto expected = model.rbegin();
    for (const Item& item : walked) EXPECT_EQ(item.key, *expected++);

    // Removing everything frees every node (the leak checker watches the rest).
    for (int key : std::vector<int>(model.begin(), model.end())) ASSERT_TRUE(Remove(key));
    EXPECT_EQ(tree.root, nullptr);
}

TEST_F(BTreeTest, EqualKeysKeepInsertionOrder) {
    // Forty items are too many for one node, so the order must also survive splits.
    for (int tag = 0; tag < 40; ++tag) Insert(tag % 2 ? 7 : 3, tag);
    const auto walked = WalkDescending(&tree);
    ASSERT_EQ(walked.size(), 40u);
    std::vector<int> tagsOf7, tagsOf3;
    for (const Item& item : walked) (item.key == 7 ? tagsOf7 : tagsOf3).push_back(item.tag);
    // The walk is descending, so reading the tags backwards must give them in the order of
    // insertion.
    EXPECT_TRUE(std::is_sorted(tagsOf7.rbegin(), tagsOf7.rend()));
    EXPECT_TRUE(std::is_sorted(tagsOf3.rbegin(), tagsOf3.rend()));
    EXPECT_EQ(walked.front().key, 7);
    EXPECT_EQ(walked.back().key, 3);
}

// A comparator that never answers 0 walks one root-to-leaf path; recording the
// candidates it sees gives the best fit (smallest key at least the request).
TEST_F(BTreeTest, FindVisitsOnePathAndServesBestFit) {
    std::mt19937 rng(99);
    std::vector<int> keys;
    for (int i = 0; i < 3000; ++i) {
        keys.push_back(static_cast<int>(rng() % 100000));
        Insert(keys.back());
    }
    std::sort(keys.begin(), keys.end());
    struct Search {
        const Item* best = nullptr;
        std::set<const void*> seen;
    };
    const auto bestFit = [](const void* key, const void* item, void* context) {
        auto* search = static_cast<Search*>(context);
        search->seen.insert(item);
        const auto* candidate = static_cast<const Item*>(item);
        // An equal key also answers -1, so the search goes on to the left and ends without a
        // match. That is why BTreeFind returns null and the result is taken from the context.
        if (static_cast<const Item*>(key)->key <= candidate->key) {
            if (!search->best || candidate->key < search->best->key) search->best = candidate;
            return -1;
        }
        return 1;
    };
    for (int round = 0; round < 300; ++round) {
        // Requests reach 100099 while keys stop at 99999, so some requests can have no fit.
        const Item want{static_cast<int>(rng() % 100100), 0};
        Search search;
        EXPECT_EQ(BTreeFind(&tree, &want, bestFit, &search), nullptr);
        const auto expected = std::lower_bound(keys.begin(), keys.end(), want.key);
        if (expected == keys.end()) {
            EXPECT_EQ(search.best, nullptr);
        } else {
            ASSERT_NE(search.best, nullptr);
            EXPECT_EQ(search.best->key, *expected);
        }
        // Every item seen lies on the path the search takes (below the items smaller
        // than the request), and each node of it showed its first item.
        size_t accounted = 0;
        // Follows the expected path independently, going down after the last item smaller than the
        // request. If the items seen on this path add up to all items seen, the search touched no
        // other node.
        for (const BTreeNode* node = tree.root; node;) {
            EXPECT_TRUE(search.seen.count(node->items[0]));
            uint32_t position = 0;
            for (uint32_t i = 0; i < node->count; ++i) {
                accounted += search.seen.count(node->items[i]);
                if (static_cast<const Item*>(node->items[i])->key < want.key) position = i + 1;
            }
            node = node->child[position];
        }
        EXPECT_EQ(accounted, search.seen.size());
    }
}

TEST_F(BTreeTest, FindWithTheTreeComparator) {
    for (int k = 0; k < 100; ++k) Insert(k * 2, k);
    const Item key{42, 0};
    auto* found = static_cast<Item*>(BTreeFind(&tree, &key, CompareKeys, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->tag, 21);
    const Item odd{43, 0};
    // With no comparator given, the search uses the one from BTreeInit. Only even keys exist, so
    // 43 is not found.
    EXPECT_EQ(BTreeFind(&tree, &odd, nullptr, nullptr), nullptr);
}

TEST_F(BTreeTest, IteratorLifecycle) {
    BTreeIter iter;
    // Starting on an empty tree returns null and leaves no walk registered, so the insert below is
    // allowed.
    EXPECT_EQ(BTreeIterLast(&iter, &tree), nullptr);
    EXPECT_EQ(tree.iterators, 0u);
    Insert(1);  // no walk is active

    for (int k = 2; k <= 50; ++k) Insert(k);
    ASSERT_NE(BTreeIterLast(&iter, &tree), nullptr);
    EXPECT_EQ(tree.iterators, 1u);
    const Item key{5, 0};
    EXPECT_FATAL(BTreeInsert(&tree, &key), "BTree changed while an iterator walks it");
    EXPECT_FATAL(BTreeRemove(&tree, &key), "BTree changed while an iterator walks it");
    EXPECT_FATAL(BTreeClear(&tree), "BTree changed while an iterator walks it");
    BTreeIterEnd(&iter);
    EXPECT_EQ(tree.iterators, 0u);
    BTreeIterEnd(&iter);  // ending twice is harmless
    EXPECT_EQ(tree.iterators, 0u);
    {
        // Leaving the scope must end an unfinished walk, or the tree would stay locked against
        // changes.
        BTreeIter scoped;
        BTreeIterLast(&scoped, &tree);
        EXPECT_EQ(tree.iterators, 1u);
    }
    EXPECT_EQ(tree.iterators, 0u);
    EXPECT_TRUE(Remove(5));
    BTreeClear(&tree);
    EXPECT_EQ(tree.root, nullptr);
}
