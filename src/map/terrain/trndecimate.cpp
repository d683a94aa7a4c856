/*
 * Refines the triangles of quadtree leaves so that adjoining leaves and chunks share their border
 * vertices. A chunk's leaves are reset to two triangles, then split where the node across an edge
 * is finer. A split may pass its new vertex on, through the table's forced list within the chunk,
 * or through edge chains and edge items to a neighbour. TrnDecimateRunOut drives this: decimations
 * first, then edge items until none are left, then the index lists of changed chunks.
 */
#include "map/terrain/trndecimate.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnindexlist.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnselect.h"

namespace {
struct Pass {
    TrnChunk* c;
    TrnChunkTable* table;
    uint32_t chunksX, chunksY;
    TArray<TrnEdgeItem>* items;
};

uint32_t SideOf(uint32_t edgeType) {
    switch (edgeType) {
    case TrnEdgeWest: return TrnSideWest;
    case TrnEdgeEast: return TrnSideEast;
    case TrnEdgeNorth: return TrnSideNorth;
    case TrnEdgeSouth: return TrnSideSouth;
    default: EdAssert("Unknown edge type.", ED_FILE, __LINE__);
    }
    return 0;
}

bool PastTerrain(const TrnChunk* c, uint32_t chunksX, uint32_t chunksY, uint32_t side) {
    switch (side) {
    case TrnSideWest: return c->x == 0;
    case TrnSideEast: return c->x + 1 >= chunksX;
    case TrnSideNorth: return c->y == 0;
    default: return c->y + 1 >= chunksY;
    }
}

bool Built(const TrnChunk* n) { return n && (n->flags & TrnChunkFlagBuilt); }

bool Bit(const TrnChunkBox* box, uint32_t i) { return TrnChunkBoxTriangleSplit(box, i); }

void ForceAcross(Pass& p, uint32_t leaf, uint32_t t);

// Activates both children of triangle t of leaf's tree. A triangle not yet active
// gets its parent split first; the triangle across the hypotenuse is split too, so
// no vertex is left inside an edge. A hypotenuse on the leaf's border passes the
// new vertex across unless the far side is known to hold it.
void Split(Pass& p, uint32_t leaf, uint32_t t, bool known) {
    const TrnLodTables& lod = TrnLod();
    TrnChunkBox* box = &p.c->boxes[0];
    const TrnLodNode& node = lod.nodes[leaf];
    const uint32_t base = node.triangleBits;
    // Triangles form two binary trees with roots 0 and 1: t has children 2t + 2 and 2t + 3 and
    // parent t / 2 - 1. A leaf of size 2 has 14 triangles, so t is at most 5 here, with children
    // 12 and 13.
    ED_ASSERT(t + 2 < 2u * node.size * node.size);
    // This return also ends the recursion when the partner's split comes back to t, which is why
    // the bits below are set before the partner's turn.
    if (Bit(box, base + 2 * t + 2) || Bit(box, base + 2 * t + 3)) return;
    if (t >= 2 && !Bit(box, base + t)) Split(p, leaf, t / 2 - 1, false);
    TrnChunkBoxSetTriangleBit(box, base + 2 * t + 2);
    TrnChunkBoxSetTriangleBit(box, base + 2 * t + 3);
    const TrnLodTriangle& d = lod.triangles[t];
    if (!d.onBorder)
        Split(p, leaf, d.partner, false);
    else if (!known)
        ForceAcross(p, leaf, t);
}

// Triangle t's hypotenuse is edge E of a square G of the leaf, on the leaf's border:
// the node across from G's child along E must take G's new midpoint.
void ForceAcross(Pass& p, uint32_t leaf, uint32_t t) {
    const TrnLodTables& lod = TrnLod();
    const uint32_t edge = lod.triangles[t].hypEdge;
    // The square is that of t's parent, so t must be 2 or more; the index would wrap for the
    // roots.
    const uint32_t square = lod.triangles[t / 2 - 1].square;
    const uint32_t position = edge == TrnEdgeEast ? 2 : edge == TrnEdgeSouth ? 3 : 1;
    const uint32_t g = TrnLodSubNodeOf(leaf, 4 * square + position);
    bool inNeighbour = false;
    const uint32_t e = TrnLodAcross(g, edge, &inNeighbour);
    const uint32_t opposite = TrnEdgeOpposite(edge);
    TrnChunk* c = p.c;
    if (!inNeighbour) {
        // A split node across already has the vertex as a corner of its children, so only an
        // unsplit one is queued.
        if (!(e < TrnSplitNodeCount && TrnChunkBoxIsSplit(&c->boxes[0], e))) p.table->forced.Add({e, opposite});
        return;
    }
    const uint32_t s = SideOf(edge);
    if (PastTerrain(c, p.chunksX, p.chunksY, s)) return;
    TrnEdgeChainPush(p.table, &c->edgeChains[s], e);
    TrnChunk* n = c->neighbours[s];
    if (!Built(n)) return;
    n->pendingChains = static_cast<uint8_t>(n->pendingChains | (1u << (s ^ 1)));
    // One queued item covers the whole chain, so further vertices on this side add no second item
    // until TrnApplyEdgeChain clears the bit.
    if (!(c->pendingForced & (1u << s))) {
        c->pendingForced = static_cast<uint8_t>(c->pendingForced | (1u << s));
        p.items->Add({c->x, c->y, s});
    }
}

// Gives the leaf around node a the vertex in the middle of the edge of a's parent square. If the
// nearest node is a itself, that vertex is one of its corners already.
void ForceSplit(Pass& p, uint32_t a, uint32_t edge) {
    const TrnLodTables& lod = TrnLod();
    const TrnChunkBox* box = &p.c->boxes[0];
    const uint32_t d = TrnChunkBoxNearest(box, a);
    if (d == a || (d < TrnSplitNodeCount && TrnChunkBoxIsSplit(box, d))) return;
    // The half of a's parent square lying along E, and its child on that edge.
    const uint32_t square = (TrnLodSubNodeIn(d, a) - 1) / 4;
    uint32_t f = lod.halves[square][0];
    if (!TrnLodEdgeChild(f, edge)) f = lod.halves[square][1];
    const uint32_t h = TrnLodEdgeChild(f, edge);
    ED_ASSERT_MSG(h, "Forced split away from the leaf's border\n");
    // Split would activate missing parents itself, but as unknown vertices, which would be sent
    // back across the border. Going up first, from a to (a - 1) / 4, adds the coarser vertices as
    // known.
    if (f >= 2 && !Bit(box, lod.nodes[d].triangleBits + f)) ForceSplit(p, (a - 1) / 4, edge);
    Split(p, d, f, false);
    Split(p, d, h, true);
}

void RunForced(Pass& p) {
    // ForceSplit can append to this list, so the count is read again each round and the entry is
    // copied before growth can move it.
    for (uint32_t i = 0; i < p.table->forced.Count(); ++i) {
        const TrnForcedSplit f = p.table->forced[i];
        ForceSplit(p, f.node, f.edge);
    }
}

struct EdgeRecord {
    uint16_t t, m;
    uint32_t edge;
};

// Leaf n back to its two halves, then its edges refined wherever the node across is split.
void DecimateLeaf(Pass& p, uint32_t n) {
    const TrnLodTables& lod = TrnLod();
    TrnChunkBox* box = &p.c->boxes[0];
    const TrnLodNode& node = lod.nodes[n];
    const uint32_t base = node.triangleBits, count = 4u * node.size * node.size - 2;
    ED_ASSERT_MSG(base % 8 == 0 || (base % 8 == 4 && node.size == 1), "Bad triangle bit offset\n");
    // Whole bytes are cleared at once and the rest bit by bit, since a size-1 leaf can start at
    // bit 4 of a byte and bits outside the leaf must stay. At size 2 the 14 bits are one byte and
    // six single bits.
    for (uint32_t i = base; i < base + count;) {
        if (i % 8 == 0 && i + 8 <= base + count) {
            box->triangleBits[i >> 3] = 0;
            i += 8;
        } else {
            box->triangleBits[i >> 3] = static_cast<uint8_t>(box->triangleBits[i >> 3] & ~(1u << (i & 7)));
            ++i;
        }
    }
    TrnChunkBoxSetTriangleBit(box, base);
    TrnChunkBoxSetTriangleBit(box, base + 1);
    if (node.size == 1) return;
    // Each edge of a size-32 leaf queues at most 1 + 2 + 4 + 8 + 16 records.
    EdgeRecord queue[4 * 63];
    uint32_t head = 0, tail = 0;
    const uint16_t leaf = static_cast<uint16_t>(n);
    queue[tail++] = {0, leaf, TrnEdgeWest};
    queue[tail++] = {0, leaf, TrnEdgeNorth};
    queue[tail++] = {1, leaf, TrnEdgeEast};
    queue[tail++] = {1, leaf, TrnEdgeSouth};
    while (head < tail) {
        const EdgeRecord r = queue[head++];
        // An unsplit node across ends this branch: nothing finer on that stretch of the edge can
        // need a vertex.
        if (!TrnEdgeNeighbourSplit(p.c, p.chunksX, p.chunksY, r.m, r.edge)) continue;
        const uint32_t child = TrnLodEdgeChild(r.t, r.edge);
        ED_ASSERT(child);
        Split(p, n, r.t, false);
        Split(p, n, child, true);  // its new vertex is a corner of the split node across
        // The next squares would be of size 1, which have no triangles below their two halves.
        if (lod.nodes[r.m].size <= 2) continue;
        for (uint32_t w = 2 * child + 2; w <= 2 * child + 3; ++w) {
            ED_ASSERT(tail < 4 * 63);
            queue[tail++] = {static_cast<uint16_t>(w), static_cast<uint16_t>(TrnLodSubNodeOf(n, lod.triangles[w].square)),
                             r.edge};
        }
    }
}

// The new chain lacks an entry of the old one (extra entries do not count).
bool Shrunk(const TrnEdgeChain& old, const TrnEdgeChain& now) {
    if (now.count < old.count) return true;
    for (const TrnEdgeNode* o = old.first; o; o = o->next) {
        const TrnEdgeNode* k = now.first;
        while (k && k->value != o->value) k = k->next;
        if (!k) return true;
    }
    return false;
}

Pass MakePass(TrnChunk* c, uint32_t chunksX, uint32_t chunksY, TArray<TrnEdgeItem>* items) {
    return {c, c->boxes[0].pool, chunksX, chunksY, items};
}
}  // namespace

