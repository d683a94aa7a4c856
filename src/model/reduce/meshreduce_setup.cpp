// The reduction's records: building them from a triangle list, and the key maps.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/core/edassert.h"
#include "base/geom/math.h"
#include "graphics/fvf/grfvf.h"
#include "model/reduce/meshreduce_internal.h"

namespace meshreduce {

namespace {

constexpr uint64_t kEmpty = ~0ull;

// A record from the free list, else the next of the array reserved once: a collapse
// step holds its edge by pointer, so the array must never move.
template <class T>
uint32_t TakeRecord(std::vector<T>* records, std::vector<uint32_t>* freeList) {
    if (!freeList->empty()) {
        const uint32_t id = freeList->back();
        freeList->pop_back();
        return id;
    }
    ED_ASSERT_MSG(records->size() < records->capacity(), "Mesh reduction record capacity exceeded");
    records->emplace_back();
    return uint32_t(records->size() - 1);
}
constexpr uint64_t kErased = ~0ull - 1;

}  // namespace

void KeyMap::Reserve(uint32_t count) {
    uint32_t capacity = 16;
    while (capacity < count * 2 + 16) capacity <<= 1;
    Rebuild(capacity);
}

uint32_t KeyMap::Slot(uint64_t key) const {
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & uint32_t(keys_.size() - 1);
}

int32_t KeyMap::Find(uint64_t key) const {
    for (uint32_t s = Slot(key);; s = (s + 1) & uint32_t(keys_.size() - 1)) {
        if (keys_[s] == key) return int32_t(values_[s]);
        if (keys_[s] == kEmpty) return kNone;
    }
}

void KeyMap::Insert(uint64_t key, uint32_t value) {
    // Erased slots count as used, so a long run of collapses rebuilds now and then.
    if ((used_ + 1) * 4 > keys_.size() * 3) Rebuild(live_ * 4 > keys_.size() ? uint32_t(keys_.size() * 2) : uint32_t(keys_.size()));
    uint32_t s = Slot(key);
    while (keys_[s] != kEmpty && keys_[s] != kErased) s = (s + 1) & uint32_t(keys_.size() - 1);
    if (keys_[s] == kEmpty) ++used_;
    keys_[s] = key;
    values_[s] = value;
    ++live_;
}

void KeyMap::Erase(uint64_t key) {
    for (uint32_t s = Slot(key);; s = (s + 1) & uint32_t(keys_.size() - 1)) {
        if (keys_[s] == kEmpty) return;
        if (keys_[s] == key) {
            keys_[s] = kErased;
            --live_;
            return;
        }
    }
}

void KeyMap::Rebuild(uint32_t capacity) {
    std::vector<uint64_t> keys(capacity, kEmpty);
    std::vector<uint32_t> values(capacity);
    keys.swap(keys_);
    values.swap(values_);
    live_ = used_ = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != kEmpty && keys[i] != kErased) Insert(keys[i], values[i]);
}

void EdgeQueue::Sift(uint32_t row, Row r) {
    const uint32_t count = Count();
    bool raised = false;
    while (row > 0) {
        const uint32_t parent = (row - 1) / 2;
        // Equal costs stay put, so the earlier entry stays nearer the top.
        if (!(r.cost < heap_[parent].cost)) break;
        Place(row, heap_[parent]);
        row = parent;
        raised = true;
    }
    while (!raised) {
        uint32_t child = 2 * row + 1;
        if (child >= count) break;
        if (child + 1 < count && heap_[child + 1].cost < heap_[child].cost) ++child;
        if (r.cost < heap_[child].cost) break;
        Place(row, heap_[child]);
        row = child;
    }
    Place(row, r);
}

void EdgeQueue::Push(uint32_t edge) {
    heap_.push_back({});
    Sift(Count() - 1, {(*edges_)[edge].cost, edge});
}

void EdgeQueue::Remove(uint32_t edge) {
    Edge& e = (*edges_)[edge];
    const uint32_t row = uint32_t(e.row);
    e.row = kNone;
    const Row last = heap_.back();
    heap_.pop_back();
    if (row < Count()) Sift(row, last);
}

uint32_t EdgeQueue::Pop() {
    const uint32_t edge = heap_[0].edge;
    Remove(edge);
    return edge;
}

void EdgeQueue::Update(uint32_t edge) {
    const Edge& e = (*edges_)[edge];
    Sift(uint32_t(e.row), {e.cost, edge});
}

