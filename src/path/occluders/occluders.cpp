/*
 * Keeps occluders in a flat list that owns them and finds those near the eye through a tree that
 * only points at them. Adding or importing fills the list and marks the tree stale;
 * OccludersGather rebuilds a marked tree from the whole list, walks it and copies out the
 * vertices. A node holds up to two occluders and sends later ones down the side of the nearer.
 */
#include "path/occluders/occluders.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"

namespace {
float Dist2(const Vec3& p, const Vec3& q) {
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

void Insert(OccluderTreeNode* node, Occluder* p) {
    for (;;) {
        if (!node->a) {
            node->a = p;
            return;
        }
        if (!node->b) {
            node->b = p;
            return;
        }
        // A full node sends p to the child of its nearer occluder, ties to B's. At squared
        // distances 9 and 25 it goes left, and radiusA grows to about 3 if it was less. The radius
        // must take in p on the way down, because Query prunes by it.
        const float dA = Dist2(p->centre, node->a->centre), dB = Dist2(p->centre, node->b->centre);
        std::unique_ptr<OccluderTreeNode>& child = dA >= dB ? node->right : node->left;
        float& radius = dA >= dB ? node->radiusB : node->radiusA;
        const float d = dA >= dB ? dB : dA;
        if (!child) child = std::make_unique<OccluderTreeNode>();
        if (d > radius * radius) radius = FloatSqrtTable(d);
        node = child.get();
    }
}

// Depth first, A and its left subtree before B and its right one. Data can chain
// the tree as deep as it has occluders, so the walk keeps its own stack.
void Query(const OccluderTreeNode* root, const Vec3& eye, float r, TArray<Occluder*>* out) {
    struct Frame {
        const OccluderTreeNode* node;
        uint32_t side;
    };
    TArray<Frame> stack;
    stack.Add({root, 0});
    while (!stack.Empty()) {
        Frame& f = *stack.Last();
        if (f.side == 2) {
            stack.Pop();
            continue;
        }
        const OccluderTreeNode* node = f.node;
        // side is advanced and the node copied out before stack.Add, which may move the frames and
        // leave f dangling.
        const bool sideA = f.side++ == 0;
        Occluder* slot = sideA ? node->a : node->b;
        if (!slot) continue;
        const float d2 = Dist2(slot->centre, eye);
        if (d2 <= r * r) out->Add(slot);
        const OccluderTreeNode* child = sideA ? node->left.get() : node->right.get();
        // Centres below lie within the radius of slot, so none can be within r of the eye when
        // slot is farther than r plus that radius. With r 20000 and radius 500, the walk descends
        // from a slot at 20400 but not from one at 20600.
        if (child && r + (sideA ? node->radiusA : node->radiusB) >= FloatSqrtTable(d2)) stack.Add({child, 0});
    }
}

// Frees the nodes below the root without recursing.
void FreeTree(OccluderTreeNode* root) {
    TArray<OccluderTreeNode*> pending;
    const auto take = [&pending](std::unique_ptr<OccluderTreeNode>& child) {
        // release() empties the parent's pointer, so deleting a node later does not run down its
        // subtree through nested destructors.
        if (child) pending.Add(child.release());
    };
    take(root->left);
    take(root->right);
    while (!pending.Empty()) {
        OccluderTreeNode* node = pending.Pop();
        take(node->left);
        take(node->right);
        delete node;
    }
    *root = OccluderTreeNode{};
}

OccludersComponent* Fail(OccludersComponent* occ, const char* what) {
    LogPrintfA(2, "OccludersImport: %s", what);
    OccludersDestroy(occ);
    return nullptr;
}
}  // namespace

OccludersComponent* OccludersCreate() { return new OccludersComponent; }

void OccludersDestroy(OccludersComponent* occ) {
    if (!occ) return;
    // The tree goes first, or the root's own destructor would recurse as deep as the tree.
    FreeTree(&occ->root);
    for (Occluder* o : occ->occluders) delete o;
    delete occ;
}

void OccludersAdd(OccludersComponent* occ, uint32_t id, uint32_t count, const Vec3* vertices) {
    ED_ASSERT(occ && count && vertices);
    auto* o = new Occluder;
    o->id = id;
    Vec3 sum{0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        o->vertices.Add(vertices[i]);
        sum = {sum.x + vertices[i].x, sum.y + vertices[i].y, sum.z + vertices[i].z};
    }
    // The tree and the gather go by this mean of the vertices alone; count must not be 0 for the
    // division.
    o->centre = {sum.x / float(count), sum.y / float(count), sum.z / float(count)};
    occ->occluders.Add(o);
    occ->rebuild = 1;
}

OccludersComponent* OccludersImport(const void* data, uint32_t size) {
    OccludersComponent* occ = OccludersCreate();
    MsCursor c = MsCursorOver(data, data ? size : 0);
    if (!c.Has(8)) return Fail(occ, "short header");
    if (MsReadU32(c) != kOccludersMagic || MsReadU32(c) != kOccludersVersion)
        return Fail(occ, "bad magic or version");
    if (!MsChunkReadTag(MapFormStripped, c, 0) || !c.Has(2)) return Fail(occ, "sub-chunk 0 is missing");
    const uint32_t n = MsReadU16(c);
    occ->occluders.Resize(n, occ->occluders.Count());
    TArray<Vec3> vertices;
    for (uint32_t i = 0; i < n; ++i) {
        if (!c.Has(5)) return Fail(occ, "an occluder is cut short");
        const uint32_t count = MsReadU8(c), id = MsReadU32(c);
        if (!c.Has(uint64_t(count) * 12)) return Fail(occ, "an occluder's vertices are cut short");
        vertices.Truncate(0);
        vertices.SetCount(count, false);
        // The braces fix the order of evaluation, so the reads come as x, y, z.
        for (Vec3& v : vertices) v = {MsReadF32(c), MsReadF32(c), MsReadF32(c)};
        // The engine reads four vertices per occluder: any other count would misalign it.
        if (count != 4) {
            // The vertices are already consumed, so the cursor stands at the next record. A count
            // of 0 also ends here, before OccludersAdd's assertion.
            LogPrintfA(2, "OccludersImport: occluder %u has %u vertices, not 4; skipped", id, count);
            continue;
        }
        OccludersAdd(occ, id, count, vertices.Data());
    }
    return occ;
}

void OccludersGather(OccludersComponent* occ, const Vec3& eye, TArray<Vec3>* out, uint32_t* count) {
    ED_ASSERT(occ && out && count);
    if (occ->rebuild) {
        occ->rebuild = 0;
        // Insert only adds, so the old nodes must go first or occluders would be found twice.
        FreeTree(&occ->root);
        for (Occluder* o : occ->occluders) Insert(&occ->root, o);
    }
    TArray<Occluder*> found;
    Query(&occ->root, eye, kOccludersGatherRadius, &found);
    *count = found.Count();
    for (const Occluder* o : found)
        for (const Vec3& v : o->vertices) out->Add(v);
}

void OccludersToggleDisplay(OccludersComponent*) {
    LogPrintfA(0, "Occlusion plane rendering is only enabled for Dev. build versions.");
}
