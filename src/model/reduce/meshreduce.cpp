// Edge costs, the fold test, collapses and the reduction loop.
#include "model/reduce/meshreduce.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "base/core/edassert.h"
#include "base/geom/math.h"
#include "model/reduce/meshreduce_internal.h"

namespace meshreduce {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The two ends of an edge side by side: lane 0 holds B's value, lane 1 A's. Each lane
// goes through the same operations in the same order as a value worked out alone, so
// the results are the same to the bit.
struct EndPair {
    __m128 x, y, z;  // positions
    __m128 u, v;     // first texture coordinates
};

[[gnu::always_inline]] inline EndPair MeshEnds(const Vertex& b, const Vertex& a) {
    const __m128 pb = _mm_load_ps(b.p), pa = _mm_load_ps(a.p);
    const __m128 xy = _mm_unpacklo_ps(pb, pa);
    const __m128 uv = _mm_setr_ps(b.uv[0], a.uv[0], b.uv[1], a.uv[1]);
    return {xy, _mm_movehl_ps(xy, xy), _mm_unpackhi_ps(pb, pa), uv, _mm_movehl_ps(uv, uv)};
}

// sqrt(|p^T M p| / weight) at both ends.
[[gnu::always_inline]] inline void Evaluate(const Quadric& q, const EndPair& p, float out[2]) {
    if (!(q.w > 0.0f)) {
        out[0] = out[1] = 0.0f;
        return;
    }
    const float* a = q.a;
    auto c = [](float f) { return _mm_set1_ps(f); };
    const __m128 x = p.x, y = p.y, z = p.z;
    // a0 x x + 2 a1 x y + 2 a2 x z + 2 a3 x + a4 y y + 2 a5 y z + 2 a6 y + a7 z z + 2 a8 z + a9,
    // each product taken from the left and the terms summed from the left.
    __m128 v = _mm_mul_ps(_mm_mul_ps(c(a[0]), x), x);
    v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(c(2 * a[1]), x), y));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(c(2 * a[2]), x), z));
    v = _mm_add_ps(v, _mm_mul_ps(c(2 * a[3]), x));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(c(a[4]), y), y));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(c(2 * a[5]), y), z));
    v = _mm_add_ps(v, _mm_mul_ps(c(2 * a[6]), y));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(c(a[7]), z), z));
    v = _mm_add_ps(v, _mm_mul_ps(c(2 * a[8]), z));
    v = _mm_add_ps(v, c(a[9]));
    v = _mm_div_ps(_mm_andnot_ps(c(-0.0f), v), c(q.w));
    alignas(16) float l[4];
    _mm_store_ps(l, v);
    out[0] = TableLength(l[0]), out[1] = TableLength(l[1]);
}

// A corner's texture coordinates before a move in lanes 0-1 and after it in lanes 2-3.
inline __m128 MeshUvCorner(const Vertex& before, const Vertex& after) {
    return _mm_castsi128_ps(_mm_unpacklo_epi64(_mm_loadu_si64(before.uv), _mm_loadu_si64(after.uv)));
}
// |(b - a) x (d - a)| / 2 of the texture triangle before (lane 0) and after (lane 2),
// each lane going through the operations of the one expression written out alone.
inline __m128 MeshUvAreas(__m128 a, __m128 b, __m128 d) {
    const __m128 e = _mm_sub_ps(b, a), f = _mm_sub_ps(d, a);
    // (b0 - a0) (d1 - a1) and (b1 - a1) (d0 - a0), side by side.
    const __m128 s = _mm_mul_ps(e, _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 r = _mm_sub_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_mul_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), r), _mm_set1_ps(0.5f));
}

// The texture term at both ends: with r the distance of the end's coordinates from
// the moments' mean, sqrt(r w sqrt(2) / (2 pi)).
[[gnu::always_inline]] inline void MeshUvTerm(bool tex, const EndPair& p, const float m[4], float out[2]) {
    if (!tex || !(m[0] > 0.0f)) {
        out[0] = out[1] = 0.0f;
        return;
    }
    const __m128 u = p.u, w = p.v, m0 = _mm_set1_ps(m[0]);
    // ((u u + w w) m0 - 2 (u m1 + w m2) + m3) / m0
    const __m128 spread = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(w, w)), m0);
    const __m128 cross = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(m[1])),
                                                                   _mm_mul_ps(w, _mm_set1_ps(m[2]))));
    const __m128 r2 = _mm_div_ps(_mm_add_ps(_mm_sub_ps(spread, cross), _mm_set1_ps(m[3])), m0);
    alignas(16) float l[4];
    _mm_store_ps(l, r2);
    for (int i = 0; i < 2; ++i) out[i] = TableLength(TableLength(l[i]) * m[0] * 1.4142135f * 0.15915494f);
}

}  // namespace

