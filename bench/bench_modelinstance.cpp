// Model instances: creating 1,000 instances of one loaded model (shared records and
// one material set) beside the first instance's creation (load and build), and
// acquiring material sets for 1,000 instances of 50 models with different slot
// textures beside building one new set.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchmodel.h"
#include "graphics/build/grbuild.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/write/mdlwrite.h"

namespace {

// Measures creating model instances and acquiring their material sets, each with shared data at
// hand and from nothing. One small model is stored once and created by name in the first pair of
// benchmarks. The second pair skips loading and hands made-up geometry records from Geoms straight
// to the material set calls. What separates the two sides of a pair is whether something keeps the
// shared data alive between passes.
struct Stored {
    std::u16string name = BenchStoreModel("bench_modelinstance", 96, MdlWriteModel(MdlSampleArm()));
};

const Stored& TheModel() {
    static const Stored stored;
    return stored;
}

void BM_ModelCreate1000(benchmark::State& state) {
    const Stored& s = TheModel();
    const Vec3 p{0, 0, 0};
    // This instance stays open through the loop, so closing the thousand does not purge the shared
    // records and each pass measures instances alone.
    HModel first = ModelCreate(s.name.c_str(), &p, 0x20);
    std::vector<HModel> models(1000);
    for (auto _ : state) {
        for (HModel& m : models) m = ModelCreate(s.name.c_str(), &p, 0x20);
        for (HModel m : models) HandleClose(m);
    }
    HandleClose(first);
    ModelFlushCaches();
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_ModelCreate1000)->Unit(benchmark::kMillisecond);

void BM_ModelCreateFirst(benchmark::State& state) {
    const Stored& s = TheModel();
    const Vec3 p{0, 0, 0};
    for (auto _ : state) {
        HModel m = ModelCreate(s.name.c_str(), &p, 0x20);
        HandleClose(m);  // the last instance: records and sets are purged
    }
    ModelFlushCaches();
}
BENCHMARK(BM_ModelCreateFirst)->Unit(benchmark::kMillisecond);

// 50 models of two plain materials of two stages, the first stage in slot 0.
struct Geoms {
    std::vector<ModelGeomData> geoms{50};
    std::vector<HGrTexture> textures;
    Geoms() {
        for (ModelGeomData& g : geoms) {
            g.name = u"/bench/set.mdl";
            g.texNames = {u"own.tex"};
            g.plainMaterials.assign(2, {0, 0, 2, 0, 0, 0, 0});
            // Two materials of two stages need four entries in each of these parallel arrays. Slot
            // 0 is one the callers fill; 6 lies past the end of their six-entry arrays.
            g.stages.slot = {0, 6, 0, 6};
            g.stages.texByte = {0, 0, 0, 0};
            g.stages.texOp = {0, 1, 0, 1};
            g.stages.flags = {0, 0, 0, 0};
            g.stages.uvCode = {0, 0, 0, 0};
            g.stages.texXform = {0, 0, 0, 0};
            g.stages.value = {0, 0, 0, 0};
        }
        for (uint32_t k = 0; k < 8; ++k) {
            // The largest colour step, 7 x 0x102030 = 0x70E150, stays within 24 bits, so the top
            // byte remains 0xFF.
            const ArgbColor c = 0xFF000000 | k * 0x102030;
            textures.push_back(GrBuildSolidTexture(&c));
        }
    }
};

void BM_ModelSetAcquire1000(benchmark::State& state) {
    Geoms g;
    std::vector<ModelMaterialSet*> sets(1000);
    for (auto _ : state) {
        for (uint32_t k = 0; k < 1000; ++k) {
            // Texture and model repeat together after 200 steps, the least common multiple of 8
            // and 50, so 1,000 requests cover 200 different pairs, five times each.
            HGrTexture slots[6] = {g.textures[k % 8]};
            // Flags and set are passed by address, so both are given fresh values for each
            // request.
            uint32_t flags = 0x20;
            sets[k] = nullptr;
            ModelMaterialSetAcquire(&g.geoms[k % 50], 0, slots, 0, &sets[k], &flags);
        }
        // Sets are released after all 1,000 are held, with the same k % 50 that matches each to
        // its geometry.
        for (uint32_t k = 0; k < 1000; ++k) ModelMaterialSetRelease(&g.geoms[k % 50], sets[k]);
    }
    ModelMaterialSetFlushIdle();
    for (HGrTexture t : g.textures) HandleClose(t);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_ModelSetAcquire1000)->Unit(benchmark::kMillisecond);

void BM_ModelSetBuildOne(benchmark::State& state) {
    Geoms g;
    for (auto _ : state) {
        HGrTexture slots[6] = {g.textures[0]};
        uint32_t flags = 0x20;
        ModelMaterialSet* set = nullptr;
        ModelMaterialSetAcquire(&g.geoms[0], 0, slots, 0, &set, &flags);
        ModelMaterialSetRelease(&g.geoms[0], set);
        // Dropping the idle set inside the loop forces the next pass to build it again.
        ModelMaterialSetFlushIdle();
    }
    for (HGrTexture t : g.textures) HandleClose(t);
}
BENCHMARK(BM_ModelSetBuildOne)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
