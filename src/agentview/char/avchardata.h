// Character records: one record per character agent with the latest server values
// (guild, professions, level, team colour, stance pose, energy and health bars, state
// flags), kept whether or not the agent has a view; the bars' arithmetic (advance,
// change, rescale on a new maximum); the setters used while an agent has no view and
// the queries the interface falls back on. Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

// One bar: value and cap are fractions, rates fractions per second, maxUnits points.
struct CharBar {
    float capRate = 0.0f;
    float rate = 0.0f;
    float cap = 1.0f;
    float value = 1.0f;
    uint32_t maxUnits = 0;
};

namespace IAgentView {
struct CCharData {
    uint16_t guildIndex = 0;
    uint8_t primaryProfession = 0;
    uint8_t secondaryProfession = 0;
    uint8_t level = 255;
    uint8_t teamColour = 0;
    uint8_t stancePose = 0;
    CharBar energy;
    CharBar health;
    uint32_t stateFlags = 0;
};
}  // namespace IAgentView

constexpr uint8_t CharLevelUnknown = 255;
constexpr uint32_t CharBarEnergy = 0, CharBarHealth = 1;

// Server state bits the views act on.
constexpr uint32_t CharStateLocalEffect = 0x4;
constexpr uint32_t CharStateMoveRow = 0x8;
constexpr uint32_t CharStateDead = 0x10;
constexpr uint32_t CharStateLinkedEffect = 0x200;
constexpr uint32_t CharStatePosture1000 = 0x1000;
constexpr uint32_t CharStatePosture2000 = 0x2000;
constexpr uint32_t CharStatePosture4000 = 0x4000;
constexpr uint32_t CharStateWeaponEffects = 0x8000;
constexpr uint32_t CharStateForm = 0x7FFF0000;
constexpr uint32_t CharStateAnnounced = 0x8892;

constexpr uint32_t CharNotifyState = 0x10000009;
constexpr uint32_t CharNotifyLevel = 0x10000014;
constexpr uint32_t CharNotifyProfessions = 0x1000001D;

// ---- bar arithmetic ----
// x limited to at most 1 and at least min(old, 0).
float CharBarClamp(float old, float x);
float CharBarShown(const CharBar& bar);  // min(value, cap)
void CharBarAdvance(CharBar* bar, float dt);
// Moves the value by change from the shown fraction; answers the change applied.
float CharBarChange(CharBar* bar, float change);
// A new maximum: points gained come in full; 0 resets the bar; from 0 it only stores.
void CharBarSetMaxUnits(CharBar* bar, uint32_t maxUnits);
void CharRecordReset(IAgentView::CCharData* record);  // keeps the stance pose

// ---- the store ----
IAgentView::CCharData* AvGetCharData(AgentId agent);
// The record when one exists, else null (no record is created).
IAgentView::CCharData* AvFindCharData(AgentId agent);
uint32_t AvCharRecordCapacity();
void AvCharAdvanceRecords(float dt);
void AvCharFreeRecords();

// ---- setters for agents without a view ----
void AvCharRecordReset(AgentId agent);
void AvCharRecordSetGuild(AgentId agent, uint16_t guild);
void AvCharRecordSetStancePose(AgentId agent, uint8_t pose);
void AvCharRecordSetProfessions(AgentId agent, uint8_t primary, uint8_t secondary);
void AvCharRecordSetLevel(AgentId agent, uint8_t level);
void AvCharRecordSetTeamColour(AgentId agent, uint8_t colour);
void AvCharRecordSetBar(AgentId agent, uint32_t bar, float value, float rate, float cap, float capRate);
// Stored as given: the rescale is the shown copy's business (CharBarSetMaxUnits).
void AvCharRecordSetMaxUnits(AgentId agent, uint32_t bar, uint32_t maxUnits);
void AvCharRecordAddEnergy(AgentId agent, float delta);
void AvCharRecordDamage(AgentId agent, float change, uint32_t flags);
void AvCharRecordChangeBar(AgentId agent, uint32_t bar, float change, uint32_t flags);
void AvCharRecordSetState(AgentId agent, uint32_t flags, bool notify);
void AvCharRecordChangeState(AgentId agent, uint32_t flags, bool notify);
// The state-flag rules on a record alone (a view's shown copy uses them too);
// answers the announced bits that changed.
uint32_t CharRecordApplyState(IAgentView::CCharData* record, uint32_t flags, bool change);

// ---- queries ----
struct CharBarState {
    float fraction;
    uint32_t maxUnits;
    float rate;
    float cap;
    uint32_t stateFlags;
};
uint8_t AvCharRecordLevel(AgentId agent);
uint32_t AvCharRecordState(AgentId agent);
bool AvCharRecordHasKnownLevel(AgentId agent);
CharBarState CharBarStateOf(const IAgentView::CCharData* record, uint32_t bar);  // null: no record
CharBarState AvCharRecordBar(AgentId agent, uint32_t bar);
