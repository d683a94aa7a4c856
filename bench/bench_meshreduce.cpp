// Mesh reduction by error on a noisy grid of 255 x 255 quads (65,536 vertices, the
// most 16-bit indices reach; 130,050 triangles) to about half, beside meshoptimizer's
// meshopt_simplify to the same triangle count. And the model loader reading a rebuilt
// model of about 2 MB from the data archive, beside reading the same stream whole.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "base/geom/crc.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "model/reduce/meshadj.h"
#include "model/reduce/meshreduce.h"
#include "model/write/mdlwrite.h"
#include "platform/file/file.h"

namespace {

// Runs two comparisons: this library's mesh reduction against meshopt_simplify, and ModelLoad
// against a plain read of the same stream. Grid first searches for an error bound that roughly
// halves the mesh, and the triangle count it reaches becomes the target for meshoptimizer. Stored
// writes one model into an archive that both reading benchmarks use. Both fixtures are built on
// first use, ahead of the timed loops.
constexpr uint32_t kFvf = 0x105, kStride = 32;

struct Grid {
    MdlDescGeoset mesh = MdlSampleGrid(255, 0.6f, 94);
    MeshAdjacency adjacency;
    float maxError = 0.0f;
    uint32_t reducedTriangles = 0;

    // Empties the caller's array first, so one array can serve many calls and the count returned
    // belongs to this call. The adjacency must have been built before.
    uint32_t Reduce(float error, TArray<uint16_t>* out) const {
        out->Truncate(0);
        MeshReduceByError(kFvf, mesh.vertexCount, mesh.vertices.data(), uint32_t(mesh.indices.size()),
                          mesh.indices.data(), 0, nullptr, &adjacency, error, 100.0f, 100.0f, out);
        return out->Count() / 3;
    }
    Grid() {
        MeshBuildAdjacency(kStride, mesh.vertexCount, reinterpret_cast<const float*>(mesh.vertices.data()),
                           uint32_t(mesh.indices.size()), mesh.indices.data(), 0.1f, &adjacency);
        // The error that leaves about half of the triangles, found once.
        const uint32_t half = uint32_t(mesh.indices.size() / 6);
        float low = 0.0f, high = 4.0f;
        TArray<uint16_t> out;
        // Bisection over 0 to 4, which relies on a larger error leaving fewer triangles. The first
        // probe is 2.0; a probe that leaves more than half raises low, otherwise high comes down.
        // Ten steps narrow the range to 4 / 1024, about 0.004.
        for (int step = 0; step < 10; ++step) {
            const float mid = 0.5f * (low + high);
            (Reduce(mid, &out) > half ? low : high) = mid;
        }
        maxError = high;
        // The last probe may have gone into low, so the count is measured again at the bound that
        // is kept.
        reducedTriangles = Reduce(maxError, &out);
    }
};

const Grid& TheGrid() {
    static const Grid grid;
    return grid;
}

void BM_MeshReduceByError(benchmark::State& state) {
    const Grid& g = TheGrid();
    TArray<uint16_t> out;
    for (auto _ : state) benchmark::DoNotOptimize(g.Reduce(g.maxError, &out));
    // After the loop the array still holds the last pass's indices, which supply both counters.
    state.counters["triangles"] = double(out.Count() / 3);
    // The exact result, so that work on speed can show it changed nothing.
    state.counters["crc"] = double(CrcCalc(0, out.Data(), out.Count() * 2));
}
BENCHMARK(BM_MeshReduceByError)->Unit(benchmark::kMillisecond);

void BM_MeshoptSimplify(benchmark::State& state) {
    const Grid& g = TheGrid();
    // The output has room for all the input indices, the worst case when nothing can be removed.
    std::vector<uint32_t> indices(g.mesh.indices.begin(), g.mesh.indices.end()), out(indices.size());
    size_t count = 0;
    for (auto _ : state) {
        // The target is a number of indices, hence the times 3. The error limit is relative to the
        // size of the mesh, and 1.0 leaves it wide so that the count decides.
        count = meshopt_simplify(out.data(), indices.data(), indices.size(),
                                 reinterpret_cast<const float*>(g.mesh.vertices.data()), g.mesh.vertexCount, kStride,
                                 size_t(g.reducedTriangles) * 3, 1.0f);
        benchmark::DoNotOptimize(count);
    }
    state.counters["triangles"] = double(count / 3);
}
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond);

struct Stored {
    std::string folder = (std::filesystem::temp_directory_path() / "bench_meshreduce").string();
    Handle archive = nullptr;
    std::u16string name;
    uint32_t bytes = 0;
    Stored() {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/models.dat";
        // The folder name is fixed, so an archive left by an earlier run is removed before a new
        // one is opened.
        std::filesystem::remove(path);
        uint32_t error = 0;
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FileFlagWrite, &error, nullptr);
        // ModelLoad is given a name and no archive, so it depends on this default.
        ArchiveSetDefault(archive);
        MdlDescModel model = MdlSampleArm();
        // A grid of 220 x 220 quads has 221 x 221 = 48,841 vertices, which at 32 bytes make up
        // most of the stream.
        model.geometry.geosets[0] = MdlSampleGrid(220, 0.3f, 5);
        const std::vector<uint8_t> stream = MdlWriteModel(model);
        bytes = uint32_t(stream.size());
        HFile file =
            FileOpenInArchive(archive, 77, MDL_STREAM_BLOATED_MODEL, FileFlagWrite | FileFlagWaitWrite, nullptr);
        FileWrite(file, stream.data(), bytes);
        HandleClose(file);
        char16_t id[3];
        FileIdToName(77, id);
        name = id;
    }
};

const Stored& TheModel() {
    static const Stored stored;
    return stored;
}

void BM_ModelLoad(benchmark::State& state) {
    const Stored& s = TheModel();
    for (auto _ : state) {
        // Without this, passes after the first could be answered from the cache instead of the
        // archive. The clearing is part of the measured time.
        ModelDataCacheClear();
        ModelGeomData* geom = nullptr;
        ModelAnimData* anim = nullptr;
        ModelLoad(s.name.c_str(), &geom, &anim, nullptr);
        benchmark::DoNotOptimize(geom->geosets.size());
    }
    ModelDataCacheClear();
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);

void BM_ModelStreamRead(benchmark::State& state) {
    const Stored& s = TheModel();
    for (auto _ : state) {
        HFile file = FileOpenInArchive(s.archive, 77, MDL_STREAM_BLOATED_MODEL, FileFlagRead, nullptr);
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        benchmark::DoNotOptimize(size);
        FileFreeBuffer(file, data);
        HandleClose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes);
}
BENCHMARK(BM_ModelStreamRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
