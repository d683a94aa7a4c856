// The reduction's state: vertices, edges, face records and the triangles' face uses,
// half-edges and vertex uses as index-linked lists in arrays reserved once per call.
#pragma once
#include <cstdint>
#include <vector>

#include "model/reduce/meshadj.h"

namespace meshreduce {

constexpr int32_t kNone = -1;

struct Quadric {
    float a[10];
    float w;
};

// Open addressing over 64-bit keys; values are record numbers.
class KeyMap {
public:
    void Reserve(uint32_t count);
    int32_t Find(uint64_t key) const;
    void Insert(uint64_t key, uint32_t value);
    void Erase(uint64_t key);

private:
    uint32_t Slot(uint64_t key) const;
    void Rebuild(uint32_t capacity);
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    uint32_t live_ = 0, used_ = 0;
};

struct Vertex {
    float uvm[4];  // w, w u, w v, w (u^2 + v^2)
    float p[3];
    float uv[2];
    Quadric q;
    int32_t group;  // offset of the group's count in the coincident groups, or -1
    int32_t uses;   // first vertex use
    bool locked, removed;
};

// One cache line per edge record. The size also matters to the allocator: with smaller
// records the arrays of one call are given back to the system at its end and the next
// call pays for fresh pages (measured: about a fifth of the time on the benchmark grid).
struct alignas(64) Edge {
    uint32_t key;
    int32_t head, tail;  // half-edges
    uint32_t count;
    float cost;
    uint32_t flags;  // 2 border, 4 seam
    uint32_t removes, keeps;
    uint32_t stamp;
    bool alive;
    int32_t row;  // place in the edge queue, or -1
};

// Binary heap of (cost, edge) rows; each edge records its row, so a changed cost
// sifts from where the edge stands instead of leaving and re-entering the queue.
class EdgeQueue {
public:
    explicit EdgeQueue(std::vector<Edge>* edges) : edges_(edges) {}
    void Reserve(uint32_t count) { heap_.reserve(count); }
    uint32_t Count() const { return uint32_t(heap_.size()); }
    float TopCost() const { return heap_[0].cost; }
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
        (*edges_)[r.edge].row = int32_t(row);
    }
    void Sift(uint32_t row, Row r);
    std::vector<Edge>* edges_;
    std::vector<Row> heap_;
};

struct Face {
    uint64_t key;
    int32_t head, tail;  // triangles
    uint32_t count;
    uint32_t stamp;
    bool alive;
};

struct List {
    int32_t prev, next;
};

// Index-linked lists over an array of links: append at the tail, remove from anywhere.
inline void ListAppend(std::vector<List>* links, int32_t* head, int32_t* tail, uint32_t item) {
    (*links)[item] = {*tail, kNone};
    if (*tail != kNone) (*links)[uint32_t(*tail)].next = int32_t(item);
    else *head = int32_t(item);
    *tail = int32_t(item);
}
inline void ListRemove(std::vector<List>* links, int32_t* head, int32_t* tail, uint32_t item) {
    const List l = (*links)[item];
    if (l.prev != kNone) (*links)[uint32_t(l.prev)].next = l.next;
    else *head = l.next;
    if (l.next != kNone) (*links)[uint32_t(l.next)].prev = l.prev;
    else *tail = l.prev;
}

// Square root through the base library's table, 0 for what the table cannot take.
float TableLength(float lengthSquared);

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
    static uint64_t FaceKey(const uint32_t c[3]);
    static uint32_t EdgeKey(uint32_t a, uint32_t b) { return a < b ? (a << 16 | b) : (b << 16 | a); }
    uint32_t FindOrCreateEdge(uint32_t a, uint32_t b);
    uint32_t FindOrCreateFace(const uint32_t c[3]);
    void LinkHalfEdge(uint32_t h, uint32_t edge);
    void UnlinkHalfEdge(uint32_t h);
    void LinkTriangle(uint32_t t, uint32_t face);
    void UnlinkTriangle(uint32_t t);
    void LinkUse(uint32_t use, uint32_t vertex);
    void UnlinkUse(uint32_t use, uint32_t vertex);
    uint32_t UseVertex(uint32_t use) const;
    void Plane(const float n[3], float d, float scale, float weight, Quadric* q) const;
    void TriangleNormal(const uint32_t c[3], float n[3], float* area) const;
    float UvTerm(const Vertex& v, const float m[4]) const;
    bool FoldPasses(uint32_t x, uint32_t y);
    void Cost(Edge* e);
    void Requeue(Edge* e);
    void Collapse(uint32_t edge, uint32_t x, uint32_t y);
    void DeleteTriangle(uint32_t t);
    void Merge(uint32_t x, uint32_t y);
    bool CollapseStep(Edge* e);
    uint32_t GroupSize(const Vertex& v) const { return v.group < 0 ? 1 : groups_[uint32_t(v.group)]; }
    uint32_t GroupMember(uint32_t self, const Vertex& v, uint32_t i) const {
        return v.group < 0 ? self : groups_[uint32_t(v.group) + 1 + i];
    }

    bool tex_;
    float borderWeight_, seamWeight_;
    std::vector<Vertex> verts_;
    std::vector<uint32_t> corners_;  // 3 per triangle, current vertices
    std::vector<uint32_t> faceOf_;
    std::vector<bool> alive_;
    std::vector<uint32_t> edgeOf_;   // per half-edge
    std::vector<List> heLinks_;      // half-edges in their edge's list
    std::vector<List> triLinks_;     // triangles in their face's list
    std::vector<List> useLinks_;     // vertex uses: 2 per half-edge (start, end)
    std::vector<uint16_t> groups_;
    std::vector<Edge> edges_;
    std::vector<Face> faces_;
    std::vector<uint32_t> freeEdges_, freeFaces_;
    std::vector<uint32_t> scratch_;  // edges around a kept vertex
    std::vector<uint32_t> doomed_;   // triangles on a collapsing edge
    std::vector<float> foldAreas_;   // squared doubled areas seen by a fold test
    struct Link {
        uint32_t key, x, y;  // a linked edge: its key, the vertex it removes, the one it keeps
    };
    std::vector<Link> links_;
    KeyMap edgeMap_, faceMap_;
    EdgeQueue queue_{&edges_};
    uint32_t stamp_ = 0;
    float foldBelow_ = 3.4e38f;  // costs from here up skip the fold test
    std::vector<uint32_t> triStamp_, heStamp_;
};

}  // namespace meshreduce
