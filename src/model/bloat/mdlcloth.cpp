// Cloth expansion.
#include "model/bloat/mdlcloth.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "base/diag/log.h"
#include "model/bloat/mdlbloat_internal.h"
#include "model/reduce/meshadj.h"
#include "model/reduce/meshreduce.h"

namespace {

using mdlbloat::Get;
using mdlbloat::Put;

// Turns packed cloth records into larger ones that hold springs and a reduced mesh. MdlDecompCloth
// walks the records; for each, ReadSource checks the bounds and points into the input, then
// ExpandOne copies the arrays and appends the result. BuildCoarse has to run before weights and
// springs are made, because it renumbers the vertices and everything written afterwards uses the
// new numbers. Locked vertices hold the lowest numbers throughout, so a comparison with
// lockedCount is enough to tell them from free ones.
constexpr uint32_t SourceHeadSize = 31;
// Set in the output whenever the coarse arrays are empty: because the source asked for it, because
// every vertex is locked, or because the coarse mesh failed its checks.
constexpr uint8_t ClothNoCoarse = 0x02;
// Chooses whether the attachment words number one per vertex or one per locked vertex.
constexpr uint8_t ClothAttachPerVertex = 0x40;

// Writes raw elements without a count, so the reader depends on the counts put in the head before
// the arrays.
template <typename T>
void PutArray(std::vector<uint8_t>* out, const std::vector<T>& values) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(values.data());
    out->insert(out->end(), p, p + values.size() * sizeof(T));
}

// The position is the first 12 bytes of a vertex; `stride` is in bytes.
const float* Position(const uint8_t* vertices, uint32_t stride, uint32_t v) {
    return reinterpret_cast<const float*>(vertices + size_t(v) * stride);
}

// Half the length of the cross product of two edges; a collapsed triangle gives 0, which
// NearestTriangle relies on to skip it.
float TriangleArea(const float* a, const float* b, const float* c) {
    const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float x = e[1] * f[2] - e[2] * f[1], y = e[2] * f[0] - e[0] * f[2], z = e[0] * f[1] - e[1] * f[0];
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}

// A view of one record: the pointers refer to the caller's bytes and own nothing. The fields may
// be used only after ReadSource has returned true.
struct SourceCloth {
    const uint8_t* head;
    uint32_t boneSets, bones, attachCount, texSets, vertexCount, indexCount, lockedCount, springCount, weightCount;
    uint32_t stride;
    const uint8_t *boneData, *attach, *vertices, *indices, *springs, *weights;
};

// Bounds and invariants of one source record; `size` is what is left of the section.
bool ReadSource(const uint8_t* p, uint64_t size, SourceCloth* c, uint64_t* used) {
    // The fixed part must be there before its fields are read at fixed offsets.
    if (size < SourceHeadSize) return false;
    c->head = p;
    c->boneSets = Get<uint32_t>(p);
    c->bones = Get<uint32_t>(p + 4);
    c->texSets = p[19];
    c->vertexCount = Get<uint16_t>(p + 20);
    c->indexCount = Get<uint32_t>(p + 22);
    c->lockedCount = Get<uint16_t>(p + 26);
    c->springCount = p[28];
    c->weightCount = Get<uint16_t>(p + 29);
    c->attachCount = (p[12] & ClothAttachPerVertex) ? c->vertexCount : c->lockedCount;
    c->stride = 12 + 8 * c->texSets;
    // A vertex is a 12-byte position plus 8 bytes per texture set, so two sets give a stride of
    // 28. A lockedCount of zero passes here, but MdlClothValidate later refuses a coarse mesh
    // without locked vertices.
    if (c->texSets > 8 || c->vertexCount == 0 || c->lockedCount > c->vertexCount || c->indexCount == 0 ||
        c->indexCount % 3 != 0)
        return false;
    // Summed in 64 bits so that large counts cannot wrap past the size check. Example: no bones, 4
    // vertices of which 2 are locked, one texture set, 6 indices and per-locked attachment give 31
    // + 8 + 80 + 12 = 131 bytes.
    const uint64_t total = SourceHeadSize + 4 * (uint64_t(c->boneSets) + c->bones + c->attachCount) +
                           uint64_t(c->vertexCount) * c->stride + 2 * uint64_t(c->indexCount) +
                           36 * uint64_t(c->springCount) + 3 * uint64_t(c->weightCount);
    if (total > size) return false;
    const uint8_t* q = p + SourceHeadSize;
    c->boneData = q, q += 4 * (size_t(c->boneSets) + c->bones);
    c->attach = q, q += 4 * size_t(c->attachCount);
    c->vertices = q, q += size_t(c->vertexCount) * c->stride;
    c->indices = q, q += 2 * size_t(c->indexCount);
    c->springs = q, q += 36 * size_t(c->springCount);
    c->weights = q;
    // Later steps use these indices to address vertices without checking them again.
    for (uint32_t i = 0; i < c->indexCount; ++i)
        if (Get<uint16_t>(c->indices + 2 * i) >= c->vertexCount) return false;
    for (uint32_t w = 0; w < c->weightCount; ++w) {
        const uint32_t v = Get<uint16_t>(c->weights + 3 * w);
        // Weights belong to free vertices only: ExpandOne subtracts lockedCount from the vertex
        // number to find the slot, which would wrap for a locked one.
        if (v < c->lockedCount || v >= c->vertexCount) return false;
    }
    *used = total;
    return true;
}

