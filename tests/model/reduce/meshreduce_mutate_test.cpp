// The seeded loop over random meshes: adjacency and both reductions on lattices with
// welded, duplicated and degenerate triangles must finish inside the mesh.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/reduce/meshadj.h"
#include "model/reduce/meshreduce.h"

namespace {

// Feeds 2000 small random meshes to the adjacency builder and then to one reduction, by error in
// even rounds and by triangle count in odd ones. Vertices, indices and locked list come from one
// generator with a fixed seed, so a failing round comes back on the next run. The results are
// checked for shape alone: no longer than the input, whole triangles, and indices below the vertex
// count.
TEST(MeshReduceMutationTest, RandomMeshesStayInside) {
    std::mt19937 rng(94);
    for (uint32_t round = 0; round < 2000; ++round) {
        const uint32_t vertexCount = 3 + rng() % 40, triangles = 1 + rng() % 60;
        std::vector<float> vertices(size_t(vertexCount) * 8, 0.0f);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            float* p = &vertices[8 * v];
            // Only 6 * 6 * 3 = 108 positions exist, at least 0.5 apart, so vertices often coincide
            // and the 0.1 tolerance joins none but exact matches.
            p[0] = float(rng() % 6), p[1] = float(rng() % 6), p[2] = float(rng() % 3) * 0.5f;
            p[6] = float(rng() % 256) / 255.0f, p[7] = float(rng() % 256) / 255.0f;
        }
        std::vector<uint16_t> indices(3 * size_t(triangles)), locked;
        // Corners are drawn independently, so a triangle may repeat a vertex or another triangle.
        for (uint16_t& i : indices) i = uint16_t(rng() % vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            if (rng() % 8 == 0) locked.push_back(uint16_t(v));
        MeshAdjacency adjacency;
        MeshBuildAdjacency(32, vertexCount, vertices.data(), uint32_t(indices.size()), indices.data(), 0.1f,
                           &adjacency);
        TArray<uint16_t> out;
        if (round % 2)
            MeshReduceByCount(0x105, vertexCount, vertices.data(), uint32_t(indices.size()), indices.data(),
                              uint32_t(locked.size()), locked.data(), &adjacency, rng() % (triangles + 1), 100.0f,
                              100.0f, &out);
        else
            MeshReduceByError(0x105, vertexCount, vertices.data(), uint32_t(indices.size()), indices.data(),
                              uint32_t(locked.size()), locked.data(), &adjacency, float(rng() % 100) * 0.1f, 100.0f,
                              100.0f, &out);
        ASSERT_LE(out.Count(), indices.size());
        ASSERT_EQ(out.Count() % 3, 0u);
        for (uint16_t i : out) ASSERT_LT(i, vertexCount);
    }
}

}  // namespace
