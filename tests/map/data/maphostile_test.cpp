/*
 * Feeds randomly damaged map files to the importer, the vis data code and the bloat. Two intact
 * maps, one in each form, serve as seeds; each round copies one, edits a few bytes and runs the
 * result through both entry points. A refusal is a normal outcome, so the test mostly relies on
 * the run finishing, plus a minimum number of successful imports.
 */
#include <random>
#include <vector>

#include "map/data/mapdata.h"
#include "map/mapfixture.h"
#include "map/visdata/mapvisdata.h"
#include "map/write/mapwrite.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A map with every chunk the map core reads, in one form.
Bytes RichMap(uint32_t form) {
    const uint32_t id[4] = {9, 8, 7, 6};
    uint8_t codes[256];
    // Runs of seven equal values, from 0 up to 36, give the encoder repeats to work on.
    for (uint32_t i = 0; i < 256; ++i) codes[i] = uint8_t(i / 7);
    auto chunk = [form](uint32_t c, bool deps = false) { return MapChunkId(c, form, deps); };
    return MapWriteFile(3, {
        {chunk(MapCompHeader), MapWriteHeader()},
        {chunk(MapCompParams), MapWriteParams({-6144, -3072, 6144, 3072}, 0x03000000, id, u"hostile")},
        {chunk(MapCompMission), MapWriteMission({0, 0, -500}, {1, 1, 0}, {{1, 2, 3, 4}, {5, 6, -7, 8}}, {{9, 10, 11, 12}},
                                                {{1.5f, 2.5f}})},
        {chunk(MapCompLight), MapWriteLights({{1, 2, 3, 4, 5, 6, 7, 8, 9}})},
        {chunk(MapCompVisData), MapWriteVis(3, {{{1, 2, MapVisEncode(codes)}, {}, {4, 5, {5, 5, 3, 7}}, {}},
                                                {{}, {0, 1, MapVisEncode(codes)}, {}, {}}})},
        {chunk(MapCompProps, true), MapWriteDeps({u"props\\a.mdl", u"b.mdl"})},
        {chunk(MapCompTerrain), Bytes{1, 2, 3}},
    });
}

void Mutate(Bytes* b, std::mt19937* rng) {
    const uint32_t edits = 1 + (*rng)() % 8;
    // A cut at position 0 empties the buffer. The loop must then stop, because the next position
    // is taken modulo the size.
    for (uint32_t e = 0; e < edits && !b->empty(); ++e) {
        const size_t at = (*rng)() % b->size();
        switch ((*rng)() % 6) {
        case 0: (*b)[at] ^= uint8_t(1u << ((*rng)() % 8)); break;
        case 1: (*b)[at] = uint8_t((*rng)()); break;
        case 2: b->resize(at); break;
        case 3: b->insert(b->begin() + long(at), uint8_t((*rng)())); break;
        case 4: (*b)[at] = 0xFF; break;
        default: b->erase(b->begin() + long(at)); break;
        }
    }
}

class MapHostileTest : public MapTest {};

TEST_F(MapHostileTest, MutatedMapsImportAndBloatWithoutHarm) {
    const Bytes seeds[] = {RichMap(MapFormBloated), RichMap(MapFormStripped)};
    // The fixed seed gives the same sequence of edits on each run, so a failing round can be
    // repeated.
    std::mt19937 rng(20261214);
    uint32_t imported = 0;
    for (uint32_t round = 0; round < 3000; ++round) {
        Bytes b = seeds[round % 2];
        Mutate(&b, &rng);
        if (b.empty()) continue;
        if (Map* map = MapDataImport(0, u"hostile", uint32_t(b.size()), b.data(), nullptr)) {
            ++imported;
            if (auto* vis = static_cast<MapVisData*>(map->components[MapCompVisData])) {
                float heights[2 * MapVisSamples] = {};
                // Both loops go one step past the stored counts, so positions just outside the
                // grid are tried too.
                for (uint32_t y = 0; y < vis->down + 1; ++y)
                    for (uint32_t x = 0; x < vis->across + 1; ++x) MapVisDataApply(vis, x, y, heights);
            }
            MapDataDestroy(map);
        }
        TArray<uint8_t> out;
        // The result is ignored, as damaged input may succeed or fail. This runs whether or not
        // the import gave a map.
        MapDataBloat(u"hostile", uint32_t(b.size()), b.data(), 0, MapFormBloated, nullptr, &out);
    }
    // The loop reaches the readers' inner checks, not only the file's header.
    EXPECT_GT(imported, 100u);
}

}  // namespace
