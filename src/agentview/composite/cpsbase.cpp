/*
 * Keeps what a composite wears in nine slots and turns plain items into models linked to its main
 * model. SetSlotItem fetches an item's info for SetSlotInfo, which applies costume overrides,
 * stores the result and calls the virtual SlotSet, SlotRefresh or RemoveItem. The base versions of
 * these mark link positions and join the dirty list; CpsRunDirty later calls Update, whose base
 * version rebuilds the marked positions. The two global lists hold plain pointers, so a composite
 * has to leave both before it is gone.
 */
#include "agentview/composite/cpsbase.h"

#include <algorithm>
#include <vector>

#include "agentview/composite/cpstexture.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "game/char/chquery.h"
#include "game/char/chrecords.h"
#include "game/item/item.h"
#include "graphics/texture/grtex2d.h"
#include "model/combine/mdlcombinst.h"
#include "model/instance/mdlinstance.h"
#include "model/instance/mdlinstnames.h"
#include "model/link/mdllink.h"
#include "platform/file/file.h"
#include "text/costume/constcostume.h"
#include "text/item/constitemcolor.h"

namespace {

std::vector<CIComposite*> g_all;
std::vector<CIComposite*> g_dirty;

constexpr uint32_t kLinkIds[CpsLinkPositions] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

// Any stream: a model may be held in its shipped or its expanded form.
bool CpsArchiveHolds(uint32_t fileId) {
    return fileId && FileArchiveHasDefault() && FileArchiveGetInfo(nullptr, fileId, nullptr, nullptr);
}

// Recolours a linked model's armour texture in place. Both texture handles obtained here are
// closed again on every path.
void CpsDyeLinked(HModel linked, const CompositeSlot& s) {
    HGrTexture instance = nullptr, original = nullptr;
    ModelGetTexture(linked, 1, &instance, &original);
    if (!instance) {
        LogPrintfA(2,
                   "Linked item specifies a custom color but uses a model file %xthat does not define an armor "
                   "texture.",
                   s.id);
        HandleCloseSafe(original);
        return;
    }
    TintRecord dye;
    ConstItemColorResolve(s.dyeWord, s.flags, s.dyeParameter, &dye);
    if (original) {
        // With an original present, the tint is applied to a duplicate, the original is copied
        // onto that, and the result goes back into the instance texture that the model uses.
        HGrTexture dup = GrTextureDuplicate(instance);
        GrTextureAdjustColor(dup, dye.offset, dye.scale, dye.hue, dye.saturation, dye.lightness);
        GrTextureCopy(dup, {0, 0}, original, 4);
        GrTextureCopy(instance, {0, 0}, dup, 3);
        HandleClose(dup);
        HandleClose(original);
    } else {
        GrTextureAdjustColor(instance, dye.offset, dye.scale, dye.hue, dye.saturation, dye.lightness);
    }
    HandleClose(instance);
}

}  // namespace

// Gives a zeroed record for item 0, an invalid item or one without info. Type 0 has no link
// positions and id 0 fails the archive check, so such a record links no model.
CompositeSlot CpsSlotOf(uint32_t item) {
    // Item ids reach here from the server's equipment messages.
    const ItCliItemInfo* info = item && ItCliIsItemValid(item) ? ItCliGetItemInfo(item) : nullptr;
    if (!info) return {};
    return {info->modelFileId, info->type, info->typeByte2, info->word16, info->word32, info->flags};
}

// Bit p stands for position p: type 32 gives 0x3 and so takes positions 0 and 1 with one item.
uint32_t CpsLinkPositionsOf(uint32_t type) {
    switch (type) {
    case 5: case 12: case 15: case 35: return 0x1;
    case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42: return 0x2;
    case 16: return 0x4;
    case 24: return 0x8;
    case 32: return 0x3;
    default: return 0;
    }
}

uint32_t CpsLinkId(uint32_t position) {
    ED_ASSERT(position < CpsLinkPositions);
    return kLinkIds[position];
}

float CpsLinkedItemScale(float height) {
    // Outside 48 to 96 the quotient is already past the clamp limits, so just two values come out:
    // 40 / 72 is about 0.56 and gives 0.8, 100 / 72 is about 1.39 and gives 1.2.
    if (height < 48 || height > 96) return std::clamp(height / 72.0f, 0.8f, 1.2f);
    return 1.0f;
}

CIComposite::CIComposite() { g_all.push_back(this); }

CIComposite::~CIComposite() {
    HandleCloseSafe(model);
    for (HModel& m : linkedModels) HandleCloseSafe(m), m = nullptr;
    // Without this g_dirty would keep a pointer to a destroyed object.
    LeaveDirty();
    g_all.erase(std::find(g_all.begin(), g_all.end(), this));
    if (g_all.empty()) CpsFlushCaches();
}

