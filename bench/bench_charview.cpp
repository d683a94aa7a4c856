// Character views per frame: AvUpdate and AvRender of 300 character views whose
// agents walk or stand (models already built, an idle and a walk sequence each),
// reported also as a share of a 16.7 ms frame (goal: at most 10 %), beside the floor
// of advancing the same 300 models straight into a draw list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/util/avutil.h"
#include "benchavframe.h"
#include "benchmodel.h"
#include "game/agent/agent.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlwrite.h"

namespace {

constexpr uint32_t kCvbViews = 300;
constexpr float kCvbFrame = 1.0f / 60.0f;

MdlDescModel CvbModel() {
    MdlDescModel d = MdlSampleMinimal();
    d.animation.skeletonWord = 1;
    d.animation.bounds = {{0, 20, 60, 0}, {1, 20, 60, 0}, {2, 20, 60, 0}};
    d.animation.sequences.clear();
    int32_t start = 0;
    for (uint32_t base : {0x33E46F23u, 0x365BE353u}) {
        MdlDescSequence s;
        s.id = AvSeqDerivedId(base, 'u');
        s.start = start;
        s.end = start + 100000;
        start = s.end;
        d.animation.sequences.push_back(s);
    }
    return d;
}

// 300 agents in a block around the camera; every other one walks east and back.
struct CvbWorld : AvBenchWorld {
    std::u16string name = BenchStoreModel("bench_charview", 93, MdlWriteModel(CvbModel()));
    CvbWorld() : AvBenchWorld(&kAvBenchOpenMap, kAvBenchOpenMapHalf) {
        AvSeqRegisterAliases();
        AvInitialize();
        AvSetCamera({0, -1200, -600}, {0, 1});
        for (uint32_t i = 0; i < kCvbViews; ++i)
            AddAgent(i + 1, float(i % 20) * 60 - 600, float(i / 20) * 60 - 450, 120);
        AgFlushNotifications();
        for (uint32_t i = 0; i < kCvbViews; ++i) {
            const AgentId id = i + 1;
            CharView* v = CharViewCreate(id, 0, 1, 0);
            const Vec3 at = v->pos;
            HModel model = ModelCreate(name.c_str(), &at, ModelFlagNoFade);
            CharViewReleaseModel(v);
            AvViewSetModel(v, model);
            v->animSet = CharAnimSetAcquire(model, false);
            CharViewPlayIdle(v);
            models.push_back(model);
            if (i % 2) AgMoveTo(id, {v->pos.x + 4000, v->pos.y, 0, 0}, 1.0f, 0, 0);
        }
    }
};

void BM_CharViewFrame300(benchmark::State& state) {
    CvbWorld world;
    AvBenchViewFrames(state, kCvbFrame, kCvbViews);
}
BENCHMARK(BM_CharViewFrame300)->Unit(benchmark::kMicrosecond);

void BM_CharViewModelFloor300(benchmark::State& state) {
    CvbWorld world;
    AvBenchModelFrames(state, world.models, kCvbFrame, kCvbViews);
}
BENCHMARK(BM_CharViewModelFloor300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
