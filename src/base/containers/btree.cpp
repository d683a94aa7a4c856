/*
 * Keeps items sorted in a B-tree whose nodes hold pointers to copies made in the tree's pool.
 * Insertion descends to a leaf and splits full nodes on the way back up; removal takes an item out
 * of a leaf, directly or as the successor of an inner item, and refills short nodes on the way
 * back up. Height changes only at the root, as the last step. The iterator walks from the greatest
 * item down with its own stack of nodes, and a counter in the tree makes insertion, removal and
 * clearing assert while a walk is active.
 */
#include "base/containers/btree.h"

#include <cstring>

#include "base/core/mem.h"

namespace {

constexpr const char* kItemLabel = "BTreeSpare";

struct NodeSearch {
    uint32_t position;  // items before it are not greater than the key; descend into child[position]
    bool found;         // items[position - 1] compared equal
};

bool IsLeaf(const BTreeNode* node) { return node->child[0] == nullptr; }

BTreeNode* NewNode() {
    // Zero-filled because IsLeaf takes a null child[0] as the mark of a leaf.
    return static_cast<BTreeNode*>(MEM_ALLOC(sizeof(BTreeNode), MemFlagZeroFill));
}

// The first item is compared first; unless the key orders before it, the items are
// compared from the last one down to the first not greater than the key. The best-fit
// search of the archive depends on this order, so the first item is never compared twice.
NodeSearch SearchNode(const BTreeNode* node, const void* key, BTreeCompare compare,
                      void* context) {
    // The node must hold at least one item, as items[0] is read before the count is looked at.
    const int first = compare(key, node->items[0], context);
    if (first < 0) return {0, false};
    // With items 10, 20, 30 and key 25, the key is compared with 10, 30 and 20, giving position 2:
    // the descent goes on in child[2], between 20 and 30.
    uint32_t position = node->count;
    int result = position == 1 ? first : compare(key, node->items[position - 1], context);
    while (result < 0 && position > 1) {
        --position;
        result = position == 1 ? first : compare(key, node->items[position - 1], context);
    }
    return {position, result == 0};
}

// ---- Insert --------------------------------------------------------------------

struct Split {
    void* middle;
    BTreeNode* right;
};

// Puts item at items[at] and child (when any) at child[at + 1]; a full node splits
// into 8 + middle + 8, the right node starting with the child after the middle item.
bool PlaceInNode(BTreeNode* node, uint32_t at, void* item, BTreeNode* child, Split* up) {
    if (node->count < kBTreeMaxItems) {
        std::memmove(&node->items[at + 1], &node->items[at], (node->count - at) * sizeof(void*));
        std::memmove(&node->child[at + 2], &node->child[at + 1],
                     (node->count - at) * sizeof(BTreeNode*));
        node->items[at] = item;
        node->child[at + 1] = child;
        ++node->count;
        return false;
    }
    // The overfull node is laid out here first, as 17 items and 18 children. Items 0 to 7 and
    // children 0 to 8 stay, item 8 goes up, and items 9 to 16 with children 9 to 17 go right.
    void* items[kBTreeMaxItems + 1];
    BTreeNode* children[kBTreeMaxItems + 2];
    std::memcpy(items, node->items, at * sizeof(void*));
    items[at] = item;
    std::memcpy(&items[at + 1], &node->items[at], (kBTreeMaxItems - at) * sizeof(void*));
    std::memcpy(children, node->child, (at + 1) * sizeof(BTreeNode*));
    children[at + 1] = child;
    std::memcpy(&children[at + 2], &node->child[at + 1],
                (kBTreeMaxItems - at) * sizeof(BTreeNode*));

    constexpr uint32_t half = kBTreeMinItems;
    BTreeNode* right = NewNode();
    std::memset(node->child, 0, sizeof node->child);
    std::memcpy(node->items, items, half * sizeof(void*));
    std::memcpy(node->child, children, (half + 1) * sizeof(BTreeNode*));
    node->count = half;
    std::memcpy(right->items, &items[half + 1], half * sizeof(void*));
    std::memcpy(right->child, &children[half + 1], (half + 1) * sizeof(BTreeNode*));
    right->count = half;
    *up = {items[half], right};
    return true;
}

bool InsertInto(BTree* tree, BTreeNode* node, void* item, Split* up) {
    // The last item not greater than the new one: equal keys go after existing ones.
    const uint32_t at = SearchNode(node, item, tree->compare, nullptr).position;
    if (IsLeaf(node)) return PlaceInNode(node, at, item, nullptr, up);
    Split below;
    if (!InsertInto(tree, node->child[at], item, &below)) return false;
    // child[at] kept the lower half of the split, so the middle item belongs at items[at] and the
    // right half just after it.
    return PlaceInNode(node, at, below.middle, below.right, up);
}

// ---- Remove --------------------------------------------------------------------

void EraseFromNode(BTreeNode* node, uint32_t index) {
    std::memmove(&node->items[index], &node->items[index + 1],
                 (node->count - index - 1) * sizeof(void*));
    // The child that goes is the one to the right of the item: null in a leaf, and the node just
    // freed when MergeChildren calls.
    std::memmove(&node->child[index + 1], &node->child[index + 2],
                 (node->count - index - 1) * sizeof(BTreeNode*));
    node->child[node->count] = nullptr;
    --node->count;
}

// Joins child[i], the separating items[i] and child[i + 1] into child[i].
void MergeChildren(BTreeNode* parent, uint32_t i) {
    BTreeNode* left = parent->child[i];
    BTreeNode* right = parent->child[i + 1];
    left->items[left->count] = parent->items[i];
    std::memcpy(&left->items[left->count + 1], right->items, right->count * sizeof(void*));
    std::memcpy(&left->child[left->count + 1], right->child,
                (right->count + 1) * sizeof(BTreeNode*));
    // This fits because Repair merges only a child of 7 items with a sibling of 8: 7 + 1 + 8 = 16,
    // a full node.
    left->count += 1 + right->count;
    MemFree(right);
    EraseFromNode(parent, i);
}

// A child left with fewer than 8 items borrows from its left sibling, else from its
// right one, else merges with its left sibling (with the right one when it is first).
void Repair(BTreeNode* parent, uint32_t k) {
    BTreeNode* node = parent->child[k];
    if (node->count >= kBTreeMinItems) return;
    if (k > 0 && parent->child[k - 1]->count > kBTreeMinItems) {
        BTreeNode* left = parent->child[k - 1];
        std::memmove(&node->items[1], &node->items[0], node->count * sizeof(void*));
        std::memmove(&node->child[1], &node->child[0], (node->count + 1) * sizeof(BTreeNode*));
        // Borrowing rotates through the parent: the separator comes down and the sibling's nearest
        // item replaces it, which keeps the order. The child next to that item changes sides with
        // it.
        node->items[0] = parent->items[k - 1];
        node->child[0] = left->child[left->count];
        ++node->count;
        parent->items[k - 1] = left->items[left->count - 1];
        left->child[left->count] = nullptr;
        --left->count;
    } else if (k < parent->count && parent->child[k + 1]->count > kBTreeMinItems) {
        BTreeNode* right = parent->child[k + 1];
        node->items[node->count] = parent->items[k];
        node->child[node->count + 1] = right->child[0];
        ++node->count;
        parent->items[k] = right->items[0];
        std::memmove(&right->items[0], &right->items[1], (right->count - 1) * sizeof(void*));
        std::memmove(&right->child[0], &right->child[1], right->count * sizeof(BTreeNode*));
        right->child[right->count] = nullptr;
        --right->count;
    } else {
        // The merge takes one item from the parent, which may now be short itself; the caller one
        // level up repairs it, and BTreeRemove deals with the root.
        MergeChildren(parent, k > 0 ? k - 1 : 0);
    }
}

// Takes the leftmost item out of the subtree and repairs the levels below node. node itself may be
// left with 7 items, so the caller has to repair it from its parent.
void* TakeSmallest(BTreeNode* node) {
    if (IsLeaf(node)) {
        void* item = node->items[0];
        EraseFromNode(node, 0);
        return item;
    }
    void* item = TakeSmallest(node->child[0]);
    Repair(node, 0);
    return item;
}

bool RemoveFrom(BTree* tree, BTreeNode* node, const void* key, void** removed) {
    // Of several equal items, the one removed is the last in the first node on the way down that
    // holds one.
    const NodeSearch at = SearchNode(node, key, tree->compare, nullptr);
    if (at.found) {
        *removed = node->items[at.position - 1];
        if (IsLeaf(node)) {
            EraseFromNode(node, at.position - 1);
        } else {
            // The successor, the smallest item of the right subtree, takes its place.
            node->items[at.position - 1] = TakeSmallest(node->child[at.position]);
            // Repair has to wait until the successor is in place, since it may move that separator
            // down into a child.
            Repair(node, at.position);
        }
        return true;
    }
    if (IsLeaf(node) || !RemoveFrom(tree, node->child[at.position], key, removed)) return false;
    Repair(node, at.position);
    return true;
}

// Frees the nodes only; the items belong to the pool, which BTreeClear destroys afterwards.
void FreeNodes(BTreeNode* node) {
    if (!node) return;
    if (!IsLeaf(node))
        for (uint32_t i = 0; i <= node->count; ++i) FreeNodes(node->child[i]);
    MemFree(node);
}

// A level's position is the number of its items still to be visited. It starts at the full count,
// and the child to the right of those items goes on the stack above it.
void PushRightPath(BTreeIter* iter, BTreeNode* node) {
    for (; node; node = node->child[node->count]) {
        ED_ASSERT(iter->top + 1 < static_cast<int>(BTreeIter::kMaxDepth));
        iter->stack[++iter->top] = {node, node->count};
    }
}

void CheckNoWalk(const BTree* tree) {
    ED_ASSERT_MSG(tree->iterators == 0, "BTree changed while an iterator walks it");
}

}  // namespace