// dirty_ mirrors membership of g_dirty, so a composite is listed at most once and LeaveDirty has a
// single entry to erase.
void CIComposite::JoinDirty() {
    if (!dirty_) g_dirty.push_back(this), dirty_ = true;
}

void CIComposite::LeaveDirty() {
    if (!dirty_) return;
    g_dirty.erase(std::find(g_dirty.begin(), g_dirty.end(), this));
    dirty_ = false;
}

// 11 lies outside the 1 to 10 that SetSlotInfo accepts for costumes, so a composite that keeps
// this version gets no overrides.
uint32_t CIComposite::Profession() { return 11; }
bool CIComposite::AcceptLinkedModel(HModel) { return true; }
uint32_t CIComposite::GetItemClassFlags(uint32_t slot) {
    HModel m = GetSlotModel(slot);
    const uint32_t flags = m ? ModelGetClassFlags(m) : 0;
    HandleCloseSafe(m);
    return flags;
}
void CIComposite::SlotSet(uint32_t slot) { LinkSlotSet(slot); }
void CIComposite::SlotRefresh(uint32_t slot) { LinkSlotRefresh(slot); }
void CIComposite::RemoveItem(uint32_t slot) { LinkSlotRemoved(slot); }
bool CIComposite::Update() { return LinkUpdate(); }

// Finds what a costume makes a slot show; 0 means no override. It reads slots[7] and slots[8], so
// the costume has to be stored before the armour slots are computed.
uint32_t CIComposite::ComputeOverride(uint32_t slot, const CompositeSlot& own) {
    switch (slot) {
    case 2: case 3: case 5: case 6: {
        if (!items[7]) return 0;
        const uint32_t row = ConstCostumeFindSet(slots[7].id, 0);
        if (!row) return 0;
        // Maps an equip slot to the costume's piece index: 5 gives 0, 3 gives 1, 6 gives 2 and 2
        // gives 3. The other entries are filler that this case never reads.
        static constexpr uint32_t kPiece[9] = {0, 0, 3, 1, 0, 0, 2, 0, 0};
        return ConstCostumeItem(row, kPiece[slot], Profession() - 1);
    }
    case 4: {
        if (!items[8]) return 0;
        const uint32_t row = ConstCostumeFind(slots[8].id, 0);
        return row ? ConstCostumeHeadItem(row, Profession() - 1) : 0;
    }
    // A costume overrides its own slot with its own id, which is what makes putting it on or
    // taking it off count as involved in SetSlotInfo.
    case 7: case 8: return own.id;
    default: return 0;
    }
}

void CIComposite::SetSlotItem(uint32_t slot, uint32_t item, uint32_t dyeOverride) {
    ED_ASSERT_MSG(slot < CpsSlots, "CIComposite::SetSlotItem(): slot above 8");
    SetSlotInfo(slot, item, CpsSlotOf(item), dyeOverride);
}

void CIComposite::SetSlotInfo(uint32_t slot, uint32_t item, const CompositeSlot& info, uint32_t dyeOverride) {
    ED_ASSERT_MSG(slot < CpsSlots, "CIComposite::SetSlotItem(): slot above 8");
    const uint32_t profession = Profession();
    bool involved = false;
    uint32_t override = 0;
    if (profession >= 1 && profession <= 10) {
        override = ComputeOverride(slot, item ? info : CompositeSlot{});
        // overrides[slot] still holds the previous value here, so an override that has just ended,
        // nonzero before and 0 now, also counts. The test must come before the new value is
        // stored.
        involved = override != 0 || override != overrides[slot];
        overrides[slot] = override;
    }
    // An empty armour slot under a costume has an override, so it takes the other branch and shows
    // the costume piece while items[slot] stays 0.
    if (!item && !override) {
        if (!items[slot] && !involved) return;
        // Runs before the record is cleared, because LinkSlotRemoved takes the type from
        // slots[slot].
        RemoveItem(slot);
        slots[slot] = infos[slot] = {};
        items[slot] = 0;
    } else {
        // A copy, so that override and dye changes stay out of the plain info kept in infos[slot],
        // to which info itself refers in the follow-up calls below.
        CompositeSlot rec = item ? info : CompositeSlot{};
        if (override) {
            // This constant contains the CpsSlotDyed and CpsSlotComposite bits, so the record is
            // marked as both.
            rec.flags |= CpsSlotOverride;
            if (slot == 7 || slot == 8) {
                if (dyeOverride) rec.dyeWord = static_cast<uint16_t>(dyeOverride);
            } else {
                // Costume pieces wear the costume's dye: slot 4 that of the headpiece in slot 8,
                // the armour slots that of slot 7.
                const CompositeSlot& costume = slots[slot == 4 ? 8 : 7];
                rec.id = override;
                rec.dyeParameter = costume.dyeParameter;
                rec.dyeWord = costume.dyeWord;
            }
        } else if (dyeOverride) {
            rec.dyeWord = static_cast<uint16_t>(dyeOverride);
            rec.flags |= CpsSlotDyed;
        }
        // The same item with no costume involved can differ only in dye here: an equal dye returns
        // at once, a new one refreshes the slot without removing the item.
        if (items[slot] == item && !involved) {
            if ((rec.flags & CpsSlotDyed) == (slots[slot].flags & CpsSlotDyed) && rec.dyeWord == slots[slot].dyeWord)
                return;
            slots[slot] = rec;
            SlotRefresh(slot);
        } else {
            if (items[slot]) RemoveItem(slot);
            items[slot] = item;
            infos[slot] = item ? info : CompositeSlot{};
            slots[slot] = rec;
            SlotSet(slot);
        }
    }
    if (!involved) return;
    // A costume change recomputes the slots it covers from their stored infos, which is how armour
    // regains its own look when the costume comes off. It must follow the update of slots[7] or
    // slots[8]. The recursion goes one level deep, since the covered slots start no further calls.
    if (slot == 8) SetSlotInfo(4, items[4], infos[4], 0);
    if (slot == 7)
        for (uint32_t s : {5u, 3u, 6u, 2u}) SetSlotInfo(s, items[s], infos[s], 0);
}

