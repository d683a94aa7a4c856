/*
 * Keeps one shared material for each combination of texture list, stages, flags and sort order,
 * with separate tables for code and file based ones. GrMaterialIntern settles the flags and sort
 * order before it searches, so requests that come to the same result meet in one object. File
 * based materials start unresolved, and the draw info and count getters resolve them on first use.
 * The remaining functions report readiness and mark textures as wanted.
 */
#include "graphics/material/grmaterial.h"

#include "graphics/material/grmatmodelops.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/id/gridsets.h"
#include "graphics/material/grmaterial_internal.h"
#include "graphics/material/grmatstages.h"
#include "graphics/material/grmattex.h"
#include "graphics/texture/grtex.h"

namespace {

struct MaterialKey {
    const GrMaterialTextures* list;
    const GrMaterialStages* stages;
    uint32_t flags;
    uint32_t sortOrder;
    bool fileBased;
};

struct MaterialEqual {
    bool operator()(const GrMaterial& m, const MaterialKey& k) const {
        // Comparing pointers is enough for list and stages. A file based material is matched
        // without its sort order, so it is still found if that no longer is the starting 2.
        return m.textures == k.list && m.stages == k.stages && m.flags == k.flags &&
               (k.fileBased || m.sortOrder == k.sortOrder);
    }
};

using Table = THash<GrMaterial, MaterialEqual>;
Table* codeTable = nullptr;
Table* fileTable = nullptr;

Table& TableFor(bool fileBased) {
    Table*& t = fileBased ? fileTable : codeTable;
    if (t == nullptr) {
        t = new Table();
        t->HashSetup(&GrMaterial::hashLink, 8);
        // Every frame image and text line holds materials: thousands at once.
        t->SetMaxTableSize(1u << 16);
    }
    return *t;
}

// Heap addresses share their low bits; mixed, every bit of the table index varies.
uint32_t Hash(const GrMaterialTextures* list, const GrMaterialStages* stages, uint32_t flags) {
    // The sort order is left out of the hash; code materials that differ only there share a hash
    // and are told apart by MaterialEqual.
    uint64_t h = reinterpret_cast<uintptr_t>(list) * 0x9E3779B97F4A7C15ull;
    h ^= (reinterpret_cast<uintptr_t>(stages) + flags) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

uint32_t SettleSortOrder(uint32_t flags, uint32_t requested, bool translucent) {
    // 0 asks for a choice. The flags are tested in this order and before translucency, so 0x200000
    // gives 13 even for a translucent material.
    if (requested == 0) {
        if (flags & 0x100000) return 12;
        if (flags & 0x200000) return 13;
        if (flags & 0x400000) return 14;
        return translucent ? 11 : 2;
    }
    if (translucent) {
        // Translucent materials may have any order but 1 to 3, so a request for 2 becomes 11.
        if (requested >= 1 && requested <= 3) {
            LogPrintfA(2, "Sort order %u not valid for translucent material", requested);
            return 11;
        }
        return requested;
    }
    // Opaque materials may have just 1 to 3 and 12 to 14, so a request for 5 becomes 2.
    const bool allowed = (requested >= 1 && requested <= 3) || (requested >= 12 && requested <= 14);
    if (!allowed) {
        LogPrintfA(2, "Sort order %u not valid for opaque material", requested);
        return 2;
    }
    return requested;
}

}  // namespace

class GrMaterialAccessor {
public:
    static GrMaterial* Make() {
        // Models reach materials through the table; it must be in place before any
        // model can name a material.
        static const bool installed = (GrMaterialInstallModelOps(), true);
        (void)installed;
        return new GrMaterial();
    }
};

GrMaterial::~GrMaterial() {
    // Leaves the table first so that no lookup can find it while its parts are released. These are
    // the references taken when it was made or its stages were switched.
    TableFor(fileBased).Remove(this);
    textures->Release();
    stages->Release();
}

uint32_t GrMaterialCodeDescFlags(uint32_t f, uint32_t requestedSortOrder) {
    uint32_t d = 0;
    if (f & 0x1) d |= 0x2;
    if (f & 0x8) d |= 0x20;
    if (f & 0x10) d |= 0x40;
    if (f & 0x20) d |= 0x80;
    if (f & 0x40) d |= 0x100;
    // Exactly one of 0x10, 0x8 and 0x4 is set, with 0x80 winning over 0x200000.
    if (f & 0x80) d |= 0x10;
    else if (f & 0x200000) d |= 0x8;
    else d |= 0x4;
    if (f & 0x400) d |= 0x800 | 0x20000000;
    if (f & 0x8000) d |= 0x8000 | 0x20000000;
    if ((f & 0x10000) && !(f & 0x700000)) d |= 0x10000;
    // Of these three flags the first one present wins, as in SettleSortOrder: 0x300000 adds
    // 0x800000 but not 0x1000000.
    if (f & 0x100000) d |= 0x800000;
    if ((f & 0x200000) && !(f & 0x100000)) d |= 0x1000000;
    if ((f & 0x400000) && !(f & 0x300000)) d |= 0x2000000;
    if (f & 0x800000) d |= 0x20000;
    if (f & 0x1000000) d |= 0x80000;
    if (requestedSortOrder == 1) d |= 0x2000;
    return d;
}

uint32_t GrMaterialFileDescFlags(uint32_t f) {
    // One of the two is always set, so flags of 0 give 0x4.
    uint32_t d = (f & 0x80) ? 0x10 : 0x4;
    if (f & 0x1) d |= 0x2;
    if (f & 0x20) d |= 0x80;
    if (f & 0x40) d |= 0x100;
    if (f & 0x4000) d |= 0x1000;
    return d;
}

GrMaterial* GrMaterialIntern(GrMaterialTextures* list, GrMaterialStages* stages, uint32_t flags,
                             uint32_t sortOrder, bool fileBased) {
    if (fileBased) {
        sortOrder = 2;
    } else {
        sortOrder = SettleSortOrder(flags, sortOrder, stages->flags & GrStagesTranslucent);
        // These bits are dropped unless the stages are multi-pass translucent, so materials that
        // differ only in them become one.
        if (!(stages->flags & GrStagesMultiPassTranslucent)) flags &= ~(0x20000u | 0x40000u | 0x80000u);
    }
    Table& table = TableFor(fileBased);
    const uint32_t hash = Hash(list, stages, flags);
    // Neither a found nor a new material carries a reference for the caller, who must take one.
    if (GrMaterial* found = table.Find(MaterialKey{list, stages, flags, sortOrder, fileBased}, hash)) return found;
    GrMaterial* m = GrMaterialAccessor::Make();
    list->AddRef();
    stages->AddRef();
    m->textures = list;
    m->stages = stages;
    m->flags = flags;
    m->sortOrder = sortOrder;
    m->fileBased = fileBased;
    // Code materials are complete here; file based ones wait for GrMaterialResolve.
    m->resolved = !fileBased;
    table.Add(m, hash);
    return m;
}

void GrMaterialSwitchStages(GrMaterial* m, GrMaterialStages* stages) {
    Table& table = TableFor(m->fileBased);
    // The hash includes the stages pointer, so the material has to leave the table before the
    // change and go back in under its new hash.
    table.Remove(m);
    // Taken before the old reference is dropped, so passing the stages already in use can't
    // destroy them.
    stages->AddRef();
    m->stages->Release();
    m->stages = stages;
    table.Add(m, Hash(m->textures, stages, m->flags));
}

GrMaterial* GrMaterialFromHandle(HGrMaterial material) {
    auto* m = HandleGetAs<GrMaterial>(material, GrMaterialAccess);
    ED_ASSERT_MSG(m, "material handle is null");
    return m;
}

bool GrMaterialResolve(GrMaterial* m) {
    // Cheap to repeat: once a material is marked resolved, only its validity is reported.
    if (!m->resolved) GrMaterialResolveFile(m);
    return m->valid;
}

GrMaterialDrawInfo GrMaterialGetDrawInfo(GrMaterial* m) {
    GrMaterialResolve(m);
    ED_ASSERT(m->sortOrder != 0 && m->stages != nullptr);
    return {m->stages->Id(), m->stages->flags, m->textures->Id(), m->flags, m->sortOrder};
}

uint32_t GrMaterialGetTexArrayCount(GrMaterial* m) {
    GrMaterialResolve(m);
    return m->stages->texArrayCount;
}

uint32_t GrMaterialGetTexTransformCount(GrMaterial* m) {
    GrMaterialResolve(m);
    return m->stages->texTransformCount;
}

bool GrMaterialIsReadyObject(GrMaterial* m) {
    // Only reports and never resolves. An invalid material is never ready; one without the wait
    // flag is ready at once, whatever its textures are doing.
    if (!m->valid) return false;
    if (!(m->flags & GrMaterialFlagWaitTextures)) return true;
    return m->resolved && m->textures->AllReady();
}

bool GrMaterialIsReady(HGrMaterial material) { return GrMaterialIsReadyObject(GrMaterialFromHandle(material)); }

void GrMaterialMarkTexturesWanted(GrMaterial* m, uint32_t deviceId, uint32_t level, float priority) {
    ED_ASSERT(priority >= 0);
    GrMaterialTextures* list = m->textures;
    // File stages choose textures by level (and a reload may change the choice); other
    // stages want every texture of the list.
    if (m->fileBased) {
        GrIdWant(deviceId, list->Count(), list->Ids().data(), m->stages->TextureMask(level), priority);
        return;
    }
    // The mark sits on the list, so materials sharing it need just one request. While it holds,
    // further calls return here whatever their priority.
    if (list->MarkedFor(deviceId)) return;
    // Both counters are read before the request, so a change during it leaves the mark out of date
    // rather than hiding the change.
    const uint32_t generation = GrTextureGetChangeCount(), epoch = GrIdWantedEpoch();
    GrIdWant(deviceId, list->Count(), list->Ids().data(), 0xFFFFFFFF, priority);
    list->markedDevice = deviceId, list->markedGeneration = generation, list->markedEpoch = epoch;
}
