// Selection: the selected agent (the player's choice), the automatic target candidate
// (what the camera looks at, or the nearest agent), the hovered agent, the target
// (selected, else candidate); their marks and ground rings on the views, one
// notification per change, picking the agent under a screen point, and cycling
// through nearby agents in a stable order. Game thread only; the state lives from
// AvSelectInit to AvSelectShutdown (both run by the manager).
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/agent/agtypes.h"
#include "game/host/mapops.h"

class AgentView;
using HMapOverlay = Handle;

constexpr uint32_t AvNotifySelection = 0x10000020;
constexpr uint32_t AvRingTextureA = 9089, AvRingTextureB = 9091;
constexpr uint32_t AvPointMarkerFile = 9097;
constexpr uint32_t AvInViewMask = 0x1F808, AvNearestMask = 0x3020000;
constexpr float AvStickiness = 0.2f;

// The allegiance of a character view's agent (3 enemy). The character views install
// their own byte; until then the character client answers for agents it still holds
// (7, none, for one it has forgotten); null restores that.
using AvAllegianceFn = uint32_t (*)(AgentId agent);
void AvSetAllegianceQuery(AvAllegianceFn query);

void AvSelectInit();
void AvSelectShutdown();

void AvSelect(AgentId selected, AgentId candidate);
void AvSelectAgent(AgentId id);
AgentId AvGetSelectedAgent();
AgentId AvGetCandidate();
AgentId AvGetHovered();
AgentId AvGetTarget();
void AvSetHovered(AgentId id);
void AvSetAutoTargetInView(bool on);
void AvSetAutoTargetNearest(bool on);
void AvSelectUpdate(float dt);
// Re-evaluates the automatic candidate now.
void AvSelectEvaluate();
void AvSelectSuspend(bool on);
bool AvIsSelectable(AgentId id);
void AvSelectOnViewCreated(AgentId id);
void AvSelectOnViewRemoved(AgentId id, bool character);
void AvSelectRefresh(AgentId id);
float AvSelectStickiness();

// Kinds 0..2; the caller places and colours the ring.
HMapOverlay AvSelectCreateRing(uint32_t kind, float radius);

// The agent under a screen point, 0 when none.
AgentId AvPickAgent(uint32_t mask, float x, float y);
// The same for a ray from origin along a unit direction (the screen point unprojected).
AgentId AvPickAgentRay(uint32_t mask, const Vec3& origin, const Vec3& direction);

// Target cycling: each selects its result (0 when none) and returns it.
AgentId AvCycleNearest(uint32_t mask);
AgentId AvCycleNext(uint32_t mask);
AgentId AvCyclePrevious(uint32_t mask);
// The cycling score of a view from the focus agent; false when not eligible.
bool AvCycleScore(AgentView* view, uint32_t mask, float* score);
void AvCycleOnViewRemoved(AgentView* view);
AgentView* AvCycleCurrent();

// Plays the ground marker at a point while selection is enabled.
void AvShowPointMarker(const PathPosition& at);
