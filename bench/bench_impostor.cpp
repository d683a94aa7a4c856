// Impostors: a frame of 5,000 far instances of one model (update, capture, clear, draw
// and read-back on a 256 x 256 offscreen device), drawn as impostor quads beside the
// same frame with impostors suspended, so that every instance draws its geometry.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "benchmodel.h"
#include "benchengine.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/grdev.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "model/impostor/mdlimpostor.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlwrite.h"

namespace {

constexpr uint32_t kImpBenchSide = 256, kImpBenchInstances = 5000;
constexpr float kImpBenchDistance = 300.0f;
constexpr uint32_t kImpBenchTexture = 98, kImpBenchModel = 99;

// A tree-like model and its texture, stored for the benchmark.
struct ImpBenchStored {
    std::u16string name = [] {
        char16_t texture[3];
        FileIdToName(kImpBenchTexture, texture);
        // Tree-like: the arm as the trunk and branches, and two bumpy sheets of 512
        // triangles each as the leaves.
        MdlDescModel m = MdlSampleBoxArm(texture);
        for (uint32_t k = 0; k < 2; ++k) m.geometry.geosets.push_back(MdlSampleGrid(16, 3.0f, k + 1));
        m.animation.flags |= 0x2;  // impostor wanted
        m.animation.impostorDistance = kImpBenchDistance;
        return BenchStoreModel("bench_impostor", kImpBenchModel, MdlWriteModel(m),
                               {{kImpBenchTexture, 0, MdlSampleBoxArmTexture()}});
    }();
};

// A forest: 100 x 50 instances from 600 to 3,000 units ahead of the eye.
Vec3 ImpBenchPlace(uint32_t i) { return {float(i % 100) * 40 - 2000, 600 + float(i / 100) * 48, 0}; }

void ImpBenchFrame(HGrDevice device, const std::vector<HModel>& models, float dt, std::vector<uint32_t>* pixels) {
    ModelAdvanceClock(dt);
    TArray<HGrModel> list;
    for (HModel m : models) ModelUpdate(m, &list, dt, 0);
    GrTransLoadIdentity(GrTransProjection);
    GrTransLoadIdentity(GrTransView);
    const Vec3 eye{0, 0, -200}, target{0, 1000, 0}, up{0, 0, -1};
    GrTransLookAt(GrTransView, &eye, &target, &up);
    GrTransPerspective(GrTransProjection, 1.2f, 4000.0f);
    if (list.Count()) GrModelCaptureViewMany(list.Count(), list.Data());
    const uint32_t clear = 0xFF102030;
    GrDevClear(device, 3, &clear);
    if (list.Count()) GrDevRenderModels(device, list.Count(), list.Data(), 0);
    const ImgSize size{kImpBenchSide, kImpBenchSide};
    GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, pixels->data());
    GrDevPresent(device);
}

void ImpBenchRun(benchmark::State& state, bool suspended) {
    static const ImpBenchStored s;
    HGrDevice device = BenchEngineDevice(state, kImpBenchSide);
    if (!device) return;
    ImpostorStart();
    if (!ImpostorsAvailable()) {
        HandleClose(device);
        state.SkipWithError("the device has no impostor pages");
        return;
    }
    std::vector<HModel> models(kImpBenchInstances);
    const Vec3 forward{0, 1, 0}, up{0, 0, -1};
    for (uint32_t i = 0; i < kImpBenchInstances; ++i) {
        const Vec3 p = ImpBenchPlace(i);
        models[i] = ModelCreate(s.name.c_str(), &p);
        ModelSetPosition(models[i], &p, &forward, &up);
        ModelPlaySequence(models[i], MdlBoxArmSequenceId, 0);
    }
    ModelViewChanged(0, 0, -200, 0, 1, 0.2f);
    if (suspended) ModelSuspendImpostors(true);
    std::vector<uint32_t> pixels(size_t{kImpBenchSide} * kImpBenchSide);
    // The texture arrives through the file layer; then past the cross-fade every far
    // instance shows its picture alone.
    for (int i = 0; i < 200 && !(ModelFromHandle(models[0])->stateFlags & ModelStateTexturesReady); ++i)
        ImpBenchFrame(device, models, 0.001f, &pixels);
    for (int i = 0; i < 8; ++i) ImpBenchFrame(device, models, 0.25f, &pixels);
    for (auto _ : state) {
        ImpBenchFrame(device, models, 1.0f / 60, &pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Both sides must draw the forest: the share of the picture it covers is reported.
    size_t covered = 0;
    for (uint32_t p : pixels) covered += (p & 0xFFFFFF) != 0x102030;
    state.counters["covered"] = double(covered) / double(pixels.size());
    if (suspended) ModelSuspendImpostors(false);
    for (HModel m : models) HandleClose(m);
    ImpostorStop();
    ModelFlushCaches();
    HandleClose(device);
    state.SetItemsProcessed(int64_t(state.iterations()) * kImpBenchInstances);
}

void BM_ImpostorFrame5000(benchmark::State& state) { ImpBenchRun(state, false); }
BENCHMARK(BM_ImpostorFrame5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeometryFrame5000(benchmark::State& state) { ImpBenchRun(state, true); }
BENCHMARK(BM_GeometryFrame5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
