/*
 * Turns composite handles into calls on the objects behind them and does the few jobs that need no
 * composite, such as listing files and dyeing item pictures. Creation builds an object, hands out
 * a duplicate of its model and wraps the object as a handle; later calls unwrap that handle.
 * Player calls go through one lookup that checks the type and puts the default player in place of
 * a null handle, while the general composite calls unwrap directly. The default player is the
 * state shared here: item geometry and item models are resolved against it too. Changes gathered
 * by the setters take shape when the per-frame update runs.
 */
#include "agentview/composite/cpsapi.h"

#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpsmonster.h"
#include "agentview/composite/cpsplayer.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/build/grbuild.h"
#include "graphics/mdlimp/mdlimp.h"
#include "graphics/texture/grtex2d.h"
#include "model/instance/mdlinstance.h"
#include "text/item/constitemcolor.h"

namespace {

// Holds one counted reference, taken and released in CpsSetDefaultPlayer. It is null until a
// player is set and again after shutdown.
CICompositePlayer* g_default = nullptr;

// A monster composite stands in for a player whose record never came: the player's
// calls reach it and do nothing.
CICompositePlayer* CpsPlayerOf(HCompositePlayer player, const char* operation) {
    // The default may itself be null, and that case returns without a log line, so callers must
    // test the result.
    if (!player) return g_default;
    auto* p = dynamic_cast<CICompositePlayer*>(CpsFromHandle(player));
    if (!p) LogPrintfA(2, "%s(): composite is not a player; ignored", operation);
    return p;
}

// Duplicating gives the caller a handle it can close without closing the composite's own. With no
// outModel nothing is duplicated, since nobody would close it.
HModel CpsHandOut(CIComposite* c, HModel* outModel) {
    if (outModel) *outModel = HandleDuplicate(c->model);
    return nullptr;
}

// Finds the geometry file, loads its picture and dye mask, and blends a dyed copy over the
// picture. The caller gets one texture handle; the handles used on the way are closed here.
HGrTexture CpsLoadUiTextureImpl(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeParameter) {
    uint32_t geometry = id;
    // With bit 4 set, id is a composite id and must be translated to a geometry file; without it,
    // id already is the file id.
    if (flags & 4) geometry = CICompositePlayer::GetCompositeGeometry(id, g_default);
    if (!geometry) {
        LogPrintfA(2, "LoadUiTexture(): Composite %u does not have geometry.", id);
        const ArgbColor white = 0xFFFFFFFF;
        return GrBuildSolidTexture(&white);
    }
    char16_t name[3];
    FileIdToName(geometry, name);
    HGrTexture texture = nullptr, mask = nullptr;
    MdlImpLoadUiTextures(name, &texture, 112, &mask, 112);
    // A mask may not come without its texture: the fallback below overwrites both handles, so a
    // lone mask would never be closed.
    ED_ASSERT(texture || !mask);
    // The fallback replaces picture and mask together, so a model without a picture still runs
    // through the dye steps below.
    if (!texture) {
        char16_t fallback[3];
        FileIdToName(54560, fallback);
        FileIdToName(54561, name);
        texture = GrTextureOpen(fallback, 112);
        mask = GrTextureOpen(name, 112);
        LogPrintfA(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", geometry);
    }
    if (!mask) return texture;
    // Nothing to dye: the plain picture is the result, and the mask must be closed here because
    // the closing calls at the end are not reached.
    if (ConstItemColorIsDefault(dyeWord, flags)) {
        HandleClose(mask);
        return texture;
    }
    TintRecord dye;
    ConstItemColorResolve(dyeWord, flags, dyeParameter, &dye);
    // The colour change goes to a duplicate because the undyed picture is still needed as the
    // bottom layer.
    HGrTexture dyed = GrTextureDuplicate(texture);
    GrTextureAdjustColor(dyed, dye.offset, dye.scale, dye.hue, dye.saturation, dye.lightness);
    // Order matters: the mask goes into the dyed copy first, then the untouched picture fills the
    // result, and the dyed copy is laid over it last.
    GrTextureCopy(dyed, {0, 0}, mask, 4);
    const ImgSize size{64, 64};
    HGrTexture result = GrTextureCreateEmpty(ImgFormatDxt3, &size, 0, 112);
    GrTextureCopy(result, {0, 0}, texture, 0);
    GrTextureCopy(result, {0, 0}, dyed, 3);
    HandleClose(dyed);
    HandleClose(mask);
    HandleClose(texture);
    return result;
}

// Lists the non-zero file fields of a record; dev records add nothing. Mode 1 names the
// low-resolution file of a texture, which has the next id: a texture field of 500 adds 500 in mode
// 0 and 501 in mode 1, while any other field of 500 adds 500 in both. Repeats are not filtered.
void CpsAppendRecordFileIds(const CompositeRecord& rec, uint32_t mode, TArray<uint32_t>* out) {
    if (rec.header & CpsHeaderDev) return;
    for (uint32_t f = 0; f < CpsRecordFields; ++f) {
        const uint32_t v = rec.fields[f];
        if (v) out->Add(mode == 1 && CpsIsTextureField(f) ? v + 1 : v);
    }
}

}  // namespace

void CpsStartup() {
    // The file is server content: one that reads but holds no player's assets would end
    // the first player's build, so it is refused like a corrupt one.
    if (CpsDataLoad(CpsDataFileId) && !CpsPlayerAssetsHeld())
        CpsDataRefuse(CpsDataFileId, "Failed to find any composite assets in the composite data file");
}

void CpsShutdown() {
    CpsFlushCaches();
    // Null here means no default at all, so the held reference is released.
    CpsSetDefaultPlayer(nullptr);
}

void CpsUpdate() { CpsRunDirty(); }

HCompositePlayer CpsCreatePlayer(uint32_t createFlags, uint32_t quality, uint32_t appearance, const Vec3* position,
                                 HModel* outModel, float* outScale) {
    auto* p = new CICompositePlayer(createFlags, quality, appearance, position);
    CpsHandOut(p, outModel);
    // The scale is read back from the finished model, so this must follow the constructor.
    if (outScale) *outScale = ModelGetScale(p->model);
    return CpsWrap(p, "HCompositePlayer");
}

HComposite CpsCreateMonster(uint32_t agent, uint32_t key, const Vec3* position, HModel* outModel, float* outScale) {
    // Here the scale is filled in by CpsNewMonster, not read from the model afterwards.
    CIComposite* c = CpsNewMonster(agent, key, position, outScale);
    CpsHandOut(c, outModel);
    return CpsWrap(c, "HComposite");
}

HComposite CpsCreateComposite(uint32_t modelFileId, uint32_t partFileId, const Vec3* position, HModel* outModel,
                              float* outScale) {
    CIComposite* c = CpsNewPlain(modelFileId, partFileId, position);
    CpsHandOut(c, outModel);
    if (outScale) *outScale = 1.0f;
    return CpsWrap(c, "HComposite");
}

void CpsSetDefaultPlayer(HCompositePlayer player) {
    // Null is handled before the lookup, which would turn it into the current default and make
    // clearing impossible.
    CICompositePlayer* p = player ? CpsPlayerOf(player, "CpsSetDefaultPlayer") : nullptr;
    // The new reference is taken before the old one is released, so setting the same player again
    // cannot drop its last reference in between.
    if (p) p->AddRef();
    CICompositePlayer* old = g_default;
    g_default = p;
    if (old) old->Release();
}

// Without a player the result is 0 and outScale is left unwritten.
uint32_t CpsSetPlayerAppearance(HCompositePlayer player, uint32_t appearance, float* outScale) {
    CICompositePlayer* p = CpsPlayerOf(player, "CpsSetPlayerAppearance");
    return p ? p->SetAppearance(appearance, outScale) : 0;
}

// Without a player the record is zeroed and 0 returned, so the caller never reads stale fields.
uint32_t CpsGetAppearance(HCompositePlayer player, CompositeAppearance* out) {
    ED_ASSERT(out);
    if (!out) return 0;
    CICompositePlayer* p = CpsPlayerOf(player, "CpsGetAppearance");
    if (!p) {
        *out = {};
        return 0;
    }
    p->GetAppearance(out);
    return 1;
}

// The dye parameter alone decides the dyed flag: parameter 0 passes flags 0 whatever the dye word
// holds, and parameter 3 passes ItemFlagDyed.
void CpsSetItem(HCompositePlayer player, uint32_t compositeId, uint32_t dyeWord, uint32_t dyeParameter) {
    ED_ASSERT(compositeId);
    if (CICompositePlayer* p = CpsPlayerOf(player, "CpsSetItem"))
        p->SetItem(compositeId, dyeWord, dyeParameter ? ItemFlagDyed : 0, dyeParameter);
}

void CpsClearItems(HCompositePlayer player) {
    if (CICompositePlayer* p = CpsPlayerOf(player, "CpsClearItems")) p->ClearItems();
}

void CpsSetPlayerHideMasks(HCompositePlayer player, uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                           uint32_t hideItem) {
    if (CICompositePlayer* p = CpsPlayerOf(player, "CpsSetPlayerHideMasks"))
        p->SetHideMasks(showBase, hideBase, showItem, hideItem);
}

void CpsClearEmblem(HCompositePlayer player) {
    if (CICompositePlayer* p = CpsPlayerOf(player, "CpsClearEmblem")) p->ClearEmblem();
}
// Shares SetEmblem with the cape call below; the null cape marks that only a team colour is given.
void CpsSetEmblem(HCompositePlayer player, uint32_t teamColor) {
    ED_ASSERT(teamColor);
    if (CICompositePlayer* p = CpsPlayerOf(player, "CpsSetEmblem")) p->SetEmblem(teamColor, nullptr);
}
void CpsSetEmblemCape(HCompositePlayer player, const CpsCapeRecord* cape, uint32_t teamColor) {
    if (CICompositePlayer* p = CpsPlayerOf(player, "CpsSetEmblemCape")) p->SetEmblem(teamColor, cape);
}

uint32_t CpsGetItemGeometry(uint32_t compositeId) {
    return CICompositePlayer::GetCompositeGeometry(compositeId, g_default);
}

HModel CpsCreateItemModel(uint32_t item, const Vec3* position) {
    ED_ASSERT(item);
    return item ? CICompositePlayer::CreateItemModel(item, position, g_default) : nullptr;
}

// Tests the object's real type, since both handle names are the same Handle type. Null gives
// false.
bool CpsIsPlayerComposite(HComposite composite) {
    return composite && dynamic_cast<CICompositePlayer*>(CpsFromHandle(composite)) != nullptr;
}

// From here to CpsCombineAgentGeometry the handle is unwrapped without a null test and no default
// player steps in, so callers must pass a live composite. The returned model is a duplicate for
// the caller to close.
HModel CpsGetModel(HComposite composite) { return HandleDuplicate(CpsFromHandle(composite)->model); }
uint32_t CpsGetSlotItem(HComposite composite, uint32_t slot) { return CpsFromHandle(composite)->GetSlotItem(slot); }
void CpsSetSlotItem(HComposite composite, uint32_t slot, uint32_t item, uint32_t dyeOverride) {
    CpsFromHandle(composite)->SetSlotItem(slot, item, dyeOverride);
}
HModel CpsGetSlotModel(HComposite composite, uint32_t slot) {
    ED_ASSERT(slot < CpsSlots);
    return CpsFromHandle(composite)->GetSlotModel(slot);
}
uint32_t CpsGetSlotClassFlags(HComposite composite, uint32_t slot) {
    ED_ASSERT(slot < CpsSlots);
    return CpsFromHandle(composite)->GetItemClassFlags(slot);
}
void CpsCombineAgentGeometry(HComposite composite, uint32_t agent) {
    ED_ASSERT(agent);
    CpsFromHandle(composite)->CombineAgentGeometry(agent);
}
void CpsRefreshItem(uint32_t item) { CpsRefreshItemAll(item); }

uint32_t CpsGetCompositeClass(uint32_t compositeId) {
    const CompositeRecord* rec = CpsFindRecord(compositeId);
    return rec ? rec->Class() : CpsClassNone;
}

uint32_t CpsIsItemComposite(uint32_t compositeId) {
    const CompositeRecord* rec = CpsFindRecord(compositeId);
    return rec && rec->IsItem() ? 1 : 0;
}

// An unknown id matches nothing and gives 0, even when compositeClass is CpsClassNone.
uint32_t CpsCompositeMatches(uint32_t compositeId, uint32_t profession, uint32_t compositeClass) {
    const CompositeRecord* rec = CpsFindRecord(compositeId);
    return rec && rec->Class() == compositeClass && rec->Profession() == profession ? 1 : 0;
}

void CpsAddManifestIds(uint32_t count, const uint32_t* compositeIds, TArray<uint32_t>* fileIds) {
    // An empty list leaves before the assert, so a null id pointer is fine when count is 0.
    if (!count || !fileIds) return;
    ED_ASSERT(compositeIds);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t id = compositeIds[k];
        // The line is only a notice: a non-item id that has a record still adds its files.
        if (!CpsIsItemComposite(id)) LogPrintfA(1, "Non-item composite %u requested for manifest", id);
        // Manifests come from the server: an id beyond the file names no files.
        if (const CompositeRecord* rec = CpsFindRecord(id)) CpsAppendRecordFileIds(*rec, 0, fileIds);
    }
}

