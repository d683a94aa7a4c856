/*
 * Builds zone definitions out of flat source arrays, files them in a table by id and, where they
 * have one, by name, and frees the unreferenced ones on a purge. Beside the table stands a
 * registry that caches model-file data and ground-cover textures. ZnEntryResolveModel ties the two
 * together by writing registry pointers into a definition's per-model arrays. Those pointers are
 * not counted, so the registry records have to outlive their use.
 */
#include "map/zones/zndef.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "map/zones/znlevels.h"

template <class T>
bool ZnNameEqual::operator()(const T& node, const char16_t* key) const {
    return StrCmpIN(node.name, key, UINT_MAX) == 0;
}

namespace {
// Must ignore case just as ZnNameEqual does: names that compare equal but hash differently would
// be missed by Find.
uint32_t NameHash(const char16_t* name) { return StrHashI(name, UINT_MAX); }

void DeleteDef(ZoneDef* def) {
    MemFree(def->name);
    delete def;
}
}  // namespace

// ---- definitions ----

void ZnDefTableInit(ZnDefTable* table, uint32_t q) {
    // Slot 0 is filled with null so that the first id taken from the slot count is 1, which leaves
    // 0 free to mean "pick an id".
    table->slots.Add(nullptr);
    table->byName.HashSetup(&ZoneDef::link, 8);
    table->q = q ? q : 1;
}

void ZnDefTableFree(ZnDefTable* table) {
    if (table->slots.Count()) ZnDefPurgeUnused(table);
    for (ZoneDef* def : table->slots) ED_ASSERT_MSG(!def, "Zones: a definition is still referenced");
    table->slots.SetCapacity(0, 0);
    table->freeIds.SetCapacity(0, 0);
}

// The thresholds are 9.6, 19.2, 38.4 and 76.8: a radius of 20 fails the first two and gets level
// 2. The test is strict, so a radius equal to a threshold goes one level up, and a NaN ends at 4.
uint32_t ZnEntryLevel(float radius) {
    float threshold = 9.6f;
    for (uint32_t level = 0; level < 4; ++level, threshold *= 2.0f)
        if (threshold > radius) return level;
    return 4;
}

float ZnFadeStart(uint32_t level, uint32_t sizeClass, uint32_t q) {
    static constexpr uint32_t kShrink[3] = {500, 1000, 2000};
    const uint32_t u = ZnRangeUnits(level, q);
    const uint32_t t = kShrink[sizeClass <= 2 ? sizeClass : 1];
    // The fade begins t units before the range ends, but not before half the range. Level 1 at q 1
    // with size class 2 gives max(4416 - 2000, 2208) = 2416; level 0 gives max(0, 960) = 960. The
    // u > t test keeps the unsigned subtraction from wrapping.
    const uint32_t start = std::max(u > t ? u - t : 0u, u / 2);
    return static_cast<float>(start);
}

