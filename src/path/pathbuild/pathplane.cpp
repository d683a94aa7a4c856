// One plane build: insertion of every segment through the BSP, the seed flood and
// the prune, then portals and output.
#include <cmath>

#include "base/diag/log.h"
#include "path/pathbuild/pathbsp.h"
#include "path/pathbuild/pathbuild_internal.h"

namespace pathbuild {

Builder::Builder() { vertexTable.HashSetup(&Vertex::link, 256); }

Builder::~Builder() {
    vertexTable.UnlinkAll();
    for (Portal& p : portals)
        for (int s = 0; s < 2; ++s)
            for (TrapTag* t = p.head[s]; t;) {
                TrapTag* next = t->next;
                tags.Free(t);
                t = next;
            }
}

bool Fail(Builder* b, const char* what) {
    if (!b->failed) LogPrintfA(2, "PathBuild: plane %u: %s", b->plane, what);
    b->failed = true;
    return false;
}

Vertex* VertexGet(Builder* b, double x, double y, bool create) {
    Vertex key{};
    // +0.0 folds a negative zero into the same key.
    key.qx = std::trunc(x * 100) * 0.01 + 0.0;
    key.qy = std::trunc(y * 100) * 0.01 + 0.0;
    double q[2] = {key.qx, key.qy};
    const uint32_t hash = HashInit(q, sizeof q);
    if (Vertex* v = b->vertexTable.Find(key, hash)) return v;
    if (!create) return nullptr;
    Vertex* v = b->vertexPool.New();
    v->x = x;
    v->y = y;
    v->qx = key.qx;
    v->qy = key.qy;
    v->index = b->vertices.Count();
    b->vertexTable.Add(v, hash);
    b->vertices.Add(v);
    return v;
}

void InsertAll(Builder* b, const PathBuildSegment* segments, uint32_t count, MsProgress* progress) {
    MapReset(b);
    PathBsp* bsp = PathBspCreate(b->plane);
    TArray<PathBspSplit> splits(16);
    TArray<double> points(32);
    const MsProgressRange range = progress ? MsProgressTop(progress) : MsProgressRange{0, 0};
    for (uint32_t i = 0; i < count && !b->failed; ++i) {
        PathBuildSegment clipped;
        PathBspClip(bsp, segments[i], &clipped, &splits);
        const PathBuildSegment& s = segments[i];
        points.Truncate(0);
        for (const PathBspSplit& sp : splits) {
            const double x = s.ux + sp.t * s.dx, y = s.uy + sp.t * s.dy;
            // A point flagged 0 lies on a vertex already made; rounding can still miss
            // it, and every endpoint must be in the table when the plane is written.
            VertexGet(b, x, y, true);
            points.Add(x);
            points.Add(y);
        }
        for (uint32_t k = 0; k + 1 < splits.Count() && !b->failed; ++k) {
            const double ax = points[2 * k], ay = points[2 * k + 1];
            const double bx = points[2 * k + 2], by = points[2 * k + 3];
            if (ax == bx && ay == by) continue;
            // A stretch on an earlier collinear segment is already a wall of the map;
            // threaded again it would run along that wall inside zero-width trapezoids.
            if (PathBspCovered(bsp, (splits[k].t + splits[k + 1].t) / 2)) continue;
            PathBuildSegment* piece = b->pieces.New();
            *piece = PathBuildSegment{ax, ay, bx, by, bx - ax, by - ay, s.plane, clipped.portal};
            InsertPiece(b, piece, clipped);
            if (b->stats) ++b->stats->pieces;
        }
        if (progress) {
            progress->current = range.start + (range.end - range.start) * float(i + 1) / float(count);
            MsProgressNotify(progress);
        }
    }
    PathBspDestroy(bsp);
    if (b->stats) b->stats->maxTraps = b->liveTraps;
}

namespace {
void FloodSeeds(Builder* b) {
    TArray<Trap*> stack(64);
    for (const PathSeed& seed : b->seeds) {
        // A seed level with a wall's corner lies in a zero-height strip that the flat
        // pass took out of the search structure; the floor just above or below it is
        // the floor the seed stands on.
        Trap* t = Locate(b, seed.x, seed.y);
        if (!t) t = Locate(b, seed.x, seed.y + kTol);
        if (!t) t = Locate(b, seed.x, seed.y - kTol);
        if (!t || (t->leaf->flags & NodeReached)) continue;
        t->leaf->flags |= NodeReached;
        stack.Add(t);
        while (!stack.Empty()) {
            Trap* c = stack.Pop();
            for (Trap* n : {c->up[0], c->up[1], c->down[0], c->down[1]})
                if (n && !(n->leaf->flags & NodeReached)) {
                    n->leaf->flags |= NodeReached;
                    stack.Add(n);
                }
        }
    }
}

// Post order: a leaf is unreached when the flood missed it, an inner node when
// both its children are unreached or absent.
void MarkUnreached(Builder* b) {
    b->stack.Truncate(0);
    b->stack.Add(b->root);
    while (!b->stack.Empty()) {
        Node* n = *b->stack.Last();
        if (n->flags & NodeDecided) {
            b->stack.Pop();
            continue;
        }
        bool unreached = true;
        if (n->kind == NodeLeaf) {
            unreached = !(n->flags & NodeReached);
        } else {
            bool waiting = false;
            for (Node* c : n->c)
                if (c && !(c->flags & NodeDecided)) {
                    b->stack.Add(c);
                    waiting = true;
                }
            if (waiting) continue;
            for (Node* c : n->c)
                if (c && !(c->flags & NodeUnreached)) unreached = false;
        }
        n->flags |= NodeDecided | (unreached ? NodeUnreached : 0);
        b->stack.Pop();
    }
}

void Prune(Builder* b) {
    TArray<Node*> doomed(64);
    b->stack.Truncate(0);
    b->stack.Add(b->root);
    b->root->flags |= NodePruneVisit;
    while (!b->stack.Empty()) {
        Node* n = b->stack.Pop();
        if (n->kind == NodeLeaf) continue;
        for (Node*& c : n->c) {
            if (!c) continue;
            const bool gone = c->flags & NodeUnreached;
            if (!(c->flags & NodePruneVisit)) {
                c->flags |= NodePruneVisit;
                if (gone) doomed.Add(c);
                b->stack.Add(c);
            }
            if (gone) c = nullptr;
        }
    }
    for (Node* n : doomed) {
        if (n->kind == NodeLeaf) FreeTrap(b, n->trap);
        FreeNode(b, n);
    }
    // Trapezoids whose leaves the zero-height pass cut off from the root.
    for (Trap* t = b->first; t;) {
        Trap* next = t->next;
        if (!(t->leaf->flags & NodeReached)) {
            FreeNode(b, t->leaf);
            FreeTrap(b, t);
        }
        t = next;
    }
}
}  // namespace

void KeepReachable(Builder* b) {
    for (uint32_t guard = 0; RemoveFlat(b); ++guard)
        if (guard > (1u << 24)) break;
    if (!b->root) {
        Fail(b, "the plane has no search structure");
        return;
    }
    FloodSeeds(b);
    MarkUnreached(b);
    if (b->root->flags & NodeUnreached) {
        Fail(b, "the seeds reach no trapezoid");
        return;
    }
    Prune(b);
}

}  // namespace pathbuild