// The coarse mesh uses vertices 0 to vertexCount - 1 of the renumbered list. Triple k of `weights`
// and `corners` belongs to dropped vertex vertexCount + k.
struct Coarse {
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0;
    std::vector<float> weights;     // 3 per dropped vertex
    std::vector<uint16_t> corners;  // 3 per dropped vertex
    MdlClothSprings springs;
};

// The coarse mesh's triangle whose barycentric reconstruction of p is nearest.
bool NearestTriangle(const uint8_t* vertices, uint32_t stride, const std::vector<uint16_t>& coarse, const float* p,
                     float weights[3], uint16_t corners[3]) {
    // Each corner is weighted by the area of the triangle that p forms with the other two corners.
    // For corners (0,0,0), (1,0,0), (0,1,0) and p = (0.25,0.25,0) the areas are 0.25, 0.125 and
    // 0.125, the weights 0.5, 0.25 and 0.25, and the rebuilt point is p itself. The weights are
    // never negative and sum to 1, so a point outside the triangle leaves a distance.
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    for (size_t t = 0; t + 2 < coarse.size(); t += 3) {
        const float* g = Position(vertices, stride, coarse[t]);
        const float* l = Position(vertices, stride, coarse[t + 1]);
        const float* o = Position(vertices, stride, coarse[t + 2]);
        const float ag = TriangleArea(p, l, o), al = TriangleArea(p, o, g), ao = TriangleArea(p, g, l);
        const float sum = ag + al + ao;
        // Written as a negation so that a NaN area is skipped along with zero, before the
        // division.
        if (!(sum > 0.0f)) continue;
        const float w[3] = {ag / sum, al / sum, ao / sum};
        float distance = 0.0f;
        for (int32_t i = 0; i < 3; ++i) {
            const float r = w[0] * g[i] + w[1] * l[i] + w[2] * o[i] - p[i];
            distance += r * r;
        }
        // `best` holds a squared distance. On a tie the earlier triangle stays, and a NaN distance
        // never wins.
        if (distance < best) {
            best = distance, found = true;
            std::memcpy(weights, w, sizeof(w));
            corners[0] = coarse[t], corners[1] = coarse[t + 1], corners[2] = coarse[t + 2];
        }
    }
    return found;
}