// A missing neighbour or the terrain's end counts as not split, and so does a node numbered too
// high to be split.
bool TrnEdgeNeighbourSplit(const TrnChunk* c, uint32_t chunksX, uint32_t chunksY, uint32_t m, uint32_t edgeType) {
    bool inNeighbour = false;
    const uint32_t e = TrnLodAcross(m, edgeType, &inNeighbour);
    const TrnChunk* owner = c;
    if (inNeighbour) {
        const uint32_t s = SideOf(edgeType);
        owner = PastTerrain(c, chunksX, chunksY, s) ? nullptr : c->neighbours[s];
    }
    return owner && e < TrnSplitNodeCount && TrnChunkBoxIsSplit(&owner->boxes[0], e);
}

void TrnForceSplit(TrnChunk* c, uint32_t chunksX, uint32_t chunksY, uint32_t a, uint32_t edgeType,
                   TArray<TrnEdgeItem>* edgeItems) {
    Pass p = MakePass(c, chunksX, chunksY, edgeItems);
    // The list is scratch shared through the table and RunForced leaves its entries behind, so it
    // is emptied before use.
    p.table->forced.Truncate(0);
    ForceSplit(p, a, edgeType);
    RunForced(p);
}

void TrnDecimate(TrnChunk* c, uint32_t chunksX, uint32_t chunksY, TArray<TrnChunkPair>* decimate,
                 TArray<TrnEdgeItem>* edgeItems) {
    ED_ASSERT_MSG(c->flags & TrnChunkFlagInDecimate, "Decimating a chunk not selected\n");
    Pass p = MakePass(c, chunksX, chunksY, edgeItems);
    TrnChunkBox* box = &c->boxes[0];
    TrnChunkBoxBuildLeaves(box);
    TrnEdgeChain old[4];
    for (uint32_t s = 0; s < 4; ++s) {
        // The old chains are set aside, not released, so that Shrunk can compare them below. The
        // neighbour's pending bit falls with them, and ForceAcross sets it again if a new entry
        // arises.
        old[s] = c->edgeChains[s];
        c->edgeChains[s] = {};
        if (TrnChunk* n = c->neighbours[s]) n->pendingChains = static_cast<uint8_t>(n->pendingChains & ~(1u << (s ^ 1)));
    }
    // A near chunk gets no triangles here, so its chains stay empty and built neighbours that had
    // entries from it are decimated again.
    if (!(c->flags & TrnChunkFlagNear)) {
        p.table->forced.Truncate(0);
        for (uint32_t i = 0; i < std::min<uint32_t>(box->entryCount, 4); ++i) DecimateLeaf(p, box->first[i]);
        // Four leaves sit in the box and the rest 16 to a block, so 25 leaves are taken as 4, 16
        // and 5.
        uint32_t done = std::min<uint32_t>(box->entryCount, 4);
        for (uint16_t b = box->chainHead; done < box->entryCount; b = box->pool->chain[b].next) {
            ED_ASSERT(b && b < box->pool->chain.Count());
            const TrnChainBlock block = box->pool->chain[b];
            for (uint32_t k = 0; k < 16 && done < box->entryCount; ++k, ++done) DecimateLeaf(p, block.entries[k]);
        }
        // Forced splits wait until the last leaf is reset, because DecimateLeaf would wipe the
        // triangles they add.
        RunForced(p);
    }
    for (uint32_t s = 0; s < 4; ++s) {
        TrnChunk* n = c->neighbours[s];
        // Splits only add triangles, so those forced by an entry now gone disappear only when the
        // neighbour is decimated again.
        if (Built(n) && !(n->flags & TrnChunkFlagInDecimate) && Shrunk(old[s], c->edgeChains[s])) {
            n->flags |= TrnChunkFlagInDecimate;
            decimate->Add({n->x, n->y});
        }
        TrnEdgeChainRelease(p.table, &old[s]);
    }
    c->box = box;
    c->flags &= ~(TrnChunkFlagFresh | TrnChunkFlagInDecimate);
    TrnChunkBoxDestroy(&c->boxes[1]);  // only its leaf list goes back to the pool
}

