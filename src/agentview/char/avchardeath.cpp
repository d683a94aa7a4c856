/*
 * Takes a view through dying and rising. CharViewApplyShownState calls CharViewOnDeath or
 * CharViewOnResurrect when the shown dead bit flips, after storing the new flags. Between the two,
 * CharViewDyingEnded clears what is still pending and fades the shadow. What death removes, rising
 * has to put back, so the functions should be changed together.
 */
#include "agentview/char/avchardeath.h"

#include <cmath>

#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharwater.h"
#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "agentview/shadow/avshadow.h"
#include "agentview/util/avutil.h"
#include "game/char/chquery.h"

namespace {

constexpr uint32_t kDeathAuraKind = 1;       // auras stay on the corpse
constexpr uint32_t kDeathMarkerKind = 2;
constexpr uint32_t kDeathAnimAttached = 0x400;
constexpr float kDeathShadowFade = 5.0f;

bool DeathIsPlayer(const CharView* v) { return v->playerNumber != 0; }

void DeathNotifyFocus(const CharView* v, uint32_t code) {
    if (!(v->stateFlags & CharViewFocus)) return;
    const uintptr_t words[1] = {v->agent};
    AvNotify(code, words, 1);
}

}  // namespace

void CharViewOnDeath(CharView* v) {
    // Empties the shown copy; caps and cap rates stay as they are.
    for (CharBar* b : {&v->shown.health, &v->shown.energy}) {
        b->value = 0.0f;
        b->rate = 0.0f;
    }
    if (v->allegiance != 1) AvSelectOnViewRemoved(v->agent, true);
    CharViewUnlinkAll(v, false, kDeathAuraKind);
    CharViewEndHitFlash(v);
    // Players keep their weapons. Others lose both hands here and get them back from the equip
    // slots in CharViewOnResurrect.
    if (!DeathIsPlayer(v)) {
        CharViewUnequip(v, 0);
        CharViewUnequip(v, 1);
    }
    AvCharDropPickUps(v->agent);
    v->animFlags &= ~kDeathAnimAttached;
    v->stateFlags |= CharViewDying;
    CharViewEndWaterGhost(v);
    CharViewApplyForm(v);
}

void CharViewOnResurrect(CharView* v) {
    // Only logged: the bar should still be at the zero CharViewOnDeath left, and rising goes on
    // regardless.
    if (CharBarShown(v->shown.health) != 0.0f)
        CharViewLogf(v, u"CharView::Resurrect(): Health non-zero on resurrect (agent %u)", v->agent);
    if (!DeathIsPlayer(v)) {
        for (uint32_t hand = 0; hand < 2; ++hand)
            if (const uint32_t item = ChCliGetAgentEquipSlot(v->agent, hand)) CharViewEquip(v, hand, item);
    }
    // Both flags are cleared, as the character may rise while it is still dying.
    v->stateFlags &= ~(CharViewDead | CharViewDying);
    const uint32_t mapType = AvGetMapType();
    if (DeathIsPlayer(v) && (mapType == 3 || mapType == 19))
        CharViewLink(v, kDeathMarkerKind, 0, CharMarkerModel, 1.0f, 0x2 | 0x4);
    AvViewSetGroundAlign(v, false);
    AvReevaluateNameMasks(v);
    v->healthBar.colour = CharViewGetColour(v, false);
    // Takes back the fade that CharViewDyingEnded gave the shadow.
    if (v->shadow) AvShadowSetFade(v->shadow, 0.0f);
    if (!CharViewPlayTableState(v, CharStateRising, INFINITY)) CharViewMovementOrIdle(v);
    DeathNotifyFocus(v, CharNotifyRisen);
    AvViewRefreshNamePlate(v);
    AvSelectRefresh(v->agent);
    CharViewApplyForm(v);
}

// The loop ends only because CharActionDelete takes the action off the pending list.
void CharViewDyingEnded(CharView* v) {
    // Their effects lose their action and run unbound in the next frame.
    while (IAgentView::ActionChar* a = v->pendingActions.First()) CharActionDelete(a);
    DeathNotifyFocus(v, CharNotifyDyingEnded);
    if (v->shadow) AvShadowSetFade(v->shadow, kDeathShadowFade);
}
