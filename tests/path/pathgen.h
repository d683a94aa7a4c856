// Test maps for everything that needs a path map: rooms joined by doors, random
// boxes, optional prop planes with side portals, on flat ground or with a pit. The
// map is source data (collision Raw data, prop source points, a height field and
// start positions); GenBloat runs the real path bloat over it and GenImport loads
// the result, so every path map in a test is one the builder made. Deterministic
// per seed.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/time/rand.h"
#include "map/chunk/mschunk.h"
#include "path/coll/coll.h"
#include "path/collwriter.h"
#include "path/pathbuild/pathdata.h"
#include "path/pathbuild/pathsources.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathmap.h"

struct GenBox {
    int32_t x0, y0, x1, y1;
    bool diamond = false;  // the square's inscribed diamond (slanted walls)
    bool Inside(float x, float y) const {
        if (!diamond) return x > x0 && x < x1 && y > y0 && y < y1;
        const float cx = float(x0 + x1) / 2, cy = float(y0 + y1) / 2, r = float(x1 - x0) / 2;
        return std::fabs(x - cx) + std::fabs(y - cy) < r;
    }
};

struct GenOptions {
    uint32_t seed = 1;
    uint32_t roomCols = 2, roomRows = 1;
    int32_t roomW = 1500, roomH = 3000;
    int32_t door = 200;
    uint32_t boxes = 0;
    uint32_t diamonds = 0;
    uint32_t propPlanes = 0;
    bool pit = false;  // an 8 x 8-cell pit at z = 200 beside the rooms
    // Boxes with corners on a 100-unit lattice that may overlap one another, so their
    // walls overlap on common lines and cross (boxes that only touch are not made).
    uint32_t latticeBoxes = 0;
    // A maze of n x n cells of 200 units in the first room: each wall is a bar 20 units
    // thick, and bars meeting at a node overlap there.
    uint32_t mazeCells = 0;
};

struct GenMap {
    MapRect rect{};
    uint32_t width = 0, height = 0;
    std::vector<float> heights;
    uint32_t descriptor = 0;  // slope class << 24 | terrain flag
    std::vector<float> starts;
    std::vector<TestCollLine> walls;
    std::vector<uint8_t> collision;
    std::vector<PathSourcePoint> propPoints;
    std::vector<float> propLines;
    std::vector<uint16_t> owners;
    GenBox rooms{};               // the walkable ground: rooms minus boxes and prop footprints
    std::vector<GenBox> boxes;    // obstacles, prop footprints included
    std::vector<GenBox> props;    // the square of plane i + 1
    GenBox pit{};                 // world extent of the pit (empty without one)
    uint32_t pieces = 0;          // segments the generator made (collision and props)
};

namespace gen_detail {
inline void Ring(std::vector<PathSourcePoint>* out, const GenBox& b, uint32_t plane, uint16_t leftId,
                 uint16_t rightId, uint16_t target) {
    // Clockwise from the top-left; the left edge runs down, the right edge up.
    const float pts[5][2] = {{float(b.x0), float(b.y1)}, {float(b.x0), float(b.y0)}, {float(b.x1), float(b.y0)},
                             {float(b.x1), float(b.y1)}, {float(b.x0), float(b.y1)}};
    for (int i = 0; i < 5; ++i) {
        PathSourcePoint p{pts[i][0], pts[i][1], 0, plane, 0, 0, 0};
        if (i == 0 && leftId) p.flags = 0x1C, p.portalId = leftId, p.portalTarget = target;
        if (i == 2 && rightId) p.flags = 0x1C, p.portalId = rightId, p.portalTarget = target;
        if (i == 4) p.flags = PathSourceEnd;
        out->push_back(p);
    }
}
inline bool Overlaps(const GenBox& a, const GenBox& b, int32_t margin) {
    return a.x0 < b.x1 + margin && b.x0 < a.x1 + margin && a.y0 < b.y1 + margin && b.y0 < a.y1 + margin;
}
}  // namespace gen_detail

