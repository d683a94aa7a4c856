// The props component's records: creation and destruction, props made from
// placements, the model-file and key tables, and the operations by prop index.
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "path/props/props_internal.h"

namespace {
uint32_t g_viewRange = 1;

constexpr float kPropCellSize = 1536.0f;  // 16 partition units of 96
constexpr uint32_t kPropVisLevel = 3;

// Hashes the bytes in a fixed order. Adding and finding must both use this hash, or a listed key
// is not found.
uint32_t KeyHash(uint32_t key) {
    const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    return HashInit(bytes, 4);
}

// A quick filter only: XOR ignores order, so two swapped values give the same check, and
// PrSetPropColor still compares the values themselves.
uint32_t ColorCheck(const float values[5]) {
    uint32_t check = 0;
    for (int i = 0; i < 5; ++i) check ^= std::bit_cast<uint32_t>(values[i]);
    return check;
}

// The index must be in range, but the slot itself may be null, which callers test for.
IProps::Prop* Slot(const PropsComponent* props, uint32_t index) {
    ED_ASSERT(props && index < props->props.Count());
    return props->props[index];
}
}  // namespace

PropModelFile::~PropModelFile() { MemFree(name); }

// Needs 48 readable bytes. The floats start at offset 2 and are unaligned, hence the memcpy; they
// are taken as they stand, with no range check. Up comes before forward in the record.
PropPlacementView PrReadPlacement(const uint8_t* b) {
    PropPlacementView v;
    const auto f = [b](uint32_t at) {
        float x;
        std::memcpy(&x, b + at, 4);
        return x;
    };
    v.modelFile = uint16_t(b[0] | b[1] << 8);
    v.position = {f(2), f(6), f(10)};
    v.up = {f(14), f(18), f(22)};
    v.forward = {f(26), f(30), f(34)};
    v.scale = f(38);
    v.radius = f(42);
    v.flags = b[46];
    v.pointCount = b[47];
    return v;
}

void PrDepsIndex(const char16_t* deps, TArray<uint32_t>* index) {
    ED_ASSERT(index->Empty());
    if (!deps) return;
    // Each step skips a name and its terminator: the names "ab" and "cde" give the starts 0 and 3,
    // and the empty name at 7 ends the loop.
    for (uint32_t at = 0; deps[at]; at += StrLen(deps + at) + 1) index->Add(at);
}

void PrSetViewRange(uint32_t multiplier) { g_viewRange = multiplier ? multiplier : 1; }
uint32_t PrViewRangeMultiplier() { return g_viewRange; }

PropsComponent* PrCreate(const MapRect& rect) {
    auto* props = new PropsComponent;
    props->keys.HashSetup(&PropKeyNode::link, 8);
    props->files.HashSetup(&PropModelFile::link, 8);
    // Row 0 of both tables is a placeholder meaning none, so a prop's colour or hook index of 0
    // asks for nothing and real rows start at 1.
    props->colors.Add(PropColorAdjust{});
    props->hooks.Add(PropTextureHook{});
    // The product is 64-bit so that a large multiplier cannot wrap below the cap. Multiplier 1
    // gives 21504, or 14 cells of 1536; multiplier 2 gives 43008, capped to 36864, or 24 cells.
    const uint64_t wide = uint64_t(21504) * g_viewRange;
    props->maxViewDistance = float(wide < 36864 ? wide : 36864);
    PartitionSetEntry(&props->partition, &IProps::Prop::tag);
    PartitionInit(&props->partition, WorldRect{rect.minX, rect.minY, rect.maxX, rect.maxY}, 16);
    props->partition.viewRange = uint32_t(std::ceil(props->maxViewDistance / kPropCellSize));
    props->partition.visLevel = kPropVisLevel;
    return props;
}

void PrDestroy(PropsComponent* props) {
    ED_ASSERT(props);
    for (IProps::Prop* prop : props->props) {
        if (!prop) continue;
        HandleCloseSafe(prop->model);
        MemFree(prop->textureName);
        // The partition entry lies inside the prop, so it is removed before the destructor runs.
        // The destructor is called by hand because the prop was constructed in pool memory and
        // must not be deleted.
        PartitionRemove(&props->partition, prop);
        prop->~Prop();
    }
    // Freed after the props, which point at these shared records without owning them.
    while (PropModelFile* file = props->files.First()) {
        props->files.Remove(file);
        delete file;
    }
    // The nodes belong to the keyNodes array, so they are unlinked here and not deleted.
    props->keys.UnlinkAll();
    delete props;
}