uint64_t Reducer::FaceKey(const uint32_t c[3]) {
    uint32_t lo = c[0], mid = c[1], hi = c[2];
    if (lo > mid) std::swap(lo, mid);
    if (mid > hi) std::swap(mid, hi);
    if (lo > mid) std::swap(lo, mid);
    return uint64_t(hi << 16 | lo) << 32 | uint64_t(mid) << 8;
}

uint32_t Reducer::FindOrCreateEdge(uint32_t a, uint32_t b) {
    const uint32_t key = EdgeKey(a, b);
    const int32_t found = edgeMap_.Find(key);
    if (found != kNone) return uint32_t(found);
    const uint32_t id = TakeRecord(&edges_, &freeEdges_);
    Edge& e = edges_[id];
    e.key = key;
    e.head = e.tail = kNone;
    e.count = 0;
    e.cost = 0.0f;
    e.flags = 0;
    e.removes = e.keeps = 0;
    e.stamp = 0;
    e.alive = true;
    e.row = kNone;
    edgeMap_.Insert(key, id);
    return id;
}

uint32_t Reducer::FindOrCreateFace(const uint32_t c[3]) {
    const uint64_t key = FaceKey(c);
    const int32_t found = faceMap_.Find(key);
    if (found != kNone) return uint32_t(found);
    const uint32_t id = TakeRecord(&faces_, &freeFaces_);
    faces_[id] = {key, kNone, kNone, 0, 0, true};
    faceMap_.Insert(key, id);
    return id;
}

void Reducer::LinkHalfEdge(uint32_t h, uint32_t edge) {
    Edge& e = edges_[edge];
    edgeOf_[h] = edge;
    ListAppend(&heLinks_, &e.head, &e.tail, h);
    ++e.count;
}

void Reducer::UnlinkHalfEdge(uint32_t h) {
    Edge& e = edges_[edgeOf_[h]];
    ListRemove(&heLinks_, &e.head, &e.tail, h);
    if (--e.count == 0) {
        if (e.row != kNone) queue_.Remove(edgeOf_[h]);
        e.alive = false;
        edgeMap_.Erase(e.key);
        freeEdges_.push_back(edgeOf_[h]);
    }
}

void Reducer::LinkTriangle(uint32_t t, uint32_t face) {
    Face& f = faces_[face];
    faceOf_[t] = face;
    ListAppend(&triLinks_, &f.head, &f.tail, t);
    ++f.count;
}

void Reducer::UnlinkTriangle(uint32_t t) {
    Face& f = faces_[faceOf_[t]];
    ListRemove(&triLinks_, &f.head, &f.tail, t);
    if (--f.count == 0) {
        f.alive = false;
        faceMap_.Erase(f.key);
        freeFaces_.push_back(faceOf_[t]);
    }
}

void Reducer::LinkUse(uint32_t use, uint32_t vertex) {
    Vertex& v = verts_[vertex];
    useLinks_[use] = {kNone, v.uses};
    if (v.uses != kNone) useLinks_[uint32_t(v.uses)].prev = int32_t(use);
    v.uses = int32_t(use);
}

void Reducer::UnlinkUse(uint32_t use, uint32_t vertex) {
    const List l = useLinks_[use];
    if (l.prev != kNone) useLinks_[uint32_t(l.prev)].next = l.next;
    else verts_[vertex].uses = l.next;
    if (l.next != kNone) useLinks_[uint32_t(l.next)].prev = l.prev;
}

uint32_t Reducer::UseVertex(uint32_t use) const {
    const uint32_t h = use >> 1, t = h / 3, k = h % 3;
    return corners_[3 * t + ((use & 1) ? (k + 1) % 3 : k)];
}

void Reducer::Plane(const float n[3], float d, float scale, float weight, Quadric* q) const {
    const float a[10] = {n[0] * n[0], n[0] * n[1], n[0] * n[2], n[0] * d, n[1] * n[1],
                         n[1] * n[2], n[1] * d,    n[2] * n[2], n[2] * d, d * d};
    for (int i = 0; i < 10; ++i) q->a[i] = a[i] * scale;
    q->w = weight;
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

void AddQuadric(Quadric* to, const Quadric& q) {
    for (int i = 0; i < 10; ++i) to->a[i] += q.a[i];
    to->w += q.w;
}

}  // namespace

float TableLength(float l2) {
    return l2 >= std::numeric_limits<float>::min() && std::isfinite(l2) ? FloatSqrtTable(l2) : (l2 > 0 ? l2 : 0.0f);
}

