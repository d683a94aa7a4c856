// The sight build: one instance per placed model with hulls, bounds from the hulls'
// corners, a 2D tree that keeps large instances high and splits crowded cells, and
// the pre-order writing (high subtree first) of hulls, instances and nodes.
#include "path/sight/stbuild.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "model/instance/mdlinstance.h"
#include "path/sight/sight_internal.h"

namespace {
// Default reader behind kModelFiles. Opening the stream is what counts as success here; whether
// the three lists agree with each other is checked afterwards in ModelOf.
bool ReadModelHulls(const char16_t* name, TArray<uint32_t>* flags, TArray<uint32_t>* counts,
                    TArray<ModelCollisionPlane>* planes) {
    Handle file = ModelOpenCollision(name, nullptr);
    if (!file) return false;
    ModelReadCollisionHulls(file, flags, counts, planes);
    HandleClose(file);
    return true;
}
constexpr StModelSource kModelFiles{&ReadModelHulls};
// StSetModelSource swaps null for the default table, so this pointer is never null and ModelOf can
// use it without a check.
const StModelSource* g_source = &kModelFiles;

// One entry per folded model name, shared by all its instances. The planes of all hulls lie end to
// end, so hull h starts at the sum of the counts before it. listOffset stays -1 until WriteHulls
// has stored the model.
struct ModelHulls {
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    int cornerState = 0;  // 0 not computed, 1 computed, -1 none: no bounds for any instance
    std::vector<Vec3> corners;
    int64_t listOffset = -1;
};

// The model pointer belongs to Build::models and stays valid as that map grows, because the map
// holds unique_ptrs. The bounds mean nothing before Bounds has succeeded, and index stays -1 until
// WriteInstances gives the instance a record.
struct Instance {
    ModelHulls* model;
    float rows[3][4];  // model space to world
    uint32_t key;
    float minX, minY, maxX, maxY;
    int64_t index = -1;
};

// low and high are indices into Build::nodes and are set together, so a node has both children or
// neither. Axis 0 splits x and axis 1 splits y. offset is the node's byte position in the output,
// filled in by WriteNodes.
struct Node {
    float minX, minY, maxX, maxY, split;
    uint32_t axis, depth;
    int32_t low = -1, high = -1;
    std::vector<uint32_t> list;
    uint32_t offset = 0;
};

struct Build {
    std::unordered_map<std::u16string, std::unique_ptr<ModelHulls>> models;
    std::vector<Instance> instances;
    std::vector<Node> nodes;
};

// Only the letters a to z are folded, so Tree.x and TREE.X share one entry while accented letters
// stay distinct.
std::u16string FoldedName(const char16_t* name) {
    std::u16string s(name ? name : u"");
    for (char16_t& ch : s)
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
    return s;
}

// The entry is stored before the read, so a model that cannot be read is remembered with empty
// lists and not opened again for its next placement. Empty counts make StBuildRun skip the
// instance.
ModelHulls* ModelOf(Build& b, const char16_t* name) {
    std::unique_ptr<ModelHulls>& slot = b.models[FoldedName(name)];
    if (slot) return slot.get();
    slot = std::make_unique<ModelHulls>();
    ModelHulls& m = *slot;
    if (!name || !g_source->readHulls || !g_source->readHulls(name, &m.flags, &m.counts, &m.planes)) return &m;
    // Summed in 64 bits so that large counts cannot wrap round to a matching total. Hulls of 6 and
    // 8 planes need exactly 14 planes.
    uint64_t total = 0;
    for (uint32_t c : m.counts) total += c;
    if (m.flags.Count() != m.counts.Count() || total != m.planes.Count()) {
        LogPrintfA(2, "StBuild: a model's hull lists do not agree; it blocks no sight");
        m.flags.Truncate(0);
        m.counts.Truncate(0);
        m.planes.Truncate(0);
    }
    return &m;
}

Vec3 Cross(const ModelCollisionPlane& p, const ModelCollisionPlane& q) {
    return {p.b * q.c - p.c * q.b, p.c * q.a - p.a * q.c, p.a * q.b - p.b * q.a};
}
float Dot(const ModelCollisionPlane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z; }

// Every intersection of three planes that no plane of the hull has behind it.
bool HullCorners(const ModelCollisionPlane* planes, uint32_t m, std::vector<Vec3>* out) {
    // Fewer than three planes cannot meet in a point, so such a hull has no corner.
    if (m < 3) return false;
    bool any = false;
    // Every triple is tried once and each candidate is checked against all planes, so the cost
    // grows with the fourth power of m. A box has 20 triples: 12 contain a parallel pair and drop
    // out on the determinant, and 8 give its corners.
    for (uint32_t i = 0; i < m; ++i)
        for (uint32_t j = i + 1; j < m; ++j)
            for (uint32_t k = j + 1; k < m; ++k) {
                const Vec3 jk = Cross(planes[j], planes[k]), ki = Cross(planes[k], planes[i]),
                           ij = Cross(planes[i], planes[j]);
                const float det = Dot(planes[i], jk);
                if (det > -0.01f && det < 0.01f) continue;
                // Solves the three plane equations by Cramer's rule. For the planes x = 2, y = 3
                // and z = 4, with d of -2, -3 and -4, det is 1 and the point is (2, 3, 4).
                const float di = planes[i].d, dj = planes[j].d, dk = planes[k].d;
                const Vec3 p{-(di * jk.x + dj * ki.x + dk * ij.x) / det, -(di * jk.y + dj * ki.y + dk * ij.y) / det,
                             -(di * jk.z + dj * ki.z + dk * ij.z) / det};
                bool inside = true;
                // The candidate lies on three of these planes itself, so the tolerance keeps
                // rounding from rejecting it. Where more than three planes meet the same corner is
                // added repeatedly, which does not change the minimum or maximum in Bounds.
                for (uint32_t n = 0; n < m && inside; ++n)
                    inside = planes[n].a * p.x + planes[n].b * p.y + planes[n].c * p.z + planes[n].d <= 0.01f;
                if (!inside) continue;
                out->push_back(p);
                any = true;
            }
    return any;
}

// Runs the corner search at most once per model and remembers the outcome. One hull without
// corners refuses the whole model, since bounds from the remaining hulls would not cover it.
bool ModelCorners(ModelHulls& m) {
    if (m.cornerState) return m.cornerState > 0;
    // Set to failure first, so that each early return below leaves the refusal recorded.
    m.cornerState = -1;
    uint32_t first = 0;
    for (uint32_t h = 0; h < m.counts.Count(); ++h) {
        if (!HullCorners(m.planes.Data() + first, m.counts[h], &m.corners)) {
            m.corners.clear();
            return false;
        }
        first += m.counts[h];
    }
    if (m.corners.empty()) return false;
    m.cornerState = 1;
    return true;
}

// Moves every model corner to world space and takes the extent in x and y; height plays no part in
// the tree. The extremes of a convex hull lie at its corners, so the corners suffice for any
// rotation or scale.
bool Bounds(Instance& in) {
    if (!ModelCorners(*in.model)) return false;
    in.minX = in.minY = INFINITY;
    in.maxX = in.maxY = -INFINITY;
    for (const Vec3& q : in.model->corners) {
        const float x = in.rows[0][0] * q.x + in.rows[0][1] * q.y + in.rows[0][2] * q.z + in.rows[0][3];
        const float y = in.rows[1][0] * q.x + in.rows[1][1] * q.y + in.rows[1][2] * q.z + in.rows[1][3];
        in.minX = std::min(in.minX, x);
        in.maxX = std::max(in.maxX, x);
        in.minY = std::min(in.minY, y);
        in.maxY = std::max(in.maxY, y);
    }
    // Placements that transform to no finite footprint cannot be located in the tree.
    return std::isfinite(in.minX) && std::isfinite(in.maxX) && std::isfinite(in.minY) && std::isfinite(in.maxY);
}

// Splits at the middle of the rectangle along the axis, so x from 0 to 100 splits at 50. It
// returns an index because push_back may move the nodes, which also ends any Node reference a
// caller still holds.
uint32_t NewNode(Build& b, float minX, float minY, float maxX, float maxY, uint32_t axis, uint32_t depth) {
    Node n;
    n.minX = minX, n.minY = minY, n.maxX = maxX, n.maxY = maxY;
    n.axis = axis;
    n.depth = depth;
    n.split = axis ? (minY + maxY) / 2 : (minX + maxX) / 2;
    b.nodes.push_back(std::move(n));
    return uint32_t(b.nodes.size() - 1);
}

void Insert(Build& b, uint32_t node, uint32_t instance);

// Sends an instance to each child its extent reaches. With a split at 50, an extent of 50 to 60
// goes high, 40 to 50 goes low, and 40 to 60 goes to both, so one instance can be listed in
// several nodes.
void PassDown(Build& b, uint32_t node, uint32_t instance) {
    const Node& n = b.nodes[node];
    const Instance& in = b.instances[instance];
    const float lo = n.axis ? in.minY : in.minX, hi = n.axis ? in.maxY : in.maxX;
    // Copied out before the recursion: Insert may add nodes and move the vector, after which n
    // would dangle.
    const int32_t low = n.low, high = n.high;
    const float split = n.split;
    if (lo >= split) {
        Insert(b, uint32_t(high), instance);
    } else if (hi > split) {
        Insert(b, uint32_t(low), instance);
        Insert(b, uint32_t(high), instance);
    } else {
        Insert(b, uint32_t(low), instance);
    }
}

// Keeps the instance here if this is a leaf with room or if its footprint exceeds a quarter of the
// cell; otherwise it goes down. In a 100 by 100 cell the limit is 2500, so a 60 by 50 footprint
// stays and a 40 by 40 one moves on once the leaf is full. A leaf takes five instances, and any
// number at kStMaxDepth, which ends the recursion for instances stacked on one spot.
void Insert(Build& b, uint32_t node, uint32_t instance) {
    const Instance& in = b.instances[instance];
    {
        const Node& n = b.nodes[node];
        ED_ASSERT(n.minX <= n.maxX && n.minY <= n.maxY && in.minX <= in.maxX && in.minY <= in.maxY);
        const bool leaf = n.low < 0 && n.high < 0;
        const float area = (n.maxX - n.minX) * (n.maxY - n.minY);
        if ((leaf && (n.list.size() < 5 || n.depth >= kStMaxDepth)) ||
            (in.maxX - in.minX) * (in.maxY - in.minY) > area / 4) {
            b.nodes[node].list.push_back(instance);
            return;
        }
    }
    if (b.nodes[node].low < 0 && b.nodes[node].high < 0) {
        // A copy, because the two NewNode calls below may move the vector.
        const Node n = b.nodes[node];
        const uint32_t child = n.axis ^ 1, depth = n.depth + 1;
        const uint32_t low = n.axis ? NewNode(b, n.minX, n.minY, n.maxX, n.split, child, depth)
                                    : NewNode(b, n.minX, n.minY, n.split, n.maxY, child, depth);
        const uint32_t high = n.axis ? NewNode(b, n.minX, n.split, n.maxX, n.maxY, child, depth)
                                     : NewNode(b, n.split, n.minY, n.maxX, n.maxY, child, depth);
        b.nodes[node].low = int32_t(low);
        b.nodes[node].high = int32_t(high);
        std::vector<uint32_t> listed;
        // The list is emptied before it is handed out again, so a split node starts with none.
        // Large instances go down too; the children then apply their own area test.
        listed.swap(b.nodes[node].list);
        for (uint32_t other : listed) PassDown(b, node, other);
    }
    PassDown(b, node, instance);
}

// Visits a node, then its high subtree, then its low one. The three writers rely on this same
// order, and it places children after their parent, as CheckNodes demands. The callback must not
// add nodes, since it holds a reference into the vector.
template <class Fn>
void PreOrder(Build& b, int32_t node, Fn&& fn) {
    if (node < 0) return;
    fn(b.nodes[uint32_t(node)]);
    PreOrder(b, b.nodes[uint32_t(node)].high, fn);
    PreOrder(b, b.nodes[uint32_t(node)].low, fn);
}

void PatchU32(TArray<uint8_t>* out, uint32_t at, uint32_t v) { std::memcpy(out->Data() + at, &v, 4); }

// Writes each model reached from the tree once: the hull count, one offset per hull, then the
// hulls with flags, plane count and planes. For hulls of 6 and 4 planes starting at 0, the offsets
// fill bytes 4 to 11, the first hull starts at 12 and takes 8 + 96 bytes, and the second starts at
// 116.
void WriteHulls(Build& b, TArray<uint8_t>* out) {
    PreOrder(b, 0, [&](Node& n) {
        for (uint32_t i : n.list) {
            ModelHulls& m = *b.instances[i].model;
            if (m.listOffset >= 0) continue;
            m.listOffset = out->Count();
            ED_ASSERT(m.counts.Count() > 0);
            MsWriteU32(out, m.counts.Count());
            const uint32_t entries = out->Count();
            // Placeholders: a hull's offset is known only once the hulls before it are written, so
            // each is patched in the loop below.
            for (uint32_t k = 0; k < m.counts.Count(); ++k) MsWriteU32(out, 0);
            uint32_t first = 0;
            for (uint32_t k = 0; k < m.counts.Count(); ++k) {
                ED_ASSERT(m.counts[k] > 0);
                PatchU32(out, entries + 4 * k, out->Count());
                MsWriteU32(out, m.flags[k] & 0xF);
                MsWriteU32(out, m.counts[k]);
                for (uint32_t p = first; p < first + m.counts[k]; ++p) {
                    MsWriteF32(out, m.planes[p].a);
                    MsWriteF32(out, m.planes[p].b);
                    MsWriteF32(out, m.planes[p].c);
                    MsWriteF32(out, m.planes[p].d);
                }
                first += m.counts[k];
            }
        }
    });
}

// World to model space: the inverse of the forward rows when they can be inverted.
void InvertRows(const float f[3][4], float out[3][4]) {
    const float a = f[0][0], b = f[0][1], c = f[0][2], d = f[1][0], e = f[1][1], g = f[1][2], h = f[2][0],
                i = f[2][1], k = f[2][2];
    const float det = a * (e * k - g * i) - b * (d * k - g * h) + c * (d * i - e * h);
    if (!(det > 1e-8f)) {
        std::memcpy(out, f, sizeof(float) * 12);
        return;
    }
    // The adjugate divided by the determinant. The translation is then the negated inverse applied
    // to the old one: a scale of 2 with an x offset of 10 gives the row 0.5, 0, 0, -5, which takes
    // world x 14 back to model x 2.
    const float inv[3][3] = {{(e * k - g * i) / det, (c * i - b * k) / det, (b * g - c * e) / det},
                             {(g * h - d * k) / det, (a * k - c * h) / det, (c * d - a * g) / det},
                             {(d * i - e * h) / det, (b * h - a * i) / det, (a * e - b * d) / det}};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) out[r][col] = inv[r][col];
        out[r][3] = -(inv[r][0] * f[0][3] + inv[r][1] * f[1][3] + inv[r][2] * f[2][3]);
    }
}