// The new definition starts with no references, so the caller must take one with ZnDefRef before
// the next purge or lose it. A definition without models is logged but still made.
ZoneDef* ZnDefCreate(ZnDefTable* table, const ZnDefSource& s) {
    uint32_t models = 0;
    for (uint32_t e = 0; e < s.entryCount; ++e) models += s.modelCounts[e];
    if (s.entryCount == 0 || models == 0) {
        if (s.name)
            LogPrintf(1, u"Zones: Zone definition %s has zero models", s.name);
        else
            LogPrintf(1, u"Zones: Zone id #%d has zero models", static_cast<int>(s.id));
    }
    for (uint32_t e = 0; e < s.entryCount; ++e)
        ED_ASSERT_MSG(s.scaleVariations[e] >= 0.0f && s.scaleVariations[e] <= 0.5f, "Zones: scale variation");
    uint32_t id = s.id;
    ED_ASSERT_MSG(id == 0 || id >= table->slots.Count() || !table->slots[id], "Zones: duplicate definition id");
    if (id == 0) id = table->freeIds.Count() ? table->freeIds.Pop() : table->slots.Count();
    if (id >= table->slots.Count()) table->slots.SetCount(id + 1, true);
    auto* def = new ZoneDef;
    def->entries.SetCapacity(s.entryCount, 0);
    uint32_t first = 0;
    for (uint32_t e = 0; e < s.entryCount; ++e) {
        ZoneDefEntry entry{};
        entry.level = ZnEntryLevel(s.radii[e]);
        entry.sizeClass = s.sizeClasses[e];
        entry.fadeStart = ZnFadeStart(entry.level, entry.sizeClass, table->q);
        entry.radius = s.radii[e];
        entry.clearance = s.clearances[e];
        entry.density = s.densities[e];
        entry.scaleVariation = s.scaleVariations[e];
        entry.kind = s.kinds[e];
        entry.modelCount = s.modelCounts[e];
        entry.firstModel = first;
        first += entry.modelCount;
        def->entries.Add(entry);
    }
    const char16_t* name = s.names;
    for (uint32_t m = 0; m < models; ++m) {
        def->weights.Add(s.weights[m]);
        def->flags.Add(s.flags[m]);
        // An offset rather than a pointer, because nameText can move as more names are appended.
        def->nameStart.Add(def->nameText.Count());
        const uint32_t length = StrLen(name);
        char16_t* text = def->nameText.AddSpace(length + 1);
        std::copy(name, name + length + 1, text);
        name += length + 1;
        def->resolved.Add(nullptr);
        def->fadeDistance.Add(0.0f);
    }

    table->slots[id] = def;
    def->id = id;
    if (s.name) {
        def->name = StrDup(s.name);
        table->byName.Add(def, NameHash(def->name));
    }
    return def;
}

ZoneDef* ZnDefFind(const ZnDefTable* table, uint32_t id) {
    return id < table->slots.Count() ? table->slots[id] : nullptr;
}

void ZnDefRef(ZoneDef* def) { ++def->refs; }

// Reaching zero frees nothing; the definition can still be found until ZnDefPurgeUnused runs.
void ZnDefUnref(ZoneDef* def) {
    ED_ASSERT_MSG(def->refs > 0, "Zones: definition unreferenced below zero");
    --def->refs;
}

void ZnDefPurgeUnused(ZnDefTable* table) {
    ED_ASSERT(table->slots.Count() > 0);
    for (uint32_t id = 1; id < table->slots.Count(); ++id) {
        ZoneDef* def = table->slots[id];
        if (!def || def->refs) continue;
        if (def->name) table->byName.Remove(def);
        DeleteDef(def);
        table->slots[id] = nullptr;
        table->freeIds.Add(id);
    }
}

// The collected pointers lead into the definitions' own nameText, so they last only until those
// definitions are purged. Names already in out count as seen.
void ZnDefCollectGroundCover(const ZnDefTable* table, bool usedOnly, TArray<const char16_t*>* out) {
    for (const ZoneDef* def : table->slots) {
        if (!def || (usedOnly && !def->refs)) continue;
        for (const ZoneDefEntry& e : def->entries) {
            if (e.level != 0) continue;
            for (uint32_t m = 0; m < e.modelCount; ++m) {
                const char16_t* name = def->ModelName(e.firstModel + m);
                bool seen = false;
                for (const char16_t* n : *out) seen = seen || StrCmpIN(n, name, UINT_MAX) == 0;
                if (!seen) out->Add(name);
            }
        }
    }
}

// ---- the model registry ----

void ZnRegistryInit(ZnModelRegistry* registry) {
    registry->textures.HashSetup(&GroundCoverTexture::link, 8);
    registry->models.HashSetup(&ZoneModel::link, 8);
}

namespace {
void ClearTextures(ZnModelRegistry* registry) {
    while (GroundCoverTexture* t = registry->textures.First()) {
        registry->textures.Remove(t);
        MemFree(t->name);
        delete t;
    }
}
}  // namespace

