// Inside the agent module: the context of slot 2, the two agent sets with their
// cell maps and clocks, one agent copy, and the operations on a copy that the
// messages, the track and the collision checks share. Game thread only; no other
// folder includes this header.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/bitarray.h"
#include "game/agent/agent.h"
#include "game/agent/agtimer.h"
#include "game/agent/agtrack.h"
#include "game/agent/agtypes.h"
#include "text/agtimed/agtimed.h"

constexpr float AgPi = 3.14159265f;
constexpr float AgTwoPi = 6.28318531f;
constexpr float AgCellSize = 2048.0f;
constexpr float AgKindExtent = 56.0f;
constexpr uint32_t AgMaxDetours = 6;
constexpr uint32_t AgCheckCapMs = 60000;
constexpr uint32_t AgFarMs = 0x1FFFFFFF;  // "no check needed" and the endless turn
constexpr uint32_t AgDurationMaxMs = 4194303;

// Cells [x0, x1) x [y0, y1); all zero is the empty span.
struct AgCellSpan {
    int8_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const AgCellSpan&) const = default;
};

enum AgLayer : uint32_t { AgLayerObstacle = 0, AgLayerInterest = 1 };

// One set's grid of 2048-unit cells; each cell holds the bit set of the agents in it.
struct AgMap {
    AgCellSpan grid{};
    TArray<BitArray> layers[2];
};

struct AgContext;

struct AgAgent final : AgTimed {
    explicit AgAgent(AgentId id) : AgTimed(id), id(id) {}
    void OnTimer() override;

    AgContext* context = nullptr;
    AgentId id;
    uint32_t creationValue = 0;
    AgentKind kind = 0;
    uint32_t flags = 0;
    uint32_t set = 0;
    uint32_t nextCellUpdate = 0, nextSurfaceCheck = 0, nextAvoidCheck = 0;
    uint32_t arrivalTime = 0;
    uint32_t turnEndTime = 0;
    uint32_t moveValue = 0, turnValue = 0;
    uint32_t positionTime = 0;
    float speed = 0.0f;
    float speedFraction = 1.0f;
    uint32_t detourCount = 0;
    PathPosition lastReachable = PathPositionNone();
    PathPosition position = PathPositionNone();
    PathPosition moveTarget = PathPositionNone();
    AgentId targetAgent = 0;
    PathPosition destination = PathPositionNone();
    float vx = 0.0f, vy = 0.0f;
    float facingAngle = 0.0f;  // +infinity: not derived from the facing vector yet
    float facingX = 1.0f, facingY = 0.0f;
    uint32_t facingStyle = 0;
    float turnSpeed = 0.0f;
    float turnTarget = 0.0f;
    float radius = 0.0f;
    uint32_t team = 0;
    float innerRadius = 0.0f;
    AgCellSpan cells[2]{};  // by AgLayer

    bool Placed() const { return flags & AgFlagPlaced; }
    bool Moving() const { return arrivalTime != 0; }
    bool Turning() const { return turnEndTime != 0; }
    bool Removed() const { return flags & AgFlagRemoved; }
};

struct AgSet {
    TArray<AgAgent*> agents;  // by id, null = none
    AgMap map;
    AgTimer timer;
};

struct AgKindSlot {
    AgCreateFn create;
    float extent;
};

struct AgNotifySlot {
    AgNotifyFn handler;
    void* object;
};

struct AgPending {
    AgNotifyFn handler;
    AgentNotification notification;
};

struct AgNotifyQueue {
    TArray<AgPending> entries;
    uint32_t delivered = 0;  // entries before this one have been handed out
};

// Stands in on the server clock's queue for the earliest timed object of the layers
// below (value pools and the like), which keep a queue of their own.
struct AgLiteBridge final : AgTimed {
    void OnTimer() override;
    AgContext* context = nullptr;
};

struct AgContext {
    AgContext();
    ~AgContext();
    AgContext(const AgContext&) = delete;
    AgContext& operator=(const AgContext&) = delete;

    AgKindSlot kinds[AgKindCount + 1]{};  // by kind; row 0 unused
    uint32_t removeAllDepth = 0;
    TArray<AgNotifySlot> notifySlots;
    AgNotifyQueue queues[2];
    uint32_t postQueue = 0;
    AgSet sets[AgSetCount];
    MapRect bounds{};
    int32_t clockDrift = 0;
    uint32_t sinceTick = 0;
    bool syncLogOff = false;
    AgTrack track;
    // Gathered bit sets, one per nesting level of the checks.
    TArray<BitArray> scratch;
    uint32_t scratchDepth = 0;
    // The lower layers' timed objects, on the server clock.
    AgLite::AgTimedQueue liteQueue;
    AgLiteBridge liteBridge;
};

// The context of the calling thread's property set (created on first use).
AgContext* AgGetContext();

// ---- clocks (agstep.cpp) ----
// Puts the stand-in at the lower layers' earliest due time (or takes it off the queue).
void AgLiteSync(AgContext* context);
// The server clock was set: every lower-layer due time moves with it.
void AgLiteShift(AgContext* context, uint32_t shift);
// The agent clock and queue become those of the lower layers' timed objects.
void AgLiteInstallHost();

