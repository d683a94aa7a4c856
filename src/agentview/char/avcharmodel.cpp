/*
 * Builds a character view's model from a player or monster composite, and manages the models
 * linked to it and the items in its slots. A build first releases the old links, animation set and
 * composite, then creates the new ones and hands model and scale to the view. Linked models live
 * in a list owned by the view; removal either frees them at once or marks them fading until their
 * emitters run out. Equipment changes update the weapon fields first, because the form and weapon
 * effect code reads them.
 */
#include "agentview/char/avcharmodel.h"

#include <algorithm>
#include <cmath>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharplay.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/util/avutil.h"
#include "base/file/fileid.h"
#include "game/char/chquery.h"
#include "game/char/chrecords.h"
#include "game/mission/mscli.h"
#include "model/instance/mdlinstance.h"
#include "model/instance/mdlinstnames.h"
#include "model/link/mdllink.h"
#include "model/update/mdlupdate.h"

using IAgentView::LinkObject;

namespace {

constexpr uint32_t kCharMapMarker = 14930;

// Frees the object itself, so callers must not touch it afterwards. The model handles are closed
// even when the view has no model left to unlink them from.
void CharLinkFree(CharView* v, LinkObject* o) {
    for (uint32_t i = 0; i < 2; ++i) {
        if (!o->models[i]) continue;
        if (v->model) ModelUnlinkHandles(v->model, o->locations[i], o->models[i]);
        HandleClose(o->models[i]);
        o->models[i] = nullptr;
    }
    v->linkObjects.Unlink(o);
    delete o;
}

// The longest emitter tail decides: tails of 0.5 and 1.2 keep the object for 1.2, then trigger 21
// carries its kind and key. With no tail, or when forced, the object is deleted before this
// returns.
void CharLinkFade(CharView* v, LinkObject* o, bool force) {
    float longest = 0.0f;
    if (!force)
        for (HModel m : o->models)
            if (m) longest = std::max(longest, ModelStopEmitters(m, true));
    if (longest > 0.0f) {
        o->fading = 1;
        CharViewScheduleTrigger(v, longest, 21, o->kind, static_cast<uint32_t>(o->key));
    } else {
        CharLinkFree(v, o);
    }
}

// The record under the view's own key comes first, then the agent's; the result can still be null.
const ChCliAppearance* CharAppearanceOf(const CharView* v) {
    const ChCliAppearance* a = v->appearanceKey ? ChCliGetAppearanceByKey(v->appearanceKey) : nullptr;
    return a ? a : ChCliGetAgentAppearance(v->agent);
}

}  // namespace

// The bounds are exclusive and NaN fails both comparisons, so it lands in the fallback and becomes
// 1. A scale of 50 becomes 20, and 0 becomes 0.05.
float CharViewCheckedScale(CharView* v, float scale) {
    if (scale > 0.05f && scale < 20.0f) return scale;
    // Outside the data model: shown clamped rather than vanishing or filling the view.
    const float kept = std::isnan(scale) ? 1.0f : std::clamp(scale, 0.05f, 20.0f);
    CharViewLogf(v, u"CharView::BuildModel(): scale %g of agent %u outside (0.05, 20); %g is used", scale, v->agent,
           kept);
    return kept;
}

void CharViewReleaseModelPair(CharAnimSet** animSet, HComposite* composite) {
    CharAnimSetRelease(*animSet);
    *animSet = nullptr;
    HandleCloseSafe(*composite);
    *composite = nullptr;
}

void CharViewReleaseModel(CharView* v) {
    // Links go first, while the model they hang on is still there to unlink from.
    CharViewDetachAll(v);
    CharViewReleaseModelPair(&v->animSet, &v->composite);
}

