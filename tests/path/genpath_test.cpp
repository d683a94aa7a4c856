// The path source the generated-terrain map carries: its bytes, and the path map the
// client builds from it when the map arrives, which the local server's character walks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "base/geom/crc.h"
#include "map/data/mapdata.h"
#include "map/mapfixture.h"
#include "map/terrain/trngenmap.h"
#include "map/terrain/trnrow.h"
#include "map/write/mapwritelayers.h"
#include "map/zones/znrow.h"
#include "map/zones/zones_internal.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathmap.h"
#include "path/pathmap/pathwalk.h"
#include "path/props/props_internal.h"
#include "path/spawnmodels.h"
#include "path/start/pathgenmap.h"
#include "path/start/pathstart.h"
#include "platform/file/file.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

TEST(GenPathSource, BytesAsTheBloatReadsThem) {
    const std::vector<uint8_t> want = {
        0x4C, 0x70, 0xFE, 0xEE,  // magic
        12,                      // version
        1, 0, 0, 0,              // source
        7, 2, 0,                 // start positions: two
        0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0,  // (1.5, -2)
        0, 0, 0, 0, 0, 0, 0x80, 0x44,     // (0, 1024)
        14, 4, 3, 2, 1, 0,                // checksum, not out of date
        255};
    EXPECT_EQ(MapWritePathSource({{1.5f, -2.0f}, {0.0f, 1024.0f}}, 0x01020304), want);
}

class GenPathMap : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        TrnInstallRow();
        ZnInstallRow();
        PathStartInstall();
    }
    void TearDown() override {
        if (map_) MapDataDestroy(map_);
        PathStartRemove();
        ZnRemoveRow();
        MapTest::TearDown();
    }
    // The map bloated and imported as the client's loader does.
    PathComponent* Load(const std::vector<uint8_t>& source) {
        TArray<uint8_t> bytes;
        if (!MapDataBloat(u"generated", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &bytes))
            return nullptr;
        if (map_) MapDataDestroy(map_);
        map_ = MapDataImport(0, u"generated", bytes.Count(), bytes.Data(), nullptr);
        return map_ ? static_cast<PathComponent*>(map_->components[MapCompPath]) : nullptr;
    }
    SpawnModels models_;
    Map* map_ = nullptr;
};

// Bloated as the client's loader does, the map's ground is walkable from the flood's
// seed to the local server's spawn point and on along a straight walk.
TEST_F(GenPathMap, TheGroundIsWalkableFromTheSpawn) {
    PathComponent* path = Load(TrnGenMapFile(2, 3, u"generated"));
    ASSERT_NE(path, nullptr);
    struct Case {
        PathPosition from;
        float dx, dy;
    };
    const Case cases[] = {{{0, 0, 0, 0}, 1, 0}, {{100, 200, 0, 0}, 1, 0}, {{100, 200, 0, 0}, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << ", " << c.from.y << ")");
        EXPECT_TRUE(PathIsOnMap(path, c.from));
        PathPosition out[9];
        const uint32_t n = PathMoveDirection(path, c.from, c.dx, c.dy, 1000.0f, false, 9, out);
        ASSERT_GE(n, 1u);
        // The walk is not cut short at the start: the hills are gentle here.
        const PathPosition& last = out[n - 1];
        EXPECT_GT((last.x - c.from.x) * c.dx + (last.y - c.from.y) * c.dy, 900.0f);
    }
}

// The map tool writes the same map as its maker, the built checksum stored (it builds
// the props' walk hulls from the deck and tuft models as a client does).
TEST_F(GenPathMap, TheMapToolStoresTheBuiltChecksum) {
    TempDir dir;
    const std::string file = dir.Native("hills.map");
    ASSERT_EQ(std::system((std::string(VLMAP_PATH) + " terrain " + file + " 2 0x2B000").c_str()), 0);
    char16_t name[3];
    FileIdToName(0x2B000, name);
    const std::vector<uint8_t> made = PathGenMapFile(2, 3, name);
    ASSERT_FALSE(made.empty());
    const std::string written = ReadWholeFile(file);
    EXPECT_TRUE(std::vector<uint8_t>(written.begin(), written.end()) == made);
}