// Decimating c wiped what its neighbours had forced on it, so their chains are queued to be
// applied again. The item names the neighbour as owner, with the side of it that faces c.
void TrnGatherEdgeItems(TrnChunk* c, TArray<TrnEdgeItem>* edgeItems) {
    for (uint32_t s = 0; s < 4; ++s) {
        TrnChunk* n = c->neighbours[s];
        if (!(c->pendingChains & (1u << s)) || !Built(n) || (n->pendingForced & (1u << (s ^ 1)))) continue;
        n->pendingForced = static_cast<uint8_t>(n->pendingForced | (1u << (s ^ 1)));
        edgeItems->Add({n->x, n->y, s ^ 1});
    }
}

void TrnApplyEdgeChain(TrnChunk* c, uint32_t chunksX, uint32_t chunksY, TrnChunk* neighbour, uint32_t side,
                       TArray<TrnEdgeItem>* edgeItems) {
    ED_ASSERT(side < 4);
    // Cleared before the early return, so that a later push on this side can queue an item again.
    c->pendingForced = static_cast<uint8_t>(c->pendingForced & ~(1u << side));
    // A chunk never decimated has no triangles to force yet; its first decimation gathers the chain.
    if (!Built(neighbour) || (neighbour->flags & TrnChunkFlagFresh)) return;
    Pass p = MakePass(neighbour, chunksX, chunksY, edgeItems);
    p.table->forced.Truncate(0);
    for (const TrnEdgeNode* e = c->edgeChains[side].first; e; e = e->next) ForceSplit(p, e->value, TrnSideOppositeEdge[side]);
    RunForced(p);
}

