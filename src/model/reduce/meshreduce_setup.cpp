// The reduction's records: building them from a triangle list, and finding them again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <memory>

#include "base/core/edassert.h"
#include "base/geom/math.h"
#include "graphics/fvf/grfvf.h"
#include "model/reduce/meshreduce_internal.h"

namespace meshreduce {

namespace {

// A record from the free list, else a new one at the end (the array may move: no
// record is held by reference across a call that makes one).
template <class Records>
uint32_t TakeRecord(Records* records, std::vector<uint32_t>* freeList) {
    if (!freeList->empty()) {
        const uint32_t id = freeList->back();
        freeList->pop_back();
        return id;
    }
    records->emplace_back();
    return uint32_t(records->size() - 1);
}
}  // namespace

void VertexUses::Init(const std::vector<uint32_t>& counts) {
    spans_.resize(counts.size());
    uint32_t at = 0;
    // Twice the room the input needs: collapses grow the kept vertices' arrays, and room
    // never written costs nothing.
    for (size_t v = 0; v < counts.size(); ++v) {
        spans_[v] = {at, 0, 2 * counts[v]};
        at += 2 * counts[v];
    }
    Reserve(at + at / 4 + 64);
    used_ = at;
}

void VertexUses::Reserve(size_t room) {
    BigBlock<uint32_t> pool = Uncleared<uint32_t>(room);
    if (pool_) std::copy(pool_.get(), pool_.get() + used_, pool.get());
    pool_ = std::move(pool);
    room_ = room;
}

void VertexUses::Grow(uint32_t v, uint32_t need) {
    Span& s = spans_[v];
    uint32_t room = s.room < 4 ? 8 : 2 * s.room;
    while (room < need) room *= 2;
    if (used_ + room > room_) Reserve(2 * (used_ + room));
    std::copy(pool_.get() + s.at, pool_.get() + s.at + s.count, pool_.get() + used_);
    s.at = uint32_t(used_);
    s.room = room;
    used_ += room;
}

namespace {

// The first of uses [from, count) that is a or b, else count: four at a time while four
// remain (never past count), so a long list costs a quarter of the steps and one exit.
uint32_t FindEither(const uint32_t* use, uint32_t from, uint32_t count, uint32_t a, uint32_t b) {
    const __m128i wantA = _mm_set1_epi32(int32_t(a)), wantB = _mm_set1_epi32(int32_t(b));
    for (; from + 4 <= count; from += 4) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(use + from));
        const __m128i match = _mm_or_si128(_mm_cmpeq_epi32(u, wantA), _mm_cmpeq_epi32(u, wantB));
        const int hit = _mm_movemask_ps(_mm_castsi128_ps(match));
        if (hit) return from + uint32_t(__builtin_ctz(uint32_t(hit)));
    }
    while (from < count && use[from] != a && use[from] != b) ++from;
    return from;
}

}  // namespace

void VertexUses::RemovePair(uint32_t v, uint32_t a, uint32_t b) {
    Span& s = spans_[v];
    uint32_t* use = pool_.get() + s.at;
    const uint32_t count = s.count;
    // Uses are unique: the two are found, then what lies between them moves down one
    // and what follows the second moves down two. A corner's two uses were added
    // together, so the second mostly follows the first.
    const uint32_t first = FindEither(use, 0, count, a, b);
    const uint32_t second = first + 1 < count && (use[first + 1] == a || use[first + 1] == b)
                                ? first + 1
                                : FindEither(use, first + 1, count, a, b);
    ED_ASSERT(second < count);
    std::copy(use + first + 1, use + second, use + first);
    std::copy(use + second + 1, use + count, use + second - 1);
    s.count = count - 2;
}

void VertexUses::MoveAll(uint32_t x, uint32_t y) {
    const uint32_t n = spans_[x].count;
    if (spans_[y].count + n > spans_[y].room) Grow(y, spans_[y].count + n);
    const uint32_t* from = pool_.get() + spans_[x].at;
    uint32_t* to = pool_.get() + spans_[y].at + spans_[y].count;
    for (uint32_t i = 0; i < n; ++i) to[i] = from[n - 1 - i];
    spans_[y].count += n;
    spans_[x].count = 0;
}