void CharViewBuildModel(CharView* v) {
    // This drops every link, including fading ones; of these, only the map marker below is linked
    // again here.
    CharViewReleaseModel(v);
    const bool local = (v->stateFlags & CharViewLocal) != 0;
    const uint32_t reduced = (!local && AvGetInstanceType() != 1) ? 1u : 0u;
    const ChCliAppearance* look = CharAppearanceOf(v);
    v->appearanceFlags = look ? look->words[4] : 0;
    v->profession = look ? look->words[5] & 0xFF : 0;
    HModel model = nullptr;
    float scale = 1.0f;
    // A player without an appearance record takes the monster path, because the player composite
    // needs its words.
    const bool playerFigure = v->playerNumber && look;
    if (playerFigure)
        v->composite = CpsCreatePlayer(local ? 2u : 0u, reduced, look->words[3], &v->pos, &model, &scale);
    else
        v->composite = CpsCreateMonster(v->agent, v->appearanceKey, &v->pos, &model, &scale);
    // While transformed, the view keeps showing the transformation's model; the new composite is
    // still built underneath.
    if (!v->transformComposite) AvViewSetModel(v, model);
    if (model) {
        v->animSet = CharAnimSetAcquire(model, (v->appearanceFlags & 0x200) != 0);
        // The handle from the composite call is closed here, after the view and the animation set
        // have had their use of it.
        HandleClose(model);
    }
    if (v->playerNumber && (AvGetMapType() == 3 || AvGetMapType() == 19))
        CharViewLink(v, 2, 0, kCharMapMarker, 1.0f, 0x2 | 0x4);
    // Only a player figure can be the default one: a local player whose appearance has
    // not come yet stands in as a monster composite.
    if (local && playerFigure && v->composite) CpsSetDefaultPlayer(v->composite);
    v->ownScale = CharViewCheckedScale(v, scale);
    // A transformation keeps its own scale until the revert.
    if (!v->transformComposite) AvViewSetScale(v, v->ownScale, true);
}

// Returns null when the view is dead or has no model, when the file is not preloaded and flag 0x4
// is absent, or when flag 0x2 finds a live link of the same kind and key. A fading link does not
// count, so a new one can start while the old dies out. The list owns the result.
LinkObject* CharViewLink(CharView* v, uint32_t kind, uintptr_t key, uint32_t fileId, float scale, uint32_t flags) {
    if ((v->stateFlags & CharViewDead) || !v->model) return nullptr;
    char16_t name[3] = {};
    FileIdToName(fileId, name);
    if (!(flags & 0x4) && !AvIsPreloaded(name)) return nullptr;
    if (flags & 0x2)
        for (const LinkObject& o : v->linkObjects)
            if (o.kind == kind && o.key == key && !o.fading) return nullptr;
    const float linkScale = ModelGetLinkScale(v->model);
    // A link scale on the view's model replaces the caller's scale rather than multiplying it:
    // asked 2.0 with link scale 1.5 gives 1.5.
    if (linkScale != 1.0f) scale = linkScale;
    auto* o = new LinkObject;
    o->kind = kind;
    o->key = key;
    v->linkObjects.LinkTail(o);
    // The count must not exceed the two entries CharLinkFree walks. A model that fails to create
    // leaves its entry null, and the object stays in the list.
    for (uint32_t i = 0; i < CharLinkModelCount(kind); ++i) {
        HModel m = ModelCreate(name, &v->pos, 0);
        if (!m) continue;
        if (scale != 0.0f && scale != 1.0f) ModelSetScale(m, scale);
        ModelSetRenderGroup(m, 2);
        uint32_t location = CharLinkLocation(kind, i);
        if (location == CharLinkOwnAttach) location = ModelGetAttachLinkId(m);
        // The resolved location is stored because unlinking has to name the same one.
        o->locations[i] = CharLinkResolve(CharViewAnimSet(v), location);
        ModelLinkHandles(v->model, o->locations[i], m, 0);
        o->models[i] = m;
    }
    return o;
}

void CharViewUnlink(CharView* v, uint32_t kind, uintptr_t key) {
    for (LinkObject* o = v->linkObjects.First(); o;) {
        LinkObject* next = v->linkObjects.Next(o);
        // Skipping fading links keeps a second call from scheduling another trigger for them.
        if (o->kind == kind && o->key == key && !o->fading) CharLinkFade(v, o, false);
        o = next;
    }
}