bool Reducer::FoldPasses(uint32_t x, uint32_t y) {
    const uint32_t seen = ++stamp_;
    // The arrays are held in locals: the build does not assume that stores of one type
    // leave values of another alone, so the stamps written below would otherwise make the
    // members be read again at every step.
    const Vertex* const verts = verts_.data();
    Tri* const tris = tris_.get();
    Face* const faces = faces_.data();
    const bool tex = tex_;
    const uint32_t count = uses_.Count(x);
    const uint32_t* const uses = uses_.End(x) - count;
    float texBefore = 0.0f, texAfter = 0.0f;
    // The summed area only matters once a triangle would vanish: the faces seen wait
    // here, and their areas are worked out (in the same order, from the same corners,
    // which nothing here changes) only then. Each face has a use.
    uint32_t nearby[64];
    uint32_t* seenFaces = nearby;
    if (count > 64) {
        if (foldFaces_.size() < count) foldFaces_.resize(count);
        seenFaces = foldFaces_.data();
    }
    auto squaredArea = [verts](const uint32_t c[3]) {
        const __m128 n = MeshCross(_mm_load_ps(verts[c[0]].p), _mm_load_ps(verts[c[1]].p), _mm_load_ps(verts[c[2]].p));
        return MeshDot(n, n);
    };
    uint32_t faceCount = 0;
    // Positions are read four floats at a time; the fourth lane is never used.
    const __m128 moved = _mm_load_ps(verts[y].p);
    uint32_t last = ~0u;
    for (uint32_t i = count; i > 0; --i) {
        const uint32_t t = UseTriangle(uses[i - 1]);
        // Each face once: a triangle seen before, or one whose shared face was, is done.
        // A triangle's uses mostly come in pairs, so the last one is looked at first.
        if (t == last) continue;
        last = t;
        Tri& tri = tris[t];
        if (tri.stamp == seen) continue;
        tri.stamp = seen;
        uint32_t lead = t;
        if (tri.face != kNone) {
            Face& f = faces[uint32_t(tri.face)];
            if (f.stamp == seen) continue;
            f.stamp = seen;
            lead = uint32_t(f.head);
        }
        const uint32_t* c = tris[lead].c;
        seenFaces[faceCount++] = lead;
        // The corners after the move.
        uint32_t d[3] = {c[0], c[1], c[2]};
        for (int k = 0; k < 3; ++k)
            if (d[k] == x) d[k] = y;
        __m128 texAreas = _mm_setzero_ps();
        if (tex) {
            texAreas = MeshUvAreas(MeshUvCorner(verts[c[0]], verts[d[0]]), MeshUvCorner(verts[c[1]], verts[d[1]]),
                                   MeshUvCorner(verts[c[2]], verts[d[2]]));
            texBefore += _mm_cvtss_f32(texAreas);
        }
        // A triangle that vanishes needs no normals.
        if (d[0] == d[1] || d[1] == d[2] || d[0] == d[2]) continue;
        __m128 p[4];
        for (int k = 0; k < 3; ++k) p[k] = _mm_load_ps(verts[c[k]].p);
        const __m128 n = MeshCross(p[0], p[1], p[2]);
        // A triangle that stays has x at one corner at most (3 is a spare slot for none).
        // Which one follows no pattern a branch could learn: it is a store to its slot.
        const uint32_t at0 = c[0] == x, at1 = c[1] == x, at2 = c[2] == x;
        p[at1 + 2 * at2 + 3 * (1 - (at0 | at1 | at2))] = moved;
        const __m128 m = MeshCross(p[0], p[1], p[2]);
        const float l2 = MeshDot(m, m);
        // The table root of anything from 1e-4 up is far above 0.001.
        if (!(l2 >= 1e-4f) && TableLength(l2) < 0.001f) {
            float areaSum = 0.0f;
            for (uint32_t j = 0; j < faceCount; ++j) areaSum += TableLength(squaredArea(tris[seenFaces[j]].c));
            if (areaSum >= 0.001f) return false;
        }
        if (MeshDot(n, m) < 0.001f) return false;
        if (tex) texAfter += _mm_cvtss_f32(_mm_movehl_ps(texAreas, texAreas));
    }
    return !(0.6f * texBefore > texAfter);
}

