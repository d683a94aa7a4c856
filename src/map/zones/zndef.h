// Zone definitions and the model registry of one Zones component: the definitions
// by id (zones hold counted references), what population needs to know of each
// model file (collision radius and height, visibility distance, no-occlusion flag)
// and the map's ground-cover textures. Names compare case-blind. Game thread only;
// everything lives until the component is destroyed.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "map/zones/znmodelops.h"

// Model flags of a definition's models.
enum : uint32_t {
    ZnFlagNoLevelTest = 0x1,
    ZnFlagNotCollected = 0x2,
    ZnFlagOrientNormal = 0x4,
    ZnFlagSteep = 0x8,
    ZnFlagFlat = 0x10,
    ZnFlagOrientBlend = 0x20,
    ZnFlagAtLevel = 0x40,
    ZnFlagBelowLevel = 0x80,
    ZnFlagFarBelowLevel = 0x100,
    ZnFlagAllowTex2 = 0x200,
    ZnFlagOnlyTex40 = 0x400,
    ZnFlagScaleDown = 0x800,
};

struct ZoneDefEntry {
    uint32_t level;      // smallest L with 9.6 x 2^L > radius, else 4
    uint32_t sizeClass;  // as stored; 3 or more fades as 1
    float fadeStart;
    float radius;
    float clearance;
    float density;
    float scaleVariation;  // [0, 0.5]
    uint8_t kind;          // distribution 0..4
    uint32_t modelCount;
    uint32_t firstModel;   // into the definition's per-model arrays
};

struct ZoneDef {
    char16_t* name = nullptr;  // owned; null for definitions of the Bloated data
    uint32_t id = 0;
    uint32_t refs = 0;
    TArray<ZoneDefEntry> entries;
    TArray<float> weights;           // cumulative, per model
    TArray<uint32_t> flags;          // per model
    TArray<char16_t> nameText;       // the model names, packed
    TArray<uint32_t> nameStart;      // per model, into nameText
    TArray<const void*> resolved;    // ZoneModel (levels 1..4) or GroundCoverTexture (level 0)
    TArray<float> fadeDistance;      // per model, 0 until resolved
    THashLink<ZoneDef> link;

    const char16_t* ModelName(uint32_t model) const { return nameText.Data() + nameStart[model]; }
};

struct ZnNameEqual {
    template <class T>
    bool operator()(const T& node, const char16_t* key) const;
};

struct ZnDefTable {
    TArray<ZoneDef*> slots{64};  // by id; slot 0 never used
    THash<ZoneDef, ZnNameEqual> byName;
    TArray<uint32_t> freeIds{64};
    uint32_t q = 1;  // detail level the fade starts are computed for
};

struct ZoneModel {
    char16_t* name = nullptr;
    float radius = 0.0f;
    float height = 0.0f;
    float visibility = 3000.0f;
    uint32_t noOcclusion = 0;
    THashLink<ZoneModel> link;
};

struct GroundCoverTexture {
    char16_t* name = nullptr;
    uint32_t number = 0;  // 1-based among the distinct names
    uint32_t width = 0, height = 0;
    THashLink<GroundCoverTexture> link;
};

struct ZnModelRegistry {
    TArray<ZnCollisionShape> scratch{16};
    THash<GroundCoverTexture, ZnNameEqual> textures;
    THash<ZoneModel, ZnNameEqual> models;
};

// What ZnDefCreate reads: N entries' arrays, and F = sum of model counts models'
// weights, flags and names (zero-terminated, one after another).
struct ZnDefSource {
    uint32_t id;  // 0 takes a free id
    const char16_t* name;
    uint32_t entryCount;
    const uint32_t* sizeClasses;
    const float* radii;
    const float* clearances;
    const float* densities;
    const float* scaleVariations;
    const uint8_t* kinds;
    const uint32_t* modelCounts;
    const float* weights;
    const char16_t* names;
    const uint32_t* flags;
};

void ZnDefTableInit(ZnDefTable* table, uint32_t q);
// Purges, then every slot must be empty.
void ZnDefTableFree(ZnDefTable* table);
// A duplicate id or a scale variation outside [0, 0.5] is fatal: data is checked first.
ZoneDef* ZnDefCreate(ZnDefTable* table, const ZnDefSource& source);
ZoneDef* ZnDefFind(const ZnDefTable* table, uint32_t id);
void ZnDefRef(ZoneDef* def);
void ZnDefUnref(ZoneDef* def);
void ZnDefPurgeUnused(ZnDefTable* table);
uint32_t ZnEntryLevel(float radius);
float ZnFadeStart(uint32_t level, uint32_t sizeClass, uint32_t q);
// The distinct level-0 model names in definition, entry and model order.
void ZnDefCollectGroundCover(const ZnDefTable* table, bool usedOnly, TArray<const char16_t*>* out);

void ZnRegistryInit(ZnModelRegistry* registry);
void ZnRegistryFree(ZnModelRegistry* registry);
void ZnTextureRegister(ZnModelRegistry* registry, uint32_t count, const char16_t* const* names, const uint32_t (*sizes)[2]);
GroundCoverTexture* ZnTextureFind(const ZnModelRegistry* registry, const char16_t* name);
// A name without a texture record gets 8 x 8, with a log line.
void ZnTextureSizes(const ZnModelRegistry* registry, uint32_t count, const char16_t* const* names, uint32_t (*sizes)[2]);
ZoneModel* ZnModelFind(ZnModelRegistry* registry, const char16_t* name);
void ZnEntryResolveModel(ZnModelRegistry* registry, ZoneDef* def, const ZoneDefEntry& entry, uint32_t index);
