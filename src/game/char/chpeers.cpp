#include "game/char/chpeers.h"

#include "game/chstate/chtopics.h"

#include "game/mission/mscli.h"

namespace {

uint32_t NeutralPlayerNumber() { return MsCliGetPlayerNumber(); }
uint32_t NeutralInstanceType() { return MsCliGetInstanceType(); }
uint32_t NeutralFindParty(uint32_t side, uint32_t n) { return MsCliFindPartyBySide(side, n); }
uint32_t NeutralChapterMask(bool second) { return second ? MsCliGetChapterMask2() : MsCliGetChapterMask(); }
uint32_t NeutralMapId() { return MsCliGetMapId(); }
void NeutralPartyEntry(uint32_t, AgentId) {}
bool NeutralRosterPlayer(uint32_t) { return false; }
bool NeutralRosterAgent(AgentId) { return false; }
bool NeutralItemInfo(uint32_t, uint32_t*, uint32_t*) { return false; }
uint32_t NeutralItemQuantity(uint32_t) { return 0; }
uint32_t NeutralActiveHero(AgentId agent) {
    const ChCliHeroActive* active = ChCliFindActiveHero(agent);
    return active ? active->hero : 0;
}
AgentId NeutralPetOwner(AgentId agent) {
    ChCliPetRecord pet{};
    return ChCliGetPetInfo(agent, &pet) ? pet.owner : 0;
}
void NeutralHeroLook(AgentId agent, uint32_t level) { ChCliHeroSetLevel(ChCliHeroes(), agent, level); }
void NeutralHeroDisable(uint32_t hero) { ChCliHeroDisable(ChCliHeroes(), hero); }
void NeutralHeroSetAppearance(uint32_t hero, uint32_t look) { ChCliHeroSetAppearance(ChCliHeroes(), hero, look); }
bool NeutralSkillSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    return ChCliSkillSlotUsable(ChCliSkills(), agent, slot, skill, copy);
}
void NeutralSkillUsing(AgentId agent, uint32_t slot) { ChCliSkillOnSlotUsed(ChCliSkills(), agent, slot); }
bool NeutralProfessions(AgentId, uint32_t*, uint32_t*, uint32_t*) { return false; }

constexpr ChCliPeerOps kNeutral{
    &NeutralPlayerNumber, &NeutralInstanceType, &NeutralFindParty, &NeutralChapterMask,
    &NeutralMapId,        &NeutralPartyEntry,   &NeutralPartyEntry, &NeutralRosterPlayer,
    &NeutralRosterAgent,  &NeutralItemInfo,     &NeutralItemQuantity, &NeutralActiveHero,
    &NeutralPetOwner,     &NeutralHeroLook,     &NeutralHeroDisable, &NeutralHeroSetAppearance,
    &NeutralSkillSlot,    &NeutralSkillUsing,   &NeutralProfessions,
};

ChCliPeerOps g_ops = kNeutral;

template <class F>
void Take(F* dst, F src, F neutral) {
    *dst = src ? src : neutral;
}

}  // namespace

void ChCliSetPeerOps(const ChCliPeerOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    Take(&g_ops.playerNumber, ops->playerNumber, kNeutral.playerNumber);
    Take(&g_ops.instanceType, ops->instanceType, kNeutral.instanceType);
    Take(&g_ops.findPartyBySide, ops->findPartyBySide, kNeutral.findPartyBySide);
    Take(&g_ops.chapterMask, ops->chapterMask, kNeutral.chapterMask);
    Take(&g_ops.mapId, ops->mapId, kNeutral.mapId);
    Take(&g_ops.partyAddEntry, ops->partyAddEntry, kNeutral.partyAddEntry);
    Take(&g_ops.partyRemoveEntry, ops->partyRemoveEntry, kNeutral.partyRemoveEntry);
    Take(&g_ops.rosterHasPlayer, ops->rosterHasPlayer, kNeutral.rosterHasPlayer);
    Take(&g_ops.rosterHasAgent, ops->rosterHasAgent, kNeutral.rosterHasAgent);
    Take(&g_ops.itemInfo, ops->itemInfo, kNeutral.itemInfo);
    Take(&g_ops.itemQuantity, ops->itemQuantity, kNeutral.itemQuantity);
    Take(&g_ops.activeHero, ops->activeHero, kNeutral.activeHero);
    Take(&g_ops.petOwner, ops->petOwner, kNeutral.petOwner);
    Take(&g_ops.heroLook, ops->heroLook, kNeutral.heroLook);
    Take(&g_ops.heroDisable, ops->heroDisable, kNeutral.heroDisable);
    Take(&g_ops.heroSetAppearance, ops->heroSetAppearance, kNeutral.heroSetAppearance);
    Take(&g_ops.skillSlot, ops->skillSlot, kNeutral.skillSlot);
    Take(&g_ops.skillUsing, ops->skillUsing, kNeutral.skillUsing);
    Take(&g_ops.professions, ops->professions, kNeutral.professions);
}

const ChCliPeerOps& ChCliPeers() { return g_ops; }