// Finds or creates the record shared by the props that name this file, so bounds learned from one
// prop's model serve the others. The hash ignores case to agree with PropNameEqual.
PropModelFile* PrModelFileGet(PropsComponent* props, const char16_t* name) {
    const uint32_t hash = StrHashI(name, StrNoLimit);
    if (PropModelFile* file = props->files.Find(name, hash)) return file;
    auto* file = new PropModelFile;
    file->name = StrDup(name);
    props->files.Add(file, hash);
    return file;
}

void PrPlace(PropsComponent* props, IProps::Prop* prop, float radius) {
    // Bounds come from model files: a radius that is no size places the prop as unknown ones.
    if (!(radius >= 0 && radius < 1e9f)) radius = 200.0f;
    PartitionUpdateSquare(&props->partition, prop, prop->position.x, prop->position.y, radius);
}

// The index is only recorded; nothing here checks that it matches the prop's later place in the
// array.
IProps::Prop* PrPropCreate(PropsComponent* props, uint32_t index, const char16_t* modelFile,
                           const PropPlacementView& placement) {
    void* block = PoolAlloc(&props->pool, sizeof(IProps::Prop), "IProps::Prop");
    auto* prop = new (block) IProps::Prop;
    prop->index = index;
    prop->position = placement.position;
    prop->forward = placement.forward;
    prop->up = placement.up;
    prop->scale = placement.scale;
    prop->flags = placement.flags;
    prop->file = PrModelFileGet(props, modelFile);
    float radius = placement.radius;
    // A placement radius of 0 means not given. The file's radius is unscaled, so 50 at scale 2
    // gives 100; if the file has none yet, 200 stands in until the model build places the prop
    // again with its real bounds.
    if (radius == 0) radius = prop->file->radius != 0 ? prop->file->radius * prop->scale : 200.0f;
    if (prop->flags & PropFlagAlwaysVisible)
        props->alwaysVisible.Add(prop);
    else
        PrPlace(props, prop, radius);
    return prop;
}

// ---- keys ----

int32_t PrFindByKey(const PropsComponent* props, uint32_t key) {
    ED_ASSERT(props);
    // With no such key the result is -1, since 0 is a valid prop index.
    const PropKeyNode* node = props->keys.Find(key, KeyHash(key));
    return node ? int32_t(node->prop) : -1;
}

// Nodes live in an array reserved once, so the table's links stay valid.
bool PrAddKeys(PropsComponent* props, const uint8_t* entries, uint32_t count) {
    props->keyNodes.SetCapacity(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + 4 * i;
        const uint32_t key = uint32_t(e[0] | e[1] << 8), index = uint32_t(e[2] | e[3] << 8);
        // Stops at the first entry that names no prop; entries before it stay linked and their
        // props stay changed, so the caller must act on false.
        if (index >= props->props.Count() || !props->props[index]) return false;
        props->keyNodes.Add(PropKeyNode{key, index, {}});
        PropKeyNode* node = props->keyNodes.Last();
        props->keys.Add(node, KeyHash(key));
        IProps::Prop* prop = props->props[index];
        prop->keyNode = node;
        // The model build reads this flag to switch impostors off, so keys have to be added before
        // the models are built.
        if (!(prop->flags & PropFlagKeepUnkeyed)) prop->flags |= PropFlagKeyed;
    }
    return true;
}

// ---- by prop index ----

void PrResetPropTexture(PropsComponent* props, uint32_t index, uint32_t blitId) {
    IProps::Prop* prop = Slot(props, index);
    if (prop && prop->model) ModelResetTexture(prop->model, blitId);
}

void PrPlayPropSequence(PropsComponent* props, uint32_t index, uint32_t id, uint32_t flags) {
    IProps::Prop* prop = Slot(props, index);
    if (!prop) return;
    // Stored even when no model exists, because PrPropBuildModel plays the stored sequence once it
    // makes one.
    prop->sequenceId = id;
    prop->sequenceFlags = flags;
    if (prop->model) ModelPlaySequence(prop->model, id, flags);
}