uint32_t CIComposite::GetSlotItem(uint32_t slot) const {
    ED_ASSERT(slot < CpsSlots);
    return items[slot];
}

// The caller owns the returned handle and must close it. An item linked at two positions gives the
// model of the lower one, and the result is null until LinkUpdate has linked something.
HModel CIComposite::GetSlotModel(uint32_t slot) const {
    ED_ASSERT(slot < CpsSlots);
    for (uint32_t p = 0; p < CpsLinkPositions; ++p)
        if (linkSlot[p] == slot && linkedModels[p]) return HandleDuplicate(linkedModels[p]);
    return nullptr;
}

void CIComposite::LinkSlotSet(uint32_t slot) {
    const uint32_t positions = CpsLinkPositionsOf(slots[slot].type);
    for (uint32_t p = 0; p < CpsLinkPositions; ++p)
        if (positions >> p & 1) linkSlot[p] = static_cast<uint8_t>(slot), linkDirty |= 1u << p;
    if (positions) JoinDirty();
}

// Goes by the positions the slot holds now and not by its type, so a position taken over by
// another slot is left alone.
void CIComposite::LinkSlotRefresh(uint32_t slot) {
    for (uint32_t p = 0; p < CpsLinkPositions; ++p)
        if (linkSlot[p] == slot) linkDirty |= 1u << p;
    if (linkDirty) JoinDirty();
}

void CIComposite::LinkSlotRemoved(uint32_t slot) {
    const uint32_t positions = CpsLinkPositionsOf(slots[slot].type);
    for (uint32_t p = 0; p < CpsLinkPositions; ++p)
        if (positions >> p & 1) linkSlot[p] = CpsLinkNone, linkDirty |= 1u << p;
    if (positions) JoinDirty();
}

bool CIComposite::LinkUpdate() {
    for (uint32_t p = 0; p < CpsLinkPositions; ++p) {
        if (!(linkDirty >> p & 1)) continue;
        // Cleared first, so that each continue below leaves the position finished; the assertion
        // at the end relies on this.
        linkDirty &= ~(1u << p);
        if (linkedModels[p]) {
            ModelUnlinkHandles(model, kLinkIds[p], linkedModels[p]);
            HandleClose(linkedModels[p]);
            linkedModels[p] = nullptr;
        }
        if (linkSlot[p] == CpsLinkNone) continue;
        const CompositeSlot& s = slots[linkSlot[p]];
        // The position then stays empty and unmarked, and is not tried again until its slot is
        // set, refreshed or removed.
        if (!CpsArchiveHolds(s.id)) continue;
        char16_t name[3];
        FileIdToName(s.id, name);
        const Vec3 zero{};
        HModel linked = ModelCreate(name, &zero, 2, nullptr);
        ED_ASSERT(linked);
        if (!AcceptLinkedModel(linked)) {
            HandleClose(linked);
            continue;
        }
        float scale = ModelGetLinkScale(model);
        // A link scale of exactly 1.0 is replaced by one worked out from the scaled height; other
        // values are used as they are. Bounds 60 apart at model scale 0.5 make a height of 30 and
        // give 0.8.
        if (scale == 1.0f) {
            float radius = 0, top = 0, bottom = 0;
            ModelGetBounds(model, 0, &radius, &top, &bottom);
            scale = CpsLinkedItemScale(ModelGetScale(model) * (top - bottom));
        }
        ModelSetScale(linked, scale);
        ModelLinkHandles(model, kLinkIds[p], linked, 0);
        if (!ConstItemColorIsDefault(s.dyeWord, s.flags)) CpsDyeLinked(linked, s);
        linkedModels[p] = linked;
    }
    ED_ASSERT(!linkDirty);
    return true;
}