void CpsAddAllManifestIds(TArray<uint32_t>* fileIds) {
    uint32_t count = 0;
    const CompositeRecord* records = CpsGetRecords(&count);
    // Record 0 is skipped because id 0 names no composite. With a count of 3, records 1 and 2 are
    // listed, textures by their low-resolution files only.
    for (uint32_t id = 1; id < count; ++id) CpsAppendRecordFileIds(records[id], 1, fileIds);
}

void CpsAddPlayerManifestIds(uint32_t createFlags, uint32_t appearance, TArray<uint32_t>* fileIds) {
    if (!fileIds) return;
    TArray<uint32_t> ids;
    CpsPlayerCompositeIds(createFlags, appearance, &ids);
    // Either resolution of a texture may be opened: the quality decides.
    for (const uint32_t id : ids)
        if (const CompositeRecord* rec = CpsFindRecord(id)) {
            CpsAppendRecordFileIds(*rec, 0, fileIds);
            // The second pass adds the low-resolution textures and repeats the files that are not
            // textures.
            CpsAppendRecordFileIds(*rec, 1, fileIds);
        }
}

HGrTexture CpsLoadGeometryUiTexture(uint32_t geometryFileId) {
    ED_ASSERT(geometryFileId);
    return CpsLoadUiTextureImpl(geometryFileId, ItemFlagDyed, 0, 0);
}