void PrSetPropColor(PropsComponent* props, uint32_t index, const float values[5]) {
    IProps::Prop* prop = Slot(props, index);
    if (!prop) return;
    // Props with equal values share one row; a new row is added only when the check and all five
    // values find no match.
    const uint32_t check = ColorCheck(values);
    uint32_t found = 0;
    for (uint32_t i = 1; i < props->colors.Count() && !found; ++i) {
        const PropColorAdjust& c = props->colors[i];
        if (c.check != check) continue;
        bool equal = true;
        for (int k = 0; k < 5; ++k) equal = equal && c.values[k] == values[k];
        if (equal) found = i;
    }
    if (!found) {
        // At 65536 rows the last index, 65535, is taken; a further row would not fit the prop's
        // field, so the prop keeps its old colour.
        if (props->colors.Count() > 0xFFFF) return;  // the prop keeps a 16-bit index
        PropColorAdjust c{check, {}};
        std::memcpy(c.values, values, sizeof c.values);
        found = props->colors.Count();
        props->colors.Add(c);
    }
    // Avoids resetting and recolouring the texture when nothing changes.
    if (found == prop->color) return;
    prop->color = uint16_t(found);
    if (prop->model) PrApplyColor(props, prop);
}

void PrSetPropTextureHook(PropsComponent* props, uint32_t index, uint32_t key, PrTextureHookFn callback) {
    IProps::Prop* prop = Slot(props, index);
    if (!prop) return;
    uint32_t found = 0;
    // Key 0 removes the hook. A key already listed keeps the callback it was first added with, and
    // the one passed here is not stored.
    if (key) {
        for (uint32_t i = 1; i < props->hooks.Count() && !found; ++i)
            if (props->hooks[i].key == key) found = i;
        if (!found) {
            if (props->hooks.Count() > 0xFFFF) return;
            found = props->hooks.Count();
            props->hooks.Add(PropTextureHook{key, callback});
        }
    }
    prop->hook = uint16_t(found);
    // Runs for a removed hook too: the skin goes back to the file's image and no callback is
    // called.
    if (prop->model) PrApplyTextureHook(props, prop);
}

// ---- queries ----

uint32_t PrGetCount(const PropsComponent* props) {
    ED_ASSERT(props);
    return props->props.Count();
}

HModel PrGetPropModel(const PropsComponent* props, uint32_t index) {
    ED_ASSERT(props);
    // An index out of range gives null here, where the operations above assert.
    if (index >= props->props.Count()) return nullptr;
    const IProps::Prop* prop = props->props[index];
    return prop && prop->model ? HandleDuplicate(prop->model) : nullptr;
}

void PrGetPlacements(const PropsComponent* props, TArray<PropPlacementInfo>* out) {
    ED_ASSERT(props && out);
    for (const IProps::Prop* prop : props->props) {
        // Empty slots are skipped, so a position in the output need not equal the prop index.
        if (!prop) continue;
        out->Add(PropPlacementInfo{prop->file->name, prop->position, prop->forward, prop->up, prop->scale,
                                   prop->keyNode ? prop->keyNode->key : 0xFFFFFFFFu, prop->flags});
    }
}

const uint16_t* PrGetPlaneOwners(const PropsComponent* props, uint32_t* count) {
    ED_ASSERT(props && count);
    *count = props->planeOwners.Count();
    // Points into the component's own array: not for the caller to free, and valid only while the
    // component lives and the array is unchanged.
    return props->planeOwners.Data();
}

void PrGetPathSource(const PropsComponent* props, TArray<PathSourcePoint>* points, TArray<float>* lines) {
    ED_ASSERT(props && points && lines);
    for (const PathSourcePoint& p : props->sourcePoints) points->Add(p);
    for (const PropPoint& p : props->portalLines) {
        lines->Add(p.x);
        lines->Add(p.y);
    }
}

void PrSetUpdates(PropsComponent* props, uint32_t enabled) {
    ED_ASSERT(props);
    props->frozen = enabled ? 0 : 1;
}