uint32_t TrnDecimateRunOut(TrnChunkTable* table, TArray<TrnChunkPair>* decimate, TArray<TrnEdgeItem>* edgeItems,
                       TArray<TrnChunkPair>* changed) {
    auto markChanged = [&](TrnChunk* c) {
        if (c->flags & TrnChunkFlagInChanged) return;
        c->flags |= TrnChunkFlagInChanged;
        changed->Add({c->x, c->y});
    };
    uint32_t runs = 0;
    // TrnDecimate may append neighbours while this runs, so the list is read by index; a cleared
    // flag marks an entry already dealt with.
    for (uint32_t i = 0; i < decimate->Count(); ++i) {
        TrnChunk* c = TrnChunkGet(table, (*decimate)[i].x, (*decimate)[i].y);
        if (!Built(c) || !(c->flags & TrnChunkFlagInDecimate)) continue;
        ++runs;
        TrnDecimate(c, table->chunksX, table->chunksY, decimate, edgeItems);
        TrnGatherEdgeItems(c, edgeItems);
        markChanged(c);
    }
    // Edge items come after the last decimation, which would wipe their triangles. New items arise
    // just from triangles newly split, so the queue runs dry.
    for (uint32_t i = 0; i < edgeItems->Count(); ++i) {
        const TrnEdgeItem item = (*edgeItems)[i];
        TrnChunk* c = TrnChunkGet(table, item.x, item.y);
        if (!c) continue;
        TrnChunk* n = c->neighbours[item.side];
        TrnApplyEdgeChain(c, table->chunksX, table->chunksY, n, item.side, edgeItems);
        if (Built(c) && Built(n)) markChanged(n);
    }
    // Index lists wait until the triangles are final, so a chunk touched several times is built
    // once.
    for (const TrnChunkPair& pair : *changed) {
        TrnChunk* c = TrnChunkGet(table, pair.x, pair.y);
        if (Built(c)) TrnBuildIndexList(c);
    }
    decimate->Truncate(0);
    edgeItems->Truncate(0);
    changed->Truncate(0);
    return runs;
}
