/*
 * Finds, for each edge of each triangle, the triangle that runs the same edge the other way, once
 * by vertex index and once with vertices welded by position. Vertices go in order into weld
 * classes, found through a hash of their summed coordinates. All directed edges are then entered
 * in two maps before the first lookup, since a neighbour may come later in the list.
 */
#include "model/reduce/meshadj.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"

namespace {

// The position is that of the vertex that opened the class and never moves, so two members can lie
// up to twice the tolerance apart.
struct WeldClass {
    int32_t key;
    float x, y, z;
    std::vector<uint16_t> members;  // the newest last here; written newest first
};

// With a tolerance of 0.5 the cell is 5, so a sum of 12 gives 2.4 and key 1. A zero tolerance
// gives every position key -1, and the distance test alone decides.
int32_t WeldKey(float sum, float cell) {
    const double q = cell > 0.0f ? double(sum) / double(cell) : 0.0;
    // Keys of positions far out or not numbers saturate rather than overflow.
    if (!(q == q)) return 0;
    if (q > 1e9) return 1000000000;
    if (q < -1e9) return -1000000000;
    return int32_t(q) - 1;
}

uint64_t Pair(uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; }

}  // namespace

int32_t MeshBuildAdjacency(uint32_t stride, uint32_t vertexCount, const float* positions, uint32_t indexCount,
                           const uint16_t* indices, float tolerance, MeshAdjacency* out) {
    ED_ASSERT(stride >= 12 && vertexCount >= 1 && positions && indices && out);
    ED_ASSERT(indexCount && indexCount % 3 == 0);
    const float cell = 10.0f * tolerance, tolerance2 = tolerance * tolerance;
    std::vector<WeldClass> classes;
    std::unordered_map<int32_t, std::vector<uint32_t>> byKey;
    std::vector<uint32_t> classOf(vertexCount);
    const auto* base = reinterpret_cast<const uint8_t*>(positions);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float p[3];
        std::memcpy(p, base + uint64_t(v) * stride, 12);
        const int32_t k = WeldKey(p[0] + p[1] + p[2], cell);
        int64_t found = -1;
        for (int64_t key = k; key <= int64_t(k) + 2 && found < 0; ++key) {
            auto it = byKey.find(int32_t(key));
            if (it == byKey.end()) continue;
            for (uint32_t c : it->second) {
                const WeldClass& w = classes[c];
                const float dx = p[0] - w.x, dy = p[1] - w.y, dz = p[2] - w.z;
                if (dx * dx + dy * dy + dz * dz <= tolerance2) {
                    found = c;
                    break;
                }
            }
        }
        if (found < 0) {
            found = int64_t(classes.size());
            classes.push_back({k, p[0], p[1], p[2], {}});
            byKey[k].push_back(uint32_t(found));
        }
        classes[size_t(found)].members.push_back(uint16_t(v));
        classOf[v] = uint32_t(found);
    }

    int32_t twice = 0;
    std::unordered_map<uint64_t, int32_t> welded, byIndex;
    welded.reserve(indexCount * 2);
    byIndex.reserve(indexCount * 2);
    const uint32_t triangles = indexCount / 3;
    for (uint32_t t = 0; t < triangles; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            ED_ASSERT(a < vertexCount && b < vertexCount);
            // The first triangle entered for a directed edge stays its owner; a later one on the
            // same welded edge only changes the return value.
            if (!welded.emplace(Pair(classOf[a], classOf[b]), int32_t(t)).second) twice = 1;
            byIndex.emplace(Pair(a, b), int32_t(t));
        }
    out->neighbourByIndex.Resize(indexCount, indexCount);
    out->neighbourByPosition.Resize(indexCount, indexCount);
    for (uint32_t t = 0; t < triangles; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            // For triangles (0,1,2) and (2,1,3), edge 1 to 2 of the first finds 2 to 1 of the
            // second: slot 1 gets 1 and slot 3 gets 0.
            auto w = welded.find(Pair(classOf[b], classOf[a]));
            auto i = byIndex.find(Pair(b, a));
            out->neighbourByPosition[3 * t + k] = w == welded.end() ? -1 : w->second;
            out->neighbourByIndex[3 * t + k] = i == byIndex.end() ? -1 : i->second;
        }
    out->coincidentGroups.Truncate(0);
    for (const WeldClass& c : classes) {
        if (c.members.size() < 2) continue;
        out->coincidentGroups.Add(uint16_t(c.members.size()));
        // Vertices 4, 7 and 9 in one class come out as 3, 9, 7, 4.
        for (auto it = c.members.rbegin(); it != c.members.rend(); ++it) out->coincidentGroups.Add(*it);
    }
    return twice;
}