HGrTexture CpsLoadUiTexture(uint32_t id, uint32_t flags) {
    // Id 0 is accepted only as a file id, and then yields the plain white texture.
    ED_ASSERT(!(flags & 4) || id);
    return CpsLoadUiTextureImpl(id, flags | ItemFlagDyed, 0, 0);
}

HGrTexture CpsLoadDyedUiTexture(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeParameter) {
    return CpsLoadUiTextureImpl(id, flags | ItemFlagDyed, dyeWord, dyeParameter);
}

// Id, flags and dye all come from the item's slot data, and unlike the loaders above ItemFlagDyed
// is not forced on.
HGrTexture CpsLoadItemUiTexture(uint32_t item) {
    ED_ASSERT(item);
    const CompositeSlot info = CpsSlotOf(item);
    return CpsLoadUiTextureImpl(info.id, info.flags, info.dyeWord, info.dyeParameter);
}

HGrTexture CpsCreateCapeTexture(uint32_t quality) { return CpsCreateBlitTexture(2, quality, 64); }

// Paints into a texture the caller already holds; no new handle is made.
void CpsBlitTexture(HGrTexture texture, uint32_t quality, const CpsCapeRecord* cape, uint32_t teamColor) {
    CpsPaintCape(texture, quality, teamColor, cape);
}
