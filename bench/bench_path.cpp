// Routes per second between fixed random pairs on generated grids of rooms with
// doors and boxes (blocks of 3072 units), built by the path build, beside Detour's
// findPath + findStraightPath on a Recast mesh of the same walls and pairs.
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <map>
#include <vector>

#include "path/pathgen.h"
#include "path/pathmap/pathwalk.h"

namespace {

constexpr uint32_t kPairs = 200;

// One map with both sides' navigation data. A null path or query marks a side that was not built,
// which the benchmarks test before use. Pairs lie flat, so a start has an even index and its goal
// follows it.
struct World {
    GenMap map;
    PathComponent* path = nullptr;
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    std::vector<PathPosition> pairs;  // start, goal, ...
};

void BuildDetour(World* w) {
    const GenMap& m = w->map;
    // Recast's space is y-up: map (x, y) is (x, 0, y). The floor, then a wall of
    // height 200 for every segment.
    std::vector<float> verts = {m.rect.minX, 0, m.rect.minY, m.rect.minX, 0, m.rect.maxY,
                                m.rect.maxX, 0, m.rect.maxY, m.rect.maxX, 0, m.rect.minY};
    // The winding turns both floor normals towards +y; the slope test would not mark them walkable
    // the other way round.
    std::vector<int> tris = {0, 1, 2, 0, 2, 3};
    for (const TestCollLine& l : m.walls)
        for (size_t i = 0; i + 1 < l.size(); ++i) {
            // Each segment adds four vertices, the two at the bottom and then the two at the top,
            // joined by two triangles. A wall line of 3 points gives 2 segments, 8 vertices and 4
            // triangles.
            const int base = int(verts.size() / 3);
            for (const float h : {0.0f, 200.0f})
                for (size_t k : {i, i + 1}) verts.insert(verts.end(), {float(l[k].x), h, float(l[k].y)});
            tris.insert(tris.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
        }
    rcConfig c{};
    // Height, climb and radius below are counted in cells: 10 x 10 = 100 units of headroom, 2 x 10
    // = 20 of climb, far below a wall's 200, and 1 x 48 of radius.
    c.cs = 48;
    c.ch = 10;
    c.walkableSlopeAngle = 45;
    c.walkableHeight = 10;
    c.walkableClimb = 2;
    c.walkableRadius = 1;
    c.maxEdgeLen = 12;
    c.maxSimplificationError = 1.3f;
    c.minRegionArea = 8;
    c.mergeRegionArea = 20;
    c.maxVertsPerPoly = 6;
    // Cells centred off the 48-unit grid, so no wall lies on a cell boundary.
    const float bmin[3] = {m.rect.minX - 24, -10, m.rect.minY - 24};
    // With the half-cell margin, a wall 3072 units from the edge falls at (3072 + 24) / 48 = 64.5
    // cells, mid-cell.
    const float bmax[3] = {m.rect.maxX + 24, 250, m.rect.maxY + 24};
    rcVcopy(c.bmin, bmin);
    rcVcopy(c.bmax, bmax);
    rcCalcGridSize(c.bmin, c.bmax, c.cs, &c.width, &c.height);
    rcContext ctx(false);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *hf, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch);
    const int nv = int(verts.size() / 3), nt = int(tris.size() / 3);
    // Zero is Recast's null area. Only the floor gets marked walkable; the upright walls stay null
    // but are still rasterized, and so block the cells they cross.
    std::vector<unsigned char> areas(size_t(nt), 0);
    rcMarkWalkableTriangles(&ctx, c.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
    rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf, c.walkableClimb);
    rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *hf);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *hf, *chf);
    rcFreeHeightField(hf);
    // Takes one cell, 48 units, off the walkable area along the walls. It has to come before the
    // regions, which are grown from what is left, using the distance field.
    rcErodeWalkableArea(&ctx, c.walkableRadius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, c.minRegionArea, c.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, c.maxSimplificationError, c.maxEdgeLen, *cset);
    rcPolyMesh* pm = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, c.maxVertsPerPoly, *pm);
    // The default query filter passes only polygons with some flag set, so with flags of zero no
    // search would find any.
    for (int i = 0; i < pm->npolys; ++i) pm->flags[i] = 1;
    dtNavMeshCreateParams p{};
    p.verts = pm->verts;
    p.vertCount = pm->nverts;
    p.polys = pm->polys;
    p.polyAreas = pm->areas;
    p.polyFlags = pm->flags;
    p.polyCount = pm->npolys;
    p.nvp = pm->nvp;
    // Flat ground: Detour triangulates the polygons itself without a detail mesh.
    p.walkableHeight = 100;
    // Detour takes these in world units, so they repeat the cell counts above multiplied out: 1 x
    // 48 and 2 x 10.
    p.walkableRadius = 48;
    p.walkableClimb = 20;
    rcVcopy(p.bmin, pm->bmin);
    rcVcopy(p.bmax, pm->bmax);
    p.cs = c.cs;
    p.ch = c.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return;
    w->nav = dtAllocNavMesh();
    // The flag hands the tile data to the mesh, which frees it; it must not be freed here.
    w->nav->init(data, size, DT_TILE_FREE_DATA);
    w->query = dtAllocNavMeshQuery();
    w->query->init(w->nav, 65535);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pm);
}

