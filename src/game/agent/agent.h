// The agent module: the client's mirror of every agent the game server drives,
// kept twice (server track and client view), the owning modules' creation
// callbacks and notifications, the queries windows and views read, and the local
// commands that move the player's own agent. Game thread only; the state lives in
// property slot 2 of the game's event context.
#pragma once
#include <cstdint>

#include "game/agent/agtimer.h"
#include "game/agent/agtypes.h"

// The fields of a creation message, times in the server clock.
struct AgCreateData {
    AgentId id;
    uint32_t creationValue;
    AgentKind kind;
    uint32_t flags;  // server byte
    PathPosition position;  // none = not placed
    float facingX, facingY;
    uint32_t facingStyle;
    float speed;
    float speedFraction;
    float radius;
    uint32_t team;
    float innerRadius;
    uint32_t arrivalTime;  // 0 = standing
    uint32_t turnEndTime;  // 0 = not turning
    uint32_t positionTime;
    // Meaningful only with an arrival time.
    uint32_t detourCount;
    float vx, vy;
    PathPosition destination;
    AgentId targetAgent;
    PathPosition moveTarget;
};

// ---- registry ----
void AgRegisterKind(AgentKind kind, AgCreateFn create);
// Creates both copies of an agent (the creation callback and notification 0 for
// the server track). Data that breaks the module's rules is logged and refused.
bool AgAdd(const AgCreateData& data);
// Removes both copies; their notification 1 comes with a later flush. An id
// without copies is logged and ignored.
void AgRemove(AgentId id);
void AgRemoveAll(bool withSteps);
// Delivers pending notifications (at most two passes).
void AgFlushNotifications();
void AgSetMapBounds(const MapRect& rect);
void AgSuppressSyncLog();
// Inside the map bounds and the cell grid: where a server position may lie.
bool AgIsPointInMap(float x, float y);
// The nearest point inside the map bounds; a point without a position stays so.
PathPosition AgClipToMap(const PathPosition& point);

// ---- queries (from the client view) ----
bool AgIsIdValid(AgentId id);
// A copy without a position answers the none position.
PathPosition AgGetPosition(AgentId id);
void AgGetPoint(AgentId id, float* x, float* y);
void AgGetDirection(AgentId id, float* cosOut, float* sinOut);
void AgGetVelocity(AgentId id, float* vx, float* vy);
uint32_t AgGetTeam(AgentId id);
bool AgGetAgentInfo(AgentId id, AgentKind* kind, void** object);
uint32_t AgGetServerTime();
uint32_t AgGetViewTime();

// ---- local commands on client-view copies ----
void AgMoveTo(AgentId id, const PathPosition& point, float speedFraction, uint32_t facingStyle,
              uint32_t moveValue);
void AgRotateTo(AgentId id, float angle, float turnSpeed, uint32_t turnValue);
void AgFace(AgentId id, float dx, float dy, uint32_t facingStyle);
void AgStopMove(AgentId id, uint32_t moveValue);
void AgStopRotate(AgentId id, uint32_t turnValue);

// ---- track ----
struct MsgConn;
// The game connection that hears of stalls (messages 11 and 12), or null.
void AgSetConnection(MsgConn* conn);
// The agent follows the server track again: owned flag and history dropped.
void AgTrackRelease(AgentId id);
// Every client-view copy is released and copied from its server-track copy.
void AgResyncAll();

// ---- clocks ----
// One frame's advance of the client view (at most 2^31 - 1 ms).
void AgStep(uint32_t ms);
// Schedules a timed object: on its own clock when queued, else on the server
// clock (AgTimedSchedule) or the view clock (AgTimedScheduleView).
void AgTimedSchedule(AgTimed* timed, uint32_t due);
void AgTimedScheduleView(AgTimed* timed, uint32_t due);
