// The map's whole way in one process against the local server: the game role names
// the map file in its instance entry, the client downloads the map's source from the
// file role into its data archive, the download expands it into the loaded form
// (stream 1), and the game view opens it as the current map.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "client/download/dnapi.h"
#include "client/main/main.h"
#include "game/host/mapops.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/write/mapwrite.h"
#include "peer/gamethread.h"
#include "peer/localserver.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"
#include "platform/file/file.h"
#include "support/loglines.h"
#include "support/tempdir.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistart.h"

namespace {

bool NoPassword(char16_t*, uint32_t) { return false; }
void NoQuit() {}
const UiPregameOps kPregame = {&NoPassword, &NoQuit};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Lines(LogLines* log) {
    std::string text;
    for (const std::string& line : log->Take()) text += "\n  " + line;
    return text;
}

class MapEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t error = 0;
        archive_ = ArchiveOpen(Wide(dir_.Native("client.dat")).c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr) << error;
        ArchiveSetDefault(archive_);
        LocalServerConfig config;
        config.port = 0;
        server_ = std::make_unique<LocalServer>(config);
        ASSERT_NE(server_->Port(), 0u);
        clientsetup::Start(uint16_t(server_->Port()), &host_);
        // The first file-server name resolves to the local server.
        FilePeerResolve({{1, {0x7F000001}}});
        UiPregameSetOps(&kPregame);
    }
    void TearDown() override {
        if (started_) game_.Run([] { MainOnShutdown(nullptr, nullptr); });
        if (downloads_) DnShutdown();
        server_.reset();
        FilePeerResolveReset();
        UiPregameSetOps(nullptr);
        clientsetup::Stop();
        HandleClose(archive_);
        ExeFileWaitClosed(nullptr);
    }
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
    std::vector<uint8_t> Stream(uint32_t stream) {
        HFile file = FileOpenInArchive(archive_, kMapFileId, stream, FileFlagRead, nullptr);
        if (!file) return {};
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        std::vector<uint8_t> out(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        FileFreeBuffer(file, data);
        HandleClose(file);
        return out;
    }

    static constexpr uint32_t kMapFileId = 0x2B000;
    TempDir dir_;
    HArchive archive_ = nullptr;
    std::unique_ptr<LocalServer> server_;
    PeerGameThread game_;
    MainHostOps host_{};
    bool started_ = false, downloads_ = false;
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
    // The file role was asked for the dependency list and the map, nothing else.
    server_->Files().With([](FilePeerSession* session) {
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->Requested(), (std::vector<uint32_t>{0x3001, kMapFileId}));
    });
    EXPECT_EQ(Stream(0), MapWriteMinimal(3, MapFormStripped, name)) << Lines(&all);
    EXPECT_EQ(Stream(1), MapWriteMinimal(3, MapFormBloated, name));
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
    EXPECT_EQ(log.Count("Map 148 loaded from file 0x02b000: 6144 x 6144"), 1);
    // The character arrives inside the map and the scene driver runs on it.
    ASSERT_TRUE(game_.PollUntil([] { return UiPregameGetStep() == UiPregameStep::InGame; }, 10000));
    game_.PollFor(200);
    game_.Run([] { EXPECT_GT(MapGetCurrent()->viewCounter, 0u); });
}

}  // namespace
