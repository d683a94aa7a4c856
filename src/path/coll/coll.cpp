/*
 * Reads a map's collision polylines from a packed block and turns them into input for the path
 * build. CollImport checks the header and puts the points of all polylines into one array, where
 * each polyline keeps its first index and count. CollAppendPathSource relies on those ranges to
 * emit points, portal marks and portal ends. Components are made with new here and must go back
 * through CollDestroy.
 */
#include "path/coll/coll.h"

#include "base/diag/log.h"
#include "map/chunk/mschunk.h"

namespace {
// Frees the half-filled component and returns null, so each failing check can return this directly
// without a leak.
CollisionComponent* Fail(CollisionComponent* c, const char* what) {
    LogPrintfA(2, "CollImport: %s", what);
    CollDestroy(c);
    return nullptr;
}
}  // namespace

CollisionComponent* CollCreate() { return new CollisionComponent; }

CollisionComponent* CollImport(uint32_t size, const void* data, uint32_t parse) {
    auto* c = CollCreate();
    if (!parse) return c;
    if (!data && size) return Fail(c, "no data");
    MsCursor cur = MsCursorOver(data, data ? size : 0);
    // The header is 4 bytes of magic, 1 of version and two 2-byte counts, 9 in all.
    if (!cur.Has(9)) return Fail(c, "short header");
    const uint32_t magic = MsReadU32(cur);
    const uint8_t version = MsReadU8(cur);
    const uint32_t lines = MsReadU16(cur);
    const uint32_t total = MsReadU16(cur);
    if (magic != kCollMagic || version != 0) return Fail(c, "bad magic or version");
    c->points.SetCapacity(total, 0);
    c->polylines.Resize(lines, 0);
    for (uint32_t i = 0; i < lines; ++i) {
        if (!cur.Has(1)) return Fail(c, "short polyline");
        const uint32_t n = MsReadU8(cur);
        const uint32_t first = c->points.Count();
        // With a total of 10 and 8 points already read, a polyline of 3 is refused. Fewer points
        // than declared are accepted.
        if (first + n > total) return Fail(c, "a polyline's points exceed the declared total");
        // Each point takes 9 bytes, two 4-byte integers and a flag byte. This one check covers all
        // reads of the inner loop.
        if (!cur.Has(uint64_t(n) * 9)) return Fail(c, "short point data");
        c->polylines.Add(CollPolyline{i, n, first});
        for (uint32_t k = 0; k < n; ++k) {
            const int32_t x = int32_t(MsReadU32(cur));
            const int32_t y = int32_t(MsReadU32(cur));
            const uint8_t flags = MsReadU8(cur);
            c->points.Add(CollPoint{float(x), float(y), flags});
        }
    }
    return c;
}

void CollDestroy(CollisionComponent* coll) { delete coll; }

uint32_t CollCopyData(uint32_t size, const void* data, TArray<uint8_t>* out) {
    if (size) MemCopy(out->AddSpace(size), data, size);
    return 1;
}

void CollAppendPathSource(const CollisionComponent* coll, TArray<PathSourcePoint>* points, TArray<float>* lines) {
    if (!coll) return;
    uint32_t portalId = 0x8000;
    bool pendingEnd = false;
    for (const CollPolyline& line : coll->polylines) {
        // An empty polyline adds no point, so the end mark below would otherwise land on the
        // polyline before it.
        if (!line.count) continue;
        for (uint32_t k = 0; k < line.count; ++k) {
            const CollPoint& p = coll->points[line.first + k];
            points->Add(PathSourcePoint{p.x, p.y, 0, 0, 0, 0, 0});
            // The next point appended closes an open portal, before its own flags are looked at.
            // With A and B flagged and C plain, lines receives A, B, B, C.
            if (pendingEnd) {
                lines->Add(p.x);
                lines->Add(p.y);
                pendingEnd = false;
            }
            const uint32_t bits = p.flags & 3;
            if (!bits) continue;
            PathSourcePoint* last = points->Last();
            last->flags |= bits == 1 ? 0x0Cu : bits == 2 ? 0x14u : 0x1Cu;
            last->portalId = uint16_t(portalId++);
            lines->Add(p.x);
            lines->Add(p.y);
            pendingEnd = true;
        }
        // Added with an or, since the last point may already carry portal bits.
        points->Last()->flags |= PathSourceEnd;
    }
    // A flagged last point of the last polyline has no end: its start is dropped
    // so the lines stay in pairs.
    if (pendingEnd) lines->Truncate(lines->Count() - 2);
}
