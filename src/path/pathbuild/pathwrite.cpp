// The output stage of a plane build: trapezoids numbered in list order, nodes
// depth first from the root, then the plane's ten sub-chunks.
#include <cmath>

#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "path/pathbuild/pathbuild_internal.h"

namespace pathbuild {
namespace {
// Written as the index when a node, trapezoid or vertex is absent, so each record keeps its fixed
// size.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Valid only after the numbering pass in Write has set the serials. The top bits tell the reader
// which sub-chunk the child is in: plain numbers are segments, 0x40000000 and up are points,
// 0x80000000 and up are leaves.
uint32_t Ref(const Node* n) { return n ? n->serial : kNone; }
uint32_t Index(const Trap* t) { return t ? t->out : kNone; }

// Looks the point up without adding it. A miss is reported but still yields an index, so the
// record being written keeps its length.
uint32_t VertexIndex(Builder* b, double x, double y) {
    if (const Vertex* v = VertexGet(b, x, y, false)) return v->index;
    Fail(b, "a node's point is not in the vertex table");
    return kNone;
}

void Begin(uint32_t tag, uint32_t length, TArray<uint8_t>* out) { MsChunkWriteBegin(MapFormBloated, tag, length, nullptr, out); }
}  // namespace

bool Write(Builder* b, TArray<uint8_t>* out) {
    uint32_t trapCount = 0;
    // Numbered before anything is written, because neighbour links, leaves and the portal list
    // refer to trapezoids both earlier and later in the list.
    for (Trap* t = b->first; t; t = t->next) t->out = trapCount++;
    TArray<Node*> segs(64), points(64), leaves(64);
    b->stack.Truncate(0);
    if (b->root) b->stack.Add(b->root);
    while (!b->stack.Empty()) {
        Node* n = b->stack.Pop();
        // A node can hang under several parents and be pushed more than once before it is first
        // popped; the flag lets only the first visit give it a serial.
        if (n->flags & NodeNumbered) continue;
        n->flags |= NodeNumbered;
        if (n->kind == NodeLeaf) {
            // The third leaf, for example, gets 0x80000002 and sits at position 2 of the leaf
            // sub-chunk.
            n->serial = 0x80000000u + leaves.Count();
            leaves.Add(n);
            continue;
        }
        if (n->kind == NodeSegment) {
            n->serial = segs.Count();
            segs.Add(n);
        } else {
            n->serial = 0x40000000u + points.Count();
            points.Add(n);
        }
        for (Node* c : n->c)
            if (c && !(c->flags & NodeNumbered)) b->stack.Add(c);
    }
    if (b->portalList.Count() > 0xFFFF) Fail(b, "the portal trapezoid list does not fit 16-bit indices");

    // Lengths are given up front from here on, so each loop must write exactly the bytes it
    // announces: here eight counts of four bytes.
    Begin(0, 32, out);
    for (uint32_t v : {b->seeds.Count(), b->vertices.Count(), trapCount, segs.Count(), points.Count(),
                       leaves.Count(), b->portals.Count(), b->portalList.Count()})
        MsWriteU32(out, v);

    Begin(11, 8 * b->seeds.Count(), out);
    for (const PathSeed& s : b->seeds) {
        MsWriteF32(out, float(s.x));
        MsWriteF32(out, float(s.y));
    }

    Begin(1, 8 * b->vertices.Count(), out);
    for (const Vertex* v : b->vertices) {
        MsWriteF32(out, float(v->x));
        MsWriteF32(out, float(v->y));
    }

    // 44 bytes each: four 32-bit neighbours, two 16-bit portals and six 32-bit floats.
    Begin(2, 44 * trapCount, out);
    bool infinite = false;
    for (Trap* t = b->first; t; t = t->next) {
        for (Trap* n : {t->up[0], t->up[1], t->down[0], t->down[1]}) MsWriteU32(out, Index(n));
        MsWriteU16(out, t->leftPortal);
        MsWriteU16(out, t->rightPortal);
        // The finite test below runs on the values as narrowed to float, and before the clamps.
        float ty = float(t->ty), by = float(t->by), xtl = float(t->xtl), xtr = float(t->xtr);
        float xbl = float(t->xbl), xbr = float(t->xbr);
        for (float v : {ty, by, xtl, xtr, xbl, xbr})
            if (!std::isfinite(v)) infinite = true;
        // The clamps keep right at or beyond left and top at or above bottom; a crossed pair
        // collapses to zero width or height.
        if (xtr < xtl) xtr = xtl;
        if (xbr < xbl) xbr = xbl;
        if (ty < by) ty = by;
        for (float v : {ty, by, xtl, xtr, xbl, xbr}) MsWriteF32(out, v);
    }
    if (infinite) {
        LogPrintfA(2, "Failure: Infinite trapezoid bounds");
        b->failed = true;
    }

    Begin(3, 1, out);
    // A plane without a root is announced as a leaf.
    MsWriteU8(out, b->root ? b->root->kind : uint8_t(NodeLeaf));

    Begin(4, 16 * segs.Count(), out);
    for (Node* n : segs) {
        MsWriteU32(out, VertexIndex(b, n->seg.ux, n->seg.uy));
        MsWriteU32(out, VertexIndex(b, n->seg.lx, n->seg.ly));
        MsWriteU32(out, Ref(n->c[0]));
        MsWriteU32(out, Ref(n->c[1]));
    }

    Begin(5, 12 * points.Count(), out);
    for (Node* n : points) {
        MsWriteU32(out, VertexIndex(b, n->px, n->py));
        MsWriteU32(out, Ref(n->c[0]));
        MsWriteU32(out, Ref(n->c[1]));
    }

    Begin(6, 4 * leaves.Count(), out);
    for (Node* n : leaves) MsWriteU32(out, n->trap->out);

    Begin(10, 4 * b->portalList.Count(), out);
    for (Trap* t : b->portalList) MsWriteU32(out, t->out);

    Begin(9, 9 * b->portals.Count(), out);
    for (const Portal& p : b->portals) {
        // Count and first are picked by the same test so they stay a pair: counts {0, 3} with
        // firsts {7, 12} write 3 and 12.
        MsWriteU16(out, uint16_t(p.count[0] ? p.count[0] : p.count[1]));
        MsWriteU16(out, uint16_t(p.count[0] ? p.first[0] : p.first[1]));
        MsWriteU16(out, p.target);
        MsWriteU16(out, p.id);
        MsWriteU8(out, p.sides);
    }
    if (b->stats) b->stats->traps = trapCount;
    return !b->failed;
}

}  // namespace pathbuild
