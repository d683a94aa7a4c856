// The composite player's equipment: item composites, costumes that hide parts, the
// emblem, the appearance record and the models of items on their own.
#include <cstring>

#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpsplayer.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "game/item/item.h"
#include "model/combine/mdlcombinst.h"
#include "model/instance/mdlinstance.h"
#include "model/instance/mdlinstnames.h"
#include "text/char/constchar.h"
#include "text/color/constcolor.h"
#include "text/composite/constcomposite.h"
#include "text/costume/constcostume.h"
#include "text/item/constitemcolor.h"

namespace {

constexpr uint32_t kBodyCostume = 2801;
constexpr uint32_t kHeadpieces[5] = {2784, 2795, 2804, 3548, 3668};

bool CpsIsHeadpiece(uint32_t id) {
    for (uint32_t h : kHeadpieces)
        if (h == id) return true;
    return false;
}

HModel CpsEmptyModel(const Vec3* position) { return ModelCreate(u"", position, 0, nullptr); }

}  // namespace

// The undefined result, 8, lies one past the end of the part arrays, so callers must test for it
// before indexing.
uint32_t CpsComponentOfClass(uint32_t compositeClass) {
    return compositeClass < ConstCompositeSlots ? ConstCompositePartOfSlot(compositeClass) : CpsComponentUndefined;
}

