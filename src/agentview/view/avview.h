// The agent-view base class: what every view of an agent shares (kind, drawn position
// on the ground, smooth turning, model with bounds, scale and opacity, distance fade,
// the flag word, the selection ring, name-plate and floating-text notifications, hit
// tests). Derived views provide Draw. The manager owns every view; game thread only.
#pragma once
#include <cstdint>

#include "agentview/trigger/avtrigger.h"
#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/geom/math.h"
#include "base/geom/partition.h"
#include "base/time/handle.h"
#include "game/agent/agtypes.h"
#include "game/host/mapops.h"

using HModel = Handle;
using HGrModel = Handle;
using HMapOverlay = Handle;

enum AvViewKind : uint32_t {
    AvKindCharacter = 219,
    AvKindGadget = 512,
    AvKindItem = 1024,
};
// A match-mask bit: the views' focus (the player's own character) does not match.
constexpr uint32_t AvMatchNotFocus = 0x2000000;

// View flag word.
constexpr uint32_t AvViewNoGround = 0x1;
constexpr uint32_t AvViewDrawn = 0x2;
constexpr uint32_t AvViewHidden = 0x4;
constexpr uint32_t AvViewPicked = 0x8;
constexpr uint32_t AvViewHovered = 0x10;
constexpr uint32_t AvViewNear = 0x20;
constexpr uint32_t AvViewGroundAlign = 0x40;
constexpr uint32_t AvViewSelected = 0x80;
constexpr uint32_t AvViewCandidate = 0x100;
constexpr uint32_t AvViewSuspended = 0x200;
constexpr uint32_t AvViewKeyName = 0x400;
constexpr uint32_t AvViewPlateOff = 0x800;
constexpr uint32_t AvViewPrefName = 0x1000;
constexpr uint32_t AvViewTurnPos = 0x2000;
constexpr uint32_t AvViewTurnNeg = 0x4000;

// Notifications of the overhead display.
constexpr uint32_t AvNotifyText = 0x1000000D;
constexpr uint32_t AvNotifyNumber = 0x1000000F;
constexpr uint32_t AvNotifyEffectText = 0x10000011;
constexpr uint32_t AvNotifyPlateShow = 0x10000019;
constexpr uint32_t AvNotifyPlateHide = 0x1000001A;
constexpr uint32_t AvNotifyPlateChange = 0x1000001B;

constexpr float AvFadeStart = 4750.0f, AvFadeEnd = 5000.0f;
constexpr float AvNearSq = 2250000.0f;

struct AvRingStyle {
    uint32_t colour;  // ARGB
    uint32_t kind;    // 0..2
};
struct AvNamePlate {
    const char16_t* name;  // encoded
    uint32_t emphasis, colour1, colour2, word;
};
struct AvNameDetail {
    uintptr_t words[5];
};
// One bound record of the model times the scale: the first value and the height.
struct AvBoundPair {
    float first, height;
};

class AgentView {
public:
    // The empty view; AvViewConstruct fills it from its agent.
    AgentView() = default;
    AgentView(const AgentView&) = delete;
    AgentView& operator=(const AgentView&) = delete;

    virtual void GetRingStyle(bool selected, AvRingStyle* out);
    virtual void GetNamePlate(AvNamePlate* plate, AvNameDetail* detail);
    virtual ~AgentView();
    virtual void Update(float dt);
    virtual void Flush() {}
    // The ray from origin along a unit direction; distance in/out (the nearer hit).
    virtual bool HitTest(const Vec3& origin, const Vec3& direction, float* distance);
    virtual bool Draw(bool culled, float dt, TArray<HGrModel>* models) = 0;
    virtual uint32_t Match(uint32_t mask, uint32_t* out);
    virtual void OnTrigger(AvTrigger*) {}

    float Radius() const { return bounds[1].first; }
    float Height() const { return bounds[1].height; }

