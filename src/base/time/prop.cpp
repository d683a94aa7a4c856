/*
 * Resolves which property set a thread uses and runs the registered creators and destroyers over
 * its slots. PropThreadCreate walks the slots upward and PropThreadDestroy downward, so a module
 * may rely on state in lower slots for its whole life. Both install the set on the thread only
 * while those calls run; installing it for use is the caller's step. The process-wide set is
 * static and gets its values through PropSetValue or PropEnsure instead.
 */
#include "base/time/prop.h"

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/core/mem.h"

namespace {

// Constant-initialised, so registrations from other files' static initialisers
// find the tables ready whatever the initialisation order.
PropCreator g_creators[PropSlotCount];
PropDestroyer g_destroyers[PropSlotCount];
constinit PropSet g_processSet{};

// Only a null pointer falls back. PropSetNone is not null and is returned as it is, so callers
// must test for it before reading slots.
PropSet* CurrentSet() {
    PropSet* set = ExeGetThreadProps();
    return set ? set : &g_processSet;
}

void CheckSlot(uint32_t slot) { ED_ASSERT(slot < PropSlotCount); }

// Tears down the process-wide set's module state when the process ends.
struct ProcessSetTeardown {
    ~ProcessSetTeardown() {
        PropSet* set = ExeGetThreadProps();
        // With no other set installed, a destroyer that calls PropGet reaches the set being torn
        // down.
        ED_ASSERT(set == nullptr || set == &g_processSet);
        for (int slot = PropSlotCount - 1; slot >= 0; --slot) {
            if (g_destroyers[slot] && g_processSet.slots[slot]) g_destroyers[slot](g_processSet.slots[slot]);
            g_destroyers[slot] = nullptr;
        }
    }
} g_teardown;

}  // namespace

void PropSetCreateFn(uint32_t slot, PropCreator creator) {
    CheckSlot(slot);
    g_creators[slot] = creator;
}

void PropSetDestroyFn(uint32_t slot, PropDestroyer destroyer) {
    CheckSlot(slot);
    g_destroyers[slot] = destroyer;
}

PropSet* PropThreadCreate(uint32_t flags) {
    auto* set = static_cast<PropSet*>(MEM_ALLOC(sizeof(PropSet), MemFlagZeroFill));
    // Stored inverted, so the zero-initialised process-wide set counts as interactive. It is set
    // before the creators run, so they can ask.
    set->notInteractive = (flags & PropFlagInteractive) ? 0 : 1;
    // Creators see the new set as current, so they can reach earlier slots' state.
    PropSet* previous = ExeGetThreadProps();
    ExeSetThreadProps(set);
    if (!(flags & PropFlagNoCreators)) {
        for (uint32_t slot = 0; slot < PropSlotCount; ++slot) {
            if (g_creators[slot]) set->slots[slot] = g_creators[slot]();
        }
    }
    ExeSetThreadProps(previous);
    return set;
}

void PropThreadDestroy(PropSet* set) {
    ED_ASSERT(set != nullptr && set != PropSetNone && set != &g_processSet);
    PropSet* previous = ExeGetThreadProps();
    ExeSetThreadProps(set);
    for (int slot = PropSlotCount - 1; slot >= 0; --slot) {
        if (g_destroyers[slot] && set->slots[slot]) g_destroyers[slot](set->slots[slot]);
    }
    // A thread that destroys its own installed set falls back to the process-wide one instead of
    // keeping a pointer to freed memory.
    ExeSetThreadProps(previous == set ? nullptr : previous);
    ED_ASSERT(CurrentSet() != set);
    MemFree(set);
}

void* PropGet(uint32_t slot) {
    CheckSlot(slot);
    PropSet* set = CurrentSet();
    if (set == PropSetNone) return nullptr;
    return set->slots[slot];
}

void* PropEnsure(uint32_t slot) {
    CheckSlot(slot);
    PropSet* set = CurrentSet();
    ED_ASSERT(set != PropSetNone);
    if (!set->slots[slot] && g_creators[slot]) set->slots[slot] = g_creators[slot]();
    return set->slots[slot];
}

void PropSetValue(uint32_t slot, void* value) {
    CheckSlot(slot);
    PropSet* set = CurrentSet();
    ED_ASSERT(set != PropSetNone);
    set->slots[slot] = value;
}

bool PropIsInteractive() {
    PropSet* set = CurrentSet();
    // A thread without any set is not the interactive thread.
    if (set == PropSetNone) return false;
    return set->notInteractive == 0;
}
