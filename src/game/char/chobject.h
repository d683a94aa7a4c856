// The character object: one per character agent, created by the agent layer through
// the character client's kind-1 callback and destroyed on the agent's removal. It
// keeps the agent's keys, equipment and flags and, for the local player's character,
// drives local movement on the agent clock. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/list.h"
#include "game/agent/agtimer.h"
#include "game/agent/agtypes.h"
#include "game/char/chrecords.h"

// Control flags.
enum ChCliControl : uint32_t {
    ChCliControlHold = 0x1,
    ChCliControlControlled = 0x2,
    ChCliControlAutoFace = 0x4,
    ChCliControlNpc8 = 0x8,    // NPC appearance flag 0x10
    ChCliControlNpc10 = 0x10,  // NPC appearance flag 0x20
    ChCliControlNoTurn = 0x20,
    ChCliControlKnown = 0x40,
};

// Flag word bits.
constexpr uint32_t ChCliFlagRule11 = 0x4;
constexpr uint32_t ChCliFlagDead = 0x10;
constexpr uint32_t ChCliFlagImmobile = 0x100;

constexpr uint32_t ChCliEquipSlots = 9;
constexpr uint32_t ChCliWeaponTypeNone = 46;
constexpr uint32_t ChCliRoutePoints = 8;
constexpr float ChCliTurnSpeed = 2.0943952f;  // rad/s at fraction 1

class ChCliBase : public AgTimed {
public:
    ChCliBase(AgentId agent, AppearanceKey key);
    ~ChCliBase() override;
    void OnTimer() override;

    AgentId agent;
    AppearanceKey baseKey;
    AppearanceKey overrideKey = 0;
    uint32_t modelMask = 0;
    uint32_t equip[ChCliEquipSlots] = {};
    uint32_t weaponType = ChCliWeaponTypeNone;
    float facing[2] = {0.0f, 0.0f};
    float lastDirection[2] = {0.0f, 0.0f};
    uint32_t facingStyle = 1;
    uint32_t pointMove = 1;
    uint32_t control = 0;
    uint32_t moveSequence = 0;
    float speedFraction = 1.0f;
    PathPosition route[ChCliRoutePoints];
    float turnRate = 0.0f;
    float sentAngle = 0.0f, sentSpeed = 0.0f;  // last message 68
    uint32_t flags = 0;
    uint32_t timerFlags = 0;  // bit 0 facing, bit 1 movement
    uint32_t facingDue = 0, movementDue = 0;
    uint32_t scheduledDue = 0;  // the due time last handed to the view clock
    uint32_t lastTargetTime = 0;
    uint32_t lastMoveTime = 0;
    TLink<ChCliBase> link;
    uint32_t team = 0;  // kept from creation and team changes: removal needs it after the agent is gone

    AppearanceKey Key() const { return overrideKey ? overrideKey : baseKey; }
    bool Controlled() const { return (control & ChCliControlControlled) != 0; }
    bool Dead() const { return (flags & ChCliFlagDead) != 0; }
};

// The character object of an agent, or null when the agent is unknown or no character.
ChCliBase* ChCliFindObject(AgentId agent);
// Unlinks and frees an object (its agent's removal, or the context's end).
void ChCliBaseDestroy(ChCliBase* object);
// The agent layer's notification handler of every character object.
void ChCliBaseNotify(const AgentNotification& notification);
// Asks the views again for every character object: views that start after agents
// appeared (the map became current after the server's first agents) still get them.
void ChCliAnnounceViews();