// Links already fading are left to their trigger even with force; CharViewDetachAll is the call
// that takes those too.
void CharViewUnlinkAll(CharView* v, bool force, uint32_t keepKind) {
    for (LinkObject* o = v->linkObjects.First(); o;) {
        LinkObject* next = v->linkObjects.Next(o);
        if (o->kind != keepKind && !o->fading) CharLinkFade(v, o, force);
        o = next;
    }
}

void CharViewUnlinkFaded(CharView* v, uint32_t kind, uintptr_t key) {
    for (LinkObject* o = v->linkObjects.First(); o;) {
        LinkObject* next = v->linkObjects.Next(o);
        // Only fading links are freed, so a fresh link made under the same kind and key in the
        // meantime survives.
        if (o->kind == kind && o->key == key && o->fading) CharLinkFree(v, o);
        o = next;
    }
}

void CharViewDetachAll(CharView* v) {
    while (LinkObject* o = v->linkObjects.First()) CharLinkFree(v, o);
}

// Fading links are counted as well.
uint32_t CharViewLinkCount(const CharView* v, uint32_t kind) {
    uint32_t n = 0;
    for (const LinkObject& o : v->linkObjects) n += o.kind == kind;
    return n;
}

void CharViewSetWeapons(CharView* v, ItemId weapon, ItemId offhand) {
    const CharWeapons w = CharWeaponsOf(weapon, offhand);
    v->weaponItem = static_cast<uint16_t>(weapon);
    v->offhandItem = static_cast<uint16_t>(offhand);
    v->weaponType = w.weaponType;
    v->offhandType = w.offhandType;
    v->impactIndex = w.impactIndex;
    // Compared before the overwrite, and acted on only after all fields are written, so the
    // replayed animation sees the new weapons.
    const bool changed = v->weaponSet != w.weaponSet;
    v->weaponSet = w.weaponSet;
    if (changed && (v->animState == 2 || v->animState == 3)) CharViewMovementOrIdle(v);
}

bool CharViewEquip(CharView* v, uint32_t slot, ItemId item) {
    // An unknown item is refused before anything changes; 0 means an empty slot and passes.
    if (item != 0 && !CharItemKnown(item)) {
        CharViewLogf(v, u"(AgentId=%d) equipped unreported item #%d", v->agent, item);
        return false;
    }
    if (slot == 0) CharViewSetWeapons(v, item, v->offhandItem);
    if (slot == 1) CharViewSetWeapons(v, v->weaponItem, item);
    // Under a form, CharViewApplyForm decides what both hands show, so the item is not put in the
    // slot here. Weapon effects concern slot 0 only; an offhand item goes on to the plain path.
    if (slot <= 1 && (v->shown.stateFlags & CharStateForm)) {
        CharViewApplyForm(v);
        return true;
    }
    if (slot == 0 && (v->shown.stateFlags & CharStateWeaponEffects)) {
        CharViewApplyWeaponEffects(v);
        return true;
    }
    CharViewSetSlotItem(v, slot, item);
    return true;
}

void CharViewSetSlotItem(CharView* v, uint32_t slot, ItemId item) {
    if (v->composite) CpsSetSlotItem(v->composite, slot, item, 0);
    // A transformation takes only the two hand slots; other items go to the view's own composite
    // and are in place after the revert.
    if (v->transformComposite && slot <= 1) CpsSetSlotItem(v->transformComposite, slot, item, 0);
}

void CharViewUnequip(CharView* v, uint32_t slot) {
    if (slot == 0 && v->weaponType != CharItemTypeNone) CharViewSetWeapons(v, 0, v->offhandItem);
    if (slot == 1 && v->offhandType != CharItemTypeNone) CharViewSetWeapons(v, v->weaponItem, 0);
    // Once the hand is empty, the form or effect code can return before touching the slots, which
    // would leave the old item on show.
    const bool replaced = slot <= 1 && (v->shown.stateFlags & (CharStateForm | CharStateWeaponEffects));
    CharViewEquip(v, slot, 0);
    // Forms and effects put the items back; the emptied slot stays empty.
    if (replaced) CharViewSetSlotItem(v, slot, 0);
}
