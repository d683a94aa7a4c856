// libFuzzer target for mesh reduction: a random mesh (positions and texture
// coordinates from the input, triangles over them), its adjacency, then a reduction
// by error or by count with some vertices locked.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "model/reduce/meshadj.h"
#include "model/reduce/meshreduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t vertexCount = 3 + in.U8() % 61;
    const uint32_t triangles = 1 + in.U8() % 96;
    const uint32_t mode = in.U8();
    // Small integer positions on a lattice, so welds and coincident groups happen.
    std::vector<float> vertices(size_t(vertexCount) * 8, 0.0f);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float* p = &vertices[8 * v];
        p[0] = float(in.U8() % 8), p[1] = float(in.U8() % 8), p[2] = float(in.U8() % 4) * 0.5f;
        p[6] = float(in.U8()) / 255.0f, p[7] = float(in.U8()) / 255.0f;
    }
    std::vector<uint16_t> indices(3 * size_t(triangles));
    for (uint16_t& i : indices) i = uint16_t(in.U8() % vertexCount);
    std::vector<uint16_t> locked;
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (in.U8() % 8 == 0) locked.push_back(uint16_t(v));

    MeshAdjacency adjacency;
    MeshBuildAdjacency(32, vertexCount, vertices.data(), uint32_t(indices.size()), indices.data(), 0.1f, &adjacency);
    TArray<uint16_t> out;
    if (mode & 1)
        MeshReduceByCount(0x105, vertexCount, vertices.data(), uint32_t(indices.size()), indices.data(),
                          uint32_t(locked.size()), locked.data(), &adjacency, (mode >> 1) % (triangles + 1), 100.0f,
                          100.0f, &out);
    else
        MeshReduceByError(0x105, vertexCount, vertices.data(), uint32_t(indices.size()), indices.data(),
                          uint32_t(locked.size()), locked.data(), &adjacency, float(mode) * 0.05f, 100.0f, 100.0f,
                          &out);
    ED_ASSERT_MSG(out.Count() <= indices.size() && out.Count() % 3 == 0, "reduction grew the mesh");
    for (uint16_t i : out) ED_ASSERT_MSG(i < vertexCount, "reduction named a vertex that does not exist");
    return 0;
}
