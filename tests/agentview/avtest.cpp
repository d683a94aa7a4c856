/*
 * Supplies the agent-view tests with recording doubles: notifications and ring operations land in
 * two process-wide lists that tests read back by index. SetUp empties the lists and puts the
 * doubles in place around AvInitialize, and TearDown takes them out after AvShutdown, so one
 * test's records and settings do not reach the next. Models are described in memory, written to
 * the archive, and instantiated by the name that the write returned.
 */
#include "agentview/avtest.h"

#include <cstring>

#include "model/modeltest.h"
#include "model/preload/mdlpreload.h"

namespace avtest {

std::vector<Posted>& PostedList() {
    static std::vector<Posted> list;
    return list;
}

std::vector<RingEvent>& RingEvents() {
    static std::vector<RingEvent> list;
    return list;
}

namespace {

// Ring handles are plain numbers counted up from 0x1000. The counter is not reset between tests,
// so each ring gets a number of its own and a close can be matched to its create.
uintptr_t g_avTestNextRing = 0x1000;

// Copies the words, so a test can compare them after the sender's array is gone. A word holding a
// pointer keeps just the address.
void AvTestSink(uint32_t code, const uintptr_t* words, uint32_t count) {
    PostedList().push_back({code, std::vector<uintptr_t>(words, words + count)});
}

HMapOverlay AvTestRingCreate(uint32_t kind, float) {
    const uintptr_t ring = g_avTestNextRing++;
    RingEvents().push_back({'c', kind, ring});
    return reinterpret_cast<HMapOverlay>(ring);
}

// A close receives no kind, so 0 stands in its place; match closes by the ring number.
void AvTestRingClose(HMapOverlay ring) { RingEvents().push_back({'x', 0, reinterpret_cast<uintptr_t>(ring)}); }

void AvTestAgentCreate(AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
    *handler = [](const AgentNotification&) {};
    *object = nullptr;
}

const AvRingOps kAvTestRings{&AvTestRingCreate, nullptr, nullptr, &AvTestRingClose};

// Particles of one cloud stage on bone 0: a line shape, living 1 to 2 s.
std::vector<uint8_t> AvTestEmitterBlock() {
    std::vector<uint8_t> b;
    // Lowest byte first: 0x11223344 is appended as 44 33 22 11.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto f32 = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    auto fs = [&](std::initializer_list<float> list) {
        for (float f : list) f32(f);
    };
    auto zero = [&](size_t n) { b.insert(b.end(), n, 0); };
    // The comma operator runs left to right, so the order of calls is the order of bytes. The five
    // lines append 56, 32, 64, 16 and 24 bytes, 192 in all; a changed or dropped call shifts
    // everything behind it.
    u32(0), u32(0), u32(0), u32(0), f32(1.0f), fs({0, 0, 0}), fs({0, 0, 0}), f32(0), fs({1, 2});
    zero(16), f32(0), f32(0), u32(1), u32(0);
    u32(0xFFFFFFFF), fs({0, 0, 0}), u32(0xFFFFFFFF), fs({0, 0, 10}), fs({0, 0}), fs({0, 0}), fs({0, 0}), fs({1, 1});
    f32(0.001f), fs({0, 1}), zero(4);
    u32(0), fs({0, 2}), zero(8), u32(1);
    return b;
}

}  // namespace

bool TestView::Draw(bool culled, float dt, TArray<HGrModel>* models) {
    static uint32_t drawn = 0;
    // Counted before the early returns, so culled and modelless draws count too. The order starts
    // at 1, which leaves 0 for a view that was not drawn.
    ++draws;
    drawOrder = ++drawn;
    lastCulled = culled;
    if (!model) return false;
    // Has to come before the opacity test below, which reads the value the fade has just set.
    AvViewFade(this);
    if (culled || opacity == 0) return false;
    ModelUpdate(model, models, dt, 0);
    return true;
}

