// A rectangle divided by a two-way partition: rectangles are handed out and given
// back independently, and a free pair merges into its parent again. Nodes come from
// a pool the sheet owns. Single-threaded; the owner serialises.
#pragma once
#include <cstdint>

#include "base/containers/pool.h"

struct GrRectNode {
    uint32_t magic;
    GrRectNode* parent;
    GrRectNode* first;
    GrRectNode* second;
    uint32_t used;
    uint32_t left, top, right, bottom;  // right and bottom exclusive
    // No free leaf below is wider or taller than these (each on its own), so a
    // search skips subtrees that cannot hold a request.
    uint32_t freeWidth, freeHeight;
};

class CIGrRectangleSheet {
public:
    CIGrRectangleSheet(uint32_t width, uint32_t height);
    ~CIGrRectangleSheet();
    CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
    CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

    GrRectNode* AllocRect(uint32_t w, uint32_t h);
    void FreeNode(GrRectNode* node);
    // May answer 1 for a request AllocRect then cannot place (a quarter of the area
    // or more is not looked at).
    uint32_t CanFit(uint32_t w, uint32_t h);
    uint32_t FreeArea() const { return free_; }
    uint32_t TotalArea() const { return total_; }
    const GrRectNode* Root() const { return root_; }

private:
    GrRectNode* NewNode(GrRectNode* parent, uint32_t l, uint32_t t, uint32_t r, uint32_t b);
    GrRectNode* FindNode(uint32_t w, uint32_t h, GrRectNode* node, bool probe);
    // Works the free bounds out again from the node up to the root.
    static void Refresh(GrRectNode* node);

    uint32_t total_;
    uint32_t free_;
    GrRectNode* root_;
    Pool pool_;
};