BTree::~BTree() { BTreeDestroy(this); }
BTreeIter::~BTreeIter() { BTreeIterEnd(this); }

void BTreeInit(BTree* tree, BTreeCompare compare, uint32_t itemSize) {
    ED_ASSERT(compare && itemSize);
    // Items already in the tree are dropped, as they were ordered and sized by the previous
    // settings.
    BTreeClear(tree);
    tree->compare = compare;
    tree->itemSize = itemSize;
}

void* BTreeInsert(BTree* tree, const void* item) {
    CheckNoWalk(tree);
    ED_ASSERT(tree->compare);
    void* copy = PoolAlloc(&tree->pool, tree->itemSize, kItemLabel);
    // Items are copied as bytes and no destructor is run on them, so their type has to allow that.
    // Later splits and merges move only the pointers, so the returned address stays good until the
    // item is removed or the tree cleared.
    std::memcpy(copy, item, tree->itemSize);
    if (!tree->root) {
        tree->root = NewNode();
        tree->root->items[0] = copy;
        tree->root->count = 1;
        return copy;
    }
    Split up;
    if (InsertInto(tree, tree->root, copy, &up)) {
        BTreeNode* root = NewNode();
        root->items[0] = up.middle;
        root->child[0] = tree->root;
        root->child[1] = up.right;
        root->count = 1;
        tree->root = root;
    }
    return copy;
}

