// The reader of the Bloated path chunk. The chunk comes from the archive and the
// file servers, so each index is checked here, once, and a fault refuses the whole
// chunk (the map then re-bloats); the queries can then follow pointers freely.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "path/pathmap/pathmap.h"

namespace {
// As an index or node reference in the chunk this value stands for no object. Node always turns it
// into a null pointer, Trap only where the caller allows null.
constexpr uint32_t kNone = 0xFFFFFFFF;

// State handed from step to step. The cursor only moves forward, so the steps must run in the
// order of the sub-chunks. The counts and vertices belong to the plane being read and are
// overwritten by the next one, while the ids and the pairing map run on over all planes.
struct Reader {
    PathMapData* data = nullptr;
    MsCursor c;
    // Not reset between planes, so the ids are dense over the whole map and the final value is the
    // total that sizes nodeOfTrapezoid.
    uint32_t trapezoidIds = 0;
    // Raised before use, so the first node gets id 1 and 0 is never handed out here.
    uint32_t nodeIds = 0;
    TArray<float> vertices;
    uint32_t counts[8] = {};  // seeds, vertices, trapezoids, segments, points, leaves, portals, list
    // Portals already read, keyed by their own plane in the high 16 bits and their pairing number
    // in the low 16. The pointers lead into the planes' portal arrays, which must keep their size
    // while this map is in use.
    std::unordered_map<uint32_t, PathPortal*> pairing;
};

// Always returns false, so a step can log and refuse in one expression. The last argument is
// printed as a plane, though some callers pass a count or a version there.
bool Fail(const char* step, const char* what, uint32_t plane) {
    LogPrintfA(2, "PathImport: %s: %s (plane %u)", step, what, plane);
    return false;
}

// The payload of a plane sub-chunk: its tag and room for count records of size.
bool Open(Reader& r, uint32_t tag, uint64_t count, uint32_t size, const char* step, uint32_t plane) {
    uint32_t length = 0;
    if (!MsChunkReadTag(MapFormBloated, r.c, tag, &length)) return Fail(step, "missing or short sub-chunk", plane);
    // The count is 64 bits wide, so the product cannot wrap and slip under the length.
    if (count * size > length) return Fail(step, "payload shorter than its count", plane);
    return true;
}

// Turns a stored node reference into a pointer to the node's head. The top bits choose the array
// and the rest is the index: 0x80000000 and up is a leaf, 0x40000000 and up a point, anything
// lower a segment. So 0x40000005 gives points[5]. The arrays must already have their final size;
// their contents may still be unread, since only an address is taken.
bool Node(Reader& r, PathPlane& p, uint32_t ref, PathNodeHead** out) {
    // Tested first, because kNone would otherwise fall into the leaf range.
    if (ref == kNone) {
        *out = nullptr;
        return true;
    }
    if (ref >= 0x80000000u) {
        if (ref - 0x80000000u >= p.leaves.Count()) return false;
        *out = &p.leaves[ref - 0x80000000u].head;
    } else if (ref >= 0x40000000u) {
        if (ref - 0x40000000u >= p.points.Count()) return false;
        *out = &p.points[ref - 0x40000000u].head;
    } else {
        if (ref >= p.segments.Count()) return false;
        *out = &p.segments[ref].head;
    }
    return true;
}

bool Trap(PathPlane& p, uint32_t index, PathTrapezoid** out, bool nullable) {
    if (index == kNone && nullable) {
        *out = nullptr;
        return true;
    }
    // Where null is not allowed, kNone ends here too and is refused as out of range.
    if (index >= p.trapezoids.Count()) return false;
    *out = &p.trapezoids[index];
    return true;
}

bool Vertex(Reader& r, uint32_t index, float* x, float* y) {
    // Vertices lie flat as x, y pairs, so index 3 reads elements 6 and 7.
    if (index >= r.counts[1]) return false;
    *x = r.vertices[2 * index];
    *y = r.vertices[2 * index + 1];
    return true;
}

// Reads one plane in two phases: first the counts, which size the arrays, then the records, whose
// indices become pointers into those arrays. That lets a trapezoid or node refer to one that comes
// later. The sub-chunks are expected in the order of the Open calls, which is not the order of
// their tags.
bool ReadPlane(Reader& r, uint32_t index) {
    PathPlane& p = r.data->planes[index];
    if (!Open(r, 0, 8, 4, "plane header", index)) return false;
    for (uint32_t& n : r.counts) n = MsReadU32(r.c);
    // Counts are bounded by the bytes that remain before anything is sized by them.
    const uint64_t need = uint64_t(r.counts[0]) * 8 + uint64_t(r.counts[1]) * 8 + uint64_t(r.counts[2]) * 44 +
                          uint64_t(r.counts[3]) * 16 + uint64_t(r.counts[4]) * 12 + uint64_t(r.counts[5]) * 4 +
                          uint64_t(r.counts[6]) * 9 + uint64_t(r.counts[7]) * 4;
    // The factors are the record sizes in the chunk. A trapezoid, for example, takes four 4-byte
    // neighbours, two 2-byte portals and six 4-byte floats: 16 + 4 + 24 = 44. The sum is made in
    // 64 bits, and passing this test also keeps the doubled seed and vertex counts below from
    // wrapping.
    if (need > r.c.Left()) return Fail("plane header", "counts exceed the chunk", index);
    // Trapezoids name portals by 16-bit index and kPathNoPortal is reserved for none. A count
    // equal to it still passes, as the highest index is then one lower.
    if (r.counts[6] > kPathNoPortal) return Fail("plane header", "too many portals", index);

    if (!Open(r, 11, r.counts[0], 8, "seeds", index)) return false;
    p.seeds.SetCount(r.counts[0] * 2, false);
    for (float& v : p.seeds) v = MsReadF32(r.c);
    if (!Open(r, 1, r.counts[1], 8, "vertices", index)) return false;
    r.vertices.SetCount(r.counts[1] * 2, false);
    for (float& v : r.vertices) v = MsReadF32(r.c);

    // Everything that pointers will lead into gets its final size here. Resizing one of these
    // arrays later could leave neighbours, children, the root or portal runs dangling.
    p.trapezoids.SetCount(r.counts[2], true);
    p.segments.SetCount(r.counts[3], true);
    p.points.SetCount(r.counts[4], true);
    p.leaves.SetCount(r.counts[5], true);
    p.portals.SetCount(r.counts[6], true);
    p.list.SetCount(r.counts[7], true);

    if (!Open(r, 2, r.counts[2], 44, "trapezoids", index)) return false;
    for (PathTrapezoid& t : p.trapezoids) {
        t.id = r.trapezoidIds++;
        uint32_t n[4];
        for (uint32_t& v : n) v = MsReadU32(r.c);
        // Neighbours are looked up in this plane alone; a link to another plane goes through a
        // side portal.
        if (!Trap(p, n[0], &t.upperLeft, true) || !Trap(p, n[1], &t.upperRight, true) ||
            !Trap(p, n[2], &t.lowerLeft, true) || !Trap(p, n[3], &t.lowerRight, true))
            return Fail("trapezoids", "neighbour index out of range", index);
        t.leftPortal = MsReadU16(r.c);
        t.rightPortal = MsReadU16(r.c);
        t.yUpper = MsReadF32(r.c);
        t.yLower = MsReadF32(r.c);
        t.xUpperLeft = MsReadF32(r.c);
        t.xUpperRight = MsReadF32(r.c);
        t.xLowerLeft = MsReadF32(r.c);
        t.xLowerRight = MsReadF32(r.c);
        // The build never writes an unbounded trapezoid; the walks and the grid step
        // through these values, so none may be infinite or NaN.
        for (float v : {t.yUpper, t.yLower, t.xUpperLeft, t.xUpperRight, t.xLowerLeft, t.xLowerRight})
            if (!std::isfinite(v)) return Fail("trapezoids", "coordinate not finite", index);
        // Only the range can be checked now. Whether the portal has a partner is known once the
        // last plane is read, so ReadPlanes tests that.
        for (uint16_t portal : {t.leftPortal, t.rightPortal})
            if (portal != kPathNoPortal && portal >= r.counts[6])
                return Fail("trapezoids", "side portal index out of range", index);
    }

    if (!Open(r, 3, 1, 1, "root", index)) return false;
    const uint8_t kind = MsReadU8(r.c);
    // The root is the first element of the array that the kind byte picks: 0 segments, 1 points, 2
    // leaves. An empty array gives null here, so that its element 0 is never touched.
    PathNodeHead* roots[3] = {p.segments.Empty() ? nullptr : &p.segments[0].head,
                              p.points.Empty() ? nullptr : &p.points[0].head,
                              p.leaves.Empty() ? nullptr : &p.leaves[0].head};
    // This must come before the lookup below, which uses the kind as an index into three entries.
    if (kind > 2) return Fail("root", "unknown root kind", index);
    if (!roots[kind]) return Fail("root", "root names an empty node array", index);
    p.root = roots[kind];

    if (!Open(r, 4, r.counts[3], 16, "segment nodes", index)) return false;
    for (PathSegmentNode& n : p.segments) {
        // Node ids run on through segments, points and leaves, and then into the next plane, so
        // they are unique in the whole map.
        n.head = {PathNodeSegment, ++r.nodeIds};
        // Separate initializers run in written order, so v0 is the first value in the stream. As
        // arguments of one call, the order of the two reads would not be fixed.
        const uint32_t v0 = MsReadU32(r.c), v1 = MsReadU32(r.c);
        float bx = 0, by = 0;
        if (!Vertex(r, v0, &n.ax, &n.ay) || !Vertex(r, v1, &bx, &by))
            return Fail("segment nodes", "vertex index out of range", index);
        // The segment is kept as a start and a direction. Vertices (2, 3) and (6, 4) give a = (2,
        // 3) and d = (4, 1).
        n.dx = bx - n.ax;
        n.dy = by - n.ay;
        const uint32_t left = MsReadU32(r.c), right = MsReadU32(r.c);
        if (!Node(r, p, left, &n.left) || !Node(r, p, right, &n.right))
            return Fail("segment nodes", "node reference out of range", index);
    }
    if (!Open(r, 5, r.counts[4], 12, "point nodes", index)) return false;
    for (PathPointNode& n : p.points) {
        n.head = {PathNodePoint, ++r.nodeIds};
        if (!Vertex(r, MsReadU32(r.c), &n.x, &n.y)) return Fail("point nodes", "vertex index out of range", index);
        const uint32_t above = MsReadU32(r.c), below = MsReadU32(r.c);
        if (!Node(r, p, above, &n.above) || !Node(r, p, below, &n.below))
            return Fail("point nodes", "node reference out of range", index);
    }
    if (!Open(r, 6, r.counts[5], 4, "leaves", index)) return false;
    for (PathLeafNode& n : p.leaves) {
        n.head = {PathNodeLeaf, ++r.nodeIds};
        // A leaf may have no trapezoid; kNone is stored as null.
        if (!Trap(p, MsReadU32(r.c), &n.trapezoid, true)) return Fail("leaves", "trapezoid index out of range", index);
    }
    if (!Open(r, 10, r.counts[7], 4, "trapezoid list", index)) return false;
    for (PathTrapezoid*& t : p.list)
        if (!Trap(p, MsReadU32(r.c), &t, false)) return Fail("trapezoid list", "trapezoid index out of range", index);

    if (!Open(r, 9, r.counts[6], 9, "portals", index)) return false;
    for (PathPortal& portal : p.portals) {
        // Both are 16-bit values held in 32 bits, so their sum is at most 131070 and the run check
        // below cannot wrap.
        const uint32_t count = MsReadU16(r.c), first = MsReadU16(r.c);
        const uint32_t target = MsReadU16(r.c), pairing = MsReadU16(r.c);
        portal.plane = static_cast<uint16_t>(index);
        portal.target = static_cast<uint16_t>(target);
        portal.flags = MsReadU8(r.c);
        if (first + count > p.list.Count()) return Fail("portals", "trapezoid run outside the list", index);
        // The plane array already has its full size, so a target may be a plane that is still to
        // be read.
        if (target >= r.data->planes.Count()) return Fail("portals", "target plane out of range", index);
        portal.trapezoidCount = count;
        // A view into the plane's list, not a copy: the list owns the entries.
        portal.trapezoids = p.list.Data() + first;
        // Two portals are partners when each targets the other's plane and both carry the same
        // pairing number. Say plane 2 has a portal to plane 5 with number 7: it looks for
        // 0x00050007, finds nothing and is stored as 0x00020007. When plane 5 reads its portal to
        // plane 2 with number 7, it looks for 0x00020007, and both partner pointers are set. The
        // lookup comes before the store, so a portal into its own plane does not find itself.
        auto found = r.pairing.find(target << 16 | pairing);
        if (found != r.pairing.end()) {
            if (found->second->partner) return Fail("portals", "second partner", index);
            found->second->partner = &portal;
            portal.partner = found->second;
        }
        r.pairing[index << 16 | pairing] = &portal;
    }
    // The nodes have copied the coordinates they need, so the vertices are not kept with the
    // plane.
    r.vertices.Truncate(0);
    return true;
}

bool ReadPlanes(Reader& r) {
    if (!MsChunkReadTag(MapFormBloated, r.c, 8) || !r.c.Has(4)) return Fail("planes", "missing sub-chunk", 0);
    // A count of 0x10000 is still accepted, since the highest plane index is then 0xFFFF, which
    // fits the 16-bit fields and the upper half of a pairing key.
    const uint32_t count = MsReadU32(r.c);
    // Ten sub-chunk headers a plane at least; and portals name planes in 16 bits.
    if (uint64_t(count) * 50 > r.c.Left() || count > 0x10000) return Fail("planes", "plane count exceeds the chunk", 0);
    r.data->planes.SetCount(count, false);
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadPlane(r, i)) return false;
    r.data->trapezoidTotal = r.trapezoidIds;
    // A side portal without a partner would be followed into nothing by the searches.
    for (uint32_t i = 0; i < count; ++i) {
        // This needs a second pass, because a portal's partner may sit in a later plane. The index
        // into portals was range-checked by ReadPlane.
        const PathPlane& p = r.data->planes[i];
        for (const PathTrapezoid& t : p.trapezoids)
            for (uint16_t portal : {t.leftPortal, t.rightPortal})
                if (portal != kPathNoPortal && !p.portals[portal].partner)
                    return Fail("planes", "a trapezoid names a portal without partner", i);
    }
    return true;
}

