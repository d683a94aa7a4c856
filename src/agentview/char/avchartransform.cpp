/*
 * Swaps a character's model for a creature's and back, and builds separate copies for previews.
 * CharViewTransform and CharViewRevert share one order: detach what is linked, release the old
 * creature, set the new model, set its scale, choose an animation, then reapply form and weapon
 * effects to the model now shown. transformComposite tells whether a creature is shown, and
 * transformKey which one; CharViewCopyModel reads the key to build the same look without touching
 * the view.
 */
#include "agentview/char/avchartransform.h"

#include <cmath>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/manager/avmanager.h"
#include "agentview/util/avutil.h"
#include "game/char/chquery.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"

namespace {

constexpr uint32_t kTfMapMarker = 14930;
constexpr uint32_t kTfSlots = 9;  // the composite's slots

void TfDropTransformation(CharView* v) { CharViewReleaseModelPair(&v->transformAnimSet, &v->transformComposite); }

void TfReapply(CharView* v) {
    CharViewApplyForm(v);
    CharViewApplyWeaponEffects(v);
}

// The appearance of the view's own key wins; the agent's current one stands in when the key is 0
// or unknown. The result can still be null.
const ChCliAppearance* TfAppearance(const CharView* v) {
    const ChCliAppearance* a = v->appearanceKey ? ChCliGetAppearanceByKey(v->appearanceKey) : nullptr;
    return a ? a : ChCliGetAgentAppearance(v->agent);
}

}  // namespace

void CharViewTransform(CharView* v, uint32_t key) {
    // Has to be read before TfDropTransformation, which gives up the composite it looks at.
    const bool wasTransformed = v->transformComposite != nullptr;
    v->transformKey = key;
    CharViewDetachAll(v);
    TfDropTransformation(v);
    CharViewEndHitFlash(v);
    HModel model = nullptr;
    float scale = 1.0f;
    // A key of no creature (the builder would stand a placeholder in): the character
    // keeps its own shape.
    HComposite composite =
        ChCliGetAppearanceByKey(key) ? CpsCreateMonster(v->agent, key, &v->pos, &model, &scale) : nullptr;
    if (!model) {
        CharViewLogf(v, u"CharView::Transform(): appearance %#x of agent %u gives no model", key, v->agent);
        HandleCloseSafe(composite);
        // Clearing the key keeps CharViewCopyModel from trying to copy a creature that is not
        // shown.
        v->transformKey = 0;
        if (v->composite) {
            HModel own = CpsGetModel(v->composite);
            AvViewSetModel(v, own);
            HandleCloseSafe(own);
        }
        AvViewSetScale(v, v->ownScale, true);
        // The creature's state would go on playing on the own model.
        if (wasTransformed) CharViewPlayIdle(v);
        TfReapply(v);
        return;
    }
    v->transformComposite = composite;
    AvViewSetModel(v, model);
    v->transformAnimSet = CharAnimSetAcquire(model, false);
    // Closed only after both the view and the animation set have been given the model.
    HandleClose(model);
    AvViewSetScale(v, CharViewCheckedScale(v, scale), true);
    // The creature's composite is new and knows nothing of the character's equipment, so both
    // hands are filled again.
    CpsSetSlotItem(composite, 0, v->weaponItem, 0);
    CpsSetSlotItem(composite, 1, v->offhandItem, 0);
    if (!CharViewPlayTableState(v, CharStateTransforming, INFINITY)) CharViewPlayIdle(v);
    TfReapply(v);
}

void CharViewRevert(CharView* v) {
    // With no creature shown only the key is cleared, so links and the running animation are left
    // undisturbed.
    if (!v->transformComposite) {
        v->transformKey = 0;
        return;
    }
    CharViewDetachAll(v);
    TfDropTransformation(v);
    if (v->composite) {
        HModel own = CpsGetModel(v->composite);
        AvViewSetModel(v, own);
        HandleCloseSafe(own);
    }
    AvViewSetScale(v, v->ownScale, true);
    // Made after the own model is back, because CharViewDetachAll ran above and the link should
    // sit on the model now shown.
    if (v->playerNumber && (AvGetMapType() == 3 || AvGetMapType() == 19))
        CharViewLink(v, 2, 0, kTfMapMarker, 1.0f, 0x2 | 0x4);
    v->transformKey = 0;
    CharViewPlayIdle(v);
    TfReapply(v);
}

bool CharViewCopyModel(const CharView* v, HModel* outModel, HComposite* outComposite) {
    *outModel = nullptr;
    *outComposite = nullptr;
    float scale = 1.0f;
    const ChCliAppearance* look = TfAppearance(v);
    HComposite copy = nullptr;
    // A creature on show decides the copy first, then a player's own look with the items of all
    // nine slots. A player without appearance data falls through to the last branch and is built
    // from the appearance key.
    if (v->transformKey) {
        copy = CpsCreateMonster(v->agent, v->transformKey, &v->pos, outModel, &scale);
    } else if (v->playerNumber && look) {
        copy = CpsCreatePlayer(0, 0, look->words[3], &v->pos, outModel, &scale);
        if (v->composite)
            for (uint32_t slot = 0; slot < kTfSlots; ++slot)
                if (const uint32_t item = CpsGetSlotItem(v->composite, slot)) CpsSetSlotItem(copy, slot, item, 0);
    } else {
        copy = CpsCreateMonster(v->agent, v->appearanceKey, &v->pos, outModel, &scale);
    }
    *outComposite = copy;
    // The composite has already been handed out at this point, so the caller may have one to close
    // even when the result is false.
    if (!*outModel) return false;
    // A model without the preview sequence still counts as a success; it is just left unposed.
    const int32_t index = AvSeqFind(*outModel, CharPreviewSequence, 0);
    if (index >= 0) ModelPlaySequenceIndex(*outModel, static_cast<uint32_t>(index), 0);
    return true;
}
