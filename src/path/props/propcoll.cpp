/*
 * Turns placed props into source points for the path map. PrCollisionBuild walks the packed
 * placement records in order; for each, GetFile supplies the model's outline, read once and
 * cached, and AddOutlines simplifies, turns, scales and moves it, then rounds x and y to whole
 * units. The builder's running plane and portal counts give each placement its own number range.
 * Ground and plane points are gathered apart and joined at the end, ground first.
 */
#include "path/props/propcoll.h"

#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/geom/math.h"
#include "map/progress/msprogress.h"
#include "path/props/props_internal.h"
#include "platform/file/file.h"

namespace {
constexpr uint32_t kBigStep = 65536;
constexpr float kRoundLimit = 2097151.0f;  // the rounding's range
constexpr uint32_t kMaxPlanes = 0xFFFF;    // plane numbers the path map can own

// Describes a run in the cache's shared vertex array by first index and count, not by pointer,
// because that array can move as it grows. The name is owned and freed here.
struct PrCollisionFile {
    virtual ~PrCollisionFile() { MemFree(name); }
    char16_t* name = nullptr;
    uint32_t count = 0, first = 0;
    float radius = 0;
    THashLink<PrCollisionFile> link;
};

// The vertices of all models pile up in one array, while values and records are scratch, emptied
// before each model is read.
struct PrCollisionCache {
    TArray<PrCollVertex> vertices{kBigStep};
    THash<PrCollisionFile, PropNameEqual> files;
    TArray<ModelCollisionRecord> values{16};
    TArray<ModelCollisionRecord> records{kBigStep};
    PrCollisionCache() { files.HashSetup(&PrCollisionFile::link, 8); }
    ~PrCollisionCache() {
        // Each entry is unlinked before it is deleted, so the table never links to freed memory
        // and First() moves on.
        while (PrCollisionFile* f = files.First()) {
            files.Remove(f);
            delete f;
        }
    }
};

// planeCount and portalBase hold the highest numbers given out so far. The owners array is indexed
// by plane number and holds the placement's index.
struct PrCollisionBuilder {
    uint32_t planeCount = 0;
    TArray<uint16_t> owners{kBigStep};
    TArray<PathSourcePoint> planePoints{kBigStep};
    TArray<PathSourcePoint> groundPoints{kBigStep};
    uint32_t portalBase = 0;
    MsProgress* progress = nullptr;
    PrCollisionCache cache;
    TArray<PrCollVertex> work{16};
};

bool Fail(const char* what, uint32_t placement) {
    LogPrintfA(2, "PrCollisionBuild: placement %u: %s", placement, what);
    return false;
}

// False when the archive lacks the model file (its id's stream 0).
bool GetFile(PrCollisionCache& cache, const char16_t* name, uint32_t* count, const PrCollVertex** first,
             float* radius) {
    const uint32_t hash = StrHashI(name, StrNoLimit);
    PrCollisionFile* file = cache.files.Find(name, hash);
    if (!file) {
        const uint32_t id = FileNameToId(name);
        // An id of 0 skips the archive test and leaves the decision to ModelOpenCollision.
        if (id && (!FileArchiveHasDefault() || !FileArchiveHasStream(nullptr, id, 0))) {
            LogPrintfA(2, "Prop FileExists: %08x", id);
            return false;
        }
        file = new PrCollisionFile;
        file->name = StrDup(name);
        file->first = cache.vertices.Count();
        // Added before the collision is opened, so a model without any is remembered with count 0
        // and not tried again.
        cache.files.Add(file, hash);
        if (Handle stream = ModelOpenCollision(name, nullptr)) {
            cache.values.Truncate(0);
            cache.records.Truncate(0);
            ModelReadCollision(stream, nullptr, nullptr, &cache.records, &cache.values);
            HandleClose(stream);
            for (const ModelCollisionRecord& r : cache.records) cache.vertices.Add(PrCollVertexOf(r));
            file->count = cache.vertices.Count() - file->first;
            // Takes the first value whose word is 0, or the last value if none has it; with no
            // values the radius stays 0.
            for (const ModelCollisionRecord& v : cache.values) {
                file->radius = v.a;
                if (v.word == 0) break;
            }
            // A radius that is no size would make the written placement one the import refuses.
            if (!(file->radius >= 0 && file->radius < 1e6f)) file->radius = 0;
        }
    }
    *count = file->count;
    *first = file->count ? cache.vertices.Data() + file->first : nullptr;
    *radius = file->radius;
    return true;
}

bool AddOutlines(PrCollisionBuilder& b, uint32_t prop, const PrCollVertex* run, uint32_t count, const Vec3& at,
                 float fx, float fy, float scale) {
    ED_ASSERT(b.work.Empty());
    PrCollisionSimplify(run, count, &b.work);
    const float inf = INFINITY;
    // Infinity never equals a rounded coordinate, so the first point is not mistaken for a repeat.
    float px = inf, py = inf, pz = inf;
    uint32_t previousPlane = 255, previousBreak = 0, maxPortal = 0, maxPlane = 0;
    bool ok = true;
    for (const PrCollVertex& v : b.work) {
        // The model's +y axis turns to the forward direction. With forward (1,0), scale 2 and
        // position (100,50), the point (0,10) lands at (120,50).
        const float rx = (v.x * fy + v.y * fx) * scale + at.x;
        const float ry = (v.y * fy - v.x * fx) * scale + at.y;
        // Written as a negated test so that NaN fails too, before the value reaches the integer
        // rounding.
        if (!(std::fabs(rx) <= kRoundLimit && std::fabs(ry) <= kRoundLimit)) {
            ok = Fail("an outline point lies too far out", prop);
            break;
        }
        const float x = float(FloatToIntRound(rx)), y = float(FloatToIntRound(ry));
        const float z = v.z * scale + at.z;
        // Rounding can make neighbours coincide, and such repeats are dropped. After a point with
        // flag 2 the same position is kept, since it belongs to a new run.
        if (x == px && y == py && z == pz && v.plane == previousPlane && previousBreak == 0) continue;
        px = x, py = y, pz = z;
        previousPlane = v.plane;
        previousBreak = v.flags & 2u;
        // Plane 0 is the ground and stays 0; others are shifted past earlier placements, so with
        // planeCount 5 plane 2 becomes 7. The base must not change until the loop ends.
        PathSourcePoint p{x, y, z, v.plane ? v.plane + b.planeCount : 0, v.flags, 0, 0};
        if (v.portal) {
            p.portalId = uint16_t(b.portalBase + v.portal);
            p.portalTarget = uint16_t(v.target ? v.target + b.planeCount : 0);
            p.flags |= PathSourcePortal;
            maxPortal = std::max<uint32_t>(maxPortal, v.portal);
        }
        (v.plane ? b.planePoints : b.groundPoints).Add(p);
        maxPlane = std::max<uint32_t>(maxPlane, v.plane);
    }
    // Emptied on the failure path as well, because the next call asserts that it is empty.
    b.work.Truncate(0);
    if (!ok) return false;
    // Advances by the highest portal number used: from base 4, portals 1 to 3 become 5 to 7 and
    // the next base is 7.
    b.portalBase += maxPortal;
    if (maxPlane) {
        if (b.planeCount + maxPlane > kMaxPlanes) return Fail("more path planes than the path map holds", prop);
        const uint32_t from = b.owners.Count();
        // One more than the highest plane number, because entry 0 stands for the ground.
        const uint32_t size = b.planeCount + maxPlane + 1;
        if (size > from) {
            b.owners.SetCount(size, true);
        }
        for (uint32_t n = b.planeCount + 1; n <= b.planeCount + maxPlane; ++n) b.owners[n] = uint16_t(prop);
        b.planeCount += maxPlane;
    }
    return true;
}

// Maps the fraction into the innermost range: 0.5 within 0.2 to 0.6 reports 0.4.
void Report(MsProgress* progress, float fraction) {
    if (!progress || progress->ranges.Empty()) return;
    const MsProgressRange top = MsProgressTop(progress);
    progress->current = top.start + (top.end - top.start) * fraction;
    MsProgressNotify(progress);
}
}  // namespace

