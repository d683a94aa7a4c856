// Which groups of the skill lists are collapsed, remembered per agent (the player's
// character and each activated hero) by list kind, grouping key and group id, with
// the attributes each agent had points in so that an attribute group opens by itself
// when points arrive. Changes are broadcast to every list. Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

inline constexpr uint32_t GmSkListNotifyGroupState = 0x100001B1;
inline constexpr uint32_t GmSkListSlotCount = 39, GmSkListNoSlot = 39;
inline constexpr uint32_t GmSkListKindNoMemory = 5;

// Payload of GmSkListNotifyGroupState.
struct GmSkListGroupState {
    AgentId agent;
    uint32_t kind, key, group, expanded;
};

// Slot 0 the player's character, k + 1 the activated hero with record number k, else
// GmSkListNoSlot (heroes past record 37 are logged).
uint32_t GmSkListSlotOf(AgentId agent);

// 1 without an owner or for kind 5; else the stored flag or the default (attribute
// groups of kind 1 by key 0 start collapsed).
uint32_t GmSkListIsExpanded(AgentId owner, uint32_t kind, uint32_t key, uint32_t group);
// Stores the flag; a change is broadcast.
void GmSkListSetExpanded(AgentId owner, uint32_t kind, uint32_t key, uint32_t group, uint32_t expanded);
void GmSkListToggle(AgentId owner, uint32_t kind, uint32_t key, uint32_t group);

// The attribute follow-up: one attribute, or all of them from 50 down to 0.
void GmSkListFollowAttribute(AgentId agent, uint32_t attribute);
void GmSkListFollowAttributes(AgentId agent);
// The player's character and every activated hero.
void GmSkListFollowAll();

// A game-context reset forgets every slot.
void GmSkListContextReset();
