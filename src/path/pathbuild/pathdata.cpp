/*
 * Turns the map's raw path input into one list of segments with portal sources and seeds, then
 * builds the planes one after another into the output bytes. The gather step puts the flooded
 * terrain first, as plane 0, and appends the source points after it, refusing plane numbers that
 * fall. The build step relies on that order: it takes a plane as one unbroken run of segments and
 * expects the runs to count up from 0 without gaps.
 */
#include "path/pathbuild/pathdata.h"

#include <cmath>

#include "base/diag/log.h"
#include "base/geom/math.h"
#include "path/pathbuild/pathflood.h"

namespace {
constexpr float kStartLimit = 131071.0f;
// Far beyond any map; keeps the build's products of coordinates finite.
constexpr float kPointLimit = 1.0e7f;

bool InRange(float v, float limit) { return std::isfinite(v) && std::fabs(v) < limit; }

bool Fail(const char* what) {
    LogPrintfA(2, "PathDataGather: %s", what);
    return false;
}
}  // namespace

bool PathDataGather(const PathGatherInput& in, PathGathered* out) {
    if (in.width && in.height) {
        PathFloodInput flood{in.slopeClass, in.terrainFlag, in.width, in.height, in.heights, in.rect.minX,
                             in.rect.maxY, in.startCount, in.starts, in.portalLinePoints, in.portalLines};
        // The flood shuffles everything already in the list, so it has to run before the source
        // points are added; later it would mix the planes.
        if (!PathFloodTerrain(flood, &out->segments)) return false;
    }
    for (uint32_t i = 0; i < in.pointCount; ++i)
        if (!InRange(in.points[i].x, kPointLimit) || !InRange(in.points[i].y, kPointLimit))
            return Fail("a source point lies outside the coordinate range");
    for (uint32_t i = 0; i < in.startCount; ++i) {
        const float x = in.starts[2 * i], y = in.starts[2 * i + 1];
        if (!InRange(x, kStartLimit) || !InRange(y, kStartLimit))
            return Fail("a start position lies outside (-131071, 131071)");
        // Integer division cuts toward zero, so a start snaps to a multiple of 4 on the origin's
        // side: 103 becomes 100 and -103 becomes -100.
        out->seeds.Add(PathSeed{double(FloatToIntRound(x) / 4 * 4), double(FloatToIntRound(y) / 4 * 4), 0});
    }
    uint32_t planeWord = 0, firstPortal = 0;
    uint16_t lastPlane = 0;
    for (uint32_t i = 0; i < in.pointCount; ++i) {
        const PathSourcePoint& r = in.points[i];
        const uint16_t plane = uint16_t(r.plane & 0xFFFF);
        // Portal indices restart with the plane word, to match the per-plane portal list that
        // PathDataBuildPlanes makes.
        if (i == 0 || r.plane != planeWord) {
            firstPortal = out->portals.Count();
            planeWord = r.plane;
        }
        if (plane < lastPlane) return Fail("source points out of plane order");
        lastPlane = plane;
        if (r.flags & PathSourceSeed) {
            out->seeds.Add(PathSeed{r.x, r.y, plane});
            continue;
        }
        // A polyline's last point must carry the end flag; without it a segment runs to the next
        // array entry, whose plane and flags are not looked at.
        if ((r.flags & PathSourceEnd) || i + 1 >= in.pointCount) continue;
        const PathSourcePoint& n = in.points[i + 1];
        bool reversed = false;
        PathBuildSegment s = PathBuildOrient(r.x, r.y, n.x, n.y, plane, kPathBuildNoPortal, &reversed);
        // Dropped before the portal is counted, so a zero-length portal edge takes no index.
        if (s.dx == 0 && s.dy == 0) {
            LogPrintfA(0, "Degenerate pathing segment at (%g, %g)", double(r.x), double(r.y));
            continue;
        }
        if (r.flags & PathSourcePortal) {
            const uint32_t index = out->portals.Count() - firstPortal;
            if (index >= kPathBuildNoPortal) return Fail("too many portals on one plane");
            s.portal = uint16_t(index);
            uint8_t sides = 0;
            // Bit 0 is the right side and bit 1 the left, seen along the stored segment. If
            // orienting swapped the ends, the sides swap too: open right alone gives 1, or 2 when
            // reversed.
            if (r.flags & PathSourceOpenRight) sides |= reversed ? 2 : 1;
            if (r.flags & PathSourceOpenLeft) sides |= reversed ? 1 : 2;
            out->portals.Add(PathPortalSource{plane, r.portalTarget, r.portalId, sides, 0, 0});
        }
        out->segments.Add(s);
    }
    if (out->segments.Empty()) return Fail("no path segments");
    return true;
}

bool PathDataBuildPlanes(uint32_t pathableProps, const PathGathered& g, MsProgress* progress, TArray<uint8_t>* out,
                         TArray<PathBuildStats>* stats) {
    const uint32_t countAt = out->Count();
    // Room for the plane count, patched in below through its index because the array can move
    // while planes are appended.
    out->AddSpace(4);
    PathSpanTable* spans = PathSpanTableCreate();
    const uint32_t n = g.segments.Count();
    uint32_t built = 0, first = 0;
    bool ok = n > 0, skipped = false;
    TArray<PathPortalSource> portals(16);
    TArray<PathSeed> seeds(16);
    for (uint32_t plane = 0; ok && first < n; ++plane) {
        // A higher plane here means the expected one got no segments. Runs 0, 1 and 3 stop the
        // loop at plane 2 with two planes built.
        if (g.segments[first].plane != plane) {
            skipped = true;
            break;
        }
        uint32_t end = first;
        while (end < n && g.segments[end].plane == plane) ++end;
        portals.Truncate(0);
        seeds.Truncate(0);
        for (const PathPortalSource& p : g.portals)
            if (p.plane == plane) portals.Add(p);
        for (const PathSeed& s : g.seeds)
            if (s.plane == plane) seeds.Add(s);
        if (progress) MsProgressPushShare(progress, plane == 0 ? 1.0f : 0.0f);
        PathBuildStats st;
        ok = PathBuildPlane(uint16_t(plane), g.segments.Data() + first, end - first, portals.Data(), portals.Count(),
                            seeds.Data(), seeds.Count(), progress, spans, out, &st);
        if (progress) MsProgressPop(progress);
        if (stats) stats->Add(st);
        if (!ok) {
            LogPrintfA(2, "Failed to build path map for map index %d", int(plane));
            break;
        }
        ++built;
        first = end;
    }
    PathSpanTableFree(spans);
    const uint8_t bytes[4] = {uint8_t(built), uint8_t(built >> 8), uint8_t(built >> 16), uint8_t(built >> 24)};
    for (int i = 0; i < 4; ++i) (*out)[countAt + i] = bytes[i];
    if (!ok) return false;
    // Empty planes at the end leave no gap to notice, so the count is checked as well: 3 props
    // with segments on planes 0 and 1 alone give 2 < 3.
    if (built < pathableProps || skipped) {
        LogPrintfA(2,
                   "This map has %u pathable props but only %u pathing maps were built. This can happen when there "
                   "are props that have nothing but degenerate pathing segments. Check for props that have been "
                   "placed in ways that would invalidate their pathing.  For example a horizontal walkable plane that "
                   "has been rotated making it vertical would cause this error.Check MapEdit.log for the locations "
                   "of the degenerate pathing data.",
                   pathableProps, built);
        return false;
    }
    return true;
}