// Gives each listed instance one record, however many nodes list it. Hulls must be written first,
// because the record stores the model's list offset.
void WriteInstances(Build& b, TArray<uint8_t>* out) {
    PreOrder(b, 0, [&](Node& n) {
        for (uint32_t i : n.list) {
            Instance& in = b.instances[i];
            if (in.index >= 0) continue;
            ED_ASSERT(out->Count() % kStInstanceSize == 0 && in.model->listOffset >= 0);
            // The record number follows from the bytes written so far: at 112 bytes the next
            // instance is number 2.
            in.index = out->Count() / kStInstanceSize;
            float rows[3][4];
            InvertRows(in.rows, rows);
            MsWriteU32(out, uint32_t(in.model->listOffset));
            for (auto& row : rows)
                for (float v : row) MsWriteF32(out, v);
            MsWriteU32(out, in.key);
        }
    });
}

// Needs the instance indices from WriteInstances. The first pass writes the records and notes
// their offsets; the second fills in the child offsets, which lie further on and were unknown. A
// child offset of 0 means no child, which is unambiguous because the root sits at 0.
void WriteNodes(Build& b, TArray<uint8_t>* out) {
    PreOrder(b, 0, [&](Node& n) {
        n.offset = out->Count();
        MsWriteU32(out, 0);
        MsWriteU32(out, 0);
        MsWriteF32(out, n.split);
        MsWriteU32(out, uint32_t(n.list.size()));
        for (uint32_t i : n.list) MsWriteU32(out, uint32_t(b.instances[i].index));
    });
    PreOrder(b, 0, [&](Node& n) {
        if (n.low >= 0) PatchU32(out, n.offset, b.nodes[uint32_t(n.low)].offset);
        if (n.high >= 0) PatchU32(out, n.offset + 4, b.nodes[uint32_t(n.high)].offset);
    });
}

