// The composite builder's only door: player, monster and plain composites handed out
// as handles (access key 'comp'), their slots and models, composite ids and their
// download manifests, and item UI textures. Setters only collect changes; CpsUpdate
// does the building work, a little each frame. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

using HComposite = Handle;
using HCompositePlayer = Handle;
using HModel = Handle;
using HGrTexture = Handle;
constexpr uint32_t CompositeAccess = HandleKey("comp");
constexpr uint32_t CpsDataFileId = 13290;

// Layout (68 bytes): u32 appearance word, u32 count n (0..5), u32 composite ids[5],
// u32 dye words[5], u32 dye parameters[5].
struct CompositeAppearance {
    uint32_t appearance;
    uint32_t count;
    uint32_t compositeIds[5];
    uint32_t dyeWords[5];
    uint32_t dyeParameters[5];
};
static_assert(sizeof(CompositeAppearance) == 68);

// Layout (28 bytes): the guild cape as the guild client keeps it.
struct CpsCapeRecord {
    uint32_t backgroundColor, patternColor, emblemColor;
    uint32_t background, pattern, emblem;
    uint32_t trim;  // 0..13
};
static_assert(sizeof(CpsCapeRecord) == 28);

// ---- module ----
void CpsStartup();   // loads the composite data file
void CpsShutdown();  // empties the texture caches, drops the default player
void CpsUpdate();    // one step of every composite with work left

// ---- creation (the out model is a new handle the caller closes) ----
HCompositePlayer CpsCreatePlayer(uint32_t createFlags, uint32_t quality, uint32_t appearance, const Vec3* position,
                                 HModel* outModel, float* outScale);
HComposite CpsCreateMonster(uint32_t agent, uint32_t appearanceKey, const Vec3* position, HModel* outModel,
                            float* outScale);
HComposite CpsCreateComposite(uint32_t modelFileId, uint32_t partFileId, const Vec3* position, HModel* outModel,
                              float* outScale);

// ---- players (a null handle means the default player; a monster composite standing
// in for a player takes these calls with one level-2 line and does nothing) ----
void CpsSetDefaultPlayer(HCompositePlayer player);
uint32_t CpsSetPlayerAppearance(HCompositePlayer player, uint32_t appearance, float* outScale);
uint32_t CpsGetAppearance(HCompositePlayer player, CompositeAppearance* out);
void CpsSetItem(HCompositePlayer player, uint32_t compositeId, uint32_t dyeWord, uint32_t dyeParameter);
void CpsClearItems(HCompositePlayer player);
void CpsSetPlayerHideMasks(HCompositePlayer player, uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                           uint32_t hideItem);
void CpsClearEmblem(HCompositePlayer player);
void CpsSetEmblem(HCompositePlayer player, uint32_t teamColor);
void CpsSetEmblemCape(HCompositePlayer player, const CpsCapeRecord* cape, uint32_t teamColor);
uint32_t CpsGetItemGeometry(uint32_t compositeId);
HModel CpsCreateItemModel(uint32_t item, const Vec3* position);

// ---- any composite ----
bool CpsIsPlayerComposite(HComposite composite);
HModel CpsGetModel(HComposite composite);
uint32_t CpsGetSlotItem(HComposite composite, uint32_t slot);
void CpsSetSlotItem(HComposite composite, uint32_t slot, uint32_t item, uint32_t dyeOverride);
HModel CpsGetSlotModel(HComposite composite, uint32_t slot);
uint32_t CpsGetSlotClassFlags(HComposite composite, uint32_t slot);
void CpsCombineAgentGeometry(HComposite composite, uint32_t agent);
void CpsRefreshItem(uint32_t item);

// ---- composite ids ----
uint32_t CpsGetCompositeClass(uint32_t compositeId);
uint32_t CpsIsItemComposite(uint32_t compositeId);
uint32_t CpsCompositeMatches(uint32_t compositeId, uint32_t profession, uint32_t compositeClass);
const uint16_t* CpsGetCompositeList(uint32_t listKind, uint32_t group, uint32_t profession, uint32_t* count);

// ---- download manifests ----
void CpsAddManifestIds(uint32_t count, const uint32_t* compositeIds, TArray<uint32_t>* fileIds);
void CpsAddAllManifestIds(TArray<uint32_t>* fileIds);
// The files a player of the appearance word reads before it can be drawn: its skeleton,
// face, hair and base parts, each texture with its low-resolution file (ids may repeat).
void CpsAddPlayerManifestIds(uint32_t createFlags, uint32_t appearance, TArray<uint32_t>* fileIds);

// ---- UI textures ----
HGrTexture CpsLoadGeometryUiTexture(uint32_t geometryFileId);
HGrTexture CpsLoadUiTexture(uint32_t id, uint32_t flags);
HGrTexture CpsLoadDyedUiTexture(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeParameter);
HGrTexture CpsLoadItemUiTexture(uint32_t item);
HGrTexture CpsCreateCapeTexture(uint32_t quality);
void CpsBlitTexture(HGrTexture texture, uint32_t quality, const CpsCapeRecord* cape, uint32_t teamColor);
