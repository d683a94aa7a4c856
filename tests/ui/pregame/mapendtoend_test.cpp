// The map's whole way in one process against the local server: the game role names
// the map file in its instance entry, the client downloads the map's source from the
// file role into its data archive, the download expands it into the loaded form
// (stream 1), and the game view opens it as the current map.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "base/file/fileseam.h"
#include "client/download/dnapi.h"
#include "client/filedep/fcdep.h"
#include "client/main/main.h"
#include "game/host/mapops.h"
#include "graphics/image/grimage.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/env/envproject.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trngenmap.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trnstart.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trntile.h"
#include "map/write/mapwrite.h"
#include "model/write/mdlsample.h"
#include "peer/gamethread.h"
#include "peer/localserver.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"
#include "platform/file/file.h"
#include "support/loglines.h"
#include "support/tempdir.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistart.h"
#include "sound/core/sndcore.h"
#include "ui/pregame/uisound.h"

namespace {

std::string Lines(LogLines* log) {
    std::string text;
    for (const std::string& line : log->Take()) text += "\n  " + line;
    return text;
}

class MapEndToEnd : public LocalRunTest {
protected:
    void StartUi() {
        clientsetup::RunStartTask(game_);
        started_ = true;
        // Downloads from the local server's file role into the test's archive.
        game_.Run([&] {
            DnEnable(true);
            ASSERT_NE(DnStartup(FileArchiveFs(archive_), false), 0u);
        });
        downloads_ = true;
    }
    std::vector<uint8_t> Stream(uint32_t stream) { return Stored(kMapFileId, stream); }

    static constexpr uint32_t kMapFileId = 0x2B000;
};

TEST_F(MapEndToEnd, TheMapNamedAtEntryIsDownloadedExpandedAndOpened) {
    LogLines log(1);
    LogLines all;
    StartUi();
    bool loaded = false;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] { loaded = MapIsLoaded(); });
        return loaded;
    }, 15000)) << "step " << uint32_t(UiPregameGetStep()) << Lines(&all);
    char16_t name[3];
    FileIdToName(kMapFileId, name);
    // The file role was asked for the dependency list, the files the map names (its
    // props' and ground cover's models and textures, its shore's texture, listed as the
    // map's dependencies, the last listed first) and the map, nothing else.
    server_->Files().With([&](FilePeerSession* session) {
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(server_->BaseIds(session->Requested()),
                  (std::vector<uint32_t>{FcDepListBaseId, MdlTuftTextureFileId, MdlTuftFileId, MdlDeckTextureFileId,
                                         MdlDeckFileId, EnvProjectSkyTextureId, EnvProjectCloudTextureId,
                                         kMapFileId}));
    });
    EXPECT_EQ(Stream(0), MapWriteProjectMap(3, MapFormStripped, name)) << Lines(&all);
    // Its expansion is the loader's own, props and zones built from their downloaded models.
    game_.Run([&] {
        const std::vector<uint8_t> served = MapWriteProjectMap(3, MapFormStripped, name);
        TArray<uint8_t> bloated;
        ASSERT_TRUE(MapDataBloat(name, uint32_t(served.size()), served.data(), 0, MapFormBloated, nullptr, &bloated));
        EXPECT_EQ(Stream(1), std::vector<uint8_t>(bloated.Data(), bloated.Data() + bloated.Count()));
    });
    game_.Run([] {
        EXPECT_TRUE(GameMap().isLoaded());
        const MapRect r = GameMap().bounds();
        EXPECT_EQ(r.minX, -3072.0f);
        EXPECT_EQ(r.minY, -3072.0f);
        EXPECT_EQ(r.maxX, 3072.0f);
        EXPECT_EQ(r.maxY, 3072.0f);
        EXPECT_EQ(MapGetId(), 148u);
        EXPECT_EQ(MapGetCurrent()->params.pathId[0], 1u);
    });
    const std::vector<std::string> said = log.Take();
    const auto count = [&](const std::string& text) { return std::count(said.begin(), said.end(), text); };
    EXPECT_EQ(count("Map 148 loaded from file 0x02b000: 6144 x 6144"), 1);
    // No back end makes a device here: the game view says so once and the run goes on.
    EXPECT_EQ(count("Graphics: no device (no Direct3D 8 adapter)"), 1);
    // The character arrives inside the map and the scene driver runs on it.
    ASSERT_TRUE(game_.PollUntil([] { return UiPregameGetStep() == UiPregameStep::InGame; }, 10000));
    game_.PollFor(200);
    game_.Run([] { EXPECT_GT(MapGetCurrent()->viewCounter, 0u); });
    // Without a sound device the map's sounds are neither fetched nor looked for.
    game_.Run([] {
        ASSERT_TRUE(SndIsNullDevice());
        EXPECT_EQ(UiSoundAmbient(), nullptr);
        EXPECT_EQ(UiSoundMusicScript(), nullptr);
    });
    for (const std::string& line : all.Take()) EXPECT_EQ(line.find("not found"), std::string::npos) << line;
}

