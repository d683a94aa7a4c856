// One frame of 2,000 parts over 50 materials and 20 texture lists through
// GrDevRenderModels (queue, nearest tables, sort, batches written), beside a plain
// std::sort of the same parts by the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/device/grdev.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kParts = 2000;
constexpr uint32_t kMaterials = 50;
constexpr uint32_t kTextures = 20;

uint64_t g_bytes = 0;
uint32_t AcceptAll(uint32_t, uint32_t bytes, const void*) {
    g_bytes += bytes;
    return 0;
}
const DdiBackEndOps kAcceptAll = {&AcceptAll};

struct Scene {
    HGrDevice device;
    std::vector<HGrMaterial> materials;
    std::vector<HGrModel> models;

    Scene() {
        DdiInstallBackEnd(DdiApi9, &kAcceptAll);
        DdiInstallBackEnd(DdiApi8, &kAcceptAll);
        device = GrDeviceCreate(DdiApi9, 0, nullptr);
        // The projection multiplies onto the stack: without a fresh identity every
        // run of the benchmark would stretch the frustum again and cull most parts.
        GrTransLoadIdentity(GrTransProjection);
        GrTransLoadIdentity(GrTransView);
        GrTransLoadIdentity(GrTransWorld);
        GrTransPerspective(GrTransProjection, 1.1f, 1000);
        HGrTexture textures[kTextures];
        for (uint32_t t = 0; t < kTextures; ++t) {
            const ArgbColor c = 0xFF000000 | (t * 0x0A0B0C);
            textures[t] = GrBuildSolidTexture(&c);
        }
        const uint32_t ops[3] = {0, 3, 7};
        const uint32_t orders[3] = {1, 5, 13};
        for (uint32_t m = 0; m < kMaterials; ++m)
            materials.push_back(GrMaterialCreate(1, &textures[m % kTextures], &ops[m / kTextures], nullptr, nullptr,
                                                 nullptr, 0, orders[m % 3]));
        for (HGrTexture t : textures) HandleClose(t);
        for (uint32_t i = 0; i < kParts; ++i) {
            // Spread over the view at each depth so that every part is visible.
            const float depth = 5 + float(i % 97), s = depth * 0.4f;
            const float x = (float(i % 40) * 0.05f - 1) * s, y = (float(i / 40) * 0.04f - 1) * s;
            const float rect[4] = {x, y, x + 0.04f * s, y + 0.03f * s};
            models.push_back(GrBuildRectModel(rect, 0, depth, materials[i % kMaterials]));
            GrModelCaptureView(models.back());
        }
    }
    ~Scene() {
        for (HGrModel m : models) HandleClose(m);
        for (HGrMaterial m : materials) HandleClose(m);
        HandleClose(device);
        DdiInstallBackEnd(DdiApi9, nullptr);
        DdiInstallBackEnd(DdiApi8, nullptr);
    }
};

void BM_RenderModelsFrame(benchmark::State& state) {
    Scene scene;
    g_bytes = 0;  // only the frames, not the scene's setup or earlier runs
    for (auto _ : state) {
        GrDevRenderModels(scene.device, kParts, scene.models.data(), 0);
        GrDevFlush(scene.device);
    }
    state.SetItemsProcessed(state.iterations() * kParts);
    // Shows that the parts were drawn, not culled: about 56 bytes a part.
    state.counters["bytesPerFrame"] = double(g_bytes) / double(state.iterations());
}
BENCHMARK(BM_RenderModelsFrame)->Unit(benchmark::kMicrosecond);

// The same number of parts with the same keys (order, stages, texture list, view,
// distance) sorted by one comparison, nothing queued or written.
void BM_StdSortParts(benchmark::State& state) {
    struct Key {
        uint32_t order, stages, list, view;
        float distance;
    };
    std::vector<Key> pristine(kParts), work(kParts);
    const uint32_t orders[3] = {1, 5, 13};
    for (uint32_t i = 0; i < kParts; ++i) {
        const uint32_t m = i % kMaterials;
        pristine[i] = {orders[m % 3], m, m % kTextures, 0, 5 + float(i % 97)};
    }
    for (auto _ : state) {
        work = pristine;
        std::sort(work.begin(), work.end(), [](const Key& a, const Key& b) {
            return std::tie(a.order, a.stages, a.list, a.view, b.distance) <
                   std::tie(b.order, b.stages, b.list, b.view, a.distance);
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_StdSortParts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
