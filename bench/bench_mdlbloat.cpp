// Model expansion: a generated shipped model of about 4 MB (ten geosets of about
// 20,000 vertices, 60 bones of 200 keys) expanded chunk by chunk into the rebuilt and
// collision files and serialised, without and with the two reductions; beside a plain
// copy of the same bytes. MB/s of source. Storing into the archive is the archive's
// own benchmark and is left out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "model/bloat/mdlbloat.h"
#include "model/write/mdlsource.h"

namespace {

std::vector<uint8_t> Source(bool reduce) {
    MdlDescSource s = MdlSampleArmSource();
    MdlDescGeometry& g = s.model.geometry;
    g.geosets.clear();
    for (uint32_t k = 0; k < 10; ++k) g.geosets.push_back(MdlSampleGrid(140, 1.0f, k + 1));
    MdlDescAnimation& a = s.model.animation;
    a.bones.assign(60, MdlDescBone{});
    for (uint32_t b = 0; b < 60; ++b)
        for (uint32_t k = 0; k < 200; ++k) {
            a.bones[b].rotations.push_back({k * 1000 + (k * k) % 7, std::sin(float(k + b) * 0.05f) * 2.5f});
            a.bones[b].positionTimes.push_back(k * 1000);
        }
    if (reduce) s.error1 = 0.01f, s.error2 = 0.1f;
    return MdlWriteSource(s);
}

void Expand(benchmark::State& state) {
    const std::vector<uint8_t> source = Source(state.range(0) != 0);
    char16_t name[3];
    FileIdToName(0x99, name);
    for (auto _ : state) {
        HRiff in = RiffOpen(RiffModeBorrow, uint32_t(source.size()), source.data());
        HRiff rebuilt = RiffCreate(2), collision = RiffCreate(2);
        bool missing = false;
        const bool ok = MdlDecompModel(name, u"bench", in, rebuilt, collision, &missing);
        TArray<uint8_t> bytes;
        RiffWrite(rebuilt, &bytes);
        RiffWrite(collision, &bytes);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(bytes.Data());
        HandleClose(collision);
        HandleClose(rebuilt);
        HandleClose(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    state.counters["source_MB"] = double(source.size()) / 1e6;
}

void BM_MdlBloat(benchmark::State& state) { Expand(state); }
BENCHMARK(BM_MdlBloat)->ArgName("reduce")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpySource(benchmark::State& state) {
    const std::vector<uint8_t> source = Source(false);
    std::vector<uint8_t> copy(source.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_MemcpySource)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
