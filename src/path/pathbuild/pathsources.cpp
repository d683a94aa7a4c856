/*
 * Gathers height samples, collision polylines and prop points, has them built into planes and
 * tests the result by importing it. PathBuildInstall keeps the source callbacks in g_sources and
 * registers BuildPlanes and Placements as the build operations; both look the callbacks up when
 * they run. BuildPlanes gives a fifth of the progress to gathering and the rest to building,
 * appends the planes to the output, and succeeds only if ReadsBack accepts them.
 */
#include "path/pathbuild/pathsources.h"

#include <cmath>

#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "path/coll/coll.h"
#include "path/pathbuild/pathdata.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathmap.h"

namespace {
PathBuildSources g_sources{};

// One sample per 96 units plus the closing one: an extent of 960 gives 11. An empty or oversized
// extent gives 0, and the upper limit keeps the product of both counts within 32 bits.
void FlatGround(const MapRect& r, uint32_t* w, uint32_t* h, TArray<float>* heights) {
    const auto samples = [](float extent) {
        return extent > 0 && extent < 4.0e6f ? uint32_t(std::lround(extent / 96.0f)) + 1 : 0u;
    };
    *w = samples(r.maxX - r.minX);
    *h = samples(r.maxY - r.minY);
    heights->SetCount(*w * *h, true);
}

// Portal records that pair across planes are only checked when a chunk is read:
// the planes are read back once, so a bloat never writes a chunk its import refuses.
bool ReadsBack(const uint8_t* planes, uint32_t size) {
    // Wraps the planes in an otherwise minimal chunk. The size given to each MsChunkWriteBegin has
    // to equal the bytes written after it, so a changed stub needs its size changed as well.
    TArray<uint8_t> c;
    MsWriteU32(&c, kPathMagic);
    MsWriteU32(&c, kPathVersion);
    MsWriteU32(&c, 0);
    MsChunkWriteBegin(MapFormBloated, 7, 2, nullptr, &c);
    MsWriteU16(&c, 0);
    MsChunkWriteBegin(MapFormBloated, 8, size, nullptr, &c);
    MemCopy(c.AddSpace(size), planes, size);
    MsChunkWriteBegin(MapFormBloated, 12, 2, nullptr, &c);
    MsWriteU16(&c, 0);
    MsChunkWriteBegin(MapFormBloated, 13, 6, nullptr, &c);
    for (int i = 0; i < 6; ++i) MsWriteU8(&c, 0);
    MsChunkWriteBegin(MapFormBloated, 14, 5, nullptr, &c);
    MsWriteU32(&c, 0);
    MsWriteU8(&c, 0);
    MsChunkWriteBegin(MapFormBloated, 255, 0, nullptr, &c);
    const uint32_t guid[4] = {};
    PathComponent* path = PathImport(guid, c.Count(), c.Data(), nullptr);
    if (!path) return false;
    PathDestroy(path);
    return true;
}

bool BuildPlanes(MapBloatContext* context, uint32_t startCount, const float* starts, MsProgress* progress,
                 TArray<uint8_t>* out, TArray<uint16_t>* owners) {
    TArray<float> heights;
    uint32_t w = 0, h = 0, descriptor = 0;
    if (!g_sources.terrain || !g_sources.terrain(context, &w, &h, &heights, &descriptor))
        FlatGround(context->params.rect, &w, &h, &heights);
    // Too few samples for the stated size would be read past their end, so the grid is dropped.
    // The product is taken in 64 bits so that it cannot wrap.
    if (heights.Count() < uint64_t(w) * h) w = h = 0;
    TArray<PathSourcePoint> points(4096);
    TArray<float> lines(64);
    const auto* coll = context->scratch ? static_cast<const CollisionComponent*>(
                                              context->scratch->components[MapCompCollision])
                                        : nullptr;
    CollAppendPathSource(coll, &points, &lines);
    if (g_sources.props) g_sources.props(context, &points, &lines, owners);
    if (progress) MsProgressPushShare(progress, 0.2f);
    PathGatherInput in;
    // A descriptor of 0x03000001 gives slope class 3 and terrain flag 1.
    in.slopeClass = descriptor >> 24;
    in.terrainFlag = descriptor & 1;
    in.rect = context->params.rect;
    in.startCount = startCount;
    in.starts = starts;
    in.width = w;
    in.height = h;
    in.heights = heights.Data();
    // The array pointers are taken once both sources have appended, since a later append could
    // move the storage.
    in.points = points.Data();
    in.pointCount = points.Count();
    in.portalLines = lines.Data();
    in.portalLinePoints = lines.Count() / 2;
    PathGathered g;
    const bool gathered = PathDataGather(in, &g);
    // Popped before the result is checked, so a failed gather leaves the progress stack balanced.
    if (progress) MsProgressPop(progress);
    if (!gathered) return false;
    if (progress) MsProgressPushShare(progress, 0.8f);
    // The output may already hold bytes; only those added from here on are read back.
    const uint32_t at = out->Count();
    bool built = PathDataBuildPlanes(owners->Count(), g, progress, out);
    if (progress) MsProgressPop(progress);
    if (built && !ReadsBack(out->Data() + at, out->Count() - at)) {
        LogPrintfA(2, "PathBloat: the planes built do not read back (their portals do not pair)");
        built = false;
    }
    return built;
}

void Placements(MapBloatContext* context, TArray<PathPlacement>* out) {
    if (g_sources.placements) g_sources.placements(context, out);
}
}  // namespace

void PathBuildInstall(const PathBuildSources* sources) {
    g_sources = sources ? *sources : PathBuildSources{};
    const PathBuildOps ops{&BuildPlanes, &Placements};
    PathSetBuildOps(&ops);
}

void PathBuildRemove() {
    g_sources = PathBuildSources{};
    PathSetBuildOps(nullptr);
}