void Reducer::TriangleNormal(const uint32_t c[3], float n[3], float* area) const {
    const float* p0 = verts_[c[0]].p;
    const float* p1 = verts_[c[1]].p;
    const float* p2 = verts_[c[2]].p;
    const float a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const float b[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    const float e[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float f[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float x[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    *area = TableLength(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) * 0.5f;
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
    verts_.resize(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        Vertex& x = verts_[v];
        std::memset(&x, 0, sizeof x);
        std::memcpy(x.p, base + uint64_t(v) * stride, 12);
        if (tex_) std::memcpy(x.uv, base + uint64_t(v) * stride + uvAt, 8);
        x.group = kNone;
        x.uses = kNone;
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

    edges_.reserve(indexCount);
    queue_.Reserve(indexCount);
    faces_.reserve(triangles);
    // About one edge per two half-edges; the map grows if a mesh has more.
    edgeMap_.Reserve(indexCount / 2);
    faceMap_.Reserve(triangles);
    corners_.assign(indices, indices + indexCount);
    for (uint32_t c : corners_) ED_ASSERT(c < vertexCount);
    faceOf_.resize(triangles);
    alive_.assign(triangles, true);
    triStamp_.assign(triangles, 0);
    heStamp_.assign(indexCount, 0);
    edgeOf_.resize(indexCount);
    heLinks_.resize(indexCount);
    triLinks_.resize(triangles);
    useLinks_.resize(2 * size_t(indexCount));
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t* c = &corners_[3 * t];
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t edge = FindOrCreateEdge(c[k], c[(k + 1) % 3]);
            const int32_t byPos = adjacency->neighbourByPosition[3 * t + k];
            if (byPos == -1) edges_[edge].flags |= 2;
            if (byPos != adjacency->neighbourByIndex[3 * t + k]) edges_[edge].flags |= 4;
            LinkHalfEdge(3 * t + k, edge);
        }
        LinkTriangle(t, FindOrCreateFace(c));
        float n[3], area;
        TriangleNormal(c, n, &area);
        const float* p0 = verts_[c[0]].p;
        Quadric q;
        Plane(n, -(n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]), area, area, &q);
        for (uint32_t k = 0; k < 3; ++k) AddQuadric(&verts_[c[k]].q, q);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t h = 3 * t + k;
            LinkUse(2 * h, c[k]);
            LinkUse(2 * h + 1, c[(k + 1) % 3]);
        }
    }
    if (tex_)
        for (Vertex& x : verts_) {
            const float w = x.q.w;
            x.uvm[0] = w, x.uvm[1] = w * x.uv[0], x.uvm[2] = w * x.uv[1];
            x.uvm[3] = w * (x.uv[0] * x.uv[0] + x.uv[1] * x.uv[1]);
        }
    for (Edge& e : edges_) {
        if (!(e.flags & 6)) continue;
        const float scale = ((e.flags & 2) ? borderWeight_ : 0.0f) + ((e.flags & 4) ? seamWeight_ : 0.0f);
        for (int32_t h = e.head; h != kNone; h = heLinks_[uint32_t(h)].next) {
            const uint32_t t = uint32_t(h) / 3, k = uint32_t(h) % 3;
            const uint32_t* c = &corners_[3 * t];
            float n[3], area;
            TriangleNormal(c, n, &area);
            const float* P = verts_[c[k]].p;
            const float* Q = verts_[c[(k + 1) % 3]].p;
            const float d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
            float m[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]};
            Normalise(m);
            Quadric q;
            Plane(m, -(m[0] * P[0] + m[1] * P[1] + m[2] * P[2]), scale * area, area, &q);
            AddQuadric(&verts_[c[k]].q, q);
            AddQuadric(&verts_[c[(k + 1) % 3]].q, q);
        }
    }
    for (uint32_t at = 0; at < groups_.size(); at += 1 + groups_[at]) {
        const uint32_t n = groups_[at];
        Quadric sum{};
        float m[4] = {};
        for (uint32_t i = 0; i < n; ++i) {
            const Vertex& x = verts_[groups_[at + 1 + i]];
            AddQuadric(&sum, x.q);
            for (int j = 0; j < 4; ++j) m[j] += x.uvm[j];
        }
        for (uint32_t i = 0; i < n; ++i) {
            Vertex& x = verts_[groups_[at + 1 + i]];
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
    for (uint32_t t = 0; t < alive_.size(); ++t)
        if (alive_[t])
            for (uint32_t k = 0; k < 3; ++k) out->Add(uint16_t(corners_[3 * t + k]));
}

uint32_t Reducer::EdgeFlags(uint16_t a, uint16_t b) const {
    const int32_t e = edgeMap_.Find(EdgeKey(a, b));
    return e == kNone ? 0 : edges_[uint32_t(e)].flags;
}

}  // namespace meshreduce
