// Model update: updating and posing 1,000 instances of a 60-bone model per frame (the
// sequence advance, the bone pass on the world stack and the stores into the graphics
// models), per instance, beside the floor of the same number of 3 x 4 matrix products
// per bone; once with every instance at the same time, once with them apart.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchmodel.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grmatrix.h"
#include "graphics/xform/grtrans.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlwrite.h"

namespace {

constexpr uint32_t kBones = 60, kInstances = 1000;

// A chain of 60 bones, every one turning through five keys, skinned four bones a run.
MdlDescModel SixtyBones() {
    MdlDescModel m = MdlSampleArm();
    MdlDescAnimation& a = m.animation;
    a.bones.clear();
    for (uint32_t i = 0; i < kBones; ++i) {
        MdlDescBone b;
        b.pivot[2] = float(i);
        b.flags = i % 4 == 0 ? 0 : 1;  // groups of four below one parent
        for (uint32_t k = 0; k <= 4; ++k) b.rotations.push_back({k * 25000, float(k) * 0.1f});
        a.bones.push_back(b);
    }
    a.skeletonWord = kBones / 4;
    MdlDescGeoset& g = m.geometry.geosets[0];
    g.code = 0x17;  // with a blend word per vertex
    g.vertices.assign(3 * 36, 0);
    g.runs.assign(kBones / 4, 4);
    g.palette.clear();
    for (uint32_t i = 0; i < kBones; ++i) g.palette.push_back(i);
    return m;
}

struct Stored {
    std::u16string name = BenchStoreModel("bench_modelupdate", 97, MdlWriteModel(SixtyBones()));
};

// With `apart`, each instance is first advanced by its own step, so no two of the
// first hundred play at the same time.
void UpdatePose(benchmark::State& state, bool apart) {
    static const Stored s;
    std::vector<HModel> models(kInstances);
    for (uint32_t i = 0; i < kInstances; ++i) {
        const Vec3 p{float(i % 40) * 10, float(i / 40) * 10, 0};
        models[i] = ModelCreate(s.name.c_str(), &p, ModelFlagNoFade);
        if (apart) ModelUpdate(models[i], nullptr, float(i % 100) * 0.0093f, ModelUpdateKeepDetail);
    }
    TArray<HGrModel> list;
    for (auto _ : state) {
        ModelAdvanceClock(1.0f / 60);
        list.Truncate(0);
        for (HModel m : models) ModelUpdate(m, &list, 1.0f / 60, ModelUpdateKeepDetail);
        benchmark::DoNotOptimize(list.Count());
    }
    for (HModel m : models) HandleClose(m);
    ModelFlushCaches();
    GrTransLoadIdentity(GrTransWorld);
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_ModelUpdatePose1000(benchmark::State& state) { UpdatePose(state, false); }
BENCHMARK(BM_ModelUpdatePose1000)->Unit(benchmark::kMicrosecond);

// Instances at different times: every one samples its own keys.
void BM_ModelUpdatePoseApart1000(benchmark::State& state) { UpdatePose(state, true); }
BENCHMARK(BM_ModelUpdatePoseApart1000)->Unit(benchmark::kMicrosecond);

void BM_BoneMatrixFloor1000(benchmark::State& state) {
    std::vector<GrMatrix> bones(kBones), out(kBones);
    for (uint32_t i = 0; i < kBones; ++i) {
        GrMatrixIdentity(&bones[i]);
        bones[i].m[0][1] = 0.1f * float(i);
        bones[i].m[2][3] = float(i);
        bones[i].flags = GrMatrixRotation;
    }
    GrMatrix parent;
    GrMatrixIdentity(&parent);
    for (auto _ : state) {
        for (uint32_t k = 0; k < kInstances; ++k)
            for (uint32_t i = 0; i < kBones; ++i) GrMatrixMultiply(&out[i], i ? &out[i - 1] : &parent, &bones[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_BoneMatrixFloor1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