void EdgeQueue::Sift(uint32_t row, Row r) {
    // Plain pointers: the stores into rows_ would otherwise make both arrays be read again.
    Row* const heap = heap_;
    int32_t* const rows = rows_.data();
    const uint32_t count = Count();
    bool raised = false;
    while (row > 0) {
        const uint32_t parent = (row - 1) / 2;
        // Equal costs stay put, so the earlier entry stays nearer the top.
        if (!(r.cost < heap[parent].cost)) break;
        heap[row] = heap[parent];
        rows[heap[row].edge] = int32_t(row);
        row = parent;
        raised = true;
    }
    while (!raised) {
        uint32_t child = 2 * row + 1;
        if (child >= count) break;
        // The children's children share a line: asked for before this level waits.
        __builtin_prefetch(heap + 4 * size_t(row) + 3);
        if (child + 1 < count && heap[child + 1].cost < heap[child].cost) ++child;
        if (r.cost < heap[child].cost) break;
        heap[row] = heap[child];
        rows[heap[row].edge] = int32_t(row);
        row = child;
    }
    Place(row, r);
}

void EdgeQueue::Grow(uint32_t room) {
    // Blocks start on a line, so the unused first row puts the lines where Sift wants them.
    BigBlock<Row> block = Uncleared<Row>(size_t(room) + 1);
    if (count_) std::copy(heap_, heap_ + count_, block.get() + 1);
    block_ = std::move(block);
    heap_ = block_.get() + 1;
    room_ = room;
}

void EdgeQueue::Push(uint32_t edge) {
    if (count_ == room_) Grow(std::max<uint32_t>(64, 2 * room_));
    ++count_;
    Sift(count_ - 1, {(*edges_)[edge].cost, edge});
}

void EdgeQueue::Remove(uint32_t edge) {
    const uint32_t row = uint32_t(rows_[edge]);
    rows_[edge] = kNone;
    const Row last = heap_[--count_];
    if (row < count_) Sift(row, last);
}

uint32_t EdgeQueue::Pop() {
    const uint32_t edge = heap_[0].edge;
    Remove(edge);
    return edge;
}

void EdgeQueue::Update(uint32_t edge) {
    Sift(uint32_t(rows_[edge]), {(*edges_)[edge].cost, edge});
}

uint64_t Reducer::FaceKey(const uint32_t c[3]) {
    uint32_t lo = c[0], mid = c[1], hi = c[2];
    if (lo > mid) std::swap(lo, mid);
    if (mid > hi) std::swap(mid, hi);
    if (lo > mid) std::swap(lo, mid);
    return uint64_t(hi << 16 | lo) << 32 | uint64_t(mid) << 8;
}

int32_t Reducer::FindEdge(uint32_t a, uint32_t b) const {
    // An edge's half-edges all touch both its ends, so either list of uses will do.
    return uses_.Count(b) < uses_.Count(a) ? FindEdgeFrom(b, a) : FindEdgeFrom(a, b);
}

int32_t Reducer::FindEdgeFrom(uint32_t a, uint32_t b) const {
    // A half-edge whose corners moved but which still waits for its new edge has the old
    // key and is passed over.
    const uint32_t key = EdgeKey(a, b);
    const uint32_t* use = uses_.End(a);
    for (uint32_t n = uses_.Count(a); n > 0; --n) {
        const uint32_t u = *--use;
        if (Across(u) != b) continue;
        const uint32_t edge = UseEdge(u);
        if (edge != kUnlinked && edges_[edge].key == key) return int32_t(edge);
    }
    return kNone;
}

uint32_t Reducer::CreateEdge(uint32_t a, uint32_t b) {
    const uint32_t id = TakeRecord(&edges_, &freeEdges_);
    queue_.Fit(id + 1);
    Edge& e = edges_[id];
    e.key = EdgeKey(a, b);
    e.head = e.tail = kNone;
    e.count = 0;
    e.cost = 0.0f;
    e.flags = 0;
    e.removes = e.keeps = 0;
    e.stamp = 0;
    e.alive = true;
    return id;
}