inline GenMap GenerateMap(const GenOptions& o) {
    GenMap m;
    LcgGen rng;
    LcgSeed(&rng, o.seed);
    const int32_t w = int32_t(o.roomCols) * o.roomW, h = int32_t(o.roomRows) * o.roomH;
    m.rooms = GenBox{0, 0, w, h};
    // The outer wall, with a point wherever an inner wall meets it.
    TestCollLine outer;
    for (uint32_t c = 0; c <= o.roomCols; ++c) outer.push_back({int32_t(c) * o.roomW, 0});
    for (uint32_t r = 1; r <= o.roomRows; ++r) outer.push_back({w, int32_t(r) * o.roomH});
    for (uint32_t c = o.roomCols; c-- > 0;) outer.push_back({int32_t(c) * o.roomW, h});
    for (uint32_t r = o.roomRows; r-- > 0;) outer.push_back({0, int32_t(r) * o.roomH});
    m.walls.push_back(outer);
    // Inner walls with one door per room they separate.
    for (uint32_t c = 1; c < o.roomCols; ++c)
        for (uint32_t r = 0; r < o.roomRows; ++r) {
            const int32_t x = int32_t(c) * o.roomW, y0 = int32_t(r) * o.roomH, mid = y0 + o.roomH / 2;
            m.walls.push_back({{x, y0}, {x, mid - o.door / 2}});
            m.walls.push_back({{x, mid + o.door / 2}, {x, y0 + o.roomH}});
        }
    for (uint32_t r = 1; r < o.roomRows; ++r)
        for (uint32_t c = 0; c < o.roomCols; ++c) {
            const int32_t y = int32_t(r) * o.roomH, x0 = int32_t(c) * o.roomW, mid = x0 + o.roomW / 2;
            m.walls.push_back({{x0, y}, {mid - o.door / 2, y}});
            m.walls.push_back({{mid + o.door / 2, y}, {x0 + o.roomW, y}});
        }
    m.starts = {float(o.roomW / 2), float(o.roomH / 2)};
    const GenBox keepClear{o.roomW / 2 - 100, o.roomH / 2 - 100, o.roomW / 2 + 100, o.roomH / 2 + 100};
    const auto place = [&](int32_t lo, int32_t hi, GenBox* out) {
        for (int tries = 0; tries < 200; ++tries) {
            const int32_t c = LcgRange(&rng, 0, int32_t(o.roomCols) - 1), r = LcgRange(&rng, 0, int32_t(o.roomRows) - 1);
            const int32_t bw = LcgRange(&rng, lo, hi), bh = LcgRange(&rng, lo, hi);
            const int32_t margin = o.door + 50;
            const int32_t xs = c * o.roomW + margin, xe = (c + 1) * o.roomW - margin - bw;
            const int32_t ys = r * o.roomH + margin, ye = (r + 1) * o.roomH - margin - bh;
            if (xe <= xs || ye <= ys) continue;
            const int32_t x = LcgRange(&rng, xs, xe), y = LcgRange(&rng, ys, ye);
            const GenBox b{x, y, x + bw, y + bh};
            bool clash = gen_detail::Overlaps(b, keepClear, 0);
            for (const GenBox& other : m.boxes) clash = clash || gen_detail::Overlaps(b, other, 60);
            if (clash) continue;
            *out = b;
            return true;
        }
        return false;
    };
    for (uint32_t i = 0; i < o.boxes; ++i) {
        GenBox b;
        if (!place(80, 400, &b)) continue;
        m.boxes.push_back(b);
        m.walls.push_back({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}, {b.x0, b.y0}});
    }
    for (uint32_t i = 0; i < o.diamonds; ++i) {
        GenBox b;
        if (!place(80, 400, &b)) continue;
        // A square inside the placed box, with even sides so the corners stay on integers.
        const int32_t side = std::min(b.x1 - b.x0, b.y1 - b.y0) / 2 * 2;
        b.x1 = b.x0 + side;
        b.y1 = b.y0 + side;
        b.diamond = true;
        const int32_t cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        bool clash = false;
        for (const GenBox& other : m.boxes) clash = clash || gen_detail::Overlaps(b, other, 60);
        if (clash || gen_detail::Overlaps(b, keepClear, 0)) continue;
        m.boxes.push_back(b);
        m.walls.push_back({{cx, b.y1}, {b.x1, cy}, {cx, b.y0}, {b.x0, cy}, {cx, b.y1}});
    }
    // Boxes allowed to overlap: only a touch without overlap (a slit no walk can
    // use, which the oracle would see as open) is refused.
    const auto touches = [](const GenBox& a, const GenBox& b) {
        const bool closed = a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
        const bool open = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        return closed && !open;
    };
    const auto addOverlapping = [&](const GenBox& b) {
        if (gen_detail::Overlaps(b, keepClear, 0)) return false;
        for (const GenBox& other : m.boxes)
            if (other.diamond || touches(b, other)) return false;
        m.boxes.push_back(b);
        m.walls.push_back({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}, {b.x0, b.y0}});
        return true;
    };
    for (uint32_t i = 0; i < o.latticeBoxes; ++i)
        for (int tries = 0; tries < 50; ++tries) {
            const int32_t c = LcgRange(&rng, 0, int32_t(o.roomCols) - 1), r = LcgRange(&rng, 0, int32_t(o.roomRows) - 1);
            const int32_t margin = (o.door + 50 + 99) / 100;
            const int32_t cols = o.roomW / 100, rows = o.roomH / 100;
            const int32_t bw = LcgRange(&rng, 1, 4), bh = LcgRange(&rng, 1, 4);
            if (cols - margin - bw <= margin || rows - margin - bh <= margin) break;
            const int32_t x = c * o.roomW + 100 * LcgRange(&rng, margin, cols - margin - bw);
            const int32_t y = r * o.roomH + 100 * LcgRange(&rng, margin, rows - margin - bh);
            if (addOverlapping(GenBox{x, y, x + 100 * bw, y + 100 * bh})) break;
        }
    if (o.mazeCells) {
        const int32_t n = int32_t(o.mazeCells), cell = 200, half = 10;
        const int32_t x0 = o.door + 50, y0 = o.door + 50;
        const auto bar = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
            addOverlapping(GenBox{ax - half, ay - half, bx + half, by + half});
        };
        for (int32_t j = 0; j <= n; ++j)
            for (int32_t i = 0; i < n; ++i) {
                if (LcgRange(&rng, 0, 1))
                    bar(x0 + i * cell, y0 + j * cell, x0 + (i + 1) * cell, y0 + j * cell);
                if (LcgRange(&rng, 0, 1))
                    bar(x0 + j * cell, y0 + i * cell, x0 + j * cell, y0 + (i + 1) * cell);
            }
    }
    // Prop planes: a footprint on the ground whose left and right edges are portals
    // up to the plane, and the plane's square with the matching portals down.
    std::vector<PathSourcePoint> planePoints;
    if (o.propPlanes) m.owners.push_back(0);
    for (uint32_t i = 0; i < o.propPlanes; ++i) {
        GenBox b;
        if (!place(300, 600, &b)) break;
        const uint32_t plane = uint32_t(m.props.size()) + 1;
        const uint16_t left = uint16_t(2 * plane - 1), right = uint16_t(2 * plane);
        m.boxes.push_back(b);
        m.props.push_back(b);
        m.owners.push_back(uint16_t(plane - 1));
        gen_detail::Ring(&m.propPoints, b, 0, left, right, uint16_t(plane));
        gen_detail::Ring(&planePoints, b, plane, left, right, 0);
        planePoints.push_back(PathSourcePoint{float(b.x0 + b.x1) / 2, float(b.y0 + b.y1) / 2, 0, plane,
                                              PathSourceSeed, 0, 0});
        for (float v : {float(b.x0), float(b.y1), float(b.x0), float(b.y0), float(b.x1), float(b.y0), float(b.x1),
                        float(b.y1)})
            m.propLines.push_back(v);
    }
    m.propPoints.insert(m.propPoints.end(), planePoints.begin(), planePoints.end());
    for (const TestCollLine& l : m.walls) m.pieces += uint32_t(l.size()) - 1;
    for (size_t i = 0; i + 1 < m.propPoints.size(); ++i)
        if (!(m.propPoints[i].flags & (PathSourceSeed | PathSourceEnd))) ++m.pieces;
    m.collision = WriteCollision(m.walls);

    // The height field: 96-unit samples over the rectangle, 14 cells beyond the rooms.
    const float margin = 14 * 96.0f;
    m.rect = MapRect{-margin, -margin, float(w) + margin, float(h) + margin};
    m.width = uint32_t(std::lround((m.rect.maxX - m.rect.minX) / 96)) + 1;
    m.height = uint32_t(std::lround((m.rect.maxY - m.rect.minY) / 96)) + 1;
    m.heights.assign(size_t(m.width) * m.height, 0.0f);
    if (o.pit) {
        // Samples 3..10 of rows 3..10 from the top-left corner: all in the margin.
        for (uint32_t b = 3; b <= 10; ++b)
            for (uint32_t a = 3; a <= 10; ++a) m.heights[b * m.width + a] = 200;
        m.pit = GenBox{int32_t(m.rect.minX) + 3 * 96, int32_t(m.rect.maxY) - 10 * 96, int32_t(m.rect.minX) + 10 * 96,
                       int32_t(m.rect.maxY) - 3 * 96};
    }
    return m;
}