// Gives planes their prop and sub-plane and fills the lookup from that pair back to the plane. It
// needs the planes in place, so it runs after ReadPlanes.
bool ReadOwners(Reader& r) {
    PathMapData* d = r.data;
    if (!MsChunkReadTag(MapFormBloated, r.c, 12) || !r.c.Has(2)) return Fail("plane owners", "missing sub-chunk", 0);
    const uint32_t count = MsReadU16(r.c);
    if (count > d->planes.Count()) return Fail("plane owners", "more owners than planes", count);
    if (d->planes.Empty()) return Fail("plane owners", "no ground plane", 0);
    // Plane 0 is the ground and belongs to no prop, which these values mark. Planes beyond the
    // owner list keep 0 and 0 from the next line and get no lookup entry.
    d->planes[0].prop = d->planes[0].subPlane = 0xFFFFFFFF;
    for (uint32_t i = 1; i < d->planes.Count(); ++i) d->planes[i].prop = d->planes[i].subPlane = 0;
    if (!r.c.Has(uint64_t(count) * 2)) return Fail("plane owners", "short owner list", count);
    if (count == 0) return true;
    MsReadU16(r.c);  // plane 0's entry is not used
    // Plane i uses entry i - 1. The early return above keeps count - 1 from wrapping at zero, and
    // the array is sized once because the lookup is given the addresses of its elements.
    d->propEntries.SetCount(count - 1, true);
    // No 16-bit prop can equal this, so plane 1 always starts at sub-plane 0.
    uint32_t previous = 0xFFFFFFFF;
    for (uint32_t i = 1; i < count; ++i) {
        PathPlane& p = d->planes[i];
        p.prop = MsReadU16(r.c);
        // Sub-planes are numbered within a run of equal neighbouring owners. Owners 4, 4, 9 for
        // planes 1 to 3 give sub-planes 0, 1, 0, and plane 2 gets the key 0x00040001.
        p.subPlane = p.prop == previous ? d->planes[i - 1].subPlane + 1 : 0;
        previous = p.prop;
        PathPropEntry& e = d->propEntries[i - 1];
        e.key = p.prop << 16 | (p.subPlane & 0xFFFF);
        e.plane = i;
        d->planeByProp.Add(&e, e.key);
    }
    return true;
}