void Reducer::LinkHalfEdge(uint32_t h, uint32_t edge) {
    Edge& e = edges_[edge];
    EdgeOf(h) = edge;
    ListAppend(heLinks_.get(), &e.head, &e.tail, h);
    ++e.count;
}

void Reducer::UnlinkHalfEdge(uint32_t h) {
    const uint32_t edge = EdgeOf(h);
    Edge& e = edges_[edge];
    EdgeOf(h) = kUnlinked;
    ListRemove(heLinks_.get(), &e.head, &e.tail, h);
    if (--e.count == 0) {
        if (queue_.Holds(edge)) queue_.Remove(edge);
        e.alive = false;
        freeEdges_.push_back(edge);
    }
}

// Joins t to the shared face of a triangle with its corners, or makes one with it; a
// triangle alone keeps none. Any such triangle shares t's first edge, and one waiting
// to be linked again still belongs to its old face, so it is passed over.
void Reducer::LinkTriangle(uint32_t t) {
    Tri& me = tris_[t];
    me.face = kNone;
    // The same corners give the same sum, so most others are told apart without the
    // sorted keys; t's own is made only when one is needed.
    const uint32_t sum = me.c[0] + me.c[1] + me.c[2];
    uint64_t key = 0;
    bool keyed = false;
    for (int32_t h = edges_[me.edge[0]].head; h != kNone; h = heLinks_[uint32_t(h)].next) {
        const uint32_t other = uint32_t(h) / 3;
        const uint32_t* c = tris_[other].c;
        if (other == t || tris_[other].stamp == pending_ || c[0] + c[1] + c[2] != sum) continue;
        if (!keyed) key = FaceKey(me.c), keyed = true;
        if (FaceKey(c) != key) continue;
        int32_t face = tris_[other].face;
        if (face == kNone) {
            face = int32_t(TakeRecord(&faces_, &freeFaces_));
            Face& f = faces_[uint32_t(face)];
            f = {kNone, kNone, 1, 0};
            ListAppend(triLinks_.get(), &f.head, &f.tail, other);
            tris_[other].face = face;
        }
        Face& f = faces_[uint32_t(face)];
        ListAppend(triLinks_.get(), &f.head, &f.tail, t);
        ++f.count;
        me.face = face;
        return;
    }
}

void Reducer::UnlinkTriangle(uint32_t t) {
    const int32_t face = tris_[t].face;
    if (face == kNone) return;
    tris_[t].face = kNone;
    Face& f = faces_[uint32_t(face)];
    ListRemove(triLinks_.get(), &f.head, &f.tail, t);
    if (--f.count == 1) {
        tris_[uint32_t(f.head)].face = kNone;
        freeFaces_.push_back(uint32_t(face));
    }
}

void Reducer::Plane(const float n[3], float d, float scale, float weight, Quadric* q) const {
    const float a[10] = {n[0] * n[0], n[0] * n[1], n[0] * n[2], n[0] * d, n[1] * n[1],
                         n[1] * n[2], n[1] * d,    n[2] * n[2], n[2] * d, d * d};
    for (int i = 0; i < 10; ++i) q->a[i] = a[i] * scale;
    q->w = weight;
    q->pad = 0.0f;
}

namespace {

void Normalise(float v[3]) {
    const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The table works on normal floats only; a degenerate vector stays zero.
    if (!(l2 >= std::numeric_limits<float>::min()) || !std::isfinite(l2)) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    const float r = FloatRsqrtTable(l2);
    v[0] *= r, v[1] *= r, v[2] *= r;
}

}  // namespace

void Reducer::TriangleNormal(const uint32_t c[3], float n[3], float* area) const {
    // Positions are read four floats at a time; the fourth lane is never used.
    const __m128 p0 = _mm_load_ps(verts_[c[0]].p), p1 = _mm_load_ps(verts_[c[1]].p), p2 = _mm_load_ps(verts_[c[2]].p);
    // The normal is (p2 - p1) x (p0 - p1), the area's (p1 - p0) x (p2 - p0).
    alignas(16) float normal[4];
    _mm_store_ps(normal, MeshCross(p1, p2, p0));
    n[0] = normal[0], n[1] = normal[1], n[2] = normal[2];
    const __m128 x = MeshCross(p0, p1, p2);
    *area = TableLength(MeshDot(x, x)) * 0.5f;
    Normalise(n);
}

