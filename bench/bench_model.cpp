// Models per frame: 2,000 models of four skinned parts have their slots set, then
// are combined and queued into the sort lists; beside a plain loop that averages
// the same slot matrices into the same groups.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/cmd/ddibackend.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kModels = 2000;
constexpr uint32_t kParts = 4;
constexpr uint32_t kGroups = 4;  // per part, each averaging two neighbouring slots
// Group g averages slots g and g + 1, so four groups reach slots 0 to 4.
constexpr uint32_t kSlots = kGroups + 1;

// Answers each command with 0 and looks at none of its arguments, so no graphics driver adds to
// the timings.
uint32_t AcceptAll(uint32_t, uint32_t, const void*) { return 0; }
const DdiBackEndOps kAcceptAll = {&AcceptAll};

struct Material : RefObject {};

HGrGeoset SkinnedPart() {
    struct V {
        Vec3 p;
        uint32_t group;
    };
    std::vector<V> v;
    std::vector<uint16_t> idx;
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (int i = 0; i < 3; ++i) {
            // The index is taken before the vertex is added, so v.size() is the number the new
            // vertex will get.
            idx.push_back(static_cast<uint16_t>(v.size()));
            v.push_back({{float(i), float(g), 10}, g});
        }
    }
    // Each group lists two slots, and the lists lie end to end: 0 1, 1 2, 2 3, 3 4.
    std::vector<uint32_t> counts(kGroups, 2), slots;
    for (uint32_t g = 0; g < kGroups; ++g) slots.insert(slots.end(), {g, g + 1});
    return GrGeosetCreateEx(static_cast<uint32_t>(v.size()), 0x3, v.data(), static_cast<uint32_t>(idx.size()),
                            idx.data(), kGroups, counts.data(), static_cast<uint32_t>(slots.size()), slots.data(),
                            0);
}

struct Scene {
    HGrDevice device;
    HGrMaterial material;
    std::vector<HGrModel> models;
    TArray<GrModelPart*> lists[GrSortOrderCount];

    Scene() {
        // The back ends go in before the device is created, since creation may already send
        // commands to them.
        DdiInstallBackEnd(DdiApi9, &kAcceptAll);
        DdiInstallBackEnd(DdiApi8, &kAcceptAll);
        device = GrDeviceCreate(DdiApi9, 0, nullptr);
        GrTransPerspective(GrTransProjection, 1.1f, 1000);
        material = HandleCreate(new Material, "HGrMaterial", HandleKey("grmt"), nullptr, nullptr);
        HGrGeoset parts[kParts];
        HGrMaterial mats[kParts];
        for (uint32_t p = 0; p < kParts; ++p) {
            parts[p] = SkinnedPart();
            mats[p] = material;
        }
        for (uint32_t m = 0; m < kModels; ++m) {
            models.push_back(GrModelCreate(kParts, parts, mats, nullptr, nullptr));
            GrModelCaptureView(models.back());
        }
        // The constructor gives up its part handles here while the models go on using the parts,
        // so the models must hold their own references.
        for (HGrGeoset g : parts) HandleClose(g);
    }
    // Takes things down in reverse: models, material and device go while the back ends are still
    // installed.
    ~Scene() {
        for (HGrModel m : models) HandleClose(m);
        HandleClose(material);
        HandleClose(device);
        DdiInstallBackEnd(DdiApi9, nullptr);
        DdiInstallBackEnd(DdiApi8, nullptr);
    }
};

void BM_ModelCombineQueue(benchmark::State& state) {
    Scene scene;
    const uint32_t deviceId = GrDevDefaultId();
    uint32_t frame = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kModels; ++i) {
            HGrModel h = scene.models[i];
            for (uint32_t s = 0; s < kSlots; ++s) {
                // The translation is applied to the current matrix, so without the reset the
                // offsets would pile up from slot to slot.
                GrTransLoadIdentity(GrTransWorld);
                // The offset depends on model, slot and frame: model 120, slot 3 in frame 9 gives
                // x = 20 and y = 3 + 2 = 5.
                const Vec3 t{float(i % 50), float(s + frame % 7), 0};
                GrTransTranslate(GrTransWorld, &t);
                // No matrix is passed; the slot takes the current world transform, which must be
                // set just before.
                GrModelSetTransform(h, s);
            }
            GrModel* m = GrModelFromHandle(h);
            GrModelCombine(m);
            GrModelQueue(deviceId, m, ~0u, 0, scene.lists);
        }
        benchmark::DoNotOptimize(scene.lists[0].Count());
        // The models are unqueued and the lists emptied together, so the next frame can queue the
        // same parts again.
        GrModelUnqueueAll(deviceId);
        for (auto& l : scene.lists) l.Truncate(0);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_ModelCombineQueue)->Unit(benchmark::kMicrosecond);

// The same slot matrices averaged per group in a plain loop, without bounds or queues.
void BM_PlainGroupAverage(benchmark::State& state) {
    std::vector<GrMatrix> slots(kModels * kSlots), groups(kModels * kParts * kGroups);
    uint32_t frame = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kModels; ++i) {
            GrMatrix* s = &slots[i * kSlots];
            for (uint32_t k = 0; k < kSlots; ++k) {
                GrTransLoadIdentity(GrTransWorld);
                const Vec3 t{float(i % 50), float(k + frame % 7), 0};
                GrTransTranslate(GrTransWorld, &t);
                s[k] = *GrTransGetTop(GrTransWorld);
            }
            for (uint32_t p = 0; p < kParts; ++p) {
                for (uint32_t g = 0; g < kGroups; ++g) {
                    // Groups are stored by model, then part, then group: model 1, part 2, group 3
                    // is entry (1 x 4 + 2) x 4 + 3 = 27.
                    GrMatrix& out = groups[(i * kParts + p) * kGroups + g];
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 4; ++c) out.m[r][c] = (s[g].m[r][c] + s[g + 1].m[r][c]) * 0.5f;
                    // A flag set on either slot matrix is kept on the average.
                    out.flags = s[g].flags | s[g + 1].flags;
                }
            }
        }
        benchmark::DoNotOptimize(groups.data());
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_PlainGroupAverage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