bool ReadHeader(Reader& r) {
    if (!r.c.Has(12)) return Fail("header", "short header", 0);
    const uint32_t magic = MsReadU32(r.c), version = MsReadU32(r.c), source = MsReadU32(r.c);
    if (magic != kPathMagic) return Fail("header", "bad magic", 0);
    if (version != kPathVersion) return Fail("header", "unknown version", version);
    if (source == 0xFFFFFFFF) return Fail("header", "bad source value", 0);
    return true;
}

// The start positions are stepped over undecoded, which brings the cursor to the planes.
bool ReadStarts(Reader& r) {
    return MsChunkSkip(MapFormBloated, r.c) || Fail("start positions", "short sub-chunk", 0);
}

bool ReadObstacles(Reader& r) {
    if (!MsChunkReadTag(MapFormBloated, r.c, 13)) return Fail("obstacles", "missing sub-chunk", 0);
    return PathObstacleRead(r.c, nullptr, &r.data->obstacles) || Fail("obstacles", "short grid", 0);
}

bool ReadChecksum(Reader& r) {
    if (!MsChunkReadTag(MapFormBloated, r.c, 14) || !r.c.Has(5)) return Fail("checksum", "missing sub-chunk", 0);
    MsReadU32(r.c);
    // A nonzero flag byte after the four-byte value marks the data stale; the import still
    // succeeds.
    if (MsReadU8(r.c)) r.data->stale = 1;
    return true;
}

