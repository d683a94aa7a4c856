// Property sets: the module state of one event context, 24 pointer slots plus an
// interactive flag. A module registers a creator and destroyer for its slot from a
// static initialiser (the game's through GameContextsStart); code reaches its state
// with PropGet, which reads the set installed as the calling thread's property pointer,
// or the process-wide set when the thread has none. Sets are used only by its thread.
#pragma once
#include <cstdint>

#include "base/core/edassert.h"

// Slot numbers, one per participating module.
enum PropSlot : uint32_t {
    PropSlotRandom = 0,
    PropSlotSimClock = 1,
    PropSlotAgents = 2,
    PropSlotEvtContext = 3,
    PropSlotMap = 5,
    PropSlotText = 6,
    PropSlotFileContent = 8,
    PropSlotMsgConn = 9,
    PropSlotAccount = 10,
    PropSlotCharacter = 11,
    PropSlotCinematic = 12,
    PropSlotWorldObjects = 14,
    PropSlotGuild = 15,
    PropSlotItem = 16,
    PropSlotMission = 17,
    PropSlotParty = 19,
    PropSlotTrade = 22,
    PropSlotCount = 24,
};

struct PropSet {
    void* slots[PropSlotCount];
    uintptr_t notInteractive;  // 0 for the interactive context's set
};
static_assert(sizeof(PropSet) == 25 * sizeof(void*));

// A thread whose property pointer is this value has no set at all.
inline PropSet* const PropSetNone = reinterpret_cast<PropSet*>(~uintptr_t{0});

constexpr uint32_t PropFlagInteractive = 1;
constexpr uint32_t PropFlagNoCreators = 2;

using PropCreator = void* (*)();
using PropDestroyer = void (*)(void* value);

// Only from static initialisers, before the program's entry routine.
void PropSetCreateFn(uint32_t slot, PropCreator creator);
void PropSetDestroyFn(uint32_t slot, PropDestroyer destroyer);

PropSet* PropThreadCreate(uint32_t flags);
void PropThreadDestroy(PropSet* set);

void* PropGet(uint32_t slot);
// The slot's value, made first with the slot's creator when it is empty (null when
// it has no creator). For sets made without creators.
void* PropEnsure(uint32_t slot);
void PropSetValue(uint32_t slot, void* value);
bool PropIsInteractive();

// For code that may only run on the interactive context's thread.
#define PROP_ASSERT_INTERACTIVE() ED_ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()")