Reducer::Reducer(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                 const uint16_t* indices, const MeshAdjacency* adjacency, float borderWeight, float seamWeight)
    : tex_((fvf & GrFvfTex0) != 0), borderWeight_(borderWeight), seamWeight_(seamWeight) {
    ED_ASSERT(vertices && indices && vertexCount && indexCount && indexCount % 3 == 0);
    ED_ASSERT(adjacency && adjacency->neighbourByIndex.Count() == indexCount &&
              adjacency->neighbourByPosition.Count() == indexCount);
    const uint32_t stride = GrFvfGetSize(fvf), uvAt = GrFvfGetSize(fvf & 0xFF), triangles = indexCount / 3;
    ED_ASSERT(stride >= 12);
    const auto* base = static_cast<const uint8_t*>(vertices);
    errors_.resize(vertexCount);
    verts_.resize(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        // Both arrays start zeroed.
        Vertex& p = verts_[v];
        p.group = kNone;
        std::memcpy(p.p, base + uint64_t(v) * stride, 12);
        if (tex_) std::memcpy(p.uv, base + uint64_t(v) * stride + uvAt, 8);
    }
    // Groups from outside the reduction are checked: a vertex joins its first group only.
    const TArray<uint16_t>& g = adjacency->coincidentGroups;
    for (uint32_t at = 0; at < g.Count();) {
        const uint32_t n = g[at];
        if (n < 2 || at + 1 + n > g.Count()) break;
        const uint32_t offset = uint32_t(groups_.size());
        groups_.push_back(0);
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t m = g[at + 1 + i];
            if (m < vertexCount && verts_[m].group == kNone) {
                verts_[m].group = int32_t(offset);
                groups_.push_back(m);
            }
        }
        groups_[offset] = uint16_t(groups_.size() - offset - 1);
        at += 1 + n;
    }
    for (Vertex& x : verts_)
        if (x.group != kNone && groups_[uint32_t(x.group)] < 2) x.group = kNone;

    // About one edge per two half-edges and some for an outline; the arrays grow if a
    // mesh has more.
    edges_.reserve(indexCount / 2 + indexCount / 32 + 16);
    queue_.Reserve(indexCount / 2 + indexCount / 32 + 16);
    triangles_ = triangles;
    tris_ = Uncleared<Tri>(triangles);
    std::vector<uint32_t> useCounts(vertexCount, 0);
    for (uint32_t t = 0; t < triangles; ++t) {
        Tri& x = tris_[t];
        for (uint32_t k = 0; k < 3; ++k) {
            x.c[k] = indices[3 * t + k];
            ED_ASSERT(x.c[k] < vertexCount);
            useCounts[x.c[k]] += 2;
        }
        x.face = kNone;
        x.stamp = 0;
    }
    uses_.Init(useCounts);
    triLinks_ = Uncleared<List>(triangles);
    heLinks_ = Uncleared<List>(indexCount);
    alive_.assign(triangles, true);
    living_ = triangles;
    // Counts checked above: read without a check per element.
    const int32_t* const byIndex = adjacency->neighbourByIndex.Data();
    const int32_t* const byPosition = adjacency->neighbourByPosition.Data();
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t* c = tris_[t].c;
        for (uint32_t k = 0; k < 3; ++k) {
            // The triangle's own uses come after its edges, so its own earlier edges are
            // looked at here.
            const uint32_t key = EdgeKey(c[k], c[(k + 1) % 3]);
            uint32_t edge = kUnlinked;
            for (uint32_t j = 0; j < k && edge == kUnlinked; ++j)
                if (edges_[tris_[t].edge[j]].key == key) edge = tris_[t].edge[j];
            // So is the triangle across this edge, when it came earlier: keys are unique,
            // so an edge of it with this key is the one a walk would find. The walk is
            // left for the rest (outlines, and edges run twice the same way).
            const int32_t across = byIndex[3 * t + k];
            if (edge == kUnlinked && across >= 0 && uint32_t(across) < t)
                for (uint32_t j = 0; j < 3 && edge == kUnlinked; ++j) {
                    const uint32_t candidate = tris_[uint32_t(across)].edge[j];
                    if (edges_[candidate].key == key) edge = candidate;
                }
            if (edge == kUnlinked) {
                const int32_t found = FindEdge(c[k], c[(k + 1) % 3]);
                edge = found != kNone ? uint32_t(found) : CreateEdge(c[k], c[(k + 1) % 3]);
            }
            if (byPosition[3 * t + k] == -1) edges_[edge].flags |= 2;
            if (byPosition[3 * t + k] != across) edges_[edge].flags |= 4;
            LinkHalfEdge(3 * t + k, edge);
        }
        LinkTriangle(t);
        float n[3], area;
        TriangleNormal(c, n, &area);
        const float* p0 = verts_[c[0]].p;
        Quadric q;
        Plane(n, -(n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]), area, area, &q);
        for (uint32_t k = 0; k < 3; ++k) AddQuadric(&errors_[c[k]].q, q);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t h = 3 * t + k;
            uses_.Add(c[k], 2 * h);
            uses_.Add(c[(k + 1) % 3], 2 * h + 1);
        }
    }
    if (tex_)
        for (uint32_t v = 0; v < vertexCount; ++v) {
            VertexError& x = errors_[v];
            const float w = x.q.w, *uv = verts_[v].uv;
            x.uvm[0] = w, x.uvm[1] = w * uv[0], x.uvm[2] = w * uv[1];
            x.uvm[3] = w * (uv[0] * uv[0] + uv[1] * uv[1]);
        }
    for (Edge& e : edges_) {
        if (!(e.flags & 6)) continue;
        const float scale = ((e.flags & 2) ? borderWeight_ : 0.0f) + ((e.flags & 4) ? seamWeight_ : 0.0f);
        for (int32_t h = e.head; h != kNone; h = heLinks_[uint32_t(h)].next) {
            const uint32_t t = uint32_t(h) / 3, k = uint32_t(h) % 3;
            const uint32_t* c = tris_[t].c;
            float n[3], area;
            TriangleNormal(c, n, &area);
            const float* P = verts_[c[k]].p;
            const float* Q = verts_[c[(k + 1) % 3]].p;
            const float d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
            float m[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]};
            Normalise(m);
            Quadric q;
            Plane(m, -(m[0] * P[0] + m[1] * P[1] + m[2] * P[2]), scale * area, area, &q);
            AddQuadric(&errors_[c[k]].q, q);
            AddQuadric(&errors_[c[(k + 1) % 3]].q, q);
        }
    }
    for (uint32_t at = 0; at < groups_.size(); at += 1 + groups_[at]) {
        const uint32_t n = groups_[at];
        Quadric sum{};
        float m[4] = {};
        for (uint32_t i = 0; i < n; ++i) {
            const VertexError& x = errors_[groups_[at + 1 + i]];
            AddQuadric(&sum, x.q);
            for (int j = 0; j < 4; ++j) m[j] += x.uvm[j];
        }
        for (uint32_t i = 0; i < n; ++i) {
            VertexError& x = errors_[groups_[at + 1 + i]];
            x.q = sum;
            std::memcpy(x.uvm, m, sizeof m);
        }
    }
}

void Reducer::Lock(uint32_t count, const uint16_t* locked) {
    for (uint32_t i = 0; i < count; ++i)
        if (locked[i] < verts_.size()) verts_[locked[i]].locked = true;
}

void Reducer::Output(TArray<uint16_t>* out) const {
    uint16_t* to = out->AddSpace(3 * living_);
    for (uint32_t t = 0; t < alive_.size(); ++t)
        if (alive_[t])
            for (uint32_t k = 0; k < 3; ++k) *to++ = uint16_t(tris_[t].c[k]);
}

uint32_t Reducer::EdgeFlags(uint16_t a, uint16_t b) const {
    const int32_t e = a < errors_.size() && b < errors_.size() ? FindEdge(a, b) : kNone;
    return e == kNone ? 0 : edges_[uint32_t(e)].flags;
}

}  // namespace meshreduce