void AddInstance(Build& b, const StPlacement& p, const Vec3& forward, uint32_t key) {
    Instance in{};
    in.model = ModelOf(b, p.name);
    in.key = key;
    ModelBuildTransformRows(&p.position, &forward, &p.up, p.scale, in.rows);
    b.instances.push_back(in);
}
}  // namespace

void StSetModelSource(const StModelSource* source) { g_source = source ? source : &kModelFiles; }

// Collects all instances before inserting any, so the references Insert takes into that vector
// hold. Instances without hulls or finite bounds never enter the tree and so never reach the
// output.
void StBuildRun(const MapRect& rect, uint32_t propCount, const StPlacement* props, uint32_t zoneCount,
                const StPlacement* zones, StBuildOutput* out) {
    Build b;
    // The root must be node 0 with axis 0: the writers start from that index, and the query starts
    // at offset 0 on x. It is written even when nothing is placed, so the node bytes are never
    // empty.
    NewNode(b, rect.minX, rect.minY, rect.maxX, rect.maxY, 0, 0);
    // Props from last to first, then the zone placements in their order.
    for (uint32_t i = propCount; i-- > 0;)
        if (!(props[i].flags & kStPropNoSight)) AddInstance(b, props[i], props[i].forward, props[i].key);
    for (uint32_t i = 0; i < zoneCount; ++i) AddInstance(b, zones[i], Vec3{0, 1, 0}, kStNoKey);
    for (uint32_t i = 0; i < b.instances.size(); ++i) {
        Instance& in = b.instances[i];
        if (in.model->counts.Count() && Bounds(in)) Insert(b, 0, i);
    }
    // The order is fixed: instances store hull offsets, and nodes store instance indices.
    WriteHulls(b, &out->hulls);
    WriteInstances(b, &out->instances);
    WriteNodes(b, &out->nodes);
}

