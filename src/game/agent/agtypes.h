// The agent module's shared vocabulary: ids and kinds, path positions, the flag
// bits of a copy, and the notification record the owning modules receive. Plain
// types and constants only; any thread may use them.
#pragma once
#include <cstdint>

#include "game/host/mapops.h"

using AgentId = uint32_t;    // chosen by the server; 0 = none
using AgentKind = uint32_t;  // 1..8

constexpr uint32_t AgKindCount = 8;
// Ids index every per-agent table, so the tables grow only below this bound of
// ours; the server's ids in practice stay far below it.
constexpr AgentId AgIdLimit = 1u << 18;

constexpr uint32_t AgSetServer = 0;  // server track, on the server clock
constexpr uint32_t AgSetView = 1;    // client view, on the local frame clock
constexpr uint32_t AgSetCount = 2;

// AgFlags: bits 0..7 come from the server, bits 16..21 belong to the client.
enum AgFlag : uint32_t {
    AgFlagSolid = 1u << 0,           // takes part in agent collisions
    AgFlagNotObstacle = 1u << 1,     // kept out of the obstacle layer
    AgFlagTurnWhileMoving = 1u << 2, // without it a move ends a turn
    AgFlagNoStopNear = 1u << 3,      // a blocked sweep near the destination does not stop
    AgFlagRemoved = 1u << 16,
    AgFlagPlaced = 1u << 17,
    AgFlagDetouring = 1u << 18,      // the move target is a detour point
    AgFlagSpeedPending = 1u << 19,   // a speed fraction waits for its move
};
constexpr uint32_t AgFlagsServerMask = 0xFFu;
constexpr uint32_t AgFlagsClientMask = 0x3F0000u;

enum AgNotifyCode : uint32_t {
    AgNotifyCreated = 0,
    AgNotifyRemoved = 1,
    AgNotifyEvent = 2,
    AgNotifyTeamChanged = 3,
    AgNotifyMoveStopped = 4,
    AgNotifyMoveArrived = 5,
    AgNotifyTurnStopped = 6,
    AgNotifyTurnDone = 7,
};

// What a notification handler receives. The other-agent words are 0 when there is
// no other agent. The module objects widen to pointers.
struct AgentNotification {
    uint32_t code;
    AgentId agentId;
    AgentKind kind;
    void* object;
    AgentId otherId;
    AgentKind otherKind;
    void* otherObject;
    uint32_t value;
};

using AgNotifyFn = void (*)(const AgentNotification& notification);
// Called once per agent, for the server-track copy; both outputs must be set.
using AgCreateFn = void (*)(AgentId id, uint32_t creationValue, uint32_t reserved,
                            AgNotifyFn* handler, void** object);
