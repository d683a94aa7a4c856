/*
 * Converts a map's RIFF data to a target form, one component at a time. Each component's
 * dependencies and source chunk are read, passed through its registry row's bloat and written to a
 * new container. The context's scratch map carries built components from one bloat to later ones,
 * so the order of the kind's entries matters. The first error ends the loop, and the container is
 * written to out only on success.
 */
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/data/riff.h"
#include "base/diag/log.h"
#include "map/data/mapdata.h"
#include "map/data/mapdata_internal.h"
#include "map/data/mappath.h"
#include "map/data/mapregistry.h"
#include "map/progress/msprogress.h"

namespace {

// The components the bloats built for later bloats to read go with the bloat.
void DestroyContext(MapBloatContext* context) {
    static constexpr uint32_t kHeld[] = {MapCompTerrain, MapCompProps, MapCompZones, MapCompCollision};
    for (uint32_t component : kHeld) {
        if (!context->scratch->components[component]) continue;
        const MapComponentRow& row = MapRegistryRow(component);
        if (row.destroy) row.destroy(MapFormBloated, context->scratch);
    }
    // The record is freed last, because the destroy calls above still reach their components
    // through it.
    MapRecordFree(context->scratch);
}

}  // namespace

bool MapDataBloat(const char16_t* name, uint32_t size, const void* data, uint32_t kind, uint32_t targetForm,
                  MsProgress* progress, TArray<uint8_t>* out) {
    ED_ASSERT(name && size && data && kind < MapKindCount && targetForm <= MapFormBloated && out);
    ED_ASSERT_MSG(kind != 1 || targetForm == MapFormRaw, "MapDataBloat: kind 1 bloats only to form 0");
    out->SetGrowStep(0x20000);
    if (!MapCheckRiffType(name, size, data)) return false;
    MsProgress scratch;
    progress = MapProgressOr(progress, &scratch);
    const MapKindInfo& info = MapKindGet(kind);
    // A form is made from the one below it: target 1 reads form 0, while target 0 reads form 0 as
    // well.
    const uint32_t sourceForm = targetForm ? targetForm - 1 : 0;
    const HRiff source = RiffOpen(RiffModeBorrow, size, data);
    const HRiff target = RiffCreate(info.chunkFileType);
    ED_ASSERT(source && target);
    MapBloatContext context{};
    context.scratch = MapRecordNew(kind);
    TArray<char16_t> deps(4096);
    // Components count equally whatever their size: with 20 of them each gets 0.05 of the
    // progress.
    const float share = 1.0f / float(info.count);
    bool ok = true;
    for (uint32_t i = 0; i < info.count && ok; ++i) {
        const uint32_t component = info.entries[i].component;
        const MapComponentRow& row = MapRegistryRow(component);
        MsProgressPushShare(progress, share);
        // The array is shared by all rounds, so the previous component's names must go first.
        deps.Truncate(0);
        if (!(info.entries[i].options & MapKindOptionNoDeps) && !MapReadDeps(source, component, sourceForm, &deps)) {
            MapLogChunkError(name, "corrupt", component, sourceForm, true);
            ok = false;
        }
        // The list is passed on as a bare pointer without a count, so an extra zero marks its end.
        if (ok && deps.Count()) deps.Add(0);
        uint32_t chunkSize = 0;
        const uint32_t sourceId = MapChunkId(component, sourceForm, false);
        const void* chunk = ok ? RiffLockChunk(source, sourceId, &chunkSize) : nullptr;
        // A failed dependency read was already logged, so this empty branch leads straight to the
        // clean-up below.
        if (!ok) {
        } else if (!chunk && !deps.Count()) {
            // With neither chunk nor dependencies, a component that has a create function is
            // simply left out of the target; for others the absence is an error.
            if (!row.create) {
                MapLogChunkError(name, "missing", component, sourceForm, false);
                ok = false;
            }
        } else {
            const uint32_t targetId = MapChunkId(component, targetForm, false);
            TArray<uint8_t>* bytes = RiffBeginChunk(target, targetId);
            bytes->SetGrowStep(0x20000);
            bool bloated = true;
            if (row.bloat)
                bloated = row.bloat(targetForm, kind, chunkSize, chunk, deps.Count() ? deps.Data() : nullptr,
                                    &context, progress, bytes);
            // Without a bloat function, or when it succeeds but writes nothing, the source bytes
            // are copied unchanged: a chunk of 100 bytes arrives as the same 100.
            if (bloated && bytes->Empty() && chunkSize) std::memcpy(bytes->AddSpace(chunkSize), chunk, chunkSize);
            RiffEndChunk(target, targetId);
            if (!bloated) {
                MapLogChunkError(name, "corrupt", component, sourceForm, false);
                ok = false;
            } else if (deps.Count()) {
                // Dependencies go into a chunk of their own, begun only after the data chunk is
                // ended.
                const uint32_t depsId = MapChunkId(component, targetForm, true);
                MapPathWrite(deps.Data(), RiffBeginChunk(target, depsId));
                RiffEndChunk(target, depsId);
            }
        }
        if (chunk) RiffUnlockChunk(source, sourceId);
        // Either way the range pushed for this component is removed, but only a success goes
        // through MsProgressPop.
        if (ok) MsProgressPop(progress);
        else progress->ranges.Pop();
    }
    // Runs after failures too, since components bloated before the error may have left data in the
    // scratch map.
    DestroyContext(&context);
    if (ok) RiffWrite(target, out);
    HandleClose(source);
    HandleClose(target);
    return ok;
}