// Unpacks the word from its lowest byte up, in the order of the vertex's first four fields.
PrCollVertex PrCollVertexOf(const ModelCollisionRecord& r) {
    return {uint8_t(r.word), uint8_t(r.word >> 8), uint8_t(r.word >> 16), uint8_t(r.word >> 24), r.a, r.b, r.c};
}

// Each kept vertex s anchors a greedy scan. With s (0,0) and successor (10,0), the vertex (5,1) is
// about 1 unit off the line and goes, while (5,3) stays and becomes the next anchor. The last
// vertex has no successor and is kept.
void PrCollisionSimplify(const PrCollVertex* in, uint32_t count, TArray<PrCollVertex>* out) {
    uint32_t i = 0;
    while (i < count) {
        const PrCollVertex& s = in[i];
        out->Add(s);
        ++i;
        // After a vertex with flag 1 or 2 nothing is dropped; its successor is copied as the next
        // anchor.
        if (s.flags & 3u) continue;
        // Drop the vertices that lie within 2 units of the line to their successor.
        while (i + 1 < count) {
            const PrCollVertex& p = in[i];
            const PrCollVertex& q = in[i + 1];
            // A vertex that ends a run or differs in flags, plane or portal carries information
            // beyond its position, so it must stay.
            if ((p.flags & 2u) || p.flags != s.flags || p.plane != s.plane || p.portal != s.portal) break;
            const float cross = std::fabs((q.y - s.y) * (p.x - s.x) - (q.x - s.x) * (p.y - s.y));
            const float length2 = (q.x - s.x) * (q.x - s.x) + (q.y - s.y) * (q.y - s.y);
            // The cross product over the length is the distance from the line. A zero length has
            // no reciprocal root, so the cross product itself is used.
            const float distance = std::isnormal(length2) ? cross * FloatRsqrtTable(length2) : cross;
            if (!(distance < 2.0f)) break;
            ++i;
        }
    }
}

