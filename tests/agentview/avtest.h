// What the agent-view tests share: a property set of their own for the game's
// contexts with agents on a map of 65536 units around the origin, the views started
// (AvInitialize) and stopped around each test, a test view class with a model, models
// written into the run's archive, and doubles for the notification sink, the rings and
// the selection hooks.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/trigger/avtrigger.h"
#include "agentview/view/avview.h"
#include "base/containers/array.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlupdate.h"
#include "model/write/mdlwrite.h"

namespace avtest {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

struct Posted {
    uint32_t code;
    std::vector<uintptr_t> words;
};
std::vector<Posted>& PostedList();

struct RingEvent {
    char what;  // 'c' create, 'x' close
    uint32_t kind;
    uintptr_t ring;
};
std::vector<RingEvent>& RingEvents();

// A view with a model of its own choosing; Draw fades it and updates its model into
// the frame model array unless culled.
class TestView : public AgentView {
public:
    TestView(AgentId id, uint32_t kind) { AvViewConstruct(this, id, kind); }
    bool Draw(bool culled, float dt, TArray<HGrModel>* models) override;
    void GetNamePlate(AvNamePlate* p, AvNameDetail* d) override {
        *p = plate;
        *d = detail;
    }
    void GetRingStyle(bool selected, AvRingStyle* out) override {
        *out = {selected ? 0xFF00FF00u : 0xFFFF0000u, selected ? 1u : 0u};
    }
    void OnTrigger(AvTrigger* t) override { fired.push_back(t->key); }
    void Flush() override { AvTriggerFlushList(&triggers); }

    AvNamePlate plate{};
    AvNameDetail detail{};
    std::vector<uint32_t> fired;
    uint32_t draws = 0;
    uint32_t drawOrder = 0;  // of the run's draws of test views
    bool lastCulled = false;
};

// A model description: the minimal triangle with bounds {radius, height} for records
// 0..2, the given sequences (id, seconds) and link locations (id each).
MdlDescModel ModelDesc(float radius, float height, const std::vector<std::pair<uint32_t, float>>& sequences,
                       const std::vector<uint32_t>& links = {});
// Writes the description into the run's archive; answers its name.
std::u16string WriteModel(const MdlDescModel& desc);
// A model instance of the description (the caller closes it).
HModel MakeModel(const MdlDescModel& desc);
// A description whose particles outlive a stop by up to 2 s (one cloud emitter).
MdlDescModel EmitterDesc();

class AvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // An agent standing at (x, y) facing the angle, with the kind's creation value.
    static void AddAgent(AgentId id, float x, float y, float facing = 0.0f, uint32_t creationValue = 0);
    // A view of the agent (made when missing) with the given model, entered in the table.
    static TestView* AddView(AgentId id, uint32_t kind, float x, float y, HModel model = nullptr);
    static HModel DefaultModel();
    // At the end of a tear-down: every model instance the test made is gone. One left
    // behind outlives the test and, at the process's end, the model caches.
    static void ExpectNoModelsLeft();

    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace avtest
