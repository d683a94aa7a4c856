// The reduction's state: vertices, edges, shared faces and each vertex's uses (two per
// half-edge touching it), in arrays reserved once per call. Edges and shared faces are
// found by walking a vertex's uses rather than through maps: the walk stays in a few
// cache lines, where a map lookup misses on nearly every call.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <immintrin.h>
#include <memory>
#include <vector>

#include "base/geom/math.h"
#include "platform/os/osbigmem.h"

#include "model/reduce/meshadj.h"

namespace meshreduce {

constexpr int32_t kNone = -1;

// The large working arrays sit in blocks the system may back with huge pages: they are
// reached in collapse order, that is at random, and each miss would also miss the
// address translation with small pages.
template <class T>
using BigArray = std::vector<T, OsBigAllocator<T>>;
template <class T>
using BigBlock = std::unique_ptr<T[], OsBigDelete<T>>;
// Storage filled before it is read: not cleared first.
template <class T>
BigBlock<T> Uncleared(size_t count) {
    return BigBlock<T>(static_cast<T*>(OsBigAlloc(count * sizeof(T))), OsBigDelete<T>{count});
}

// Padded to three vectors so that sums go a vector at a time; each lane adds as the
// lone float would, so the sums are the same to the bit. The pad is never read.
struct alignas(16) Quadric {
    float a[10];
    float w;
    float pad;
};
inline void AddQuadric(Quadric* to, const Quadric& q) {
    for (int i = 0; i < 12; i += 4)
        _mm_store_ps(to->a + i, _mm_add_ps(_mm_load_ps(to->a + i), _mm_load_ps(q.a + i)));
}

// The normal (p1 - p0) x (p2 - p0) of three positions held in the first three lanes,
// four lanes at once: each lane goes through the same operations in the same order as
// one component written out alone, so the results are the same to the bit.
inline __m128 MeshCross(__m128 p0, __m128 p1, __m128 p2) {
    const __m128 e = _mm_sub_ps(p1, p0), f = _mm_sub_ps(p2, p0);
    const __m128 eNext = _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 fNext = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 0, 2, 1));
    // Lane i holds e_i f_(i+1) - e_(i+1) f_i, the component i + 2 of the normal.
    const __m128 n = _mm_sub_ps(_mm_mul_ps(e, fNext), _mm_mul_ps(eNext, f));
    return _mm_shuffle_ps(n, n, _MM_SHUFFLE(3, 0, 2, 1));
}
// a0 b0 + a1 b1 + a2 b2, summed in that order.
inline float MeshDot(__m128 a, __m128 b) {
    const __m128 p = _mm_mul_ps(a, b);
    const __m128 s = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(p, p)));
}

// Each vertex's uses as one array in a shared pool, newest last: walking from the back
// visits them newest first. A full array moves to the pool's end with twice the room.
class VertexUses {
public:
    void Init(const std::vector<uint32_t>& counts);
    uint32_t Count(uint32_t v) const { return spans_[v].count; }
    // Just past the newest use: walking down from here visits the newest first.
    const uint32_t* End(uint32_t v) const { return pool_.get() + spans_[v].at + spans_[v].count; }
    void Add(uint32_t v, uint32_t use) {
        if (spans_[v].count == spans_[v].room) Grow(v, spans_[v].count + 1);
        pool_[spans_[v].at + spans_[v].count++] = use;
    }
    void PrefetchSpan(uint32_t v) const { __builtin_prefetch(&spans_[v]); }
    void Prefetch(uint32_t v) const { __builtin_prefetch(pool_.get() + spans_[v].at); }
    // Both uses, which must be there (the rest keep their order).
    void RemovePair(uint32_t v, uint32_t a, uint32_t b);
    // Moves x's uses onto y, each becoming y's newest in turn.
    void MoveAll(uint32_t x, uint32_t y);

private:
    struct Span {
        uint32_t at, count, room;
    };
    void Grow(uint32_t v, uint32_t need);
    void Reserve(size_t room);
    std::vector<Span> spans_;
    BigBlock<uint32_t> pool_;  // room never written is never cleared either
    size_t used_ = 0, room_ = 0;
};

// What the fold test and the loop read, apart from the error terms.
struct alignas(32) Vertex {
    float p[3];
    float uv[2];
    int32_t group;  // offset of the group's count in the coincident groups, or -1
    bool locked, removed;
};

struct alignas(64) VertexError {
    Quadric q;
    float uvm[4];  // w, w u, w v, w (u^2 + v^2)
};

// Aligned to its size so that no record straddles two cache lines: large blocks come
// from the allocator 16 bytes past a page, which would split every other edge.
struct alignas(32) Edge {
    uint32_t key;
    int32_t head, tail;  // half-edges
    uint32_t count;
    float cost;
    uint32_t stamp;
    uint16_t removes, keeps;
    uint8_t flags;  // 2 border, 4 seam
    bool alive;
};