// Two rooms of 1500 x 3000 side by side, a door of the given width in the middle
// of the wall between them.
inline GenOptions GenRoomWithDoor(int32_t door = 200) {
    GenOptions o;
    o.roomCols = 2;
    o.roomRows = 1;
    o.roomW = 1500;
    o.roomH = 3000;
    o.door = door;
    return o;
}

// Everything the map's source gives the path bloat, in one place.
namespace gen_detail {
inline const GenMap*& Current() {
    static const GenMap* current = nullptr;
    return current;
}
inline bool Terrain(MapBloatContext*, uint32_t* w, uint32_t* h, TArray<float>* heights, uint32_t* descriptor) {
    const GenMap& m = *Current();
    *w = m.width;
    *h = m.height;
    for (float v : m.heights) heights->Add(v);
    *descriptor = m.descriptor;
    return true;
}
inline void Props(MapBloatContext*, TArray<PathSourcePoint>* points, TArray<float>* lines, TArray<uint16_t>* owners) {
    const GenMap& m = *Current();
    for (const PathSourcePoint& p : m.propPoints) points->Add(p);
    for (float v : m.propLines) lines->Add(v);
    for (uint16_t v : m.owners) owners->Add(v);
}
}  // namespace gen_detail

// The Stripped source of a path component with the map's start positions.
inline std::vector<uint8_t> GenPathSource(const GenMap& m) {
    TArray<uint8_t> o;
    MsWriteU32(&o, kPathMagic);
    MsWriteU8(&o, 12);
    MsWriteU32(&o, 1);
    MsChunkWriteBegin(MapFormStripped, 7, 0, nullptr, &o);
    MsWriteU16(&o, uint16_t(m.starts.size() / 2));
    for (float v : m.starts) MsWriteF32(&o, v);
    MsChunkWriteBegin(MapFormStripped, 14, 0, nullptr, &o);
    MsWriteU32(&o, 0);
    MsWriteU8(&o, 0);
    MsChunkWriteBegin(MapFormStripped, 255, 0, nullptr, &o);
    return {o.begin(), o.end()};
}