void ZnRegistryFree(ZnModelRegistry* registry) {
    ClearTextures(registry);
    while (ZoneModel* m = registry->models.First()) {
        registry->models.Remove(m);
        MemFree(m->name);
        delete m;
    }
    registry->scratch.SetCapacity(0, 0);
}

void ZnTextureRegister(ZnModelRegistry* registry, uint32_t count, const char16_t* const* names,
                       const uint32_t (*sizes)[2]) {
    // Texture records from an earlier call are deleted here, so level-0 models resolved against
    // them need ZnEntryResolveModel again before use.
    ClearTextures(registry);
    uint32_t number = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (ZnTextureFind(registry, names[i])) continue;
        auto* t = new GroundCoverTexture;
        t->name = StrDup(names[i]);
        t->number = ++number;
        t->width = sizes[i][0];
        t->height = sizes[i][1];
        registry->textures.Add(t, NameHash(t->name));
    }
}

GroundCoverTexture* ZnTextureFind(const ZnModelRegistry* registry, const char16_t* name) {
    return registry->textures.Find(name, NameHash(name));
}

void ZnTextureSizes(const ZnModelRegistry* registry, uint32_t count, const char16_t* const* names,
                    uint32_t (*sizes)[2]) {
    for (uint32_t i = 0; i < count; ++i) {
        const GroundCoverTexture* t = ZnTextureFind(registry, names[i]);
        if (!t) LogPrintf(2, u"Zones: ground-cover model %s is not in the texture list; taken as 8 x 8", names[i]);
        sizes[i][0] = t ? t->width : 8;
        sizes[i][1] = t ? t->height : 8;
    }
}

ZoneModel* ZnModelFind(ZnModelRegistry* registry, const char16_t* name) {
    const uint32_t hash = NameHash(name);
    if (ZoneModel* m = registry->models.Find(name, hash)) return m;
    auto* m = new ZoneModel;
    m->name = StrDup(name);
    // Added before the file is read, so a model that cannot be read keeps its default values and
    // is not tried again.
    registry->models.Add(m, hash);
    uint32_t collisionFlags = 0;
    registry->scratch.Truncate(0);
    if (!ZnModels().readCollision(name, &collisionFlags, &registry->scratch)) return m;
    for (const ZnCollisionShape& shape : registry->scratch) {
        if (shape.kind == 0) {
            if (m->height == 0.0f) m->height = shape.b;
            // For a = 100 and b = 600, max(200, 600) times about 6.788 gives about 4073, which
            // stands; results outside 3000 to 16000 are clamped, and a NaN result becomes 3000.
            const float s = std::max(2.0f * shape.a, shape.b) * 5.2083335f * 1.3032253f;
            m->visibility = s >= 16000.0f ? 16000.0f : s > 3000.0f ? s : 3000.0f;
        } else if (shape.kind == 1) {
            // A model file's radius becomes a path obstacle: a broken one makes none.
            if (!(shape.a >= 0) || !std::isfinite(shape.a)) {
                LogPrintf(2, u"Zones: model %s has collision radius %g; taken as 0", name, double(shape.a));
                continue;
            }
            // A shape of kind 1 overwrites the height, while kind 0 fills it in only when it is
            // still 0, so a non-zero height from kind 1 wins in either order.
            m->radius = shape.a;
            m->height = shape.b;
        }
    }
    m->noOcclusion = (collisionFlags & 0x40) ? 1 : 0;
    return m;
}

// The entry must belong to def, since its firstModel indexes def's arrays. Level 0 stores null
// when the texture name is unknown and leaves the fade distance alone.
void ZnEntryResolveModel(ZnModelRegistry* registry, ZoneDef* def, const ZoneDefEntry& entry, uint32_t index) {
    const uint32_t m = entry.firstModel + index;
    const char16_t* name = def->ModelName(m);
    if (entry.level == 0) {
        def->resolved[m] = ZnTextureFind(registry, name);
        return;
    }
    const ZoneModel* model = ZnModelFind(registry, name);
    def->resolved[m] = model;
    def->fadeDistance[m] = std::min(model->visibility, entry.fadeStart);
}