// Binary heap of (cost, edge) rows; each edge's row is kept, so a changed cost sifts
// from where the edge stands instead of leaving and re-entering the queue.
class EdgeQueue {
public:
    explicit EdgeQueue(BigArray<Edge>* edges) : edges_(edges) {}
    void Reserve(uint32_t edges) {
        Grow(edges);
        rows_.assign(edges, kNone);
    }
    void Fit(uint32_t edges) {
        if (rows_.size() < edges) rows_.resize(std::max<size_t>(edges, 2 * rows_.size()), kNone);
    }
    uint32_t Count() const { return count_; }
    bool Holds(uint32_t edge) const { return rows_[edge] != kNone; }
    // A queued edge's row, then its parent's and children's, ahead of a change of its cost.
    void PrefetchRow(uint32_t edge) const { __builtin_prefetch(&rows_[edge]); }
    void PrefetchPlace(uint32_t edge) const {
        const int32_t row = rows_[edge];
        if (row == kNone) return;
        __builtin_prefetch(&heap_[row > 0 ? (uint32_t(row) - 1) / 2 : 0]);
        // A changed cost mostly sinks: the rows two and three levels down (a line each)
        // as well, since the walk down would otherwise wait on each in turn.
        __builtin_prefetch(&heap_[std::min<uint32_t>(2 * uint32_t(row) + 1, count_ - 1)]);
        __builtin_prefetch(&heap_[std::min<uint32_t>(4 * uint32_t(row) + 3, count_ - 1)]);
        __builtin_prefetch(&heap_[std::min<uint32_t>(8 * uint32_t(row) + 7, count_ - 1)]);
    }
    float TopCost() const { return heap_[0].cost; }
    uint32_t TopEdge() const { return heap_[0].edge; }
    uint32_t Pop();
    void Push(uint32_t edge);
    void Remove(uint32_t edge);
    void Update(uint32_t edge);

private:
    struct Row {
        float cost;
        uint32_t edge;
    };
    void Place(uint32_t row, Row r) {
        heap_[row] = r;
        rows_[r.edge] = int32_t(row);
    }
    void Sift(uint32_t row, Row r);
    void Grow(uint32_t room);
    BigArray<Edge>* edges_;
    // Row 0 sits one row into a cache line (the line's first row is never used), so
    // from row 1 on a row's two children share a line, its four grandchildren half of
    // one and its eight great-grandchildren a whole one: a sift touches one line a level.
    BigBlock<Row> block_;
    Row* heap_ = nullptr;
    uint32_t count_ = 0, room_ = 0;
    BigArray<int32_t> rows_;  // per edge, -1 when not queued
};

// Faces held by two or more triangles with the same corners (duplicates in the input, or
// made by collapses); a triangle alone on its face has none.
struct Face {
    int32_t head, tail;  // triangles, oldest link first
    uint32_t count;
    uint32_t stamp;
};

// A triangle's current corners, the edges of its half-edges (k: corner k to k + 1),
// its shared face or -1, and a visit mark; what the walks around a vertex read.
struct alignas(32) Tri {
    uint32_t c[3];
    uint32_t edge[3];
    int32_t face;
    uint32_t stamp;
};

struct List {
    int32_t prev, next;
};

// Index-linked lists over an array of links: append at the tail, remove from anywhere.
inline void ListAppend(List* links, int32_t* head, int32_t* tail, uint32_t item) {
    links[item] = {*tail, kNone};
    if (*tail != kNone) links[uint32_t(*tail)].next = int32_t(item);
    else *head = int32_t(item);
    *tail = int32_t(item);
}
inline void ListRemove(List* links, int32_t* head, int32_t* tail, uint32_t item) {
    const List l = links[item];
    if (l.prev != kNone) links[uint32_t(l.prev)].next = l.next;
    else *head = l.next;
    if (l.next != kNone) links[uint32_t(l.next)].prev = l.prev;
    else *tail = l.prev;
}

// Square root through the base library's table, 0 for what the table cannot take.
inline float TableLength(float l2) {
    return l2 >= std::numeric_limits<float>::min() && std::isfinite(l2) ? FloatSqrtTable(l2) : (l2 > 0 ? l2 : 0.0f);
}