// Runs the path bloat over the map; false when the build failed (it logged why).
inline bool GenBloat(const GenMap& m, std::vector<uint8_t>* chunk) {
    gen_detail::Current() = &m;
    const PathBuildSources sources{&gen_detail::Terrain, &gen_detail::Props, nullptr};
    PathBuildInstall(&sources);
    static Map scratch{};
    scratch.components[MapCompCollision] =
        CollImport(uint32_t(m.collision.size()), m.collision.empty() ? nullptr : m.collision.data(), 1);
    MapBloatContext context{};
    context.params.rect = m.rect;
    context.scratch = &scratch;
    const std::vector<uint8_t> source = GenPathSource(m);
    TArray<uint8_t> out;
    const bool ok = scratch.components[MapCompCollision] &&
                    PathBloat(&context, source.data(), uint32_t(source.size()), nullptr, &out);
    CollDestroy(static_cast<CollisionComponent*>(scratch.components[MapCompCollision]));
    scratch.components[MapCompCollision] = nullptr;
    PathBuildRemove();
    gen_detail::Current() = nullptr;
    chunk->assign(out.begin(), out.end());
    return ok;
}

inline PathComponent* GenImport(const std::vector<uint8_t>& chunk) {
    static const uint32_t guid[4] = {1, 2, 3, 4};
    return PathImport(guid, uint32_t(chunk.size()), chunk.data(), nullptr);
}

// The gathering and plane loop without the chunk around them, with per-plane stats.
inline bool GenBuildPlanes(const GenMap& m, TArray<uint8_t>* out, TArray<PathBuildStats>* stats) {
    CollisionComponent* coll = CollImport(uint32_t(m.collision.size()), m.collision.data(), 1);
    if (!coll) return false;
    TArray<PathSourcePoint> points;
    TArray<float> lines;
    CollAppendPathSource(coll, &points, &lines);
    CollDestroy(coll);
    for (const PathSourcePoint& p : m.propPoints) points.Add(p);
    for (float v : m.propLines) lines.Add(v);
    PathGatherInput in;
    in.slopeClass = m.descriptor >> 24;
    in.terrainFlag = m.descriptor & 1;
    in.rect = m.rect;
    in.startCount = uint32_t(m.starts.size() / 2);
    in.starts = m.starts.data();
    in.width = m.width;
    in.height = m.height;
    in.heights = m.heights.data();
    in.points = points.Data();
    in.pointCount = points.Count();
    in.portalLines = lines.Data();
    in.portalLinePoints = lines.Count() / 2;
    PathGathered g;
    return PathDataGather(in, &g) && PathDataBuildPlanes(uint32_t(m.owners.size()), g, nullptr, out, stats);
}
