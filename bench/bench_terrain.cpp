// Bloating a generated 2048 x 2048-cell Stripped terrain (heights coded with the
// short code table, textures, empty shadow masks), in samples per second, beside
// zlib inflating the same heights stored as raw f32, same run. Also altitude
// queries (radius 0 and 50) on a generated 1024 x 1024-cell terrain, beside a
// plain bilinear sample of the same heights (the cheapest possible answer). And
// the level-of-detail pass of a 3 x 3-chunk grid under a moving eye (selection,
// decimation, index lists), per chunk, beside copying each chunk's full-detail
// index list (what a chunk costs when it is always drawn at full detail).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/mem.h"
#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndecimate.h"
#include "map/terrain/trnindexlist.h"
#include "map/terrain/trnlod.h"
#include "map/terrain/trnselect.h"
#include "map/terrain/trnsynth.h"
#include "map/terrain/trntasks.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trntilefixture.h"
#include "map/terrain/trntilelayers.h"
#include "image/dxt/imgdxt.h"

namespace {

constexpr uint32_t kCells = 2048;

struct Generated {
    std::vector<uint8_t> stripped;
    std::vector<uint8_t> deflated;
    uLongf rawBytes = 0;
};

const Generated& Data() {
    static const Generated g = [] {
        using namespace trntest;
        Generated out;
        TerrainSpec t;
        t.width = t.height = kCells;
        const uint32_t chunks = (kCells / 32) * (kCells / 32);
        std::vector<float> heights;
        heights.reserve(size_t{kCells} * kCells);
        for (uint32_t k = 0; k < chunks; ++k) {
            t.chunks.push_back(MakeChunk(k % 64 + 1, k % 8 ? &CodeB() : &CodeA()));
            const std::vector<float> page = ChunkSamples(t.chunks.back());
            heights.insert(heights.end(), page.begin(), page.end());
        }
        t.indices.assign(size_t{kCells} * kCells, 0);
        t.order = {0};
        t.flags = {0};
        t.cellBits.assign(size_t{kCells} * kCells / 4, 0);
        t.masks.assign(chunks, EmptyMaskCode());
        t.blocks.assign(chunks, std::vector<uint8_t>(128, 0));
        out.stripped = Stripped(t);
        out.rawBytes = static_cast<uLongf>(heights.size() * 4);
        uLongf bound = compressBound(out.rawBytes);
        out.deflated.resize(bound);
        compress2(out.deflated.data(), &bound, reinterpret_cast<const Bytef*>(heights.data()), out.rawBytes, 6);
        out.deflated.resize(bound);
        return out;
    }();
    return g;
}

void BM_TerrainBloat(benchmark::State& state) {
    const Generated& g = Data();
    const MapRect rect{0, -96.0f * kCells, 96.0f * kCells, 0};
    for (auto _ : state) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> out;
        if (!TrnDataBloat(rect, static_cast<uint32_t>(g.stripped.size()), g.stripped.data(), &progress, &out))
            state.SkipWithError("bloat failed");
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kCells);
}
BENCHMARK(BM_TerrainBloat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibInflateTerrainHeights(benchmark::State& state) {
    const Generated& g = Data();
    std::vector<uint8_t> raw(g.rawBytes);
    for (auto _ : state) {
        uLongf size = g.rawBytes;
        if (uncompress(raw.data(), &size, g.deflated.data(), static_cast<uLong>(g.deflated.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(raw.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kCells);
}
BENCHMARK(BM_ZlibInflateTerrainHeights)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kQueryCells = 1024;
constexpr uint32_t kQueryPoints = 4096;

struct QueryTerrain {
    Terrain* t = nullptr;
    std::vector<float> heights;  // (kQueryCells + 1)^2, row-major
    std::vector<Vec2> points;
};

const QueryTerrain& Queries() {
    static const QueryTerrain q = [] {
        QueryTerrain out;
        const float side = 96.0f * kQueryCells;
        out.t = TrnCreate({0, -side, side, 0}, 0);
        out.heights.resize(size_t{kQueryCells + 1} * (kQueryCells + 1));
        for (uint32_t j = 0; j <= kQueryCells; ++j)
            for (uint32_t i = 0; i <= kQueryCells; ++i) {
                const float h = 300.0f * std::sin(i * 0.05f) * std::cos(j * 0.07f) + static_cast<float>((i * 7 + j * 13) % 17);
                out.heights[size_t{j} * (kQueryCells + 1) + i] = h;
                *TrnPagedAt(&out.t->layers.heights, i, j) = h;
            }
        TrnUpdateAllChunkBounds(&out.t->layers.heights);
        trntest::Lcg r{5};
        for (uint32_t k = 0; k < kQueryPoints; ++k)
            out.points.push_back({static_cast<float>(r.Next() % 9800000) / 100.0f, -static_cast<float>(r.Next() % 9800000) / 100.0f});
        return out;
    }();
    return q;
}

void BM_TerrainAltitude(benchmark::State& state) {
    const QueryTerrain& q = Queries();
    const float radius = static_cast<float>(state.range(0));
    uint32_t k = 0;
    for (auto _ : state) {
        const Vec2 p = q.points[k++ % kQueryPoints];
        float alt = 0;
        benchmark::DoNotOptimize(TrnQueryAltitude(q.t, {p.x, p.y, radius}, &alt, nullptr));
        benchmark::DoNotOptimize(alt);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainAltitude)->Arg(0)->Arg(50);

void BM_BilinearHeightSample(benchmark::State& state) {
    const QueryTerrain& q = Queries();
    uint32_t k = 0;
    for (auto _ : state) {
        const Vec2 p = q.points[k++ % kQueryPoints];
        const float u = p.x / 96.0f, v = -p.y / 96.0f;
        const uint32_t i = static_cast<uint32_t>(u), j = static_cast<uint32_t>(v);
        const float fu = u - static_cast<float>(i), fv = v - static_cast<float>(j);
        const float* row = &q.heights[size_t{j} * (kQueryCells + 1) + i];
        const float top = row[0] + (row[1] - row[0]) * fu;
        const float bottom = row[kQueryCells + 1] + (row[kQueryCells + 2] - row[kQueryCells + 1]) * fu;
        benchmark::DoNotOptimize(top + (bottom - top) * fv);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BilinearHeightSample);

constexpr uint32_t kLodSide = 25;
constexpr uint32_t kLodChunks = kLodSide * kLodSide;

// A 25 x 25-chunk view taken up from scratch: every chunk selected for an eye low
// over its middle, decimated with its edge items, and given its index list.
void BM_TerrainLodPass(benchmark::State& state) {
    const float rect[4] = {0, -3072.0f * kLodSide, 3072.0f * kLodSide, 0};
    trntest::Lcg r{11};
    std::vector<uint8_t> errors(kLodChunks * TrnSplitNodeCount);
    for (uint8_t& e : errors) e = static_cast<uint8_t>(r.Range(0, 60));
    const float eye[3] = {3072.0f * kLodSide / 2, -3072.0f * kLodSide / 2, -400};
    TArray<TrnChunkPair> decimate{32}, changed{32};
    TArray<TrnEdgeItem> items{21};
    uint64_t decimations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrnChunkTable table;
        TrnChunkTableInit(&table, kLodSide, kLodSide);
        for (uint32_t i = 0; i < kLodChunks; ++i) {
            TrnChunk* c = TrnChunkAcquire(&table, i % kLodSide, i / kLodSide);
            TrnChunkSetOrigin(c, i % kLodSide, i / kLodSide, rect);
            memcpy(c->nodeErrors, &errors[i * TrnSplitNodeCount], TrnSplitNodeCount);
            c->flags |= TrnChunkFlagBuilt | TrnChunkFlagNewGeoset;
        }
        for (uint32_t i = 0; i < kLodChunks; ++i) {
            TrnChunk* c = TrnChunkGet(&table, i % kLodSide, i / kLodSide);
            const uint32_t x = i % kLodSide, y = i / kLodSide;
            c->neighbours[TrnSideWest] = x ? TrnChunkGet(&table, x - 1, y) : nullptr;
            c->neighbours[TrnSideEast] = x + 1 < kLodSide ? TrnChunkGet(&table, x + 1, y) : nullptr;
            c->neighbours[TrnSideNorth] = y ? TrnChunkGet(&table, x, y - 1) : nullptr;
            c->neighbours[TrnSideSouth] = y + 1 < kLodSide ? TrnChunkGet(&table, x, y + 1) : nullptr;
        }
        state.ResumeTiming();
        for (uint32_t i = 0; i < kLodChunks; ++i) TrnPredecimate(TrnChunkGet(&table, i % kLodSide, i / kLodSide), eye, &decimate);
        decimations += TrnDecimateRunOut(&table, &decimate, &items, &changed);
        for (uint32_t i = 0; i < kLodChunks; ++i) {
            TrnChunk* c = TrnChunkGet(&table, i % kLodSide, i / kLodSide);
            benchmark::DoNotOptimize(c->indices);
            MemFree(c->indices);
            c->indices = nullptr;
        }
        state.PauseTiming();
        TrnChunkTableFree(&table);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLodChunks);
    state.counters["decimations"] = static_cast<double>(decimations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerrainLodPass)->Unit(benchmark::kMicrosecond);

void BM_FullDetailIndexCopy(benchmark::State& state) {
    uint32_t count = 0;
    const uint16_t* quads = TrnQuadIndices(&count);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kLodChunks; ++i) {
            void* list = MEM_ALLOC(count * sizeof(uint16_t), 0);
            memcpy(list, quads, count * sizeof(uint16_t));
            benchmark::DoNotOptimize(list);
            MemFree(list);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLodChunks);
}
BENCHMARK(BM_FullDetailIndexCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

// One level-0 chunk painted with two tiles of different orders at random corners (two
// keep every cell within its two overlay layers).
struct TexturedChunk {
    Terrain* t;
    TexturedChunk() {
        t = TrnCreate({0, -3072, 3072, 0}, 0);
        TrnChunk* c = TrnChunkAcquire(&t->chunks, 0, 0);
        c->level = 0;
        const std::vector<uint8_t> authored = trntest::Authored();
        TArray<uint8_t> file;
        TrnTileFileWrite(authored.data(), static_cast<uint32_t>(authored.size()), &file);
        t->layers.textures.order.SetCount(4, true);
        for (uint32_t i = 0; i < 4; ++i) {
            auto* tile = new TrnTile;
            TrnTileRead(tile, file.Data(), file.Count());
            t->tex.tiles.Add(tile);
            t->tex.tileSet.Add(tile);
            t->layers.textures.order[i] = static_cast<uint8_t>(i);
        }
        trntest::Lcg r{5};
        for (uint32_t j = 0; j <= 32; ++j)
            for (uint32_t i = 0; i <= 32; ++i) {
                *TrnPagedAt(&t->layers.texIndices, i, j) = static_cast<uint8_t>(r.Range(0, 1));
                *TrnPagedAt(&t->layers.intensity, i, j) = static_cast<uint8_t>(r.Range(100, 255));
            }
        TrnTaskAdd(&t->tasks, TrnTaskTexture, 1, 0, 0);
    }
    ~TexturedChunk() { TrnDestroy(t); }
};

void BM_TerrainChunkTexture(benchmark::State& state) {
    TexturedChunk chunk;
    Terrain* t = chunk.t;
    TrnTextureTask* task = TrnTaskCurrentTexture(&t->tasks);
    for (auto _ : state) {
        task->stage = 2;
        task->scratch = 0;
        uint32_t budget = 1u << 30;
        while (task->stage == 2) TrnTexLightStep(t, &budget);
        while (task->stage == 3) TrnTexBlendLoStep(t, &budget);
        TrnTexBlendLoMips(t, &budget);
        benchmark::DoNotOptimize(t->tex.blendImage);
        TrnTexReleaseImages(&t->tex);
    }
}
BENCHMARK(BM_TerrainChunkTexture)->Unit(benchmark::kMillisecond);

// The toy route over the same tiles and layers: level 0 of the colour texture only,
// every chosen piece decoded to RGBA, composited with the same formula and encoded again.
void BM_DecodeCompositeEncodeChunk(benchmark::State& state) {
    TexturedChunk chunk;
    Terrain* t = chunk.t;
    std::vector<uint8_t> out(256 * 256 * 8);
    const DxtCodes dxt1 = ImgDxtCodes(ImgFormatDxt1);
    static constexpr uint32_t kBase[4] = {12, 2, 5, 8};
    for (auto _ : state) {
        TrnTexComputeCornerOrder(&t->tex, t, 0, 0);
        TrnTexSeedChunk(&t->tex, 0, 0);
        for (uint32_t cell = 0; cell < 1024; ++cell) {
            const uint32_t x = cell % 32, y = cell / 32;
            uint32_t layers[3], groupCount = 0;
            TrnCornerGroup groups[3] = {};
            TrnTexChunkCell(&t->tex, t, 0, 0, x, y, layers, groups, &groupCount);
            const uint32_t pieces[3] = {kBase[(layers[0] >> 16) & 3], groups[0].mask, groups[1].mask};
            const uint32_t textures[3] = {layers[0] & 0xFFFF, groups[0].texture, groups[1].texture};
            for (uint32_t b = 0; b < 64; ++b) {
                ArgbColor dst[16], src[16];
                for (uint32_t l = 0; l < 1 + (groupCount < 2 ? groupCount : 2); ++l) {
                    const TrnTile* tile = t->tex.tiles[textures[l]];
                    ImgDxtDecodeBlock(l ? src : dst, static_cast<const uint8_t*>(tile->blend[0]) + (pieces[l] * 64 + b) * 16,
                                      DxtAlphaExplicit, DxtModePlain);
                    if (l == 0) continue;
                    for (uint32_t i = 0; i < 16; ++i) {
                        const uint32_t a = src[i] >> 24;
                        uint32_t mixed = 0xFF000000u;
                        for (uint32_t sh = 0; sh < 24; sh += 8)
                            mixed |= ((((src[i] >> sh & 255) * a + (dst[i] >> sh & 255) * (255 - a)) * 258) >> 16) << sh;
                        dst[i] = mixed;
                    }
                }
                uint32_t words = 0;
                const uint32_t bx = 8 * x + b % 8, by = 8 * y + b / 8;
                ImgDxtEncodeBlock(&out[(by * 256 + bx) * 8], &words, dst, dxt1.alphaType, dxt1.mode);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeCompositeEncodeChunk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
