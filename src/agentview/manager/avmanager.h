// The agent-view manager: the table of views by agent id, the module's start and stop
// on map load and leave, the per-frame update and the draw of every visible view into
// the frame's draw list (through the spatial partition's visible cells), and the
// module-wide state the views read: focus, camera, selection suspension, combat
// counter, manager flags and name-plate masks. Game thread only; views exist only
// between AvInitialize and AvShutdown.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/geom/worldrect.h"
#include "base/time/handle.h"
#include "game/agent/agtypes.h"

class AgentView;
using HModel = Handle;
using HGrModel = Handle;

// Manager flags.
constexpr uint32_t AvManagerCinematic = 0x1;
constexpr uint32_t AvManagerObserving = 0x4;

constexpr uint32_t AvPartitionSubdivision = 8;
constexpr float AvDrawDistance = 5000.0f;
constexpr uint32_t AvVisLevel = 2;

// Module life: map load and leave.
void AvInitialize();
void AvShutdown();
bool AvIsRunning();
// The steps the last AvInitialize or AvShutdown ran, in order (module names).
const TArray<const char*>& AvLastModuleSteps();
// Map information taken at the start: 2 (no map) when not running.
uint32_t AvGetInstanceType();
uint32_t AvGetMapType();
uint32_t AvGetMapParam();

// Per frame.
void AvUpdate(float dt);
// Appends the frame's models to drawList; first and added give the views' range.
void AvRender(TArray<HGrModel>* drawList, uint32_t* first, float dt, uint32_t* added);
void AvManagerUpdate(float dt);
void AvManagerRender(TArray<HGrModel>* drawList, float dt);
// The camera eye and unit horizontal view direction of the frame.
void AvSetCamera(const Vec3& eye, const Vec2& direction);
const Vec3& AvGetCameraEye();
const Vec2& AvGetCameraLook();

// The views.
AgentView* AvGetView(AgentId id);
AgentView* AvGetCharView(AgentId id);
AgentView* AvGetGadgetView(AgentId id);
AgentView* AvGetItemView(AgentId id);
uint32_t AvViewTableCount();
void AvManagerAddView(AgentView* view);
void AvManagerRemoveView(AgentView* view);
void AvQueueModelRelease(HModel model);
void AvFlushModelReleases();
void AvCollectAgents(uint32_t mask, TArray<AgentId>* ids);
void AvCollectAgentsInArea(const WorldRect& rect, uint32_t mask, TArray<AgentId>* ids);
// The frame model array the views drew into (picking reads their ranges).
const TArray<HGrModel>& AvFrameModels();
// Picking's list of views under the pick ray (view flag 8).
TArray<AgentView*>& AvPickList();
// Whether the last visibility pass found the view in a visible cell.
bool AvViewInView(const AgentView* view);

// Focus.
void AvSetFocusAgent(AgentId id);
// A named point from the server; one that does not exist keeps the focus (logged).
void AvSetFocusPoint(uint32_t pointId);
AgentId AvGetFocusAgent();
uint32_t AvGetFocusPointId();
const Vec3& AvGetFocusPosition();
void AvSetFocusPosition(const Vec3& pos);
bool AvIsObserving();

// Manager flags.
void AvSetManagerFlags(uint32_t mask);
void AvClearManagerFlags(uint32_t mask);
uint32_t AvTestManagerFlags(uint32_t mask);

// Selection suspension, combat, name-plate masks.
void AvSuspendSelection();
void AvResumeSelection();
bool AvIsSelectionEnabled();
void AvCombatBegin();
void AvCombatEnd();
bool AvIsCombat();
void AvSetKeyNameMask(uint32_t mask);
void AvSetPrefNameMask(uint32_t mask);
void AvReevaluateNameMasks(AgentView* view);

// What selection (its own module) does when suspension begins and ends; until it
// installs them nothing is saved. Tests install doubles.
struct AvSelectionHooks {
    void (*saveAndClear)();
    void (*restore)();
    void (*viewRemoved)(AgentId agent, bool character);  // AvSelectOnViewRemoved
};
void AvSetSelectionHooks(const AvSelectionHooks* hooks);