class Reducer {
public:
    Reducer(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount, const uint16_t* indices,
            const MeshAdjacency* adjacency, float borderWeight, float seamWeight);
    void Lock(uint32_t count, const uint16_t* locked);
    // maxError for the error variant, steps for the count variant.
    void Run(bool byCount, float maxError, uint32_t steps);
    void Output(TArray<uint16_t>* out) const;
    uint32_t EdgeFlags(uint16_t a, uint16_t b) const;

private:
    static constexpr uint32_t kUnlinked = ~0u;  // a half-edge between two edges
    static uint64_t FaceKey(const uint32_t c[3]);
    static uint32_t EdgeKey(uint32_t a, uint32_t b) { return a < b ? (a << 16 | b) : (b << 16 | a); }
    // The end of a keyed edge that is not v.
    static uint32_t EdgeKeyOther(uint32_t key, uint32_t v) { return (key >> 16) == v ? (key & 0xFFFF) : key >> 16; }
    uint32_t& Corner(uint32_t h) const { return tris_[h / 3].c[h % 3]; }
    uint32_t& EdgeOf(uint32_t h) const { return tris_[h / 3].edge[h % 3]; }
    static uint32_t NextOf(uint32_t h) { return h % 3 == 2 ? h - 2 : h + 1; }
    // A use is 6 t + 2 k + end: the start (end 0) or the end (end 1) of half-edge k of
    // triangle t. Its near and far corners are read from two-bit tables of the six kinds,
    // so a use costs one division instead of two.
    static uint32_t UseTriangle(uint32_t use) { return use / 6; }
    static uint32_t HereSlot(uint32_t kind) { return (0x294u >> (2 * kind)) & 3; }
    static uint32_t AcrossSlot(uint32_t kind) { return (0x861u >> (2 * kind)) & 3; }
    // A use's triangle and its kind (0 to 5); the near and the far end of the half-edge
    // it belongs to, and its edge.
    struct UseAt {
        Tri& tri;
        uint32_t kind;
    };
    UseAt At(uint32_t use) const {
        const uint32_t t = UseTriangle(use);
        return {tris_[t], use - 6 * t};
    }
    uint32_t& Here(uint32_t use) const {
        const UseAt at = At(use);
        return at.tri.c[HereSlot(at.kind)];
    }
    uint32_t& Across(uint32_t use) const {
        const UseAt at = At(use);
        return at.tri.c[AcrossSlot(at.kind)];
    }
    uint32_t& UseEdge(uint32_t use) const {
        const UseAt at = At(use);
        return at.tri.edge[at.kind >> 1];
    }
    // A vertex's triangles are rarely in cache: all asked for before a walk waits on the first.
    void PrefetchTriangles(uint32_t v) const {
        for (const uint32_t *u = uses_.End(v), *first = u - uses_.Count(v); u != first;)
            __builtin_prefetch(&tris_[UseTriangle(*--u)]);
    }
    int32_t FindEdge(uint32_t a, uint32_t b) const;
    int32_t FindEdgeFrom(uint32_t a, uint32_t b) const;  // through a's uses
    uint32_t CreateEdge(uint32_t a, uint32_t b);
    void LinkHalfEdge(uint32_t h, uint32_t edge);
    void UnlinkHalfEdge(uint32_t h);
    void LinkTriangle(uint32_t t);
    void UnlinkTriangle(uint32_t t);
    void Plane(const float n[3], float d, float scale, float weight, Quadric* q) const;
    void TriangleNormal(const uint32_t c[3], float n[3], float* area) const;
    bool FoldPasses(uint32_t x, uint32_t y);
    void Cost(Edge* e);
    void Collapse(uint32_t edge, uint32_t x, uint32_t y);
    void DeleteTriangle(uint32_t t);
    void Merge(uint32_t x, uint32_t y);
    bool CollapseStep(Edge* e);
    [[gnu::always_inline]] void PrefetchComing(int stage);
    uint32_t GroupSize(const Vertex& v) const { return v.group < 0 ? 1 : groups_[uint32_t(v.group)]; }
    uint32_t GroupMember(uint32_t self, const Vertex& v, uint32_t i) const {
        return v.group < 0 ? self : groups_[uint32_t(v.group) + 1 + i];
    }

    bool tex_;
    float borderWeight_, seamWeight_;
    BigArray<VertexError> errors_;
    BigArray<Vertex> verts_;
    VertexUses uses_;
    BigBlock<Tri> tris_;
    uint32_t triangles_ = 0;
    std::vector<bool> alive_;
    uint32_t living_ = 0;  // triangles still alive
    BigBlock<List> heLinks_;     // half-edges in their edge's list
    BigBlock<List> triLinks_;    // triangles in their shared face's list
    std::vector<uint16_t> groups_;
    BigArray<Edge> edges_;
    std::vector<Face> faces_;
    std::vector<uint32_t> freeEdges_, freeFaces_;
    std::vector<uint32_t> scratch_;  // edges around a kept vertex
    struct Neighbour {
        uint32_t far, edge;
    };
    std::vector<Neighbour> around_;  // a kept vertex's edges while a merge relinks
    std::vector<uint32_t> doomed_;   // triangles on a collapsing edge
    std::vector<uint32_t> foldFaces_;  // faces seen by a fold test, by their first triangle
    struct Link {
        uint32_t x, y;  // a linked edge: the vertex it removes, the one it keeps
        int32_t edge;   // the popped edge itself, else -1: found again when its turn comes
    };
    std::vector<Link> links_;
    EdgeQueue queue_{&edges_};
    int32_t coming_ = kNone;  // the queue's top once the step's edge left it, or -1
    uint32_t stamp_ = 0;
    float foldBelow_ = 3.4e38f;  // costs from here up skip the fold test
    std::vector<uint32_t> relinked_;  // triangles of a merge, in the order they are linked again
    uint32_t pending_ = ~0u;          // their mark until then
    std::vector<uint32_t> heStamp_;  // per half-edge, made only for a crowded vertex
};

}  // namespace meshreduce
