// Ordered in-memory container of fixed-size items with a caller-supplied three-way
// comparator; items are copied into the tree's own block pool. Equal keys keep
// insertion order. No lock: the owner guards it. While an iterator walks a tree,
// inserting, removing and clearing are fatal. The destructor clears the tree.
#pragma once
#include <cstdint>

#include "base/containers/pool.h"

// Negative when the key orders before the item, 0 when equal, positive after.
using BTreeCompare = int (*)(const void* key, const void* item, void* context);

constexpr uint32_t kBTreeMaxItems = 16;
constexpr uint32_t kBTreeMinItems = 8;

// items[0..count) ascending; child[k] holds what orders between items[k-1] and
// items[k]. A leaf has no children. Every node but the root holds 8 to 16 items.
struct BTreeNode {
    uint32_t count;
    BTreeNode* child[kBTreeMaxItems + 1];
    void* items[kBTreeMaxItems];
};

struct BTree {
    BTreeNode* root = nullptr;
    BTreeCompare compare = nullptr;
    Pool pool;  // item copies, labelled "BTreeSpare"
    uint32_t itemSize = 0;
    uint32_t iterators = 0;  // walks in progress

    BTree() = default;
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;
    ~BTree();
};

// Walks from the greatest item down. Ends by itself after the smallest item.
struct BTreeIter {
    static constexpr uint32_t kMaxDepth = 16;  // base >= 9: far beyond 2^32 items
    BTree* tree = nullptr;
    struct Level {
        BTreeNode* node;
        uint32_t position;  // items[0..position) are still to come
    } stack[kMaxDepth];
    int top = -1;
    bool active = false;  // counted in the tree's iterators

    BTreeIter() = default;
    BTreeIter(const BTreeIter&) = delete;
    BTreeIter& operator=(const BTreeIter&) = delete;
    ~BTreeIter();
};

void BTreeInit(BTree* tree, BTreeCompare compare, uint32_t itemSize);
// Copies itemSize bytes of the item; returns the tree's copy.
void* BTreeInsert(BTree* tree, const void* item);
// Removes one item comparing equal to the key; false when none does.
bool BTreeRemove(BTree* tree, const void* key);
// Searches with this call's comparator, which may record candidates in its context:
// at each node of one root-to-leaf path it sees the first item and, unless the key
// orders before it, the items from the last down to the first not greater than the key.
void* BTreeFind(const BTree* tree, const void* key, BTreeCompare compare, void* context);
void BTreeClear(BTree* tree);
void BTreeDestroy(BTree* tree);

void* BTreeIterLast(BTreeIter* iter, BTree* tree);
void* BTreeIterPrev(BTreeIter* iter);
void BTreeIterEnd(BTreeIter* iter);