bool ReadEnd(Reader& r) { return MsChunkReadTag(MapFormBloated, r.c, 255) || Fail("end", "missing end", 0); }

// One stage of the import, with the share of the progress bar it takes up.
struct Step {
    bool (*run)(Reader&);
    float weight;
};
// The order follows the sub-chunks in the stream and must not change. The weights add up to 1,
// nearly all of it for the planes.
constexpr Step kSteps[] = {{ReadHeader, 0},     {ReadStarts, 0},   {ReadPlanes, 0.9f}, {ReadOwners, 0.1f},
                           {ReadObstacles, 0},  {ReadChecksum, 0}, {ReadEnd, 0}};
}  // namespace

// Builds a path component from the chunk, or returns null if a step refuses it. The caller owns
// the result.
PathComponent* PathImport(const uint32_t guid[4], uint32_t size, const void* data, MsProgress* progress) {
    ED_ASSERT(data || size == 0);
    if (!data) return nullptr;
    auto* d = new PathMapData;
    std::memcpy(d->guid, guid, sizeof d->guid);
    // The lookup must be set up before ReadOwners adds entries to it.
    d->planeByProp.HashSetup(&PathPropEntry::link, 16);
    auto* path = new PathComponent;
    // Attached before reading starts, so that PathDestroy can reach the half-filled data when a
    // step fails.
    path->data = d;
    Reader r;
    r.data = d;
    r.c = MsCursorOver(data, size);
    for (const Step& step : kSteps) {
        if (progress) MsProgressPushShare(progress, step.weight);
        const bool ok = step.run(r);
        // Popped before the result is looked at, so a failed step leaves the progress stack
        // balanced.
        if (progress) MsProgressPop(progress);
        if (!ok) {
            PathDestroy(path);
            return nullptr;
        }
    }
    // The working arrays are sized last, when the totals are known: one slot for each plane and
    // one for each trapezoid id.
    path->planeWords.SetCount(d->planes.Count(), true);
    path->nodeOfTrapezoid.SetCount(d->trapezoidTotal, true);
    IdCacheInit(&path->visited, 512);
    return path;
}