// The map tool expands a map with the client's own rows: the loaded form it stores
// imports in the client as it is, with no component refused and no second expansion.
class GenPathToolRows : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        PathStartInstallMapRows();
    }
    void TearDown() override {
        PathStartRemoveMapRows();
        MapTest::TearDown();
    }
    static std::vector<uint8_t> Stream(const std::string& archivePath, uint32_t id, uint32_t stream,
                                       const std::vector<uint8_t>* put) {
        const std::u16string wide(archivePath.begin(), archivePath.end());
        uint32_t error = 0;
        HArchive archive = ArchiveOpen(wide.c_str(), FileFlagWrite, &error, nullptr);
        std::vector<uint8_t> out;
        if (!archive) return out;
        HFile file = FileOpenInArchive(archive, id, stream, put ? FileFlagWrite | FileFlagWaitWrite : FileFlagRead,
                                       &error);
        if (file && put) {
            FileWrite(file, put->data(), uint32_t(put->size()));
        } else if (file) {
            uint32_t size = 0;
            const void* data = FileReadAll(file, &size);
            if (data) out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            if (data) FileFreeBuffer(file, data);
        }
        if (file) HandleClose(file);
        HandleClose(archive);
        // Closed on disk before the tool opens it (the run's own archive stays open).
        ExeFileWaitClosed(wide.c_str());
        return out;
    }
};

TEST_F(GenPathToolRows, TheToolsLoadedFormImportsInTheClient) {
    TempDir dir;
    const std::string file = dir.Native("hills.map"), archive = dir.Native("data.dat");
    ASSERT_EQ(std::system((std::string(VLMAP_PATH) + " terrain " + file + " 2 0x2B000").c_str()), 0);
    const std::string source = ReadWholeFile(file);
    const std::vector<uint8_t> bytes(source.begin(), source.end());
    Stream(archive, 0x2B000, 0, &bytes);
    // The files the map names, as a client's archive holds them once they have arrived.
    char16_t texture[3];
    FileIdToName(MdlDeckTextureFileId, texture);
    const std::vector<uint8_t> deck = MdlWriteSource(MdlSampleDeckSource(texture));
    Stream(archive, MdlDeckFileId, 0, &deck);
    FileIdToName(MdlTuftTextureFileId, texture);
    const std::vector<uint8_t> tuft = MdlWriteSource(MdlSampleTuftSource(texture));
    Stream(archive, MdlTuftFileId, 0, &tuft);
    for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
        const std::vector<uint8_t> tile = TrnGenTileFile(k);
        Stream(archive, TrnGenTileFileIds[k], 0, &tile);
    }
    const std::string printed = dir.Native("info.txt");
    ASSERT_EQ(std::system((std::string(VLMAP_PATH) + " info " + archive + " 0x2B000 >" + printed + " 2>/dev/null").c_str()), 0)
        << ReadWholeFile(printed);
    EXPECT_EQ(ReadWholeFile(printed).substr(0, 27), "rect -3072 -3072 3072 3072\n");
    const std::vector<uint8_t> loaded = Stream(archive, 0x2B000, 1, nullptr);
    ASSERT_FALSE(loaded.empty());
    // The tiles' textures are not in this process's archive: their lines are not the import's.
    LogLines log(2);
    Map* map = MapDataImport(0, u"generated", uint32_t(loaded.size()), loaded.data(), nullptr);
    std::string lines;
    for (const std::string& line : log.Take())
        if (line.rfind("Terrain texture ", 0) != 0) lines += line + "\n";
    EXPECT_EQ(lines, "");
    EXPECT_NE(map, nullptr);
    if (map) {
        EXPECT_NE(map->components[MapCompZones], nullptr);
        EXPECT_NE(map->components[MapCompPath], nullptr);
        MapDataDestroy(map);
    }
}

