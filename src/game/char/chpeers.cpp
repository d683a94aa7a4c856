/*
 * Answers the character client's questions to its neighbouring modules through one table of
 * function pointers. Small adapters turn each module's own calls into the signatures the table
 * wants, and a constant table lists them. The live table starts as a copy of it, and
 * ChCliSetPeerOps refills it member by member, falling back to the adapter wherever the caller
 * left null. The live table therefore holds no null member, and callers of ChCliPeers can call
 * through it without a check.
 */
#include "game/char/chpeers.h"

#include "game/chmorale/chmorale.h"
#include "game/chstate/chtopics.h"
#include "game/item/item.h"
#include "game/mission/mscli.h"
#include "game/party/pycli.h"

namespace {

uint32_t ModulePlayerNumber() { return MsCliGetPlayerNumber(); }
uint32_t ModuleInstanceType() { return MsCliGetInstanceType(); }
uint32_t ModuleFindParty(uint32_t side, uint32_t n) { return MsCliFindPartyBySide(side, n); }
uint32_t ModuleChapterMask(bool second) { return second ? MsCliGetChapterMask2() : MsCliGetChapterMask(); }
uint32_t ModuleMapId() { return MsCliGetMapId(); }
void ModulePartyAdd(uint32_t party, AgentId agent) { PyCliPartyAddEntry(party, agent); }
void ModulePartyRemove(uint32_t party, AgentId agent) { PyCliPartyRemoveEntry(party, agent); }
bool ModuleRosterPlayer(uint32_t player) { return PyCliFindRosterPlayer(0, player) != nullptr; }
bool ModuleRosterAgent(AgentId agent) { return PyCliFindRosterAgent(0, agent) != nullptr; }
bool ModuleItemInfo(uint32_t item, uint32_t* modelFile, uint32_t* type) {
    // Validity is tested before the item is read; on false both outputs are left as the caller had
    // them.
    if (!ItCliIsItemValid(item)) return false;
    const ItCliItemInfo* info = ItCliGetItemInfo(item);
    *modelFile = info->modelFileId;
    *type = info->type;
    return true;
}
uint32_t ModuleItemQuantity(uint32_t item) { return ItCliIsItemValid(item) ? ItCliGetItemQuantity(item) : 0; }
uint32_t ModuleActiveHero(AgentId agent) {
    const ChCliHeroActive* active = ChCliFindActiveHero(agent);
    return active ? active->hero : 0;
}
AgentId ModulePetOwner(AgentId agent) {
    // The owner is read only when the lookup succeeds, so an agent without a pet answers 0.
    ChCliPetRecord pet{};
    return ChCliGetPetInfo(agent, &pet) ? pet.owner : 0;
}
void ModuleHeroLook(AgentId agent, uint32_t level) { ChCliHeroSetLevel(ChCliHeroes(), agent, level); }
void ModuleHeroDisable(uint32_t hero) { ChCliHeroDisable(ChCliHeroes(), hero); }
void ModuleHeroSetAppearance(uint32_t hero, uint32_t look) { ChCliHeroSetAppearance(ChCliHeroes(), hero, look); }
bool ModuleSkillSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    return ChCliSkillSlotUsable(ChCliSkills(), agent, slot, skill, copy);
}
void ModuleSkillUsing(AgentId agent, uint32_t slot) { ChCliSkillOnSlotUsed(ChCliSkills(), agent, slot); }
bool ModuleProfessions(AgentId agent, uint32_t* primary, uint32_t* secondary, uint32_t* flags) {
    const ChCliMoraleState& s = ChCliMoraleTopic();
    *primary = ChCliGetPrimaryProfession(s, agent);
    // A primary of ChCliProfessionNone stands for a missing row. The caller then gets false and a
    // primary of 0, while secondary and flags stay unwritten.
    if (*primary == ChCliProfessionNone) {
        *primary = 0;
        return false;
    }
    *secondary = ChCliGetSecondaryProfession(s, agent);
    *flags = ChCliGetProfessionBits(s, agent);
    return true;
}

// The entries are matched by position, so they must keep the order of the members in ChCliPeerOps.
// Several share a signature: swapping playerNumber and instanceType would still compile and
// silently exchange their answers.
constexpr ChCliPeerOps kModules{
    &ModulePlayerNumber, &ModuleInstanceType, &ModuleFindParty, &ModuleChapterMask,
    &ModuleMapId,        &ModulePartyAdd,     &ModulePartyRemove, &ModuleRosterPlayer,
    &ModuleRosterAgent,  &ModuleItemInfo,     &ModuleItemQuantity, &ModuleActiveHero,
    &ModulePetOwner,     &ModuleHeroLook,     &ModuleHeroDisable, &ModuleHeroSetAppearance,
    &ModuleSkillSlot,    &ModuleSkillUsing,   &ModuleProfessions,
};

ChCliPeerOps g_peerOps = kModules;

// All three arguments share the type F, so a member paired with a fallback of another signature
// does not compile.
template <class F>
void Take(F* dst, F src, F fallback) {
    *dst = src ? src : fallback;
}

}  // namespace

// Each call starts from the module adapters, not from the table set before. A table with only
// mapId filled gives that mapId and module answers for the rest, even if an earlier call had
// replaced others. A member added to ChCliPeerOps needs its own Take line here, or an installed
// replacement is ignored.
void ChCliSetPeerOps(const ChCliPeerOps* ops) {
    if (!ops) {
        g_peerOps = kModules;
        return;
    }
    Take(&g_peerOps.playerNumber, ops->playerNumber, kModules.playerNumber);
    Take(&g_peerOps.instanceType, ops->instanceType, kModules.instanceType);
    Take(&g_peerOps.findPartyBySide, ops->findPartyBySide, kModules.findPartyBySide);
    Take(&g_peerOps.chapterMask, ops->chapterMask, kModules.chapterMask);
    Take(&g_peerOps.mapId, ops->mapId, kModules.mapId);
    Take(&g_peerOps.partyAddEntry, ops->partyAddEntry, kModules.partyAddEntry);
    Take(&g_peerOps.partyRemoveEntry, ops->partyRemoveEntry, kModules.partyRemoveEntry);
    Take(&g_peerOps.rosterHasPlayer, ops->rosterHasPlayer, kModules.rosterHasPlayer);
    Take(&g_peerOps.rosterHasAgent, ops->rosterHasAgent, kModules.rosterHasAgent);
    Take(&g_peerOps.itemInfo, ops->itemInfo, kModules.itemInfo);
    Take(&g_peerOps.itemQuantity, ops->itemQuantity, kModules.itemQuantity);
    Take(&g_peerOps.activeHero, ops->activeHero, kModules.activeHero);
    Take(&g_peerOps.petOwner, ops->petOwner, kModules.petOwner);
    Take(&g_peerOps.heroLook, ops->heroLook, kModules.heroLook);
    Take(&g_peerOps.heroDisable, ops->heroDisable, kModules.heroDisable);
    Take(&g_peerOps.heroSetAppearance, ops->heroSetAppearance, kModules.heroSetAppearance);
    Take(&g_peerOps.skillSlot, ops->skillSlot, kModules.skillSlot);
    Take(&g_peerOps.skillUsing, ops->skillUsing, kModules.skillUsing);
    Take(&g_peerOps.professions, ops->professions, kModules.professions);
}

// The reference is to the live table, so a later ChCliSetPeerOps shows through it.
const ChCliPeerOps& ChCliPeers() { return g_peerOps; }