void Reducer::Cost(Edge* e) {
    queue_.PrefetchPlace(uint32_t(e - edges_.data()));
    const uint32_t a = Corner(uint32_t(e->head)), b = Corner(NextOf(uint32_t(e->head)));
    const VertexError& A = errors_[a];
    const VertexError& B = errors_[b];
    const Vertex &PA = verts_[a], &PB = verts_[b];
    Quadric q;
    for (int i = 0; i < 10; ++i) q.a[i] = A.q.a[i] + B.q.a[i];
    q.w = A.q.w + B.q.w;
    float m[4];
    for (int i = 0; i < 4; ++i) m[i] = A.uvm[i] + B.uvm[i];
    const float w = q.w, wuv = tex_ ? m[0] : 0.0f;
    const EndPair ends = MeshEnds(PB, PA);
    float error[2], uvTerm[2];
    Evaluate(q, ends, error);
    MeshUvTerm(tex_, ends, m, uvTerm);
    const float eB = PA.locked ? kInfinity : error[0] * w;
    const float eA = PB.locked ? kInfinity : error[1] * w;
    const float tB = uvTerm[0] * wuv, tA = uvTerm[1] * wuv;
    const float denominator = wuv + w;
    auto share = [denominator](float t, float e) {
        if (e == kInfinity) return kInfinity;
        return denominator > 0.0f ? (t + e) / denominator : 0.0f;
    };
    const float cB = share(tB, eB), cA = share(tA, eA);
    // Either end is as likely to go: the choice is made without a branch.
    const bool keepA = cB >= cA;
    const uint32_t pick = keepA ? ~0u : 0u;
    e->removes = uint16_t(a ^ ((a ^ b) & pick)), e->keeps = uint16_t(b ^ ((a ^ b) & pick));
    float cost = std::bit_cast<float>(std::bit_cast<uint32_t>(cB) ^
                                      ((std::bit_cast<uint32_t>(cA) ^ std::bit_cast<uint32_t>(cB)) & pick));
    if (a == b) cost = kInfinity;  // a degenerate triangle's edge joins a vertex to itself
    // At or above the error bound the fourfold cost changes nothing the loop decides.
    if (cost != kInfinity && cost < foldBelow_) {
        bool folds = !FoldPasses(e->removes, e->keeps);
        const Vertex& removed = verts_[e->removes];
        for (uint32_t i = 0; !folds && removed.group != kNone && i < GroupSize(removed); ++i) {
            const uint32_t member = GroupMember(e->removes, removed, i);
            if (member != e->removes && member != e->keeps) folds = !FoldPasses(member, e->keeps);
        }
        if (folds) cost *= 4.0f;
    }
    const bool changed = cost != e->cost;
    e->cost = cost;
    const uint32_t id = uint32_t(e - edges_.data());
    if (changed && queue_.Holds(id)) queue_.Update(id);
}

void Reducer::DeleteTriangle(uint32_t t) {
    alive_[t] = false;
    --living_;
    UnlinkTriangle(t);
    // A corner's two uses (its outgoing half-edge's start, its incoming one's end) go
    // in one pass over its vertex's list.
    for (uint32_t k = 0; k < 3; ++k) uses_.RemovePair(tris_[t].c[k], 2 * (3 * t + k), 2 * (3 * t + (k + 2) % 3) + 1);
    for (uint32_t k = 0; k < 3; ++k) UnlinkHalfEdge(3 * t + k);
}