// Reduces, renumbers (moving vertices, attachment words and both index lists) and
// finds the carriers of the dropped vertices. False when the record is invalid.
bool BuildCoarse(const SourceCloth& c, const MeshAdjacency& adjacency, std::vector<uint8_t>* vertices,
                 std::vector<uint16_t>* indices, std::vector<uint32_t>* attach, std::vector<uint32_t>* newIndex,
                 Coarse* coarse) {
    // One bit per texture set from bit 8 upwards: two sets give 0x301.
    const uint32_t fvf = (((1u << c.texSets) - 1) << 8) | 0x1;
    std::vector<uint16_t> locked(c.lockedCount);
    for (uint32_t v = 0; v < c.lockedCount; ++v) locked[v] = uint16_t(v);
    TArray<uint16_t> reduced;
    // Runs before the renumbering, while the adjacency still matches the index list. The count
    // passed is half the number of triangles: 600 indices are 200 triangles and give 100.
    MeshReduceByCount(fvf, c.vertexCount, vertices->data(), c.indexCount, indices->data(), c.lockedCount,
                      locked.data(), &adjacency, c.indexCount / 6, 100.0f, 100.0f, &reduced);
    coarse->indices.assign(reduced.Data(), reduced.Data() + reduced.Count());

    const uint32_t unset = 0xFFFFFFFFu;
    newIndex->assign(c.vertexCount, unset);
    uint32_t next = 0;
    // Numbers are given out in three groups: locked vertices keep theirs, then coarse vertices in
    // order of first use, then the rest. With 2 locked of 5 vertices and a coarse triangle 0, 1,
    // 4, vertex 4 becomes 2, and the dropped vertices 2 and 3 become 3 and 4 if the full list uses
    // them in that order.
    for (uint32_t v = 0; v < c.lockedCount; ++v) (*newIndex)[v] = next++;
    for (uint16_t v : coarse->indices)
        if ((*newIndex)[v] == unset) (*newIndex)[v] = next++;
    for (uint16_t v : *indices)
        if ((*newIndex)[v] == unset) (*newIndex)[v] = next++;
    // Past this point newIndex is a complete permutation, so the copies below can use it as an
    // address.
    if (next != c.vertexCount) return false;  // a vertex neither locked nor used

    std::vector<uint8_t> moved(vertices->size());
    for (uint32_t v = 0; v < c.vertexCount; ++v)
        std::memcpy(&moved[size_t((*newIndex)[v]) * c.stride], &(*vertices)[size_t(v) * c.stride], c.stride);
    vertices->swap(moved);
    // Per-locked attachment words need no move, since locked vertices keep their numbers.
    if (attach->size() == c.vertexCount) {
        std::vector<uint32_t> movedAttach(attach->size());
        for (uint32_t v = 0; v < c.vertexCount; ++v) movedAttach[(*newIndex)[v]] = (*attach)[v];
        attach->swap(movedAttach);
    }
    uint32_t largest = 0;
    for (uint16_t& v : coarse->indices) {
        v = uint16_t((*newIndex)[v]);
        largest = v + 1u > largest ? v + 1u : largest;
    }
    for (uint16_t& v : *indices) v = uint16_t((*newIndex)[v]);
    // At least lockedCount, so a locked vertex is never treated as dropped even if no coarse
    // triangle uses it.
    coarse->vertexCount = largest > c.lockedCount ? largest : c.lockedCount;

    // Dropped vertices are taken in ascending order, so their triples need no vertex number. A
    // vertex for which no coarse triangle has any area fails the whole record.
    for (uint32_t v = coarse->vertexCount; v < c.vertexCount; ++v) {
        float w[3];
        uint16_t corner[3];
        if (!NearestTriangle(vertices->data(), c.stride, coarse->indices, Position(vertices->data(), c.stride, v), w,
                             corner))
            return false;
        coarse->weights.insert(coarse->weights.end(), w, w + 3);
        coarse->corners.insert(coarse->corners.end(), corner, corner + 3);
    }
    return true;
}