MdlDescModel ModelDesc(float radius, float height, const std::vector<std::pair<uint32_t, float>>& sequences,
                       const std::vector<uint32_t>& links) {
    MdlDescModel d = MdlSampleMinimal();
    d.animation.bounds = {{0, radius, height, 0}, {1, radius, height, 0}, {2, radius, height, 0}};
    d.animation.skeletonWord = 1;  // the one bone's transform mark, popped after posing
    d.animation.sequences.clear();
    int32_t start = 0;
    for (const auto& [id, seconds] : sequences) {
        MdlDescSequence s;
        s.id = id;
        s.start = start;
        // Sequences lie end to end at 100000 ticks a second: {4, 0.5 s} and {9, 0.25 s} become 0
        // to 50000 and 50000 to 75000.
        s.end = start + static_cast<int32_t>(std::lround(seconds * 100000));
        start = s.end;
        d.animation.sequences.push_back(s);
    }
    d.animation.links = static_cast<uint32_t>(links.size());
    d.animation.linkIds = links;
    // One position for each link id, since the link count covers both lists.
    for (size_t i = 0; i < links.size(); ++i) d.animation.linkPositions.push_back({0, 0, 0});
    return d;
}

std::u16string WriteModel(const MdlDescModel& desc) { return mdltest::WriteModel(desc); }

HModel MakeModel(const MdlDescModel& desc) {
    const std::u16string name = WriteModel(desc);
    const Vec3 at{0, 0, 0};
    return ModelCreate(name.c_str(), &at, ModelFlagNoFade);
}

MdlDescModel EmitterDesc() {
    MdlDescModel d = ModelDesc(20, 40, {{1, 1.0f}});
    d.geometry.emitters = {{0, 0, {0}}};
    d.geometry.shapeCodes = {1};
    d.geometry.emitterData = AvTestEmitterBlock();
    return d;
}

void AvTest::SetUp() {
    previous_ = ExeGetThreadProps();
    set_ = PropThreadCreate(PropFlagInteractive);
    ExeSetThreadProps(set_);
    for (AgentKind kind = 1; kind <= 5; ++kind) AgRegisterKind(kind, &AvTestAgentCreate);
    AgSetMapBounds({-32768.0f, -32768.0f, 32768.0f, 32768.0f});
    PostedList().clear();
    RingEvents().clear();
    // Set before the start, and the lists are not cleared again, so anything posted by
    // AvInitialize stays recorded. Tests that count posts clear the list first.
    AvSetNotifySink(&AvTestSink);
    AvInitialize();
    // After the start, which installs selection's own rings.
    AvSetRingOps(&kAvTestRings);
}

void AvTest::TearDown() {
    AvShutdown();
    // Ghosts and impacts preload their models in the process-wide table: an instance
    // left there outlives the test and holds its materials past the end of the process.
    ModelPreloadFlush();
    AvSetNotifySink(nullptr);
    AvSetRingOps(nullptr);
    AvSetMapOps(nullptr);
    AvSetSelectionHooks(nullptr);
    AvSetCamera({0, 0, 0}, {0, 1});
    // The earlier set becomes current before this one is destroyed, so the thread does not point
    // at a destroyed set.
    ExeSetThreadProps(previous_);
    PropThreadDestroy(set_);
}

void AvTest::AddAgent(AgentId id, float x, float y, float facing, uint32_t creationValue) {
    AgCreateData d{};
    d.id = id;
    d.creationValue = creationValue;
    d.kind = 1;
    d.flags = 0;
    d.position = {x, y, 0, 0};
    d.facingX = std::cos(facing);
    d.facingY = std::sin(facing);
    d.speed = 100.0f;
    d.speedFraction = 1.0f;
    d.radius = 10.0f;
    d.innerRadius = 5.0f;
    // A failed assertion returns from this helper alone: the flush is skipped, but the calling
    // test runs on.
    ASSERT_TRUE(AgAdd(d));
    AgFlushNotifications();
}

TestView* AvTest::AddView(AgentId id, uint32_t kind, float x, float y, HModel model) {
    // The position matters only when the agent is made here; an agent that already exists stays
    // where it is.
    if (!AgIsIdValid(id)) AddAgent(id, x, y);
    auto* view = new TestView(id, kind);
    if (model) AvViewSetModel(view, model);
    AvManagerAddView(view);
    return view;
}

void AvTest::ExpectNoModelsLeft() { EXPECT_EQ(ModelLiveCount(), 0u) << "model instances outlive the test"; }

HModel AvTest::DefaultModel() {
    // Written once per process, at the first call; later calls make new instances from the same
    // name, and the caller closes each.
    static const std::u16string name = WriteModel(ModelDesc(36, 72, {{1, 1.0f}}));
    const Vec3 at{0, 0, 0};
    return ModelCreate(name.c_str(), &at, ModelFlagNoFade);
}

}  // namespace avtest