// The next step mostly takes the edge now on top (unless a cost changed here drops
// below it, and then its records are in cache anyway). Its records are reached one
// after another, so they are asked for in stages while this step works: its own record
// when the step starts, then its first triangle, its ends and their places, then the
// ends' lists of uses, and last the triangles those lists name: the step's start would
// otherwise wait on each in turn.
// Inlined where it is asked for: as a call that only reads and prefetches it would be
// dropped by the build as having no effect.
inline void Reducer::PrefetchComing(int stage) {
    if (coming_ == kNone) return;
    const Edge& next = edges_[uint32_t(coming_)];
    if (!next.alive || next.head == kNone) return;
    const uint32_t head = uint32_t(next.head);
    if (stage == 2) {
        PrefetchTriangles(next.removes);
        PrefetchTriangles(next.keeps);
        __builtin_prefetch(&errors_[next.removes]);
        __builtin_prefetch(&errors_[next.keeps]);
        const int32_t other = heLinks_[head].next;
        if (other != kNone)
            for (uint32_t c : tris_[uint32_t(other) / 3].c) uses_.PrefetchSpan(c);
        return;
    }
    if (stage == 1) {
        uses_.Prefetch(next.removes);
        uses_.Prefetch(next.keeps);
        // The triangles the collapse deletes: the other one, and the first one's corners
        // and edges, which the collapse walks before it starts the merge.
        const int32_t other = heLinks_[head].next;
        if (other != kNone) __builtin_prefetch(&tris_[uint32_t(other) / 3]);
        const Tri& first = tris_[head / 3];
        for (uint32_t k = 0; k < 3; ++k) {
            uses_.PrefetchSpan(first.c[k]);
            __builtin_prefetch(&edges_[first.edge[k]]);
        }
        return;
    }
    __builtin_prefetch(&tris_[head / 3]);
    __builtin_prefetch(&heLinks_[head]);
    __builtin_prefetch(&verts_[next.removes]);
    __builtin_prefetch(&verts_[next.keeps]);
    uses_.PrefetchSpan(next.removes);
    uses_.PrefetchSpan(next.keeps);
}

void Reducer::Merge(uint32_t x, uint32_t y) {
    if (x == y || verts_[x].removed) return;
    scratch_.clear();
    // Each half-edge once, at its first use here. Only one whose other end is x or y
    // can have a second use here, so only those are looked for among the ones taken (by
    // marks once there are many, so a crowded vertex stays linear).
    const uint32_t* use = uses_.End(x);
    PrefetchTriangles(x);
    PrefetchTriangles(y);  // finding edges walks the kept vertex's
    for (const uint32_t *u = uses_.End(y), *first = u - uses_.Count(y); u != first;)
        __builtin_prefetch(&edges_[UseEdge(*--u)]);
    const uint32_t mark = ++stamp_;
    bool marking = false;
    for (uint32_t count = uses_.Count(x); count > 0; --count) {
        const uint32_t u = *--use, h = u >> 1;
        Here(u) = y;
        const uint32_t there = Across(u);
        if (there == x || there == y) {
            if (!marking && scratch_.size() > 16) {
                if (heStamp_.empty()) heStamp_.assign(3 * size_t(triangles_), 0);
                for (uint32_t taken : scratch_) heStamp_[taken] = mark;
                marking = true;
            }
            if (marking ? heStamp_[h] == mark : std::find(scratch_.begin(), scratch_.end(), h) != scratch_.end())
                continue;
        }
        if (marking) heStamp_[h] = mark;
        scratch_.push_back(h);
        // What unlinking it will touch (an edge left empty leaves the queue from its row).
        __builtin_prefetch(&edges_[EdgeOf(h)]);
        __builtin_prefetch(&heLinks_[h]);
        queue_.PrefetchRow(EdgeOf(h));
    }
    // The edges that y's own half-edges are linked to, each with its far end. Edge keys
    // are unique, so a moved half-edge finds its new edge here (or among the ones made
    // below) as a walk over all of y's uses would, without walking them for each one.
    // Half-edges joining x and y still hold their old keys and are left out.
    std::vector<Neighbour>& around = around_;
    around.clear();
    for (const uint32_t *u = uses_.End(y), *first = u - uses_.Count(y); u != first;) {
        const uint32_t edge = UseEdge(*--u), far = Across(*u);
        if (edge != kUnlinked && edges_[edge].key == EdgeKey(y, far)) around.push_back({far, edge});
    }
    uses_.MoveAll(x, y);
    for (uint32_t h : scratch_) queue_.PrefetchPlace(EdgeOf(h));
    // Edges first, in the order the half-edges were taken; then each triangle's face, in
    // the order the triangles were first met (the two never touch each other's records).
    const uint32_t pending = ++stamp_;
    relinked_.clear();
    for (uint32_t h : scratch_) {
        UnlinkHalfEdge(h);
        const uint32_t a = Corner(h), b = Corner(NextOf(h)), far = a == y ? b : a;
        uint32_t edge = kUnlinked;
        for (const Neighbour& n : around)
            if (n.far == far) {
                edge = n.edge;
                break;
            }
        if (edge == kUnlinked) {
            edge = CreateEdge(y, far);
            around.push_back({far, edge});
        }
        LinkHalfEdge(h, edge);
        Tri& t = tris_[h / 3];
        if (t.stamp != pending) t.stamp = pending, relinked_.push_back(h / 3);
    }
    pending_ = pending;
    const uint32_t done = ++stamp_;
    for (uint32_t t : relinked_) {
        UnlinkTriangle(t);
        LinkTriangle(t);
        tris_[t].stamp = done;
    }
    pending_ = ~0u;
    VertexError& X = errors_[x];
    VertexError& Y = errors_[y];
    AddQuadric(&Y.q, X.q);
    for (int i = 0; i < 4; ++i) Y.uvm[i] += X.uvm[i];
    verts_[x].removed = true;
    // Every edge around the kept vertex, once.
    const uint32_t visit = ++stamp_;
    scratch_.clear();
    // Their records are in cache: the kept vertex's were asked for at the start, and every
    // moved half-edge now belongs to one of those or to one just made.
    use = uses_.End(y);
    for (uint32_t count = uses_.Count(y); count > 0; --count) {
        const uint32_t u = *--use, id = UseEdge(u);
        Edge& e = edges_[id];
        if (e.stamp == visit) continue;
        e.stamp = visit;
        scratch_.push_back(id);
        // What costing the edge will read of its far end.
        const uint32_t far = Across(u);
        __builtin_prefetch(&errors_[far]);
        __builtin_prefetch(&verts_[far]);
        uses_.PrefetchSpan(far);
    }
    // Their lists of uses (a fold test walks the removed end's), now their places are in.
    for (uint32_t id : scratch_) {
        const Edge& e = edges_[id];
        if (e.alive) uses_.Prefetch(EdgeKeyOther(e.key, y)), queue_.PrefetchRow(id);
    }
    // Then the triangles they name: an edge that removes its far end is tested on those.
    for (uint32_t id : scratch_) {
        const Edge& e = edges_[id];
        if (e.alive) PrefetchTriangles(EdgeKeyOther(e.key, y));
    }
    PrefetchComing(1);
    for (uint32_t id : scratch_) {
        Edge& e = edges_[id];
        if (!e.alive) continue;
        Cost(&e);
        if (!queue_.Holds(id)) queue_.Push(id);
    }
    PrefetchComing(2);
}