// The local server's map over a generated terrain: the client loads the terrain with
// the map, its heights as generated (within the codec's rounding), its tiles fetched.
class MapEndToEndTerrain : public MapEndToEnd {
protected:
    MapEndToEndTerrain() { terrainChunks_ = 2; }
    // Maps bring their terrain, and tile files open by name, as the client's start-up
    // installs both.
    void SetUp() override {
        FileInstallSeam();
        TrnStartInstall();
        MapEndToEnd::SetUp();
    }
    void TearDown() override {
        MapEndToEnd::TearDown();
        TrnStartRemove();
        FileSeamInstall(nullptr);
    }
    // Runs until the map is open and checks its terrain against what the server made:
    // the heights, and each tile's images and colour as served (not the solid white
    // substitute of a tile that failed). The file role's requests, in order, go out.
    void LoadAndCheckTheTerrain(LogLines* all, std::vector<uint32_t>* asked) {
        StartUi();
        bool loaded = false;
        ASSERT_TRUE(game_.PollUntil([&] {
            game_.Run([&] { loaded = MapIsLoaded(); });
            return loaded;
        }, 15000)) << "step " << uint32_t(UiPregameGetStep()) << Lines(all);
        char16_t name[3];
        FileIdToName(kMapFileId, name);
        EXPECT_EQ(Stream(0), TrnGenMapFile(2, 3, name));
        game_.Run([] {
            const MapRect r = GameMap().bounds();
            EXPECT_EQ(r.minX, -3072.0f);
            EXPECT_EQ(r.maxY, 3072.0f);
            auto* t = static_cast<Terrain*>(MapGetCurrent()->components[MapCompTerrain]);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(t->width, 64u);
            for (uint32_t k = 0; k < 64; k += 9)
                EXPECT_NEAR(*TrnPagedAt(&t->layers.heights, k, 63 - k), TrnGenHeight(2, 2, k, 63 - k), 4.0f) << k;
            EXPECT_EQ(t->tex.tileNames.size(), size_t{TrnGenTileCount});
            ASSERT_EQ(t->tex.tileSet.Count(), TrnGenTileCount);
            ASSERT_EQ(t->tex.tiles.Count(), TrnGenTileCount);
            for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
                char16_t tileName[3];
                FileIdToName(TrnGenTileFileIds[k], tileName);
                EXPECT_EQ(t->tex.tileNames[k], std::u16string(tileName));
                const std::vector<uint8_t> served = TrnGenTileFile(k);
                TrnTile want;
                ASSERT_TRUE(TrnTileRead(&want, served.data(), uint32_t(served.size())));
                const TrnTile* tile = t->tex.tiles[k];
                EXPECT_EQ(tile->colour, want.colour) << k;
                ASSERT_TRUE(tile->blend && tile->main) << "a tile came without its images";
                EXPECT_EQ(std::memcmp(tile->blend[0], want.blend[0], TrnBlendSize * TrnBlendSize), 0) << k;
                EXPECT_EQ(std::memcmp(tile->main[0], want.main[0], TrnTileSize * TrnTileSize), 0) << k;
                GrImageFree(want.main);
                GrImageFree(want.blend);
            }
        });
        server_->Files().With([&](FilePeerSession* session) {
            ASSERT_NE(session, nullptr);
            *asked = server_->BaseIds(session->Requested());
        });
    }
    static size_t Position(const std::vector<uint32_t>& asked, uint32_t id) {
        return size_t(std::find(asked.begin(), asked.end(), id) - asked.begin());
    }
};

// The server lists the tiles as the map's dependencies: they come first, so the map's
// expansion on arrival and its opening both find them, and no tile fails.
TEST_F(MapEndToEndTerrain, TheMapBringsItsGeneratedTerrain) {
    LogLines all;
    std::vector<uint32_t> asked;
    LoadAndCheckTheTerrain(&all, &asked);
    for (const uint32_t id : TrnGenTileFileIds) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), id), 1) << std::hex << id;
        EXPECT_LT(Position(asked, id), Position(asked, kMapFileId)) << std::hex << id;
    }
    for (const std::string& line : all.Take()) {
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
        EXPECT_EQ(line.find("failed to load"), std::string::npos) << line;
    }
}

// A server whose list names the map alone: the client asks for the files the map's
// terrain names once the map is in, before it opens the map.
class MapEndToEndTerrainUnlisted : public MapEndToEndTerrain {
protected:
    MapEndToEndTerrainUnlisted() { terrainTilesListed_ = false; }
};

TEST_F(MapEndToEndTerrainUnlisted, TheClientAsksForTheTilesBeforeItOpensTheMap) {
    LogLines log(1);
    LogLines all;
    std::vector<uint32_t> asked;
    LoadAndCheckTheTerrain(&all, &asked);
    for (const uint32_t id : TrnGenTileFileIds) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), id), 1) << std::hex << id;
        EXPECT_GT(Position(asked, id), Position(asked, kMapFileId)) << std::hex << id;
    }
    const std::vector<std::string> said = log.Take();
    EXPECT_EQ(std::count(said.begin(), said.end(), "Map 148: asking for the 3 files its terrain names"), 1);
}

}  // namespace
