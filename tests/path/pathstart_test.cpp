// The running client's path set-up: maps import and bloat their collision, path and
// outside-library components, and the map's queries reach them; removal leaves the
// neutral map as it was.
#include "path/start/pathstart.h"

#include <gtest/gtest.h>

#include "map/data/mapregistry.h"
#include "map/layer/maplayer.h"

namespace {

TEST(PathStart, InstallsEveryRowAndQueryAndRemovesThemAll) {
    const uint32_t components[] = {MapCompCollision, MapCompPath, MapCompOutsidePath};
    const void* neutralImport[3];
    for (int i = 0; i < 3; ++i) neutralImport[i] = reinterpret_cast<const void*>(MapRegistryRow(components[i]).import);
    const MapLayerOps neutral = MapLayer();

    PathStartInstall();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MapComponentRow& row = MapRegistryRow(components[i]);
        EXPECT_NE(reinterpret_cast<const void*>(row.import), neutralImport[i]);
        EXPECT_NE(row.bloat, nullptr);
    }
    // Both the path map's members and the bridge's are in the one table.
    EXPECT_NE(MapLayer().pathFindRoute, neutral.pathFindRoute);
    EXPECT_NE(MapLayer().pathMoveDirection, neutral.pathMoveDirection);
    EXPECT_NE(MapLayer().peIsLoaded, neutral.peIsLoaded);
    EXPECT_NE(MapLayer().peFindPath, neutral.peFindPath);

    PathStartRemove();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<const void*>(MapRegistryRow(components[i]).import), neutralImport[i]);
    EXPECT_EQ(MapLayer().pathFindRoute, neutral.pathFindRoute);
    EXPECT_EQ(MapLayer().peIsLoaded, neutral.peIsLoaded);
}

}  // namespace
