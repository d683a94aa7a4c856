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
    if (*primary == ChCliProfessionNone) {
        *primary = 0;
        return false;
    }
    *secondary = ChCliGetSecondaryProfession(s, agent);
    *flags = ChCliGetProfessionBits(s, agent);
    return true;
}

constexpr ChCliPeerOps kModules{
    &ModulePlayerNumber, &ModuleInstanceType, &ModuleFindParty, &ModuleChapterMask,
    &ModuleMapId,        &ModulePartyAdd,     &ModulePartyRemove, &ModuleRosterPlayer,
    &ModuleRosterAgent,  &ModuleItemInfo,     &ModuleItemQuantity, &ModuleActiveHero,
    &ModulePetOwner,     &ModuleHeroLook,     &ModuleHeroDisable, &ModuleHeroSetAppearance,
    &ModuleSkillSlot,    &ModuleSkillUsing,   &ModuleProfessions,
};

ChCliPeerOps g_ops = kModules;

template <class F>
void Take(F* dst, F src, F fallback) {
    *dst = src ? src : fallback;
}

}  // namespace

void ChCliSetPeerOps(const ChCliPeerOps* ops) {
    if (!ops) {
        g_ops = kModules;
        return;
    }
    Take(&g_ops.playerNumber, ops->playerNumber, kModules.playerNumber);
    Take(&g_ops.instanceType, ops->instanceType, kModules.instanceType);
    Take(&g_ops.findPartyBySide, ops->findPartyBySide, kModules.findPartyBySide);
    Take(&g_ops.chapterMask, ops->chapterMask, kModules.chapterMask);
    Take(&g_ops.mapId, ops->mapId, kModules.mapId);
    Take(&g_ops.partyAddEntry, ops->partyAddEntry, kModules.partyAddEntry);
    Take(&g_ops.partyRemoveEntry, ops->partyRemoveEntry, kModules.partyRemoveEntry);
    Take(&g_ops.rosterHasPlayer, ops->rosterHasPlayer, kModules.rosterHasPlayer);
    Take(&g_ops.rosterHasAgent, ops->rosterHasAgent, kModules.rosterHasAgent);
    Take(&g_ops.itemInfo, ops->itemInfo, kModules.itemInfo);
    Take(&g_ops.itemQuantity, ops->itemQuantity, kModules.itemQuantity);
    Take(&g_ops.activeHero, ops->activeHero, kModules.activeHero);
    Take(&g_ops.petOwner, ops->petOwner, kModules.petOwner);
    Take(&g_ops.heroLook, ops->heroLook, kModules.heroLook);
    Take(&g_ops.heroDisable, ops->heroDisable, kModules.heroDisable);
    Take(&g_ops.heroSetAppearance, ops->heroSetAppearance, kModules.heroSetAppearance);
    Take(&g_ops.skillSlot, ops->skillSlot, kModules.skillSlot);
    Take(&g_ops.skillUsing, ops->skillUsing, kModules.skillUsing);
    Take(&g_ops.professions, ops->professions, kModules.professions);
}

const ChCliPeerOps& ChCliPeers() { return g_ops; }