bool ExpandOne(const SourceCloth& c, std::vector<uint8_t>* out) {
    uint8_t flags = c.head[12];
    // With every vertex locked there is nothing to simulate, so no coarse mesh is tried.
    if (c.vertexCount == c.lockedCount) flags |= ClothNoCoarse;
    // Working copies, because BuildCoarse reorders them and the source is read-only. The 31-byte
    // head also means that the arrays in the record need not be aligned for their element type.
    std::vector<uint8_t> vertices(c.vertices, c.vertices + size_t(c.vertexCount) * c.stride);
    std::vector<uint16_t> indices(c.indexCount);
    std::memcpy(indices.data(), c.indices, 2 * size_t(c.indexCount));
    std::vector<uint32_t> attach(c.attachCount);
    if (c.attachCount) std::memcpy(attach.data(), c.attach, 4 * size_t(c.attachCount));

    MeshAdjacency adjacency;
    MeshBuildAdjacency(c.stride, c.vertexCount, reinterpret_cast<const float*>(vertices.data()), c.indexCount,
                       indices.data(), 0.1f, &adjacency);
    Coarse coarse;
    std::vector<uint32_t> newIndex;
    bool haveCoarse = !(flags & ClothNoCoarse);
    MeshAdjacency renumbered;
    const MeshAdjacency* full = &adjacency;
    if (haveCoarse) {
        if (!BuildCoarse(c, adjacency, &vertices, &indices, &attach, &newIndex, &coarse)) return false;
        // Renumbering moved the vertices: the bend springs need the new neighbourhood.
        MeshBuildAdjacency(c.stride, c.vertexCount, reinterpret_cast<const float*>(vertices.data()), c.indexCount,
                           indices.data(), 0.1f, &renumbered);
        full = &renumbered;
    }

    // Either empty or one float per free vertex, with 0 for vertices the source does not list.
    // Byte 51 becomes 0.2 and 255 becomes 1; if a vertex is listed twice, the later entry wins.
    std::vector<float> weights(c.weightCount ? c.vertexCount - c.lockedCount : 0, 0.0f);
    for (uint32_t w = 0; w < c.weightCount; ++w) {
        uint32_t v = Get<uint16_t>(c.weights + 3 * w);
        // Source weights carry the old vertex numbers; newIndex is filled only when BuildCoarse
        // ran.
        if (haveCoarse) v = newIndex[v];
        weights[v - c.lockedCount] = float(c.weights[3 * w + 2]) / 255.0f;
    }

    const bool bend = c.head[18] != 0;
    MdlClothSprings springs;
    // A bad spring in the full mesh rejects the record, while one in the coarse mesh below only
    // costs the coarse mesh.
    if (!MdlClothEdgeSprings(vertices.data(), c.stride, c.indexCount, indices.data(), c.lockedCount,
                             bend ? full : nullptr, &springs))
        return false;
    if (haveCoarse) {
        MeshAdjacency coarseAdjacency;
        // The chain stops at the first failure, so adjacency and springs are made only for a mesh
        // that passed MdlClothValidate. The comma with `true` lets the adjacency call stand inside
        // the condition.
        const uint32_t ic = uint32_t(coarse.indices.size());
        // A coarse mesh that cannot carry springs or fails the check is dropped.
        haveCoarse = ic != 0 && ic % 3 == 0 &&
                     MdlClothValidate(coarse.vertexCount, ic, coarse.indices.data(), c.lockedCount) &&
                     (MeshBuildAdjacency(c.stride, c.vertexCount, reinterpret_cast<const float*>(vertices.data()), ic,
                                         coarse.indices.data(), 0.1f, &coarseAdjacency),
                      true) &&
                     MdlClothEdgeSprings(vertices.data(), c.stride, ic, coarse.indices.data(), c.lockedCount,
                                         bend ? &coarseAdjacency : nullptr, &coarse.springs) &&
                     coarse.springs.lengths.size() <= 0xFFFF;
        // Only the coarse data is cleared. The new vertex order stays, since vertices, attachment,
        // indices, weights and full springs already agree on it.
        if (!haveCoarse) {
            coarse = Coarse();
            flags |= ClothNoCoarse;
        }
    }
    // The spring count is stored in 16 bits, so a larger list could not be described by the head.
    if (springs.lengths.size() > 0xFFFF) return false;

    // The rebuilt head is 46 bytes without padding. The locked and spring counts widen to 32 bits
    // here, and the weight count becomes the number of floats written, not the number of source
    // entries.
    Put<uint32_t>(out, c.boneSets);
    Put<uint32_t>(out, c.bones);
    out->insert(out->end(), c.head + 8, c.head + 12);
    out->push_back(flags);
    out->insert(out->end(), c.head + 13, c.head + 20);
    Put<uint16_t>(out, uint16_t(c.vertexCount));
    Put<uint32_t>(out, c.indexCount);
    Put<uint32_t>(out, c.lockedCount);
    Put<uint32_t>(out, c.springCount);
    Put<uint16_t>(out, uint16_t(weights.size()));
    Put<uint16_t>(out, uint16_t(springs.lengths.size()));
    Put<uint16_t>(out, uint16_t(coarse.springs.lengths.size()));
    Put<uint16_t>(out, uint16_t(coarse.vertexCount));
    Put<uint32_t>(out, uint32_t(coarse.indices.size()));
    out->insert(out->end(), c.boneData, c.boneData + 4 * (size_t(c.boneSets) + c.bones));
    PutArray(out, attach);
    PutArray(out, vertices);
    PutArray(out, indices);
    out->insert(out->end(), c.springs, c.springs + 36 * size_t(c.springCount));
    PutArray(out, weights);
    PutArray(out, springs.pairs);
    PutArray(out, springs.lengths);
    PutArray(out, coarse.springs.pairs);
    PutArray(out, coarse.springs.lengths);
    PutArray(out, coarse.indices);
    // These two have no count of their own: each holds three values for every vertex from the
    // coarse vertex count up. A reader has to test ClothNoCoarse first, because both are empty
    // when it is set.
    PutArray(out, coarse.weights);
    PutArray(out, coarse.corners);
    return true;
}

}  // namespace