// Tells whether every trapezoid corner lies in the map rectangle widened by its own width and
// height on each side. The first corner outside is logged and ends the check.
bool PathFitsRect(const PathComponent* path, const MapRect& rect) {
    // Walls may stand a little outside the map; a map's own size beyond its edge is
    // already far more than any built plane reaches.
    const float mx = rect.maxX - rect.minX, my = rect.maxY - rect.minY;
    // Written as a negation so that a NaN size is caught as well; an empty or invalid rectangle
    // gives nothing to measure against and passes.
    if (!(mx > 0 && my > 0)) return true;
    // A map from 0 to 100 accepts values from -100 to 200, both ends included.
    const float x0 = rect.minX - mx, x1 = rect.maxX + mx, y0 = rect.minY - my, y1 = rect.maxY + my;
    const auto inX = [&](float v) { return v >= x0 && v <= x1; };
    const auto inY = [&](float v) { return v >= y0 && v <= y1; };
    for (uint32_t i = 0; i < path->data->planes.Count(); ++i)
        for (const PathTrapezoid& t : path->data->planes[i].trapezoids)
            if (!inY(t.yUpper) || !inY(t.yLower) || !inX(t.xUpperLeft) || !inX(t.xUpperRight) ||
                !inX(t.xLowerLeft) || !inX(t.xLowerRight)) {
                LogPrintfA(2, "PathImport: trapezoid %u of plane %u lies outside the map rectangle", t.id, i);
                return false;
            }
    return true;
}
