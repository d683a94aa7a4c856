// Picking: AvPickAgent's ray test over 500 views in view (pick list, cylinders and the
// drawn models' ranges), beside the floor of casting the same rays against the 500
// views' cylinders alone (goal: at most 3 times the floor).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "agentview/util/avutil.h"
#include "agentview/view/avview.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "benchmodel.h"
#include "client/download/dnapi.h"
#include "game/agent/agent.h"
#include "graphics/xform/grtrans.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlwrite.h"

namespace {

// Both benchmarks build the same AvpWorld, which registers standing agents, gives each a view with
// a model, renders once and prepares a fan of rays. One then times AvPickAgentRay, the other a
// hand-written nearest-hit loop over the views' cylinders. They step through the same directions
// from the same eye, one ray per iteration, so their times compare directly. The world has to be
// rendered before the first pick, and its destructor restores the thread's property set and the
// download switch.
constexpr uint32_t kAvpViews = 500;
constexpr uint32_t kAvpRays = 64;

class AvpView : public AgentView {
public:
    explicit AvpView(AgentId id) { AvViewConstruct(this, id, AvKindGadget); }
    // A view without a model, or a culled one, returns false and leaves the list alone. Otherwise
    // the fade is brought up to date before ModelUpdate is given the list.
    bool Draw(bool culled, float dt, TArray<HGrModel>* models) override {
        if (!model || culled) return false;
        AvViewFade(this);
        ModelUpdate(model, models, dt, 0);
        return true;
    }
};

void AvpCreate(AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
    *handler = [](const AgentNotification&) {};
    *object = nullptr;
}

MdlDescModel AvpModel() {
    MdlDescModel d = MdlSampleMinimal();
    d.animation.skeletonWord = 1;
    d.animation.bounds = {{0, 20, 40, 0}, {1, 20, 40, 0}, {2, 20, 40, 0}};
    return d;
}

// 500 views on a 25 x 20 grid 80 units apart in front of the camera, and rays fanned
// across them from the eye.
struct AvpWorld {
    // Members are initialized in declaration order before the constructor body, so the old set is
    // read before the new one is installed, and the model is stored before ModelCreate asks for it
    // by name.
    PropSet* previous = ExeGetThreadProps();
    PropSet* set = PropThreadCreate(PropFlagInteractive);
    std::u16string name = BenchStoreModel("bench_avpick", 92, MdlWriteModel(AvpModel()));
    std::vector<Vec3> directions;
    const Vec3 eye{0, -400, -300};
    AvpWorld() {
        DnEnable(false);  // no file server here: the archive holds the views' model
        ExeSetThreadProps(set);
        AgRegisterKind(1, &AvpCreate);
        AgSetMapBounds({-12288, -12288, 12288, 12288});
        AvInitialize();
        AvSetCamera(eye, {0, 1});
        for (uint32_t i = 0; i < kAvpViews; ++i) {
            const AgentId id = i + 1;
            // x runs from -1000 to 920 and y from 0 to 1520. For i = 27 the column is 2 and the
            // row 1, giving x = -840, y = 80.
            const float x = float(i % 25) * 80 - 1000, y = float(i / 25) * 80;
            AgCreateData d{};
            d.id = id;
            d.kind = 1;
            d.position = {x, y, 0, 0};
            d.facingX = 1;
            d.speedFraction = 1;
            d.radius = 10;
            AgAdd(d);
            auto* view = new AvpView(id);
            const Vec3 at{x, y, 0};
            HModel model = ModelCreate(name.c_str(), &at, ModelFlagNoFade);
            AvViewSetModel(view, model);
            // Only the local handle is closed here; Draw goes on using the model through the view.
            HandleClose(model);
            AvManagerAddView(view);
        }
        AgFlushNotifications();
        TArray<HGrModel> list;
        uint32_t first = 0, added = 0;
        // One untimed render, so that the picks have drawn views to work on.
        AvRender(&list, &first, 0.016f, &added);
        for (uint32_t r = 0; r < kAvpRays; ++r) {
            // Before normalizing, x fans from -960 to 930. Ray 32 points straight ahead with a
            // slope of 250 / 1000, so from z = -300 it meets z = 0 after 1200 units, at y = 800,
            // inside the grid.
            Vec3 d{float(r) * 30.0f - 960.0f, 1000.0f, 250.0f};
            Vec3NormalizeInPlace(&d);
            directions.push_back(d);
        }
    }
    ~AvpWorld() {
        // The views are shut down while their property set is still current; the set is destroyed
        // only after the previous one is back.
        AvShutdown();
        ExeSetThreadProps(previous);
        PropThreadDestroy(set);
        ModelFlushCaches();
        GrTransLoadIdentity(GrTransWorld);
        DnEnable(true);
    }
};

void BM_AvPickAgent500(benchmark::State& state) {
    AvpWorld world;
    uint32_t r = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AvPickAgentRay(0xFFFFFFFF, world.eye, world.directions[r]));
        r = (r + 1) % kAvpRays;
    }
    // One ray counts as 500 items, one per view, in both benchmarks.
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvpViews);
}
BENCHMARK(BM_AvPickAgent500)->Unit(benchmark::kMicrosecond);

void BM_AvPickCylinders500(benchmark::State& state) {
    AvpWorld world;
    uint32_t r = 0;
    for (auto _ : state) {
        AgentId best = 0;
        // Hits beyond 5000 are ignored. Each accepted hit lowers the limit for the views after it,
        // and on an equal distance the later id wins.
        float nearest = 5000.0f;
        for (uint32_t id = 1; id <= kAvpViews; ++id) {
            AgentView* v = AvGetView(id);
            // Up is negative z: a view standing at z = 0 with height 40 spans -40 to 0, and the
            // eye at -300 looks down on it.
            AvCylinderRay ray{v->Radius(), v->pos.z - v->Height(), v->pos.z, world.directions[r], nearest};
            if (AvRayHitsCylinder({v->pos.x, v->pos.y}, world.eye, &ray) && ray.distance <= nearest) {
                nearest = ray.distance;
                best = id;
            }
        }
        benchmark::DoNotOptimize(best);
        r = (r + 1) % kAvpRays;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvpViews);
}
BENCHMARK(BM_AvPickCylinders500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