bool MdlClothEdgeSprings(const uint8_t* vertices, uint32_t stride, uint32_t indexCount, const uint16_t* indices,
                         uint32_t lockedCount, const MeshAdjacency* bend, MdlClothSprings* out) {
    // The set only filters repeats; the vector keeps the order of first use, so the output does
    // not depend on hash order.
    std::unordered_set<uint32_t> seen;
    std::vector<uint32_t> edges;
    auto add = [&](uint32_t a, uint32_t b) {
        // The smaller vertex goes into the high half, so both directions of an edge share a key:
        // (7, 3) and (3, 7) give 0x00030007.
        const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
        if (seen.insert(key).second) edges.push_back(key);
    };
    for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
        add(indices[t], indices[t + 1]);
        add(indices[t + 1], indices[t + 2]);
        add(indices[t + 2], indices[t]);
    }
    // An adjacency with fewer entries than indices is ignored, and only edge springs result.
    if (bend && bend->neighbourByIndex.Count() >= indexCount) {
        for (uint32_t t = 0; t + 2 < indexCount; t += 3)
            for (uint32_t e = 0; e < 3; ++e) {
                const int32_t n = bend->neighbourByIndex[t + e];
                // A negative entry means that no triangle lies across this edge.
                if (n < 0) continue;
                // Edge e joins corners e and e+1; the opposite corner is e+2.
                const uint32_t a = indices[t + e], b = indices[t + (e + 1) % 3];
                const uint32_t mine = indices[t + (e + 2) % 3];
                // Takes the neighbour's corner that is not on the shared edge. For triangles
                // (0,1,2) and (2,1,3), edge 1 of the first joins 1 and 2, so `mine` is 0, `theirs`
                // is 3, and a spring 0-3 is added. The second triangle finds the same pair, which
                // `add` drops.
                const uint32_t base = 3 * uint32_t(n);
                uint32_t theirs = 0xFFFFFFFFu;
                for (uint32_t k = 0; k < 3; ++k) {
                    const uint32_t v = indices[base + k];
                    if (v != a && v != b) theirs = v;
                }
                if (theirs != 0xFFFFFFFFu && theirs != mine) add(mine, theirs);
            }
    }
    for (uint32_t key : edges) {
        const uint32_t a = key >> 16, b = key & 0xFFFF;
        // Skipped before the length test, so locked vertices that coincide do not fail the mesh.
        if (a < lockedCount && b < lockedCount) continue;
        const float* p = Position(vertices, stride, a);
        const float* q = Position(vertices, stride, b);
        const float length =
            std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
        // The negated comparison also catches NaN. On failure `out` may already hold some springs,
        // so the caller has to discard it, as ExpandOne does.
        if (!(length > 0.001f) || !std::isfinite(length)) return false;
        out->pairs.push_back(uint16_t(a));
        out->pairs.push_back(uint16_t(b));
        out->lengths.push_back(length);
    }
    return true;
}

bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount) {
    // Without a locked vertex there is no start for the walk below, so such a mesh is refused at
    // once.
    if (indexCount == 0 || indexCount % 3 != 0 || !indices || lockedCount == 0 || lockedCount > vertexCount)
        return false;
    std::vector<uint8_t> used(vertexCount, 0);
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) return false;
        used[indices[i]] = 1;
    }
    // Every locked vertex must be a corner of some triangle.
    for (uint32_t v = 0; v < lockedCount; ++v)
        if (!used[v]) return false;

    // Edges once each, with per-vertex lists of them.
    std::unordered_set<uint32_t> seen;
    std::vector<uint32_t> edges;
    std::vector<std::vector<uint32_t>> byVertex(vertexCount);
    for (uint32_t t = 0; t < indexCount; t += 3)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = indices[t + e], b = indices[t + (e + 1) % 3];
            const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
            if (!seen.insert(key).second) continue;
            byVertex[a].push_back(uint32_t(edges.size()));
            // An edge from a vertex to itself is listed once.
            if (b != a) byVertex[b].push_back(uint32_t(edges.size()));
            edges.push_back(key);
        }
    // Depth first from every locked vertex, with an explicit stack so that long strips
    // cannot exhaust the thread's stack.
    std::vector<uint8_t> visited(vertexCount, 0), marked(edges.size(), 0);
    std::vector<uint32_t> stack;
    // `visited` and `marked` carry over between starts, so each edge is followed once however many
    // locked vertices reach it.
    for (uint32_t start = 0; start < lockedCount; ++start) {
        stack.push_back(start);
        while (!stack.empty()) {
            const uint32_t v = stack.back();
            stack.pop_back();
            if (visited[v]) continue;
            visited[v] = 1;
            for (uint32_t e : byVertex[v]) {
                if (marked[e]) continue;
                marked[e] = 1;
                const uint32_t a = edges[e] >> 16, b = edges[e] & 0xFFFF;
                stack.push_back(a == v ? b : a);
            }
        }
    }
    // An edge still unmarked lies in a piece without a locked vertex. With vertex 0 locked and
    // triangles (0,1,2) and (3,4,5), the walk marks the first three edges and edge (3, 4) is
    // reported.
    for (size_t e = 0; e < edges.size(); ++e)
        if (!marked[e]) {
            LogPrintfA(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", edges[e] >> 16,
                       edges[e] & 0xFFFF);
            return false;
        }
    return true;
}

// Records have no length prefix: each one's size comes from ReadSource, so one bad record ends the
// walk. Records expanded before a failure remain in `out`.
bool MdlDecompCloth(uint32_t count, const uint8_t* records, uint32_t size, std::vector<uint8_t>* out) {
    uint64_t offset = 0;
    for (uint32_t k = 0; k < count; ++k) {
        SourceCloth c;
        uint64_t used = 0;
        if (!ReadSource(records + offset, size - offset, &c, &used) || !ExpandOne(c, out)) {
            LogPrintfA(2, "MdlDecompCloth: cloth %u of %u is invalid", k, count);
            return false;
        }
        // `used` never exceeds the remaining size, so `size - offset` cannot wrap.
        offset += used;
    }
    // Bytes left after the last record make the result false; a count of 0 succeeds only with a
    // size of 0.
    return offset == size;
}
