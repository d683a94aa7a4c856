/*
 * Hands out rectangles by cutting a binary tree of nodes, in which a node is either a leaf, free
 * or used, or is split exactly into two children. AllocRect searches for a free leaf, cuts it down
 * to the exact size and marks it used; FreeNode clears the mark and merges free pairs upwards.
 * Both end in Refresh, because FindNode relies on the free bounds to skip subtrees, and a stale
 * bound would hide free space. CanFit runs the same search and then undoes its cuts.
 */
#include "graphics/texture/grrectsheet.h"

#include <algorithm>

#include "base/core/edassert.h"

namespace {
constexpr uint32_t kNodeMagic = 0xC4EE1C4E;
}

CIGrRectangleSheet::CIGrRectangleSheet(uint32_t width, uint32_t height)
    : total_(width * height), free_(width * height) {
    root_ = NewNode(nullptr, 0, 0, width, height);
}

CIGrRectangleSheet::~CIGrRectangleSheet() { PoolDestroy(&pool_); }

// A new node is a free leaf whose bounds equal its full size, so FindNode can descend into it
// before any Refresh.
GrRectNode* CIGrRectangleSheet::NewNode(GrRectNode* parent, uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
    auto* node = static_cast<GrRectNode*>(PoolAlloc(&pool_, sizeof(GrRectNode), "CIGrRectangleSheet::Node"));
    *node = {kNodeMagic, parent, nullptr, nullptr, 0, l, t, r, b, r - l, b - t};
    return node;
}

void CIGrRectangleSheet::Refresh(GrRectNode* node) {
    for (; node; node = node->parent) {
        if (node->first) {
            // The maxima are independent, so they may describe a rectangle no leaf has: free
            // children of 10 x 2 and 3 x 8 give 10 x 8. FindNode therefore checks the leaf itself
            // as well.
            node->freeWidth = std::max(node->first->freeWidth, node->second->freeWidth);
            node->freeHeight = std::max(node->first->freeHeight, node->second->freeHeight);
        } else {
            node->freeWidth = node->used ? 0 : node->right - node->left;
            node->freeHeight = node->used ? 0 : node->bottom - node->top;
        }
    }
}

// A probe leaves the found leaf unused, but its cuts stay in the tree until FreeNode merges them.
GrRectNode* CIGrRectangleSheet::FindNode(uint32_t w, uint32_t h, GrRectNode* node, bool probe) {
    if (node->freeWidth < w || node->freeHeight < h) return nullptr;
    if (node->first) {
        // A child of exactly the wanted height is tried first; otherwise the second child is.
        const bool firstFirst = node->first->bottom - node->first->top == h;
        GrRectNode* a = firstFirst ? node->first : node->second;
        GrRectNode* b = firstFirst ? node->second : node->first;
        if (GrRectNode* found = FindNode(w, h, a, probe)) return found;
        return FindNode(w, h, b, probe);
    }
    const uint32_t nw = node->right - node->left, nh = node->bottom - node->top;
    if (node->used || nw < w || nh < h) return nullptr;
    if (nw == w && nh == h) {
        if (!probe) node->used = 1;
        return node;
    }
    const bool isFirst = node->parent && node->parent->first == node;
    // Each cut makes one side exact, so two are enough. In an empty 64 x 64 sheet, 16 x 8 first
    // cuts off a 64 x 8 strip, then 16 x 8 from its left end.
    if (h == nh || (isFirst && w != nw)) {
        node->first = NewNode(node, node->left, node->top, node->left + w, node->bottom);
        node->second = NewNode(node, node->left + w, node->top, node->right, node->bottom);
    } else {
        node->first = NewNode(node, node->left, node->top, node->right, node->top + h);
        node->second = NewNode(node, node->left, node->top + h, node->right, node->bottom);
    }
    return FindNode(w, h, node->first, probe);
}

GrRectNode* CIGrRectangleSheet::AllocRect(uint32_t w, uint32_t h) {
    // The product is taken in 64 bits so that a huge request cannot wrap round and pass. Enough
    // free area is no promise of a fit, as it may be scattered.
    if (!w || !h || uint64_t{free_} < uint64_t{w} * h) return nullptr;
    GrRectNode* node = FindNode(w, h, root_, false);
    if (node) {
        free_ -= w * h;
        Refresh(node);
    }
    return node;
}

void CIGrRectangleSheet::FreeNode(GrRectNode* node) {
    for (;;) {
        ED_ASSERT_MSG(node->magic == kNodeMagic && !node->first, "a damaged sheet node");
        // Only a used leaf returns area; merged parents and probed leaves come through here unused
        // and must not be counted.
        if (node->used) {
            free_ += (node->right - node->left) * (node->bottom - node->top);
            ED_ASSERT_MSG(free_ <= total_, "sheet free area above its size");
        }
        node->used = 0;
        GrRectNode* parent = node->parent;
        if (!parent) break;
        GrRectNode* sibling = parent->first == node ? parent->second : parent->first;
        // Merging needs a sibling that is a free leaf. The parent then becomes a leaf and is tried
        // with its own sibling.
        if (sibling->first || sibling->used) break;
        PoolFree(&pool_, parent->first);
        PoolFree(&pool_, parent->second);
        parent->first = parent->second = nullptr;
        node = parent;
    }
    Refresh(node);
}

uint32_t CIGrRectangleSheet::CanFit(uint32_t w, uint32_t h) {
    const uint64_t area = uint64_t{w} * h;
    if (!area || free_ < area) return 0;
    // In a 64 x 64 sheet a 32 x 32 request already takes this exit (1024 * 4 = 4096).
    if (area * 4 >= total_) return 1;
    GrRectNode* node = FindNode(w, h, root_, true);
    if (!node) return 0;
    // The probed leaf was never marked used, so this merges the cuts back and leaves free_
    // unchanged.
    FreeNode(node);
    return 1;
}