// Points and triples are appended to, and owners is swapped in. On failure these three are
// untouched, but radii may already have been written into earlier placement records.
bool PrCollisionBuild(uint32_t count, uint32_t extent, uint8_t* placements, const char16_t* deps,
                      MsProgress* progress, TArray<PathSourcePoint>* points, TArray<uint16_t>* owners,
                      TArray<float>* triples) {
    ED_ASSERT(points && owners && triples && (placements || extent == 0));
    if (count && !deps) {
        LogPrintfA(2, "PrCollisionBuild: %u placements and no dependency list", count);
        return false;
    }
    TArray<uint32_t> names(64);
    PrDepsIndex(deps, &names);
    PrCollisionBuilder b;
    b.progress = progress;
    const float step = count ? 1.0f / float(count) : 0.0f;
    float fraction = 0;
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (extent < at + kPropPlacementSize) return Fail("beyond the written placements", i);
        uint8_t* record = placements + at;
        const PropPlacementView v = PrReadPlacement(record);
        // The fixed part is checked before it is read, and only then the points it announces. The
        // sum is in 64 bits, so a large pointCount cannot wrap it.
        if (extent < at + kPropPlacementSize + 8ull * v.pointCount) return Fail("points beyond the placements", i);
        if (v.modelFile >= names.Count()) return Fail("model file index beyond the dependency list", i);
        const char16_t* name = deps + names[v.modelFile];
        uint32_t vertexCount = 0;
        const PrCollVertex* first = nullptr;
        float radius = 0;
        // The returned pointer leads into the shared vertex array and holds only until another
        // GetFile call grows it, so it is used within this turn. A missing model ends the whole
        // build.
        if (!GetFile(b.cache, name, &vertexCount, &first, &radius)) return false;
        const uint8_t* pts = record + kPropPlacementSize;
        for (uint32_t k = 0; k < v.pointCount; ++k) {
            float xy[2];
            // Copied bytewise because packed records give no float alignment.
            std::memcpy(xy, pts + 8 * k, 8);
            b.groundPoints.Add(PathSourcePoint{xy[0], xy[1], 0, 0, 0, 0, 0});
        }
        // The placement's own points form one ground run, and the flag on the last keeps the next
        // placement's points out of it.
        if (v.pointCount) b.groundPoints.Last()->flags = PathSourceEnd;
        // Stored for placements without an outline too: scale 2 and model radius 30 write 60 into
        // the record.
        const float scaled = v.scale * radius;
        std::memcpy(record + 42, &scaled, 4);
        if (vertexCount && !(v.flags & PropFlagNoOutline) &&
            !AddOutlines(b, i, first, vertexCount, v.position, v.forward.x, v.forward.y, v.scale))
            return false;
        at += kPropPlacementSize + 8ull * v.pointCount;
        fraction += step;
        Report(progress, fraction);
    }
    for (const PathSourcePoint& p : b.groundPoints) points->Add(p);
    for (const PathSourcePoint& p : b.planePoints) points->Add(p);
    owners->Swap(b.owners);
    const TArray<PathSourcePoint>& g = b.groundPoints;
    // Each ground portal point gives six floats, its own position and its successor's. The loop
    // stops one short because the last point has no successor.
    for (uint32_t k = 0; k + 1 < g.Count(); ++k) {
        if (!(g[k].flags & PathSourcePortal)) continue;
        for (const PathSourcePoint* p : {&g[k], &g[k + 1]}) {
            triples->Add(p->x);
            triples->Add(p->y);
            triples->Add(p->z);
        }
    }
    return true;
}