// The search box reaches only 2 units sideways, so a point deeper in the eroded strip by a wall
// fails. Detour reports success with a zero reference when nothing is near, hence the second test.
bool Nearest(const World& w, const PathPosition& p, dtPolyRef* ref, float* at) {
    dtQueryFilter filter;
    const float pos[3] = {p.x, 0, p.y}, ext[3] = {2, 20, 2};
    return dtStatusSucceed(w.query->findNearestPoly(pos, ext, &filter, ref, at)) && *ref;
}

// Builds a world on the first request for a size and returns the same one afterwards. The slot is
// filled before the build, so a failed world is kept too and not tried again; callers must check
// it.
World* Get(uint32_t blocks) {
    static std::map<uint32_t, World*> worlds;
    World*& w = worlds[blocks];
    if (w) return w;
    w = new World;
    GenOptions o;
    o.seed = blocks;
    o.roomCols = o.roomRows = blocks;
    o.roomW = o.roomH = 3072;
    o.boxes = blocks * blocks;
    w->map = GenerateMap(o);
    std::vector<uint8_t> chunk;
    if (!GenBloat(w->map, &chunk)) return w;
    w->path = GenImport(chunk);
    BuildDetour(w);
    if (!w->path || !w->query) return w;
    LcgGen rng;
    LcgSeed(&rng, 77);
    PathPosition out[64];
    const int32_t size = int32_t(blocks) * 3072;
    // Each accepted pair adds two positions, so the goal is 400 entries; the cap on tries ends the
    // loop on a map where few pairs qualify.
    for (int tries = 0; w->pairs.size() < 2 * kPairs && tries < 100000; ++tries) {
        const PathPosition a{float(LcgRange(&rng, 10, size - 10)), float(LcgRange(&rng, 10, size - 10)), 0, 0};
        const PathPosition b{float(LcgRange(&rng, 10, size - 10)), float(LcgRange(&rng, 10, size - 10)), 0, 0};
        dtPolyRef ra, rb;
        float at[3];
        // A pair is kept only if both sides can place both ends, so the two benchmarks run the
        // same routes.
        if (!PathIsReachable(w->path, w->map.rect, a) || !PathIsReachable(w->path, w->map.rect, b)) continue;
        if (!Nearest(*w, a, &ra, at) || !Nearest(*w, b, &rb, at)) continue;
        const uint32_t n = PathFindRoute(w->path, a, b, 1e9f, 64, out);
        // Drops routes that stop short of the goal. The count is tested first, as out[n - 1] needs
        // at least one point.
        if (!n || out[n - 1].x != b.x || out[n - 1].y != b.y) continue;
        w->pairs.push_back(a);
        w->pairs.push_back(b);
    }
    return w;
}

void BM_PathRoute(benchmark::State& state) {
    World* w = Get(uint32_t(state.range(0)));
    if (!w->path || w->pairs.size() < 2) return state.SkipWithError("no map");
    PathPosition out[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathFindRoute(w->path, w->pairs[i], w->pairs[i + 1], 1e9f, 64, out));
        // Steps from start to start and wraps: with 400 entries, 398 goes back to 0.
        i = (i + 2) % w->pairs.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_DetourRoute(benchmark::State& state) {
    World* w = Get(uint32_t(state.range(0)));
    if (!w->query || w->pairs.size() < 2) return state.SkipWithError("no mesh");
    std::vector<dtPolyRef> corridor(4096), refs(64);
    std::vector<float> straight(64 * 3);
    std::vector<unsigned char> flags(64);
    dtQueryFilter filter;
    size_t i = 0;
    for (auto _ : state) {
        dtPolyRef ra, rb;
        float sa[3], sb[3];
        // The lookups are timed as part of the route, since findPath needs polygons and points on
        // them. Their results go unchecked because Get kept only pairs for which both succeed.
        Nearest(*w, w->pairs[i], &ra, sa);
        Nearest(*w, w->pairs[i + 1], &rb, sb);
        int n = 0, ns = 0;
        w->query->findPath(ra, rb, sa, sb, &filter, corridor.data(), &n, int(corridor.size()));
        w->query->findStraightPath(sa, sb, corridor.data(), n, straight.data(), flags.data(), refs.data(), &ns, 64);
        benchmark::DoNotOptimize(ns);
        i = (i + 2) % w->pairs.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Each map is built once, by both sides, on first use (32 x 32 blocks: about 10 s).
BENCHMARK(BM_PathRoute)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
// The argument is blocks per side: 4 gives a map 12288 units wide, 32 one of 98304.
BENCHMARK(BM_DetourRoute)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