// ---- registry (agregistry.cpp) ----
AgAgent* AgFind(AgContext* context, uint32_t set, AgentId id);
void AgPost(AgContext* context, uint32_t code, const AgAgent* agent, const AgAgent* other,
            uint32_t value);
void AgFlush(AgContext* context);
void AgRemoveCopy(AgAgent* agent);
// Creates one copy from creation data already checked, times in the set's clock.
AgAgent* AgAgentCreate(AgContext* context, uint32_t set, const AgCreateData& data);

// ---- motion and turning (agmotion.cpp, agturn.cpp) ----
uint32_t AgSetTime(const AgAgent* agent);
// Travel and turn durations; a value beyond the supported range is held at its end.
uint32_t AgDurationMs(float ms);
// Where the copy is at set time t: the move target once the move's time is up,
// else interpolated from its position (kept inside the map bounds).
inline PathPosition AgAgentPositionAt(const AgAgent* a, uint32_t t) {
    if (!PathPositionIsSet(a->position)) return PathPositionNone();
    if (a->Moving() && AgTimeDiff(t, a->arrivalTime) >= 0) return a->moveTarget;
    const float dt = static_cast<float>(AgTimeDiff(t, a->positionTime));
    const MapRect& b = a->context->bounds;
    const float x = a->position.x + a->vx * 0.001f * dt, y = a->position.y + a->vy * 0.001f * dt;
    return {x < b.minX ? b.minX : (x > b.maxX ? b.maxX : x), y < b.minY ? b.minY : (y > b.maxY ? b.maxY : y),
            a->position.plane, 0};
}
float AgAgentAngleAt(AgAgent* agent, uint32_t t);
void AgAgentFacingAt(AgAgent* agent, uint32_t t, float* cosOut, float* sinOut);
void AgAgentBringUpToDate(AgAgent* agent);
void AgAgentStartMove(AgAgent* agent, const PathPosition& target, bool detour, bool face);
// plane: the position's new plane, or null to keep it.
void AgAgentMoveTo(AgAgent* agent, const PathPosition& destination, AgentId targetAgent,
                   const uint32_t* plane);
void AgAgentPlace(AgAgent* agent, const PathPosition& p);
void AgAgentStop(AgAgent* agent);
void AgAgentSetPosition(AgAgent* agent, const PathPosition& p);
void AgAgentArrive(AgAgent* agent, uint32_t t, const PathPosition& p);
void AgAgentSetSpeed(AgAgent* agent, float speed);
void AgAgentSetSpeedFraction(AgAgent* agent, float fraction, uint32_t style);
void AgAgentRotateTo(AgAgent* agent, float angle, float speed);
void AgAgentTurnEnd(AgAgent* agent);
void AgAgentTurnDone(AgAgent* agent, uint32_t t);
void AgAgentStopTurn(AgAgent* agent);
void AgAgentFace(AgAgent* agent, float dx, float dy, uint32_t style);
void AgAgentSetTeam(AgAgent* agent, uint32_t team);
void AgAgentOnTimer(AgAgent* agent);
void AgAgentReschedule(AgAgent* agent, uint32_t t);
// Posts a move (4, 5) or turn (6, 7) notification for a client-view copy and clears the value.
void AgAgentReportMove(AgAgent* agent, uint32_t code);
void AgAgentReportTurn(AgAgent* agent, uint32_t code);
// Angle brought into [-pi, pi] by one step of 2 pi.
float AgWrapAngle(float a);

// ---- cell map (agcells.cpp) ----
void AgMapSetGrid(AgContext* context, uint32_t set, const AgCellSpan& grid);
AgCellSpan AgMapSpanOf(const AgMap& map, float x, float y, float margin);
bool AgMapInGrid(const AgMap& map, float x, float y);
float AgAgentMargin(const AgAgent* agent);
bool AgAgentUpdateCells(AgAgent* agent, uint32_t t, const PathPosition& p);
// The agents of a layer within a span, as one bit set, valid until the lease ends.
class AgGathered {
public:
    AgGathered(AgContext* context, AgMap& map, AgLayer layer, const AgCellSpan& span);
    ~AgGathered();
    AgGathered(const AgGathered&) = delete;
    AgGathered& operator=(const AgGathered&) = delete;
    // The next id at or after from, skipping skip; 0 when none.
    AgentId Next(AgentId from, AgentId skip) const;

private:
    AgContext* context_;
    BitArray* bits_;
};

// ---- collisions (agcollide.cpp) ----
bool AgAgentCheckSurface(AgAgent* agent, uint32_t t, const PathPosition& p);
bool AgAgentAvoid(AgAgent* agent, uint32_t t, const PathPosition& p, bool full, bool forced);
void AgAgentAlertNeighbours(AgAgent* agent, uint32_t t, const PathPosition& p, bool forced);
bool AgPathClear(AgAgent* agent, const PathPosition& from, const PathPosition& to);
float AgContactDistSq(const AgAgent* a, const AgAgent* b);
// Seconds until two discs touch; false when they never do.
bool AgTimeToContact(float d, float v, float e, float r, float* seconds);
// A side-step around the obstacle point h, or no position.
PathPosition AgDetourPoint(AgAgent* agent, const PathPosition& p, const PathPosition& h, float w);
MapRect AgSpanRect(const AgCellSpan& span);
