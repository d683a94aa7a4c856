#include "game/char/chpeers.h"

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
uint32_t NeutralActiveHero(AgentId) { return 0; }
AgentId NeutralPetOwner(AgentId) { return 0; }
void NeutralHeroLook(AgentId, uint32_t) {}
void NeutralHeroDisable(uint32_t) {}
void NeutralHeroSetAppearance(uint32_t, uint32_t) {}
bool NeutralSkillSlot(AgentId, uint32_t, uint32_t* skill, uint32_t* copy) {
    *skill = *copy = 0;
    return false;
}
void NeutralSkillUsing(AgentId, uint32_t) {}

constexpr ChCliPeerOps kNeutral{
    &NeutralPlayerNumber, &NeutralInstanceType, &NeutralFindParty, &NeutralChapterMask,
    &NeutralMapId,        &NeutralPartyEntry,   &NeutralPartyEntry, &NeutralRosterPlayer,
    &NeutralRosterAgent,  &NeutralItemInfo,     &NeutralItemQuantity, &NeutralActiveHero,
    &NeutralPetOwner,     &NeutralHeroLook,     &NeutralHeroDisable, &NeutralHeroSetAppearance,
    &NeutralSkillSlot,    &NeutralSkillUsing,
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
}

const ChCliPeerOps& ChCliPeers() { return g_ops; }
