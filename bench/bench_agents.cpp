// 2,000 agents walking between random points for 10 simulated seconds in 16 ms
// frames, with collisions (solid copies: surface sweeps, avoidance, alerts) and
// beside it the same walk with collisions off. Reported per frame.
#include <benchmark/benchmark.h>

#include <random>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "game/agent/agmessages.h"

namespace {

// Each iteration builds a World, runs kFrames rounds of a tick message followed by AgStep, and
// takes the World down again, with only the frame loop timed. OnNotify keeps the crowd moving by
// drawing a new goal whenever a walk ends. It is a plain function with no object of its own, so it
// reaches the World's generator through g_rng, which means one World at a time.
constexpr uint32_t kAgents = 2000;
constexpr uint32_t kFrameMs = 16;
// 10000 / 16 divides evenly into 625 frames, so the walk covers exactly ten seconds.
constexpr uint32_t kFrames = 10000 / kFrameMs;
constexpr float kHalf = 8000.0f;  // a map of 16,000 units square

std::mt19937* g_rng = nullptr;

PathPosition RandomPoint() {
    std::uniform_real_distribution<float> coord(-kHalf, kHalf);
    return {coord(*g_rng), coord(*g_rng), 0, 0};
}

// Every agent that stops or arrives sets off again.
void OnNotify(const AgentNotification& n) {
    if (n.code == AgNotifyMoveArrived || n.code == AgNotifyMoveStopped)
        AgMoveTo(n.agentId, RandomPoint(), 1.0f, 1, 0);
}

void Create(AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
    *handler = &OnNotify;
    *object = nullptr;
}

struct World {
    // The fixed seed gives the runs with and without collisions the same start positions. g_rng
    // has to be set before the first RandomPoint call below.
    explicit World(bool collisions) : rng(2000) {
        previous = ExeGetThreadProps();
        set = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set);
        g_rng = &rng;
        AgRegisterKind(1, &Create);
        AgSetMapBounds({-kHalf, -kHalf, kHalf, kHalf});
        for (AgentId id = 1; id <= kAgents; ++id) {
            AgCreateData d{};
            d.id = id;
            d.kind = 1;
            d.flags = collisions ? uint32_t{AgFlagSolid} : 0u;
            d.position = RandomPoint();
            d.facingX = 1.0f;
            // Speeds run from 150 to 270 in steps of 20: id 7 gets 150, id 8 gets 170.
            d.speed = 150.0f + static_cast<float>(id % 7) * 20.0f;
            d.speedFraction = 1.0f;
            d.radius = 20.0f;
            d.innerRadius = 10.0f;
            AgAdd(d);
        }
        AgFlushNotifications();
        for (AgentId id = 1; id <= kAgents; ++id) AgMoveTo(id, RandomPoint(), 1.0f, 1, 0);
    }
    ~World() {
        // The agents go while the set is still the thread's current one, and the set is taken off
        // the thread before it is destroyed.
        AgRemoveAll(true);
        ExeSetThreadProps(previous);
        PropThreadDestroy(set);
        g_rng = nullptr;
    }
    std::mt19937 rng;
    PropSet* previous;
    PropSet* set;
};

void Walk(benchmark::State& state, bool collisions) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block makes the World's destructor run before timing resumes, so teardown
            // is not counted.
            World world(collisions);
            state.ResumeTiming();
            for (uint32_t frame = 0; frame < kFrames; ++frame) {
                // The server's tick of each frame keeps the view at full rate.
                const uint32_t tick[2] = {31, kFrameMs};
                AgMessageHandle(tick, nullptr);
                AgStep(kFrameMs);
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // The inverted rate is time per frame: an iteration of 0.5 s shows as 0.5 / 625 = 0.0008 s.
    state.counters["frame"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_AgentsWalkWithCollisions(benchmark::State& state) { Walk(state, true); }
void BM_AgentsWalkWithoutCollisions(benchmark::State& state) { Walk(state, false); }

}  // namespace

BENCHMARK(BM_AgentsWalkWithCollisions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentsWalkWithoutCollisions)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
