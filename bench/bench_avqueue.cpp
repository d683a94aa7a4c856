// The character views' action queue: a frame in which 200 actions with bound damage
// effects are queued on 50 character views (two attacks each, each with its begin
// action and a damage on the next view), processed by the frame and flushed, reported
// also as a share of a 16.7 ms frame (goal: at most 2 %), beside the same views'
// frame with nothing queued.
#include <benchmark/benchmark.h>

#include <chrono>

#include "agentview/api/avapichar.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharequip.h"
#include "agentview/char/avcharview.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "benchavframe.h"
#include "benchmodel.h"
#include "game/agent/agent.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlwrite.h"

namespace {

constexpr uint32_t kAqViews = 50;
constexpr float kAqFrame = 1.0f / 60.0f;

// The struck body's impact model in the archive, as the file servers bring it: the
// box arm with its texture.
std::u16string AqStoreImpactModel() {
    char16_t texture[3];
    FileIdToName(MdlBoxArmTextureFileId, texture);
    return BenchStoreModel("bench_avqueue", CharImpactGhostModel(0), MdlWriteModel(MdlSampleBoxArm(texture)),
                           {{MdlBoxArmTextureFileId, 0, MdlSampleBoxArmTexture()}});
}

struct AqWorld : AvBenchWorld {
    std::u16string impact = AqStoreImpactModel();
    AqWorld() : AvBenchWorld(&kAvBenchOpenMap, kAvBenchOpenMapHalf) {
        AvInitialize();
        AvSetCamera({0, -1200, -600}, {0, 1});
        for (uint32_t i = 0; i < kAqViews; ++i) AddAgent(i + 1, float(i % 10) * 60 - 300, float(i / 10) * 60, 0);
        AgFlushNotifications();
        for (uint32_t i = 0; i < kAqViews; ++i) {
            CharView* v = CharViewCreate(i + 1, 0, i % 2 ? 3 : 1, 0);
            CharViewSetAttackSpeed(v, 1.0f, 1.0f);
            CharViewSetMaxUnits(v, CharBarHealth, 1000);
        }
    }
};

// Keeps every bar above zero so the damage keeps showing.
void AqRefill() {
    for (AgentId id = 1; id <= kAqViews; ++id) AvCharSetBarValue(id, CharBarHealth, 1.0f);
}

void BM_CharQueueFrame200(benchmark::State& state) {
    AqWorld world;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AqRefill();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (AgentId id = 1; id <= kAqViews; ++id) {
            const AgentId target = id % kAqViews + 1;
            for (int k = 0; k < 2; ++k) {
                AvCharAttack(id, target, 0);
                AvCharAction(id, CharActBeginExchange);
                AvCharDamage(target, id, -0.001f, 0, 0);
            }
        }
        AvUpdate(kAqFrame);
        for (AgentId id = 1; id <= kAqViews; ++id) AvGetCharViewOf(id)->Flush();
        benchmark::DoNotOptimize(AvCharLiveActionCount());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    AvBenchShare(state, seconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_CharQueueFrame200)->Unit(benchmark::kMicrosecond);

void BM_CharQueueIdleFrame50(benchmark::State& state) {
    AqWorld world;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AvUpdate(kAqFrame);
        for (AgentId id = 1; id <= kAqViews; ++id) AvGetCharViewOf(id)->Flush();
        benchmark::DoNotOptimize(AvCharLiveActionCount());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    AvBenchShare(state, seconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * kAqViews);
}
BENCHMARK(BM_CharQueueIdleFrame50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