bool CpsServerFileName(uint32_t fileId, const char* operation, char16_t name[3]) {
    if (fileId && fileId <= FileIdMax) {
        FileIdToName(fileId, name);
        return true;
    }
    LogPrintfA(2, "%s: file id %u names no archive file; taken as none", operation, fileId);
    name[0] = 0;
    return false;
}

uint32_t CpsAgentPartFiles(uint32_t agent, uint32_t ids[8]) {
    uint32_t iterator = 0, id = 0, n = 0;
    while (ChCliEnumAgentModelFiles(agent, &iterator, &id)) {
        // Skipped ids are sorted out before the limit is tested, so they use up none of the eight
        // places.
        if (!id || id > FileIdMax) {
            LogPrintfA(2, "CpsAgentPartFiles: agent %u names part file id %u; skipped", agent, id);
            continue;
        }
        if (n == 8) {
            LogPrintfA(1,
                       "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model "
                       "geometry was truncated.",
                       7u);
            break;
        }
        ids[n++] = id;
    }
    return n;
}

void CIComposite::CombineAgentGeometry(uint32_t agent) {
    const ChCliAppearance* a = ChCliGetAgentAppearance(agent);
    if (!a || !(a->words[4] & 4)) return;
    uint32_t ids[8];
    const uint32_t n = CpsAgentPartFiles(agent, ids);
    if (n) ModelCombineIds(model, n, ids);
}

CIComposite* CpsFromHandle(HComposite composite) {
    ED_ASSERT_MSG(composite, "Composite: null handle");
    CIComposite* c = HandleGetAs<CIComposite>(composite, CompositeAccess);
    ED_ASSERT_MSG(c, "Composite: no object");
    return c;
}

HComposite CpsWrap(CIComposite* composite, const char* typeName) {
    return HandleCreate(composite, typeName, CompositeAccess, nullptr, nullptr);
}

uint32_t CpsCompositeCount() { return static_cast<uint32_t>(g_all.size()); }
uint32_t CpsDirtyCount() { return static_cast<uint32_t>(g_dirty.size()); }

void CpsRunDirty() {
    // A snapshot: an update may take its own composite off the list, or end it.
    const std::vector<CIComposite*> work = g_dirty;
    for (CIComposite* c : work) {
        // An earlier update in this pass may have ended this composite, so the pointer is only
        // compared, not followed, until it is found on the list.
        if (std::find(g_dirty.begin(), g_dirty.end(), c) == g_dirty.end()) continue;
        // The reference keeps the object alive through Update, so LeaveDirty can still be called
        // on it. An update that returns false leaves it listed for the next run.
        c->AddRef();
        if (c->Update()) c->LeaveDirty();
        c->Release();
    }
}

// Reads the item's info again and applies it in each slot that holds the item, without going
// through SetSlotInfo; the overrides already computed are reused.
void CpsRefreshItemAll(uint32_t item) {
    ED_ASSERT(item);
    const std::vector<CIComposite*> all = g_all;
    for (CIComposite* c : all) {
        for (uint32_t slot = 0; slot < CpsSlots; ++slot) {
            if (c->items[slot] != item) continue;
            CompositeSlot rec = CpsSlotOf(item);
            c->infos[slot] = rec;
            if (c->overrides[slot]) {
                rec.flags |= CpsSlotOverride;
                if (slot != 7 && slot != 8) rec.id = c->overrides[slot];
            }
            c->slots[slot] = rec;
            if (slot == 8) {
                c->slots[4].dyeParameter = rec.dyeParameter, c->slots[4].dyeWord = rec.dyeWord;
                if (c->slots[4].id) c->SlotRefresh(4);
            } else if (slot == 7) {
                // The covered slots carry the costume's dye, so a new costume record has to be
                // copied on to them; those without an id have nothing to refresh.
                for (uint32_t s : {5u, 3u, 6u, 2u}) {
                    c->slots[s].dyeParameter = rec.dyeParameter, c->slots[s].dyeWord = rec.dyeWord;
                    if (c->slots[s].id) c->SlotRefresh(s);
                }
            } else if (c->overrides[slot]) {
                // The fresh record brought the armour's own dye, so the costume's is put back over
                // it.
                const CompositeSlot& costume = c->slots[slot == 4 ? 8 : 7];
                c->slots[slot].dyeParameter = costume.dyeParameter, c->slots[slot].dyeWord = costume.dyeWord;
            }
            c->SlotRefresh(slot);
        }
    }
}
