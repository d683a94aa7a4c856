// Combining part models: eight parts of 5,000 vertices each (two bone runs, a seam
// key on every vertex of one edge) into one geometry, per combine, beside copying the
// same vertex bytes once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/data/riff.h"
#include "model/combine/mdlcombine.h"
#include "model/load/mdlanimcopy.h"
#include "model/load/mdlload.h"
#include "model/write/mdlsamplecomb.h"

namespace {

// Sets the cost of MdlCombineModels beside a straight copy of the vertex data it takes in.
// CombineInput writes eight sample parts and a base model to memory and parses them back, once,
// for both benchmarks. The combine loop works on a copy of the base animation that is reset before
// each pass, while the copy loop walks the same parts and geosets.
struct CombineInput {
    std::vector<std::unique_ptr<ModelGeomData>> parts;
    std::vector<const ModelGeomData*> list;
    ModelAnimData base;
    size_t vertexBytes = 0;
    CombineInput() {
        for (uint32_t k = 0; k < 8; ++k) {
            const std::vector<uint8_t> file = MdlWriteModel(MdlSampleCombineLargePart(5000, k));
            parts.push_back(std::make_unique<ModelGeomData>());
            Handle riff = RiffOpen(0, uint32_t(file.size()), file.data());
            ModelParseGeometry(parts.back().get(), u"part.mdl", riff);
            HandleClose(riff);
            // These raw pointers stay valid as parts grows, because growth moves the unique_ptrs
            // and not the models they own.
            list.push_back(parts.back().get());
            // This sum is the byte count both benchmarks report and the exact size of the copy's
            // output buffer.
            for (const ModelGeoset& s : parts.back()->geosets) vertexBytes += size_t(s.vertexCount) * s.vertexSize;
        }
        const std::vector<uint8_t> file = MdlWriteModel(MdlSampleCombineBase());
        Handle riff = RiffOpen(0, uint32_t(file.size()), file.data());
        ModelParseChunks(&base, u"base.mdl", riff);
        HandleClose(riff);
    }
};

CombineInput& Input() {
    static CombineInput input;
    return input;
}

void BM_MdlCombineModels8x5000(benchmark::State& state) {
    CombineInput& in = Input();
    ModelAnimData* copy = ModelAnimCopyCreate(&in.base);
    const HGrTexture slots[6] = {};
    std::vector<uint32_t> results(in.list.size());
    for (auto _ : state) {
        ModelGeomData out;
        // The combine gets the copy as writable, so the reset makes each pass start from the same
        // base.
        ModelAnimCopyReset(copy);
        MdlCombineModels(&out, uint32_t(in.list.size()), in.list.data(), copy, slots, results.data());
        benchmark::DoNotOptimize(out.geosets.data());
        // The output is emptied inside the loop, so its release is timed too.
        ModelDataEmptyGeometry(&out);
    }
    ModelDataRelease(copy);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.vertexBytes));
}
BENCHMARK(BM_MdlCombineModels8x5000)->Unit(benchmark::kMillisecond);

void BM_CopyVertexBytes8x5000(benchmark::State& state) {
    CombineInput& in = Input();
    std::vector<uint8_t> out(in.vertexBytes);
    for (auto _ : state) {
        uint8_t* at = out.data();
        for (const ModelGeomData* p : in.list)
            for (const ModelGeoset& s : p->geosets) {
                const size_t n = size_t(s.vertexCount) * s.vertexSize;
                std::memcpy(at, s.vertices, n);
                // Advancing by n packs the geosets end to end, finishing exactly at vertexBytes.
                at += n;
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.vertexBytes));
}
BENCHMARK(BM_CopyVertexBytes8x5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
