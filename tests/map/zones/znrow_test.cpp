/*
 * Takes the zones' entry in the map registry through a full life: create, bloat, import, a refused
 * import and destroy. The bloat output is fed straight to the import, and the component slots of
 * the map record show the result of each step.
 */
#include <gtest/gtest.h>

#include "map/data/mapdata_internal.h"
#include "map/data/mapregistry.h"
#include "map/zones/znfixture.h"
#include "map/zones/znrow.h"
#include "support/loglines.h"

namespace {
using namespace zntest;

// Removes the row in the destructor, so a failed ASSERT that leaves the test early does not keep
// it installed.
struct ZnRowScope {
    ZnRowScope() { ZnInstallRow(); }
    ~ZnRowScope() { ZnRemoveRow(); }
};

TEST(ZnRow, CreatesBloatsImportsAndDestroys) {
    ZnRowScope scope;
    const MapComponentRow& row = MapRegistryRow(MapCompZones);
    Map* map = MapRecordNew(0);
    map->params.rect = F7Rect();
    Terrain* terrain = TrnCreate(F7Rect(), 0);
    map->components[MapCompTerrain] = terrain;
    row.create(6144, 6144, 0, MapFormBloated, nullptr, map);
    ASSERT_TRUE(map->components[MapCompZones]);

    MapBloatContext context{};
    context.params = map->params;
    context.scratch = MapRecordNew(0);
    const std::vector<uint8_t> source = WriteSource({F7Def()}, {}, {F7Zone()});
    const std::u16string names = NameList({F7Def()});
    TArray<uint8_t> out;
    ASSERT_TRUE(row.bloat(MapFormBloated, 0, static_cast<uint32_t>(source.size()), source.data(), names.c_str(),
                          &context, nullptr, &out));
    ASSERT_TRUE(context.scratch->components[MapCompZones]);

    ASSERT_TRUE(row.import(MapFormBloated, u"m", 0, out.Count(), out.Data(), names.c_str(), nullptr, map));
    auto* z = static_cast<Zones*>(map->components[MapCompZones]);
    EXPECT_EQ(z->pop.zones.Count(), 1u);
    EXPECT_EQ(z->pop.terrain, terrain);

    LogLines log(2);
    // A refused import must leave the zones already in the slot untouched.
    EXPECT_FALSE(row.import(MapFormStripped, u"m", 0, out.Count(), out.Data(), names.c_str(), nullptr, map));
    EXPECT_EQ(log.Count("ZnImport: form 1 is not the Bloated form"), 1);
    EXPECT_EQ(map->components[MapCompZones], z);
    row.destroy(MapFormBloated, context.scratch);
    row.destroy(MapFormBloated, map);
    EXPECT_EQ(map->components[MapCompZones], nullptr);
    // The test created the terrain and frees it itself, after the zones that point to it. Clearing
    // the slot first leaves no dangling pointer in the record.
    map->components[MapCompTerrain] = nullptr;
    TrnDestroy(terrain);
    MapRecordFree(context.scratch);
    MapRecordFree(map);
}

}  // namespace
