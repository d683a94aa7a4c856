// Combat feedback of character views: whether and how a damage or heal number shows,
// the impact placement between attacker and target, the floating text of a hit
// result, the effect model a bar change selects, the effect table's model for the
// client's territory, and pending ghosts: effect models that wait until their file has
// come from the file servers and is preloaded, and then become ghosts or models linked
// to their owner's model.
// Game thread only.
#pragma once
#include <cstdint>
#include <string>

#include "agentview/fetch/avfetch.h"
#include "base/geom/math.h"
#include "game/agent/agtypes.h"

constexpr uint32_t CharNumberHurt = 0xFFFF8080;   // light red
constexpr uint32_t CharNumberDealt = 0xFFFFFF00;  // yellow: an enemy the local player hits
constexpr uint32_t CharNumberHeal = 0xFF00FFFF;   // cyan
constexpr uint32_t CharNotifyLoss = 0x1000000B;
constexpr uint32_t CharNotifyHiddenLoss = 0x1000001F;

struct CharDamageInput {
    bool viewLocal = false;      // the view is the local player's character
    bool viewFocus = false;      // the view is the focus view
    bool instanceFlag = false;   // the mission client's instance flag
    bool attackerLocal = false;  // the attacker's view is the local player's character
    uint8_t allegiance = 7;
    bool heal = false;
    uint32_t maxUnits = 0;       // shown health maximum
    float fraction = 0.0f;
    bool visible = true;         // current alpha not 0
};
struct CharDamageOutput {
    bool display = false;
    bool focusCase = false;
    int32_t number = 0;
    uint32_t colour = 0;
    bool notifyLoss = false;    // 0x1000000B {-number, skill}
    bool post = false;          // the floating number
    bool notifyHidden = false;  // 0x1000001F {0xFFFF8080, 1}
};
CharDamageOutput CharDamageDecide(const CharDamageInput& in);

// The effect table's model, or its alternate in territories 5 and 6 when it has one.
uint32_t CharEffectModelFor(uint32_t effect, int32_t territory);
uint32_t AvCharEffectModel(uint32_t effect);

// Where an impact ghost stands: at the target moved toward the attacker by half its
// radius (along x when both stand on one spot), raised by 0.45 of its height (up is -z).
Vec3 CharImpactPoint(const Vec3& target, float radius, float height, const Vec3& attacker);
// The floating text of a hit result kind.
uint32_t CharHitResultText(uint32_t kind);
constexpr uint32_t CharHitResultColour = 0xFFFFFF00;
// Effect model of a bar change: health (bar != 0) by the sign of the change, energy 9185.
uint32_t CharBarChangeModel(uint32_t bar, float change);

// ---- pending ghosts ----
constexpr uint32_t CharPlaceAttach = 0x1, CharPlaceRadius = 0x2, CharPlaceAlign = 0x4, CharPlaceFixed = 0x8;
struct CharPendingGhost {
    AgentId owner = 0;
    float time = 0.0f;
    uint32_t fileId = 0;   // 0: a plain path in name
    std::u16string name;   // empty while waiting for an archive file
    uint32_t placement = 0;
    uint32_t sequence = 0;
    uint32_t option = 0;
    uint32_t ghostFlags = 0;
    uint32_t buildFlags = 0;
    Vec3 position{0, 0, 0};
    AgentId followed = 0;
    FcRequestHandle files = DnNoRequest;  // its file on its way from the file servers
};
// Realises it at once when its file is held and preloaded (or a plain path), else
// asks for the file when the archive lacks it and queues it.
void CharPendingSubmit(const CharPendingGhost& ghost);
// Realises every waiting ghost whose file has arrived and is now preloaded.
void AvCharPollPendingGhosts();
// Drops the waiting ghosts owned by the agent's view or following the agent.
void CharPendingDropAgent(AgentId agent);
// Drops the agent's waiting ghosts that would sit on the water (its water ghost).
void CharPendingDropOnWater(AgentId agent);
void CharPendingDropAll();
uint32_t CharPendingCount();
// What realising made: for tests and the log.
struct CharPendingResult {
    uint32_t fileId;
    bool linked;     // to the owner's model
    bool ghost;
    Vec3 position;
};
void CharPendingSetObserver(void (*observer)(const CharPendingResult& result));

// Effect models of a view (owner) played on an agent.
void CharPlayEffectModel(AgentId owner, uint32_t fileId, AgentId agent, bool focus);
void CharPlayEffectSequence(AgentId owner, uint32_t fileId, AgentId agent, uint32_t sequence, float time,
                            uint32_t ghostFlags, bool focus);
