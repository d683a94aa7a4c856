/*
 * Keeps one table of collapse flags per owner slot, found by list kind, grouping key and group id;
 * a group without a record reads as its computed default. Reading never makes a record, and
 * writing makes one when needed. Toggling and the attribute follow-up both end in
 * GmSkListSetExpanded, which stores the flag before it broadcasts, so a listener that reads back
 * gets the new value.
 */
#include "ui/skill/gmsklistctx.h"

#include <memory>

#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/api/frapi.h"
#include "game/char/chquery.h"
#include "game/chstate/chtopics.h"

namespace {

constexpr uint32_t kSlcKinds = 5, kSlcKeys = 8, kSlcAttributes = 51, kSlcHeroMax = 37;

struct SlcKey {
    uint32_t kind, key, group;
};

struct SlcState {
    SlcKey key;
    uint32_t expanded;
    THashLink<SlcState> link;
    bool operator==(const SlcKey& k) const { return key.kind == k.kind && key.key == k.key && key.group == k.group; }
};

struct SlcSlot {
    THash<SlcState> states;
    uint64_t attributes = 0;  // bit n: points in attribute n when last looked at
    SlcSlot() { states.HashSetup(&SlcState::link, CHashBase::kMinInitialSize); }
    ~SlcSlot() { Clear(); }
    // The slot owns its records: each is unlinked from the table before it is deleted.
    void Clear() {
        while (SlcState* s = states.First()) {
            states.Remove(s);
            delete s;
        }
        attributes = 0;
    }
};

SlcSlot g_slcSlots[GmSkListSlotCount];

// Hashes the key's raw bytes, which works while SlcKey is three 32-bit words with no padding
// between them.
uint32_t SlcHash(const SlcKey& k) { return HashInit(&k, sizeof k); }

SlcKey SlcChecked(uint32_t kind, uint32_t key, uint32_t group) {
    ED_ASSERT_MSG(kind < kSlcKinds, "GmCtlSkListContext: list kind above 4");
    ED_ASSERT_MSG(key < kSlcKeys, "GmCtlSkListContext: grouping key above 7");
    return {kind, key, group};
}

uint32_t SlcDefault(uint32_t kind, uint32_t key, uint32_t group) {
    // Kind 1, key 0: group 50 starts collapsed (0), group 51 expanded (1).
    return kind == 1 && key == 0 && group <= 50 ? 0 : 1;
}

}  // namespace

uint32_t GmSkListSlotOf(AgentId agent) {
    if (!agent) return GmSkListNoSlot;
    if (agent == ChCliGetControlledAgentId()) return 0;
    // Hero record 0 takes slot 1 and record 37 takes slot 38, the last of the 39.
    if (const ChCliHeroActive* hero = ChCliFindActiveHero(agent)) {
        // The record number comes from the server: one past our table gets no slot.
        if (hero->hero > kSlcHeroMax) {
            LogPrintfA(2, "GmCtlSkListContext: hero record %u has no slot.", hero->hero);
            return GmSkListNoSlot;
        }
        return hero->hero + 1;
    }
    return GmSkListNoSlot;
}

uint32_t GmSkListIsExpanded(AgentId owner, uint32_t kind, uint32_t key, uint32_t group) {
    // Must come before SlcChecked, whose assertion kind 5 would fail.
    if (!owner || kind == GmSkListKindNoMemory) return 1;
    const SlcKey k = SlcChecked(kind, key, group);
    const uint32_t slot = GmSkListSlotOf(owner);
    if (slot == GmSkListNoSlot) return SlcDefault(kind, key, group);
    const SlcState* s = g_slcSlots[slot].states.Find(k, SlcHash(k));
    return s ? s->expanded : SlcDefault(kind, key, group);
}

void GmSkListSetExpanded(AgentId owner, uint32_t kind, uint32_t key, uint32_t group, uint32_t expanded) {
    const SlcKey k = SlcChecked(kind, key, group);
    const uint32_t slot = GmSkListSlotOf(owner);
    ED_ASSERT_MSG(slot != GmSkListNoSlot, "GmCtlSkListContext: an owner without a slot");
    expanded = expanded ? 1 : 0;
    THash<SlcState>& states = g_slcSlots[slot].states;
    SlcState* s = states.Find(k, SlcHash(k));
    if (!s) {
        auto fresh = std::make_unique<SlcState>();
        fresh->key = k;
        // Starts from the default that readers saw until now, so storing that same value
        // broadcasts nothing.
        fresh->expanded = SlcDefault(kind, key, group);
        s = fresh.release();
        states.Add(s, SlcHash(k));
    }
    if (s->expanded == expanded) return;
    s->expanded = expanded;
    GmSkListGroupState notice{owner, kind, key, group, expanded};
    FrNotify(GmSkListNotifyGroupState, &notice, nullptr);
}

// Needs an owner with a slot, as GmSkListSetExpanded asserts one.
void GmSkListToggle(AgentId owner, uint32_t kind, uint32_t key, uint32_t group) {
    ED_ASSERT_MSG(kind != GmSkListKindNoMemory, "GmCtlSkListContext: toggle in a list without memory");
    GmSkListSetExpanded(owner, kind, key, group, GmSkListIsExpanded(owner, kind, key, group) ? 0 : 1);
}

void GmSkListFollowAttribute(AgentId agent, uint32_t attribute) {
    const uint32_t slot = GmSkListSlotOf(agent);
    if (slot == GmSkListNoSlot || attribute >= kSlcAttributes) return;
    // An agent without an attribute record counts as having no points.
    const ChCliAttribEntry* e = ChCliAttribHasRecord(ChCliAttribs(), agent) ? ChCliGetAttribute(agent, attribute) : nullptr;
    const bool has = e && e->base != 0;
    const uint64_t bit = uint64_t{1} << attribute;
    // Acts when the base crosses between zero and nonzero. Going from 3 to 5 points leaves a group
    // the player collapsed by hand as it is.
    if (has == ((g_slcSlots[slot].attributes & bit) != 0)) return;
    // Flipped before the broadcast, so a listener that follows the same attribute again finds
    // nothing to do.
    g_slcSlots[slot].attributes ^= bit;
    GmSkListSetExpanded(agent, 1, 0, attribute, has ? 1 : 0);
}

void GmSkListFollowAttributes(AgentId agent) {
    for (uint32_t n = kSlcAttributes; n-- > 0;) GmSkListFollowAttribute(agent, n);
}

void GmSkListFollowAll() {
    if (const AgentId own = ChCliGetControlledAgentId()) GmSkListFollowAttributes(own);
    uint32_t it = 0;
    while (const ChCliHeroActive* hero = ChCliEnumActiveHeroes(&it)) GmSkListFollowAttributes(hero->agent);
}

void GmSkListContextReset() {
    // Broadcasts nothing. The attribute bits go too, so the next follow-up opens the groups of
    // attributes with points again.
    for (SlcSlot& s : g_slcSlots) s.Clear();
}
