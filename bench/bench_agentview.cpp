// Agent views per frame: AvUpdate and AvRender of 2,000 views of standing agents, half
// of them in cells the visibility grids hide (updated, drawn culled), reported also as
// a share of a 16.7 ms frame (goal: at most 5 %), beside the floor of updating the
// 1,000 visible views' models straight into a draw list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/view/avview.h"
#include "base/geom/partition.h"
#include "benchavframe.h"
#include "benchmodel.h"
#include "game/agent/agent.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlwrite.h"

namespace {

constexpr uint32_t kAvbViews = 2000;
constexpr float kAvbFrame = 1.0f / 60.0f;

class AvbView : public AgentView {
public:
    AvbView(AgentId id) { AvViewConstruct(this, id, AvKindGadget); }
    bool Draw(bool culled, float dt, TArray<HGrModel>* models) override {
        if (!model) return false;
        AvViewFade(this);
        if (culled || opacity == 0) return false;
        ModelUpdate(model, models, dt, 0);
        return true;
    }
};

// Grids with the columns of the eye's block and the one west of it visible.
const uint32_t* AvbVisBits(uint32_t layer, uint32_t level) {
    static std::vector<uint32_t> grid;
    if (layer != 0) return nullptr;
    if (grid.empty()) {
        grid.assign(size_t{PartitionVisGridSide(level)} * PartitionVisGridWords(level), 0);
        for (uint32_t row = 0; row < PartitionVisGridSide(level); ++row)
            for (uint32_t column = 0; column < 52; ++column)
                grid[row * PartitionVisGridWords(level) + column / 32] |= 1u << (column % 32);
    }
    return grid.data();
}
bool AvbRect(MapRect* out) {
    *out = {-12288, -12288, 12288, 12288};
    return true;
}
const AvMapOps kAvbMap = [] {
    AvMapOps ops{};
    ops.rect = &AvbRect;
    ops.visBits = &AvbVisBits;
    return ops;
}();

MdlDescModel AvbModel() {
    MdlDescModel d = MdlSampleMinimal();
    d.animation.skeletonWord = 1;
    d.animation.bounds = {{0, 20, 40, 0}, {1, 20, 40, 0}, {2, 20, 40, 0}};
    return d;
}

// 2,000 agents in rows 60 units apart: x below 0 lies in the visible cells.
struct AvbWorld : AvBenchWorld {
    std::u16string name = BenchStoreModel("bench_agentview", 91, MdlWriteModel(AvbModel()));
    AvbWorld() : AvBenchWorld(&kAvbMap, 12288) {
        AvInitialize();
        AvSetCamera({-300, 0, -300}, {1, 0});
        for (uint32_t i = 0; i < kAvbViews; ++i) {
            const AgentId id = i + 1;
            const float x = (i % 2 ? 600.0f : -1500.0f) + float(i / 2 % 20) * 40, y = float(i / 40) * 60 - 1500;
            AddAgent(id, x, y, 100);
            auto* view = new AvbView(id);
            const Vec3 at{x, y, 0};
            HModel model = ModelCreate(name.c_str(), &at, ModelFlagNoFade);
            AvViewSetModel(view, model);
            if (i % 2 == 0) models.push_back(model);
            else HandleClose(model);
            AvManagerAddView(view);
        }
        AgFlushNotifications();
    }
};

void BM_AgentViewFrame2000(benchmark::State& state) {
    AvbWorld world;
    AvBenchViewFrames(state, kAvbFrame, kAvbViews);
}
BENCHMARK(BM_AgentViewFrame2000)->Unit(benchmark::kMicrosecond);

void BM_AgentViewModelFloor1000(benchmark::State& state) {
    AvbWorld world;
    AvBenchModelFrames(state, world.models, kAvbFrame, kAvbViews / 2);
}
BENCHMARK(BM_AgentViewModelFloor1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