    TList<AvTriggerRecord> dependents{&AvTriggerRecord::triggerLink};
    void* pointer = nullptr;
    PartitionEntry entry;                // its stamps are the visibility pass's
    uint32_t queryStamp = 0xFFFFFFFFu;
    TLink<AgentView> managerLink;
    TLink<AgentView> cycleLink;
    AgentId agent = 0;
    float altitude = 0.0f;
    AvBoundPair bounds[3] = {};
    float angle = 0.0f;
    float dir[2] = {1.0f, 0.0f};
    uint32_t flags = 0;
    uint32_t plane = 0;
    HModel model = nullptr;
    Vec3 normal{0.0f, 0.0f, -1.0f};
    uint8_t opacity = 255, limit = 255;
    PathPosition cache = PathPositionNone();
    Vec3 pos{0.0f, 0.0f, 0.0f};
    uint16_t drawFirst = 0, drawCount = 0;
    float scale = 1.0f;
    HMapOverlay ring = nullptr;
    uint32_t kind = 0;
    float vel[2] = {0.0f, 0.0f};
    float vspeed = 0.0f;
    Vec3 forward{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 0.0f, -1.0f};
    TList<AvTrigger> triggers{&AvTrigger::ownerLink};  // the triggers the view owns
};

// What the view asks of the selection module (its rings); until it installs the
// table no ring is made. Tests install doubles.
struct AvRingOps {
    HMapOverlay (*create)(uint32_t kind, float radius);  // AvSelectCreateRing
    void (*place)(HMapOverlay ring, const Vec3& at, uint32_t plane, const float facing[2]);
    void (*colour)(HMapOverlay ring, uint32_t argb);
    void (*close)(HMapOverlay ring);
};
void AvSetRingOps(const AvRingOps* ops);  // null: no rings
// Where the views' notifications go: by default the frame engine's broadcast (when
// it runs). Records are words; texts travel as pointers in them.
using AvNotifyFn = void (*)(uint32_t code, const uintptr_t* words, uint32_t count);
void AvSetNotifySink(AvNotifyFn sink);  // null: the frame engine
void AvNotify(uint32_t code, const uintptr_t* words, uint32_t count);

void AvViewConstruct(AgentView* view, AgentId agent, uint32_t kind);
void AvViewSetFlags(AgentView* view, uint32_t mask, bool on);
void AvViewSetModel(AgentView* view, HModel model);
void AvViewReleaseModel(AgentView* view);
void AvViewSetScale(AgentView* view, float scale, bool apply);
void AvViewSetGroundAlign(AgentView* view, bool on);
void AvViewSetHidden(AgentView* view, bool on);
void AvViewSetAlphaLimit(AgentView* view, uint8_t limit);
void AvViewSetSelected(AgentView* view, bool on);
void AvViewSetCandidate(AgentView* view, bool on);
void AvViewSetHovered(AgentView* view, bool on);
void AvViewGetPoint(AgentView* view, uint32_t linkId, Vec3* out);
void AvViewGetMotion(AgentView* view, Vec3* out);
float AvViewGetAltitude(AgentView* view, const PathPosition& at, Vec3* normal);
// The distance fade of every derived Draw, from the camera eye.
void AvViewFade(AgentView* view);
bool AvViewPickRay(AgentView* view, const Vec3& origin, const Vec3& direction, float length, float tolerance);
bool AvViewPickModels(AgentView* view, HGrModel model, const Vec3& origin, const Vec3& direction, float* distance);
// Whether the name plate shows with this flag word.
bool AvViewPlateVisible(uint32_t flags);
// Posts the visible plate again (its name or colour changed); nothing while hidden.
void AvViewRefreshNamePlate(AgentView* view);

// Floating texts of the overhead display.
void AvViewPostText(AgentView* view, uint32_t style, const char16_t* text, uint32_t colour, uint32_t size,
                    uint32_t flag);
void AvViewPostNumber(AgentView* view, uint32_t a, uint32_t b, uint32_t c);
void AvViewPostSkillName(AgentView* view, uint32_t skill, uint32_t a, uint32_t b, uint32_t c);
void AvViewPostEffectText(AgentView* view, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void AvSetSkillTextPref(bool on);
