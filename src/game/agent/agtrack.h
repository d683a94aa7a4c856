// The agent track: for every agent a short history of the straight motions one of
// its copies went through, used to steer the client view onto the server's path
// for agents the server drives and to check the server's answers against the
// player's own moves for agents the client owns. Also the stall state of the view
// clock and the connection that hears of stalls. Game thread only; lives in the
// agent context and resets when the last agent copy goes.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

struct AgAgent;
struct AgContext;
struct MsgConn;

// One straight motion starting at time and position; it ends at the next newer
// node, or for the newest at the entry's last target.
struct AgTrackHistoryNode {
    uint32_t time;  // clock of the recorded copy's set
    AgTrackHistoryNode* next;  // older node, null = none
    PathPosition position;
    float vx, vy;  // units per second
    float speed;
    float speedFraction;
    uint32_t facingStyle;
};

constexpr uint32_t AgTrackBlockNodes = 256;
// A block is reused only when its newest node is at least this old.
constexpr uint32_t AgTrackRecycleMs = 5001;

struct AgTrackBlock {
    uint32_t count;
    AgTrackHistoryNode nodes[AgTrackBlockNodes];
};

struct AgTrackEntry {
    uint32_t owned;
    AgTrackHistoryNode* head;  // newest node, null = no history
    PathPosition lastTarget;   // where the newest motion ends, or the standing position
    uint32_t lastTargetTime;
};

struct AgTrack {
    AgTrack() = default;
    AgTrack(const AgTrack&) = delete;
    AgTrack& operator=(const AgTrack&) = delete;
    ~AgTrack();

    uint32_t copyCount = 0;
    uint32_t rateRemainder = 0;  // 1/32 ms
    TArray<AgTrackBlock*> blocks;  // oldest first
    AgentId lastOwned = 0;
    uint32_t previousSinceTick = 0;
    MsgConn* connection = nullptr;
    TArray<AgTrackEntry> entries;  // by id
};

// A copy was entered into its set's table (the entries grow to its id).
void AgTrackOnCreate(AgContext* context, AgentId id);
// A copy was destroyed; the last one resets the track.
void AgTrackOnDestroy(AgContext* context, AgentId id);
// A copy started a straight move, was set down, or was set to a position.
void AgTrackOnMove(AgAgent* agent);
// The player's own command moved the agent: it follows the client view from now on.
void AgTrackTakeOwnership(AgContext* context, AgentId id);
// Owned flag set, or the agent owned last.
bool AgTrackIsOwned(const AgContext* context, AgentId id);
// Clears the owned flag and drops the history.
void AgTrackRelease(AgContext* context, AgentId id);
// One frame's pass over the client view, at the view time, before the view clock moves.
void AgTrackCorrect(AgContext* context);

// ---- inside the track (agtrack.cpp, agcorrect.cpp) ----
void AgTrackRecord(AgContext* context, AgentId id, AgAgent* agent);
// Whether the server-track copy's stored position fits the owned agent's history.
bool AgTrackCheck(AgContext* context, AgentId id, AgAgent* server);
// The copy step of the resynchronisation over every live client-view copy.
void AgTrackCopyAll(AgContext* context, bool release);
// The node the view should follow, the point P for view time t and the point T the
// path heads for from there (none when it stands).
struct AgTrackClosestResult {
    AgTrackHistoryNode* node;
    PathPosition point;
    PathPosition toward;
};
AgTrackClosestResult AgTrackClosest(AgContext* context, AgentId id, uint32_t t, const PathPosition& vp,
                                    float vvx, float vvy);
// The client-view copy takes the server-track copy's state at the view time.
void AgAgentCopyFrom(AgAgent* view, AgAgent* server, bool withFacing);