// Appends to out, which may already hold other data. A bad header leaves out untouched, and a
// missing end tag cuts it back to its length on entry.
bool StBloat(const MapRect& rect, uint32_t propCount, const StPlacement* props, uint32_t zoneCount,
             const StPlacement* zones, uint32_t size, const void* source, TArray<uint8_t>* out) {
    ED_ASSERT(out && (source || size == 0));
    if (!out || !source) return false;
    MsCursor c = MsCursorOver(source, size);
    if (!c.Has(8) || MsReadU32(c) != kStMagic || MsReadU32(c) != kStVersion) {
        LogPrintfA(2, "StBloat: the source does not begin with the sight header");
        return false;
    }
    const uint32_t start = out->Count();
    MsWriteU32(out, kStMagic);
    MsWriteU32(out, kStVersion);
    StBuildOutput built;
    StBuildRun(rect, propCount, props, zoneCount, zones, &built);
    const TArray<uint8_t>* parts[3] = {&built.nodes, &built.instances, &built.hulls};
    // Tags 0, 1 and 2 are nodes, instances and hulls, the order in which Read expects them.
    for (uint32_t tag = 0; tag < 3; ++tag) {
        MsChunkWriteBegin(MapFormBloated, tag, parts[tag]->Count(), nullptr, out);
        if (parts[tag]->Count()) std::memcpy(out->AddSpace(parts[tag]->Count()), parts[tag]->Data(), parts[tag]->Count());
    }
    if (!MsChunkReadTag(MapFormStripped, c, 255)) {
        LogPrintfA(2, "StBloat: the source's end tag is missing");
        out->Truncate(start);
        return false;
    }
    MsChunkWriteBegin(MapFormBloated, 255, 0, nullptr, out);
    return true;
}