bool BTreeRemove(BTree* tree, const void* key) {
    CheckNoWalk(tree);
    if (!tree->root) return false;
    void* removed = nullptr;
    if (!RemoveFrom(tree, tree->root, key, &removed)) return false;
    // Freed only after the search is over, so key may point into the item being removed.
    PoolFree(&tree->pool, removed);
    if (tree->root->count == 0) {
        // An empty root was either a leaf, whose null child[0] leaves the tree empty, or lost its
        // last separator to a merge, and then the merged child becomes the root.
        BTreeNode* only = tree->root->child[0];
        MemFree(tree->root);
        tree->root = only;
    }
    return true;
}

// Only one path is followed, so a compare passed in must agree with the tree's order for a match
// to be reached. It gets the key as its first argument and the item as its second.
void* BTreeFind(const BTree* tree, const void* key, BTreeCompare compare, void* context) {
    if (!compare) compare = tree->compare;
    for (const BTreeNode* node = tree->root; node;) {
        const NodeSearch at = SearchNode(node, key, compare, context);
        if (at.found) return node->items[at.position - 1];
        node = node->child[at.position];
    }
    return nullptr;
}

void BTreeClear(BTree* tree) {
    CheckNoWalk(tree);
    FreeNodes(tree->root);
    tree->root = nullptr;
    PoolDestroy(&tree->pool);
}

void BTreeDestroy(BTree* tree) { BTreeClear(tree); }

void* BTreeIterLast(BTreeIter* iter, BTree* tree) {
    // An earlier walk by this iterator is ended first, so its count on the old tree is given back.
    BTreeIterEnd(iter);
    iter->tree = tree;
    if (!tree->root) return nullptr;
    ++tree->iterators;
    iter->active = true;
    PushRightPath(iter, tree->root);
    return BTreeIterPrev(iter);
}

void* BTreeIterPrev(BTreeIter* iter) {
    if (!iter->active) return nullptr;
    while (iter->top >= 0) {
        BTreeIter::Level& level = iter->stack[iter->top];
        if (level.position == 0) {
            --iter->top;
            continue;
        }
        --level.position;
        void* item = level.node->items[level.position];
        // The items in the child to the left of this one come next. In a leaf that child is null
        // and nothing is pushed.
        PushRightPath(iter, level.node->child[level.position]);
        return item;
    }
    // Running off the front ends the walk, so the tree may be changed again without a separate
    // BTreeIterEnd.
    BTreeIterEnd(iter);
    return nullptr;
}

void BTreeIterEnd(BTreeIter* iter) {
    // The flag lets the call be repeated, as the destructor does, without lowering the tree's
    // counter twice. An active iterator must end before its tree is destroyed.
    if (iter->active) {
        iter->active = false;
        --iter->tree->iterators;
    }
    iter->top = -1;
}
