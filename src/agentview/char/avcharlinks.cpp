#include "agentview/char/avcharlinks.h"

#include "agentview/char/avcharequip.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/manager/avmanager.h"
#include "game/guild/gucli.h"
#include "model/instance/mdlinstance.h"
#include "text/color/constcolor.h"
#include "text/effect/consteffect.h"

namespace {

constexpr uint32_t kCharTeamEffect = 10;
constexpr uint32_t kCharNoKey = 0;

// Only animation states 2 and 3 are replayed; in other states the new weapon set is left for a
// later animation to pick up.
void CharReplayIdleForSet(CharView* v) {
    if (v->animState == 2 || v->animState == 3) CharViewMovementOrIdle(v);
}

void CharUnlinkWeaponLinks(CharView* v) {
    for (uint32_t kind : {7u, 8u, 9u, 10u}) CharViewUnlink(v, kind, kCharNoKey);
}

}  // namespace

void CharViewApplyTeamColours(CharView* v) {
    if (!(v->flags & AvViewDrawn) || !v->model) return;
    const IAgentView::CCharData* r = AvFindCharData(v->agent);
    uint32_t t = r ? r->teamColour : 0;
    const bool m = (AvGetMapParam() & 0x40000) != 0;
    // On maps with bit 0x40000 a team colour shows even when the cape is hidden; elsewhere the
    // hidden flag decides alone.
    const bool show = (m && t) || !(v->stateFlags & CharViewCapeHidden);
    if (!show) t = 0;
    if (v->playerNumber && v->composite) {
        // A player whose record never came stands as a monster composite: no emblem.
        if (!CpsIsPlayerComposite(v->composite)) return;
        // Clearing comes before the show test, so hiding a cape also removes the one already worn.
        CpsClearEmblem(v->composite);
        if (!show) return;
        const uint32_t* tabard = r && r->guildIndex ? GuCliGetGuildTabard(r->guildIndex) : nullptr;
        if (tabard) {
            CpsCapeRecord cape{tabard[0], tabard[1], tabard[2], tabard[3], tabard[4], tabard[5], tabard[6]};
            // The guild cape takes the team colour only on maps with the bit; without a tabard, a
            // colour alone still gives a plain emblem.
            CpsSetEmblemCape(v->composite, &cape, m ? t : 0);
        } else if (t) {
            CpsSetEmblem(v->composite, t);
        }
        return;
    }
    if (t && m) {
        // The effect is added once, but its colour is written on every call, so a change of team
        // shows at once.
        if (!(v->stateFlags & CharViewTeamEffect)) {
            ModelAddEffect(v->model, kCharTeamEffect);
            v->stateFlags |= CharViewTeamEffect;
        }
        ArgbColor c = 0;
        ConstColorGetRgba(t, &c);
        // Channels go out as red, green, blue, alpha in 0 to 1: 0xFF336699 gives 0.2, 0.4, 0.6,
        // 1.0.
        const float p[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                            float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
        ModelSetEffectParam(v->model, kCharTeamEffect, p);
    } else if ((v->stateFlags & CharViewTeamEffect) && !(v->stateFlags & CharViewKeepTeamEffect)) {
        ModelRemoveEffect(v->model, kCharTeamEffect);
        v->stateFlags &= ~CharViewTeamEffect;
    }
}

void CharViewSetGlow(CharView* v, uint32_t glow) {
    if (!v->model || glow >= ConstGlowCount) return;
    // A glow shares the team effect; the keep bit stops CharViewApplyTeamColours from removing it
    // when there is no team colour to show.
    v->stateFlags |= CharViewTeamEffect | CharViewKeepTeamEffect;
    ModelAddEffect(v->model, kCharTeamEffect);
    const uint32_t c = ConstGetGlow(glow)->color;
    const float p[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                        1.0f};
    ModelSetEffectParam(v->model, kCharTeamEffect, p);
}

void CharViewApplyForm(CharView* v) {
    CharUnlinkWeaponLinks(v);
    const uint32_t word = (v->shown.stateFlags & CharStateForm) >> 16;
    // With both hands empty only a form whose low byte is 5 goes on; others stop here, with the
    // slots untouched.
    if (!v->weaponItem && !v->offhandItem && (word & 0xFF) != 5) return;
    if (v->weaponType == 6 || word == 0) {
        CharViewSetSlotItem(v, 0, v->weaponItem);
        CharViewSetSlotItem(v, 1, v->offhandItem);
        // Setting the weapons again recomputes weaponSet from the real items, undoing a set that a
        // form had imposed.
        CharViewSetWeapons(v, v->weaponItem, v->offhandItem);
        return;
    }
    const CharFormPlan plan = CharFormFor(word, v->weaponType);
    if (!plan.applies) return;
    // A hand whose item is replaced by a linked model gets an empty slot, or both would be drawn.
    // The item fields keep the real items for the way back.
    CharViewSetSlotItem(v, 0, plan.weaponLinked ? 0 : v->weaponItem);
    CharViewSetSlotItem(v, 1, plan.offhandLinked ? 0 : v->offhandItem);
    for (const CharLinkAsk& l : plan.links) CharViewLink(v, l.kind, kCharNoKey, l.model, 1.0f, 0x2);
    if (plan.weaponSet) {
        v->weaponSet = static_cast<uint8_t>(plan.weaponSet);
        CharReplayIdleForSet(v);
    }
}

void CharViewApplyWeaponEffects(CharView* v) {
    // A form outranks weapon effects, and leaving before the unlink keeps the form's own links
    // alive.
    if (v->shown.stateFlags & CharStateForm) return;
    CharUnlinkWeaponLinks(v);
    if (!v->weaponItem) return;
    CharLinkAsk ask{};
    if (v->weaponType == 6 || !(v->shown.stateFlags & CharStateWeaponEffects)) {
        CharViewSetSlotItem(v, 0, v->weaponItem);
    } else if (CharWeaponEffectFor(v->weaponType, &ask)) {
        CharViewSetSlotItem(v, 0, 0);
        CharViewLink(v, ask.kind, kCharNoKey, ask.model, 1.0f, 0x2 | 0x4);
    }
}

void CharViewAnnounce(CharView* v, uint32_t announcement) {
    if (announcement >= ConstNpcBangCount) return;
    const NpcBangRow* row = ConstGetNpcBang(announcement);
    // Bit 0x40 wins over 0x80 when both are set.
    const uint32_t file = (v->appearanceFlags & 0x40) ? row->files[1]
                          : (v->appearanceFlags & 0x80) ? row->files[2]
                                                        : row->files[0];
    for (IAgentView::LinkObject* o = v->linkObjects.First(); o;) {
        // The next object is taken first because unlinking may delete this one at once.
        IAgentView::LinkObject* next = v->linkObjects.Next(o);
        if (o->kind == 3 && o->key != announcement && !o->fading) CharViewUnlink(v, 3, o->key);
        o = next;
    }
    // Announcing the same key again keeps the live marker, since flag 0x2 refuses a duplicate.
    CharViewLink(v, 3, announcement, file, 1.0f, 0x2 | 0x4);
    v->stateFlags |= CharViewAnnounced;
    AvReevaluateNameMasks(v);
}

void CharViewEndAnnouncement(CharView* v) {
    for (IAgentView::LinkObject* o = v->linkObjects.First(); o;) {
        IAgentView::LinkObject* next = v->linkObjects.Next(o);
        if (o->kind == 3 && !o->fading) CharViewUnlink(v, 3, o->key);
        o = next;
    }
    v->stateFlags &= ~CharViewAnnounced;
    AvReevaluateNameMasks(v);
}

void CharViewSpawnEffect(CharView* v) {
    // Bit 0x40 is shared with CharViewSpawnSecondEffect, so whichever runs first blocks the other
    // until the bit is cleared.
    if (v->transformComposite || (v->stateFlags & 0x40)) return;
    CharViewLink(v, 5, kCharNoKey, CharSpawnModel(v->profession), 1.0f, 0x2 | 0x4);
    v->stateFlags |= 0x40;
}

bool CharViewSpawnSecondEffect(CharView* v) {
    if (v->transformComposite || (v->stateFlags & 0x40)) return false;
    const uint32_t model = CharSpawnSecondModel(v->profession);
    // Without a model for the profession the bit stays clear, so CharViewSpawnEffect can still
    // play.
    if (!model) return false;
    CharViewLink(v, 1, kCharNoKey, model, 1.0f, 0x2 | 0x4);
    v->stateFlags |= 0x40;
    return true;
}

HModel CharViewWeaponModel(const CharView* v) {
    if (!(v->flags & AvViewDrawn) || !v->model) return nullptr;
    // A view without a composite has no slots to ask, so it also falls back to its own model.
    if (!v->weaponItem || !v->composite) return v->model;
    return CpsGetSlotModel(v->composite, 0);
}
