/*
 * Drives the terrain component through the function table it registers with the map: create,
 * bloat, import, then destroy. The bytes that bloat writes are the input of the later import, so
 * the steps depend on their order. Both tests install the row through a scope guard, and the
 * second checks what its removal leaves in the environment's host table, which outlives the row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/data/mapdata_internal.h"
#include "map/data/mapregistry.h"
#include "map/env/envhost.h"
#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnrow.h"
#include "support/loglines.h"

using namespace trntest;

namespace {

// The destructor also runs when a failed ASSERT returns early, so the next test does not start
// with the row still installed.
struct RowScope {
    RowScope() { TrnInstallRow(); }
    ~RowScope() { TrnRemoveRow(); }
};

TEST(TrnRow, CreatesImportsBloatsAndDestroys) {
    RowScope scope;
    const MapComponentRow& row = MapRegistryRow(MapCompTerrain);
    Map* map = MapRecordNew(0);
    map->params.rect = RectFor(64, 64);
    map->params.flags = 0x03000020;
    row.create(6144, 6144, 0, MapFormBloated, nullptr, map);
    auto* t = static_cast<Terrain*>(map->components[MapCompTerrain]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 64u);
    EXPECT_EQ(t->tex.variant, 1u);

    // The bloat writes the Bloated chunk and leaves its import in the scratch map.
    MapBloatContext context{};
    context.params = map->params;
    context.scratch = MapRecordNew(0);
    const std::vector<uint8_t> source = Stripped(F5());
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    ASSERT_TRUE(row.bloat(MapFormBloated, 0, static_cast<uint32_t>(source.size()), source.data(), u"A\0\0", &context,
                          &progress, &out));
    EXPECT_EQ(progress.current, 1.0f);
    auto* scratchTerrain = static_cast<Terrain*>(context.scratch->components[MapCompTerrain]);
    ASSERT_TRUE(scratchTerrain);
    EXPECT_EQ(scratchTerrain->tex.tileNames, std::vector<std::u16string>{u"A"});

    ASSERT_TRUE(row.import(MapFormBloated, u"m", 0, out.Count(), out.Data(), nullptr, &progress, map));
    // The import puts a new terrain in the component slot, so t no longer stands for the map's
    // terrain and the slot is read again for each use.
    EXPECT_NE(map->components[MapCompTerrain], t);
    // Paged heights are addressed by column, then row; the flat array holds 64 to a row, so this
    // is index 7 * 64 + 5 = 453.
    EXPECT_EQ(*TrnPagedAt(&static_cast<Terrain*>(map->components[MapCompTerrain])->layers.heights, 5, 7),
              F5Heights()[7 * 64 + 5]);
    // The environment's cloud layers read the same heights through its host table.
    const EnvHostOps& host = EnvHost();
    ASSERT_TRUE(host.terrainCellRect && host.terrainHeight);
    int32_t cells[4] = {};
    EXPECT_TRUE(host.terrainCellRect(map->components[MapCompTerrain], cells));
    // The far bounds are 65, one more than the 64 cells a side the map was made with.
    EXPECT_EQ(std::vector<int32_t>(cells, cells + 4), (std::vector<int32_t>{0, 0, 65, 65}));
    EXPECT_EQ(host.terrainHeight(map->components[MapCompTerrain], 5, 7), F5Heights()[7 * 64 + 5]);
    EXPECT_FALSE(host.terrainCellRect(nullptr, cells));

    LogLines log(2);
    // The bytes are the same ones imported above, so the form alone causes this refusal; the next
    // call has the right form but no bytes. Each refusal logs one line, in call order.
    EXPECT_FALSE(row.import(MapFormStripped, u"m", 0, out.Count(), out.Data(), nullptr, &progress, map));
    EXPECT_FALSE(row.import(MapFormBloated, u"m", 0, 0, nullptr, u"A\0\0", &progress, map));
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"TrnImport: form 1 is not the Bloated form",
                                                    "TrnImport: no terrain data"}));
    // The bloat left a terrain in the scratch map, so both maps go through destroy before their
    // records are freed.
    row.destroy(MapFormBloated, context.scratch);
    row.destroy(MapFormBloated, map);
    EXPECT_EQ(map->components[MapCompTerrain], nullptr);
    MapRecordFree(context.scratch);
    MapRecordFree(map);
}

TEST(TrnRow, RemovingTheRowTakesItsMembersOutOfTheEnvironmentsTable) {
    { RowScope scope; }
    EXPECT_EQ(EnvHost().terrainCellRect, nullptr);
    EXPECT_EQ(EnvHost().terrainHeight, nullptr);
}

}  // namespace