using namespace pathbuild;

PathBuildSegment PathBuildOrient(double x0, double y0, double x1, double y1, uint16_t plane, uint16_t portal,
                                 bool* reversed) {
    const bool swap = y1 > y0 || (y1 == y0 && x1 > x0);
    if (reversed) *reversed = swap;
    if (swap) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return PathBuildSegment{x0, y0, x1, y1, x1 - x0, y1 - y0, plane, portal};
}

PathSpanTable* PathSpanTableCreate() {
    auto* t = new PathSpanTable;
    t->table.HashSetup(&Span::link, 8);
    return t;
}

void PathSpanTableFree(PathSpanTable* table) {
    if (!table) return;
    table->table.UnlinkAll();
    delete table;
}

bool PathBuildPlane(uint16_t plane, const PathBuildSegment* segments, uint32_t segmentCount,
                    const PathPortalSource* portals, uint32_t portalCount, const PathSeed* seeds, uint32_t seedCount,
                    MsProgress* progress, PathSpanTable* spans, TArray<uint8_t>* out, PathBuildStats* stats) {
    Builder b;
    b.plane = plane;
    b.stats = stats;
    b.spans = spans;
    for (uint32_t i = 0; i < seedCount; ++i) b.seeds.Add(seeds[i]);
    const auto stage = [&](float share, auto&& run) {
        if (progress) MsProgressPushShare(progress, share);
        if (!b.failed) run();
        if (progress) MsProgressPop(progress);
    };
    stage(0.8f, [&] { InsertAll(&b, segments, segmentCount, progress); });
    stage(0.1f, [&] { KeepReachable(&b); });
    stage(0.1f, [&] { Portals(&b, portals, portalCount); });
    if (b.failed) return false;
    return Write(&b, out);
}