void Reducer::Collapse(uint32_t edge, uint32_t x, uint32_t y) {
    ED_ASSERT_MSG(!verts_[x].locked, "Mesh reduction removed a locked vertex");
    std::vector<uint32_t>& triangles = doomed_;
    triangles.clear();
    for (int32_t h = edges_[edge].head; h != kNone; h = heLinks_[uint32_t(h)].next) triangles.push_back(uint32_t(h) / 3);
    // The far corners' lists are rarely in cache: ask for their places, then for the
    // lists, before the first one is waited for.
    for (uint32_t t : triangles)
        for (uint32_t c : tris_[t].c) uses_.PrefetchSpan(c);
    for (uint32_t t : triangles)
        for (uint32_t c : tris_[t].c) uses_.Prefetch(c);
    for (uint32_t t : triangles)
        for (uint32_t k = 0; k < 3; ++k) {
            __builtin_prefetch(&edges_[tris_[t].edge[k]]);
            __builtin_prefetch(&heLinks_[3 * t + k]);
        }
    // The merge starts on both ends' triangles: asked for while the doomed ones go.
    PrefetchTriangles(x);
    PrefetchTriangles(y);
    for (uint32_t t : triangles)
        if (alive_[t]) DeleteTriangle(t);
    PrefetchComing(0);
    Merge(x, y);
}