// The served map's path source carries the checksum of the data the client builds from
// it, so the client's path map is current; any other stored value marks it stale.
TEST_F(GenPathMap, TheStoredChecksumMatchesTheBuiltData) {
    const std::vector<uint8_t> served = PathGenMapFile(2, 3, u"generated");
    ASSERT_FALSE(served.empty());
    uint32_t built = 0;
    ASSERT_TRUE(PathMapBuiltChecksum(u"generated", served, &built));
    EXPECT_NE(built, 0u);
    // The maker's file is the generated map with that checksum stored.
    EXPECT_EQ(served, TrnGenMapFile(2, 3, u"generated", {}, built));
    struct Case {
        uint32_t stored;
        uint32_t stale;
    };
    const Case cases[] = {{built, 0}, {0, 1}, {built ^ 0x80000000u, 1}, {built ^ 1u, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "stored " << c.stored << " built " << built);
        PathComponent* path = Load(TrnGenMapFile(2, 3, u"generated", {}, c.stored));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->data->stale, c.stale);
    }
}

// The built data's checksum read back from a Bloated chunk written by hand: the planes'
// and the obstacles' payloads count, the rest does not; a short chunk gives none.
TEST(GenPathChecksum, OfTheBuiltPlanesAndObstacles) {
    const std::vector<uint8_t> planes = {2, 0, 0, 0, 0xAA}, obstacles = {1, 2, 3};
    std::vector<uint8_t> chunk = {0x4C, 0x70, 0xFE, 0xEE, 12, 0, 0, 0, 1, 0, 0, 0};
    const auto sub = [&](uint8_t tag, const std::vector<uint8_t>& payload) {
        chunk.insert(chunk.end(), {tag, uint8_t(payload.size()), 0, 0, 0});
        chunk.insert(chunk.end(), payload.begin(), payload.end());
    };
    sub(7, {0, 0});
    sub(8, planes);
    sub(12, {0, 0});
    sub(13, obstacles);
    sub(14, {0, 0, 0, 0, 0});
    const uint32_t want = CrcCalc(0, planes.data(), uint32_t(planes.size())) ^
                          CrcCalc(0, obstacles.data(), uint32_t(obstacles.size()));
    uint32_t got = 0;
    ASSERT_TRUE(PathBloatedChecksum(uint32_t(chunk.size()), chunk.data(), &got));
    EXPECT_EQ(got, want);
    // Cut inside the obstacles' payload: no checksum.
    LogLines logs(2);
    EXPECT_FALSE(PathBloatedChecksum(uint32_t(chunk.size()) - 12, chunk.data(), &got));
    EXPECT_EQ(logs.Take().size(), 1u);
}

// The decks beside the spawn point are props whose tops are walk planes a route from
// the spawn climbs onto through a portal; the zones hold the ground-cover tuft.
TEST_F(GenPathMap, TheDecksBesideTheSpawnAreWalkPlanesAndTheTuftsGroundCover) {
    ASSERT_NE(Load(TrnGenMapFile(TrnGenMapChunks, 3, u"generated")), nullptr);
    auto* props = static_cast<PropsComponent*>(map_->components[MapCompProps]);
    auto* path = static_cast<PathComponent*>(map_->components[MapCompPath]);
    auto* zones = static_cast<Zones*>(map_->components[MapCompZones]);
    ASSERT_TRUE(props && path && zones);
    const std::vector<Vec2> places = MapProjectDeckPlaces();
    ASSERT_EQ(props->props.Count(), places.size());
    for (uint32_t k = 0; k < places.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(props->props[k]->position.x, places[k].x);
        EXPECT_EQ(props->props[k]->position.y, places[k].y);
        const uint32_t plane = PathGetPlane(path, k, 0);
        ASSERT_NE(plane, 0u);
        uint32_t prop = 99, sub = 99;
        ASSERT_TRUE(PathGetProp(path, plane, &prop, &sub));
        EXPECT_EQ(prop, k);
        PathPosition route[16];
        const uint32_t n = PathFindRoute(path, {MapProjectSpawn.x, MapProjectSpawn.y, 0, 0},
                                         {places[k].x, places[k].y, plane, 0}, 1e6f, 16, route);
        ASSERT_GE(n, 2u);
        EXPECT_EQ(route[n - 1].plane, plane);
    }
    const auto* tuft = zones->registry.textures.First();
    ASSERT_NE(tuft, nullptr);
    EXPECT_EQ(tuft->width, 8u);
    EXPECT_EQ(tuft->height, 8u);
}

}  // namespace