uint32_t CpsValidateComposite(uint32_t profession, uint32_t id) {
    const CompositeRecord* rec = CpsFindRecord(id);
    if (!rec) {
        // Composite ids come with the server's item data: one beyond the file is refused.
        LogPrintfA(2, "Composite::ValidateComposite(): Composite id %u is not in the composite data file", id);
        return 0;
    }
    if (rec->Profession() != profession) {
        LogPrintfA(2, "Composite item %u is not compatible with character profession %u", id, profession);
        return 0;
    }
    if (rec->header & CpsHeaderDev) {
        LogPrintfA(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build", id);
        return 0;
    }
    return 1;
}

uint32_t CICompositePlayer::SetItem(uint32_t id, uint32_t dyeWord, uint32_t dyeFlags, uint32_t dyeParameter) {
    // Runs first because it proves that the record exists, which the class lookup on the next line
    // depends on.
    if (!CpsValidateComposite(profession, id)) return 0;
    const uint32_t comp = CpsComponentOfClass(CpsGetRecord(id).Class());
    if (comp == CpsComponentUndefined) {
        LogPrintfA(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return 0;
    }
    CompositeComponent& part = itemParts[comp];
    // Setting the same composite again keeps the loaded part and its geometry, and only the dye
    // below is renewed.
    if (part.compositeId != id) {
        bool pending = false;
        part.Set(id, sex, quality, &pending);
        if (pending) pendingTextures |= 1u << comp;
        geometryDirty |= 1u << comp;
    }
    if (!ConstItemColorIsDefault(dyeWord, dyeFlags)) {
        TintRecord dye;
        ConstItemColorResolve(dyeWord, dyeFlags, dyeParameter, &dye);
        part.SetTints(dye);
    } else {
        // A dye taken back to the default must not leave the old colour painted.
        part.tint1.reset();
        part.tint2.reset();
    }
    // The costume lookups take the profession counted from 0, so profession 0 has no entry and is
    // kept out.
    if (profession >= 1 && profession <= 10) {
        // Mask 7 hides components 0 to 2, both base and item, while the head costumes below hide
        // component 0 alone.
        if (ConstCostumeFindSet(id, profession - 1) == 15) SetHideMasks(0, 7, 0, 7);
        const uint32_t head = ConstCostumeFind(id, profession - 1);
        if (head == 10 || head == 12 || head == 13 || head == 16 || head == 17) SetHideMasks(0, 1, 0, 1);
    }
    // Set even when the composite is unchanged, since the dye may be new.
    texturesDirty |= 1u << comp;
    JoinDirty();
    return 1;
}

// Only marks the component dirty; the caller must still reach JoinDirty, either directly or
// through SetHideMasks.
void CICompositePlayer::DestroyItemPart(uint32_t comp) {
    itemParts[comp].Destroy();
    geometryDirty |= 1u << comp, texturesDirty |= 1u << comp;
}

// Works out the visibility of components 0 to 2 from slots 7 and 8. The body costume takes
// precedence and hides all three. Otherwise all three are shown first, so nothing hidden by an
// earlier costume stays hidden, and a headpiece then hides component 0 again.
void CICompositePlayer::CostumeRule() {
    if (slots[7].id == kBodyCostume) {
        SetHideMasks(0, 7, 0, 7);
    } else {
        SetHideMasks(7, 0, 7, 0);
        if (CpsIsHeadpiece(slots[8].id)) SetHideMasks(0, 1, 0, 1);
    }
}

// Slots 7 and 8 add no item part here and act through the hide masks. Slot 8 also clears item
// components 1 and 2, and CostumeRule then passes on the dirty bits. The other slots become either
// a painted composite or a linked model, depending on their flag.
void CICompositePlayer::SlotSet(uint32_t slot) {
    if (slot == 8) {
        DestroyItemPart(1);
        DestroyItemPart(2);
        CostumeRule();
    } else if (slot == 7) {
        CostumeRule();
    } else if (slots[slot].flags & CpsSlotComposite) {
        SetItem(slots[slot].id, slots[slot].dyeWord, slots[slot].flags, slots[slot].dyeParameter);
    } else {
        LinkSlotSet(slot);
    }
}

// Slots 7 and above have nothing to refresh, since they only drive visibility.
void CICompositePlayer::SlotRefresh(uint32_t slot) {
    if (slot < 7 && (slots[slot].flags & CpsSlotComposite))
        SetItem(slots[slot].id, slots[slot].dyeWord, slots[slot].flags, slots[slot].dyeParameter);
    else if (slot < 7)
        LinkSlotRefresh(slot);
}

// Reads the id and flags of the item being removed from its slot, so the slot must still hold them
// when this is called.
void CICompositePlayer::RemoveItem(uint32_t slot) {
    if (slot == 7) {
        if (slots[7].id == kBodyCostume) SetHideMasks(7, 0, 7, 0);
        // Removing the body costume has just shown components 0 to 2, so a headpiece still worn in
        // slot 8 must hide component 0 again.
        if (CpsIsHeadpiece(slots[8].id)) SetHideMasks(0, 1, 0, 1);
        return;
    }
    if (slot == 8) {
        if (CpsIsHeadpiece(slots[8].id)) SetHideMasks(1, 0, 1, 0);
        // The same in reverse: a body costume still in slot 7 hides again what removing the
        // headpiece has shown.
        if (slots[7].id == kBodyCostume) SetHideMasks(0, 7, 0, 7);
        return;
    }
    if (!(slots[slot].flags & CpsSlotComposite)) {
        LinkSlotRemoved(slot);
        return;
    }
    const CompositeRecord* rec = CpsFindRecord(slots[slot].id);
    const uint32_t comp = rec ? CpsComponentOfClass(rec->Class()) : CpsComponentUndefined;
    if (comp == CpsComponentUndefined) {
        LogPrintfA(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", slots[slot].id);
        return;
    }
    DestroyItemPart(comp);
    // Item components 1 and 2 are cleared as a pair, whichever of the two the removed item used.
    if (comp == 2) DestroyItemPart(1);
    if (comp == 1) DestroyItemPart(2);
    JoinDirty();
}

uint32_t CICompositePlayer::GetItemClassFlags(uint32_t slot) {
    ED_ASSERT(slot < CpsSlots);
    if (!items[slot] && !slots[slot].id) return 0;
    if (!(slots[slot].flags & CpsSlotComposite)) return CIComposite::GetItemClassFlags(slot);
    const CompositeRecord* rec = CpsFindRecord(slots[slot].id);
    const uint32_t comp = rec ? CpsComponentOfClass(rec->Class()) : CpsComponentUndefined;
    if (comp == CpsComponentUndefined) {
        LogPrintfA(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.",
                   slots[slot].id);
        return 0;
    }
    // The value 255 means the item had no geometry in the last Update, because it was hidden or
    // has none. Otherwise the flags are those the combine wrote for the item's place in the list.
    return geometryIndex[comp] == 255 ? 0 : combineScratch[geometryIndex[comp]];
}

void CICompositePlayer::ClearEmblem() {
    baseParts[7].Destroy();
    geometryDirty |= 0x80, texturesDirty |= 0x80;
    JoinDirty();
}

void CICompositePlayer::SetEmblem(uint32_t teamColor, const CpsCapeRecord* cape) {
    uint32_t count = 0;
    const uint16_t* list = CpsGetCompositeList(CpsListEmblem, race, profession, &count);
    if (!count) {
        LogPrintfA(2, "Composite: no emblems found for profession %u", profession);
        return;
    }
    HGrTexture texture = nullptr;
    // The handle received here is closed right after painting, so the early return for a null
    // texture has nothing to release.
    ModelGetTexture(model, 2, &texture, nullptr);
    if (!texture) {
        LogPrintfA(2, "Composite: emblem texture not found in model for profession %u", profession);
        return;
    }
    // With neither a team colour nor a cape the texture keeps its content, but the emblem part is
    // still set below.
    if (teamColor || cape) CpsPaintCape(texture, quality, teamColor, cape);
    HandleClose(texture);
    if (teamColor) {
        ArgbColor rgba = 0;
        ConstColorGetRgba(teamColor, &rgba);
        // Splits the packed colour into fractions: 0xFF8000 becomes 1.0, about 0.502 and 0. The
        // fourth value is a fixed 0, not the colour's alpha.
        const float color[4] = {float(rgba >> 16 & 0xFF) / 255.0f, float(rgba >> 8 & 0xFF) / 255.0f,
                                float(rgba & 0xFF) / 255.0f, 0.0f};
        ModelSetColor(model, 3, color);
    }
    // Only the first emblem of the list is used; component 7 is reloaded when its id differs.
    const uint32_t id = list[0];
    if (baseParts[7].compositeId != id) {
        if (CpsFindRecord(id)) baseParts[7].Set(id, sex, quality, nullptr);
        geometryDirty |= 0x80;
    }
    texturesDirty |= 0x80;
    JoinDirty();
}

void CICompositePlayer::GetAppearance(CompositeAppearance* out) const {
    std::memset(out, 0, sizeof *out);
    out->appearance = appearance;
    // Entries are packed in this slot order, and a slot without a composite leaves no gap. If only
    // slots 4 and 6 hold composites, they become entries 0 and 1.
    for (uint32_t slot : {4u, 2u, 6u, 3u, 5u}) {
        const CompositeSlot& s = slots[slot];
        if (!(s.flags & CpsSlotComposite)) continue;
        const uint32_t n = out->count++;
        out->compositeIds[n] = s.id;
        out->dyeWords[n] = s.dyeWord;
        // An undyed slot reports 0, while a dyed one with no parameter reports 43, so a reader can
        // tell the two apart.
        out->dyeParameters[n] = !(s.flags & CpsSlotDyed) ? 0 : (s.dyeParameter ? s.dyeParameter : 43);
    }
}

uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t id, const CICompositePlayer* player) {
    const CompositeRecord* rec = CpsFindRecord(id);
    if (!rec || !rec->IsItem()) {
        LogPrintfA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
        return 0;
    }
    // Field 10 takes precedence over the geometry of either sex.
    if (rec->fields[10]) return rec->fields[10];
    // Without a player the geometry for sex 0 is used.
    const uint32_t g = rec->fields[player && player->sex == 1 ? 5 : 0];
    if (!g) LogPrintfA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.", id);
    return g;
}

// Builds a model of one item without the player's body. Bad data gives an empty model instead of
// null, so the caller still has a handle; passing 0 or an item that is not a composite asserts.
HModel CICompositePlayer::CreateItemModel(uint32_t item, const Vec3* position, const CICompositePlayer* player) {
    ED_ASSERT(item);
    const CompositeSlot info = CpsSlotOf(item);
    ED_ASSERT(info.flags & CpsSlotComposite);
    const uint32_t id = info.id;
    const CompositeRecord* rec = CpsFindRecord(id);
    if (!rec || !rec->IsItem()) {
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
        return CpsEmptyModel(position);
    }
    char16_t name[3];
    // An item with its own model file needs no skeleton, blit texture or dye, so it is done here.
    if (rec->fields[10]) {
        FileIdToName(rec->fields[10], name);
        return ModelCreate(name, position, 0, nullptr);
    }
    uint32_t sexUsed = player ? player->sex : 0;
    uint32_t geometry = rec->fields[sexUsed ? 5 : 0];
    // Falls back to the other sex's geometry and switches sexUsed with it, so that the skeleton
    // and the painted textures chosen below match the geometry.
    if (!geometry) sexUsed ^= 1, geometry = rec->fields[sexUsed ? 5 : 0];
    if (!geometry) {
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", id);
        return CpsEmptyModel(position);
    }
    const uint32_t prof = rec->Profession() > 10 ? 0 : rec->Profession();
    const uint32_t chapter = ConstGetProfessionChapter(prof);
    uint32_t count = 0;
    // Chapters count from 1 and list groups from 0, so chapter 2 reads group 1; chapter 0 uses
    // group 0 as chapter 1 does.
    const uint16_t* list = CpsGetCompositeList(CpsListSkeleton, chapter ? chapter - 1 : 0, prof, &count);
    const CompositeRecord* skeleton = count ? CpsFindRecord(list[0]) : nullptr;
    const uint32_t skeletonFile = skeleton ? skeleton->fields[sexUsed ? 5 : 0] : 0;
    if (!skeletonFile) {
        LogPrintfA(2, "Composite: Failed to find skeleton for composite item %u", id);
        return CpsEmptyModel(position);
    }
    HGrTexture textures[6] = {};
    textures[1] = CpsCreateBlitTexture(1, 1, CpsTexFlags);
    FileIdToName(skeletonFile, name);
    HModel model = ModelCreateForCombine(name, position, 1, textures);
    ED_ASSERT(model);
    HandleClose(textures[1]);
    ModelCombineIds(model, 1, &geometry);
    // Needed only until its textures are painted onto the model, so it lives on the stack.
    CompositeComponent part;
    part.Set(id, sexUsed, 1, nullptr);
    if (!ConstItemColorIsDefault(info.dyeWord, info.flags)) {
        TintRecord dye;
        ConstItemColorResolve(info.dyeWord, info.flags, info.dyeParameter, &dye);
        part.SetTints(dye);
    }
    const uint32_t comp = CpsComponentOfClass(rec->Class());
    // Painting comes last because it needs the final tints. An item of undefined component keeps
    // its geometry but is returned unpainted.
    if (comp != CpsComponentUndefined) CpsBlitComponent(part, model, prof, sexUsed, comp, 1);
    return model;
}