// One step of the loop on the popped edge e; false when it went back into the queue.
bool Reducer::CollapseStep(Edge* e) {
    const uint32_t a = Corner(uint32_t(e->head)), b = Corner(NextOf(uint32_t(e->head)));
    const bool removesA = e->removes == a;
    const uint32_t x = e->removes, y = e->keeps;
    const Vertex &A = verts_[a], &B = verts_[b];
    std::vector<Link>& links = links_;
    links.clear();
    if ((A.group == kNone && B.group == kNone) || (A.group != kNone && A.group == B.group)) {
        links.push_back({x, y, int32_t(e - edges_.data())});
    } else {
        for (uint32_t i = 0; i < GroupSize(A); ++i)
            for (uint32_t j = 0; j < GroupSize(B); ++j) {
                const uint32_t ma = GroupMember(a, A, i), mb = GroupMember(b, B, j);
                const int32_t found = FindEdge(ma, mb);
                if (found == kNone) continue;
                const Edge& l = edges_[uint32_t(found)];
                if (l.cost > e->cost) {
                    e->cost = l.cost;
                    queue_.Push(uint32_t(e - edges_.data()));
                    return false;
                }
                links.push_back({removesA ? ma : mb, removesA ? mb : ma, kNone});
            }
    }
    for (const Link& l : links) {
        // A partner that is locked stays; the reduction never removes a locked vertex.
        if (verts_[l.x].locked || verts_[l.x].removed) continue;
        const int32_t found = l.edge != kNone ? l.edge : FindEdge(l.x, l.y);
        if (found == kNone) continue;
        Collapse(uint32_t(found), l.x, l.y);
    }
    const Vertex& removed = verts_[x];
    if (removed.group != kNone && verts_[y].group != removed.group) {
        const Vertex& kept = verts_[y];
        for (uint32_t i = 0; i < GroupSize(removed); ++i) {
            const uint32_t member = GroupMember(x, removed, i);
            if (verts_[member].removed || verts_[member].locked) continue;
            uint32_t best = y;
            if (tex_) {
                auto distance = [this](uint32_t p, uint32_t q) {
                    const float du = verts_[p].uv[0] - verts_[q].uv[0], dv = verts_[p].uv[1] - verts_[q].uv[1];
                    return du * du + dv * dv;
                };
                float bestDistance = distance(member, y);
                for (uint32_t j = 0; kept.group != kNone && j < GroupSize(kept); ++j) {
                    const uint32_t c = GroupMember(y, kept, j);
                    if (c == y || verts_[c].removed) continue;
                    const float d = distance(member, c);
                    if (d < bestDistance) best = c, bestDistance = d;
                }
            }
            Merge(member, best);
        }
    }
    return true;
}

void Reducer::Run(bool byCount, float maxError, uint32_t steps) {
    if (!byCount) foldBelow_ = maxError;
    for (uint32_t id = 0; id < edges_.size(); ++id) {
        if (!edges_[id].alive) continue;
        Cost(&edges_[id]);
        queue_.Push(id);
    }
    while (queue_.Count()) {
        if (byCount ? steps == 0 : !(queue_.TopCost() < maxError)) break;
        Edge* e = &edges_[queue_.Pop()];
        if (e->cost == kInfinity) break;
        coming_ = queue_.Count() ? int32_t(queue_.TopEdge()) : kNone;
        if (coming_ != kNone) __builtin_prefetch(&edges_[uint32_t(coming_)]);
        if (CollapseStep(e) && byCount) --steps;
    }
}

}  // namespace meshreduce

namespace {

void Reduce(bool byCount, uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
            const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked, const MeshAdjacency* adjacency,
            float maxError, uint32_t steps, float borderWeight, float seamWeight, TArray<uint16_t>* out) {
    ED_ASSERT(out);
    meshreduce::Reducer reducer(fvf, vertexCount, vertices, indexCount, indices, adjacency, borderWeight, seamWeight);
    reducer.Lock(lockedCount, locked);
    reducer.Run(byCount, maxError, steps);
    reducer.Output(out);
}

}  // namespace

void MeshReduceByError(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, float maxError, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out) {
    Reduce(false, fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency, maxError, 0,
           borderWeight, seamWeight, out);
}

void MeshReduceByCount(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, uint32_t target, float borderWeight, float seamWeight,
                       TArray<uint16_t>* out) {
    ED_ASSERT_MSG(target <= indexCount / 3, "Reduction target above the triangle count");
    Reduce(true, fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency, 0.0f,
           (indexCount / 3 - target) / 2, borderWeight, seamWeight, out);
}

uint32_t MeshReduceEdgeFlags(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                             const uint16_t* indices, const MeshAdjacency* adjacency, uint16_t a, uint16_t b) {
    meshreduce::Reducer reducer(fvf, vertexCount, vertices, indexCount, indices, adjacency, 100.0f, 100.0f);
    return reducer.EdgeFlags(a, b);
}
