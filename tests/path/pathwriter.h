// Writes Bloated path chunks from a plain description, for the hand-made fixtures;
// later fixtures come from the path build itself.
#pragma once
#include <cstdint>
#include <vector>

#include "map/chunk/mschunk.h"
#include "path/pathmap/pathmap.h"

// Turns a plain in-memory description into the bytes of a bloated path chunk. A fixture fills a
// TestPathMap with planes, and WritePathChunk walks it in a fixed sub-chunk order, taking record
// counts from the vector sizes. Indices and node references go out as given, unchecked, so a
// fixture must keep them consistent itself.
struct TestTrapezoid {
    // All ones means no neighbour; the lone trapezoid of SquareRoom keeps these defaults.
    uint32_t ul = 0xFFFFFFFF, ur = 0xFFFFFFFF, ll = 0xFFFFFFFF, lr = 0xFFFFFFFF;
    uint16_t leftPortal = 0xFFFF, rightPortal = 0xFFFF;
    float yUpper, yLower, xUpperLeft, xUpperRight, xLowerLeft, xLowerRight;
};
struct TestSegment { uint32_t v0, v1, left, right; };
struct TestPoint { uint32_t v, above, below; };
struct TestPortal { uint16_t count, first, target, pairing; uint8_t flags; };

struct TestPlane {
    // Flat x, y pairs: the written counts are size() / 2, so an odd number of floats would leave
    // one value that the count does not cover.
    std::vector<float> seeds, vertices;
    std::vector<TestTrapezoid> trapezoids;
    uint8_t rootKind = 1;
    std::vector<TestSegment> segments;
    std::vector<TestPoint> points;
    std::vector<uint32_t> leaves, list;
    std::vector<TestPortal> portals;
};

struct TestPathMap {
    uint32_t version = kPathVersion;
    uint8_t startsTag = 7;
    std::vector<TestPlane> planes;
    std::vector<uint16_t> owners;
    std::vector<uint8_t> obstacles = {0, 0, 0, 0, 0, 0};  // an empty grid
    uint8_t stale = 0;
};

// Tags for node references: a bare number is a segment index, and adding a tag makes it a point or
// leaf index. kRefNull has both tag bits set, so test for it before looking at the tags.
inline constexpr uint32_t kRefPoint = 0x40000000, kRefLeaf = 0x80000000, kRefNull = 0xFFFFFFFF;

// F1: one plane, the square room (0,0)-(1000,1000) as one trapezoid.
inline TestPlane SquareRoom() {
    TestPlane p;
    p.seeds = {500, 500};
    p.vertices = {0, 1000, 0, 0, 1000, 1000, 1000, 0};
    p.trapezoids = {TestTrapezoid{.yUpper = 1000, .yLower = 0, .xUpperLeft = 0, .xUpperRight = 1000,
                                  .xLowerLeft = 0, .xLowerRight = 1000}};
    p.rootKind = 1;
    // The search starts at point 0. For (500,500): below vertex 0 (y 1000) leads to point 1, above
    // vertex 1 (y 0) to segment 0, right of x = 0 to segment 1, left of x = 1000 to leaf 0, which
    // names trapezoid 0. Each other way out is kRefNull, outside the room.
    p.points = {{0, kRefNull, kRefPoint + 1}, {1, 0, kRefNull}};
    p.segments = {{0, 1, kRefNull, 1}, {2, 3, kRefLeaf + 0, kRefNull}};
    p.leaves = {0};
    return p;
}

inline std::vector<uint8_t> WritePathChunk(const TestPathMap& m) {
    TArray<uint8_t> o;
    const MapDataForm f = MapFormBloated;
    MsWriteU32(&o, kPathMagic);
    MsWriteU32(&o, m.version);
    MsWriteU32(&o, 0x1234);
    // Where the length is known it is passed here and no end call follows: 2 bytes of count and 8
    // for one x, y pair.
    MsChunkWriteBegin(f, m.startsTag, 2 + 8, nullptr, &o);
    MsWriteU16(&o, 1);
    MsWriteF32(&o, 500);
    MsWriteF32(&o, 500);
    // Two positions are needed because the plane chunk stays open around its sub-chunks: "at" is
    // held until the last plane is written, while "in" is reused by each inner one.
    uint32_t at = 0, in = 0;
    MsChunkWriteBegin(f, 8, 0, &at, &o);
    MsWriteU32(&o, static_cast<uint32_t>(m.planes.size()));
    for (const TestPlane& p : m.planes) {
        MsChunkWriteBegin(f, 0, 32, nullptr, &o);
        for (size_t n : {p.seeds.size() / 2, p.vertices.size() / 2, p.trapezoids.size(), p.segments.size(),
                         p.points.size(), p.leaves.size(), p.portals.size(), p.list.size()})
            MsWriteU32(&o, static_cast<uint32_t>(n));
        MsChunkWriteBegin(f, 11, 0, &in, &o);
        for (float v : p.seeds) MsWriteF32(&o, v);
        MsChunkWriteEnd(f, in, &o);
        MsChunkWriteBegin(f, 1, 0, &in, &o);
        for (float v : p.vertices) MsWriteF32(&o, v);
        MsChunkWriteEnd(f, in, &o);
        MsChunkWriteBegin(f, 2, 0, &in, &o);
        for (const TestTrapezoid& t : p.trapezoids) {
            for (uint32_t v : {t.ul, t.ur, t.ll, t.lr}) MsWriteU32(&o, v);
            MsWriteU16(&o, t.leftPortal);
            MsWriteU16(&o, t.rightPortal);
            for (float v : {t.yUpper, t.yLower, t.xUpperLeft, t.xUpperRight, t.xLowerLeft, t.xLowerRight})
                MsWriteF32(&o, v);
        }
        MsChunkWriteEnd(f, in, &o);
        MsChunkWriteBegin(f, 3, 1, nullptr, &o);
        MsWriteU8(&o, p.rootKind);
        MsChunkWriteBegin(f, 4, 0, &in, &o);
        for (const TestSegment& s : p.segments)
            for (uint32_t v : {s.v0, s.v1, s.left, s.right}) MsWriteU32(&o, v);
        MsChunkWriteEnd(f, in, &o);
        MsChunkWriteBegin(f, 5, 0, &in, &o);
        for (const TestPoint& n : p.points)
            for (uint32_t v : {n.v, n.above, n.below}) MsWriteU32(&o, v);
        MsChunkWriteEnd(f, in, &o);
        MsChunkWriteBegin(f, 6, 0, &in, &o);
        for (uint32_t v : p.leaves) MsWriteU32(&o, v);
        MsChunkWriteEnd(f, in, &o);
        // The list (10) goes out before the portals (9), although the count record above has
        // portals first.
        MsChunkWriteBegin(f, 10, 0, &in, &o);
        for (uint32_t v : p.list) MsWriteU32(&o, v);
        MsChunkWriteEnd(f, in, &o);
        MsChunkWriteBegin(f, 9, 0, &in, &o);
        for (const TestPortal& q : p.portals) {
            for (uint16_t v : {q.count, q.first, q.target, q.pairing}) MsWriteU16(&o, v);
            MsWriteU8(&o, q.flags);
        }
        MsChunkWriteEnd(f, in, &o);
    }
    MsChunkWriteEnd(f, at, &o);
    // Two bytes of count and two per owner, so three owners give a length of 8.
    MsChunkWriteBegin(f, 12, static_cast<uint32_t>(2 + 2 * m.owners.size()), nullptr, &o);
    MsWriteU16(&o, static_cast<uint16_t>(m.owners.size()));
    for (uint16_t v : m.owners) MsWriteU16(&o, v);
    MsChunkWriteBegin(f, 13, static_cast<uint32_t>(m.obstacles.size()), nullptr, &o);
    for (uint8_t b : m.obstacles) MsWriteU8(&o, b);
    MsChunkWriteBegin(f, 14, 5, nullptr, &o);
    MsWriteU32(&o, 0);
    MsWriteU8(&o, m.stale);
    MsChunkWriteBegin(f, 255, 0, nullptr, &o);
    return {o.begin(), o.end()};
}
