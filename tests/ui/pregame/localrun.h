// A fixture for the client's whole way against the local server in one process: a
// fresh data archive as the default, the local server on a loopback port, the client
// set up for it (the first file-server name resolving to it) and the pregame flow's
// table; all put back afterwards. Tests add their own tables in SetUp and TearDown.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/download/dnapi.h"
#include "client/fcclient/fcapi.h"
#include "client/main/main.h"
#include "peer/filepeer.h"
#include "peer/gamethread.h"
#include "peer/localserver.h"
#include "platform/file/file.h"
#include "support/tempdir.h"
#include "text/strings/textcache.h"
#include "text/const/constmanifest.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/uipregame.h"

class LocalRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir_.Native("client.dat");
        uint32_t error = 0;
        archive_ = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr) << error;
        ArchiveSetDefault(archive_);
        LocalServerConfig config;
        config.game = gameRole_;
        config.port = 0;
        config.terrainChunks = terrainChunks_;
        config.terrainTilesListed = terrainTilesListed_;
        config.game.obstacles = obstacles_;
        config.servedOnly = servedOnly_;
        config.withheld = withheld_;
        if (characterData_) config.characterData = characterData_;
        server_ = std::make_unique<LocalServer>(config);
        ASSERT_NE(server_->Port(), 0u);
        clientsetup::Start(uint16_t(server_->Port()), &host_);
        FilePeerResolve({{1, {0x7F000001}}});
        UiPregameSetOps(&kPregame);
    }
    void TearDown() override {
        if (started_) game_.Run([] { MainOnShutdown(nullptr, nullptr); });
        if (downloads_) game_.Run([] { DnShutdown(); });
        server_.reset();
        FilePeerResolveReset();
        UiPregameSetOps(nullptr);
        clientsetup::Stop();
        HandleClose(archive_);
        // The test thread's own text context may still be loading a string file for an
        // earlier test that decoded texts here; it never updates again, so it lets go
        // of it before the wait for every file to close.
        TextCloseStringFiles();
        ExeFileWaitClosed(nullptr);
    }
    // The start-up window's download: the first manifest list, until it is in.
    void DownloadStartupFiles() {
        FcRequestHandle request = 0;
        game_.Run([&] {
            DnEnable(true);
            ASSERT_NE(DnStartup(FileArchiveFs(archive_), false), 0u);
            uint32_t count = 0;
            const uint32_t* ids = ConstGetManifest(0, &count);
            request = FcRequestFiles(ids, count, 1);
        });
        downloads_ = true;
        uint32_t status = 0;
        ASSERT_TRUE(game_.PollUntil([&] {
            game_.Run([&] {
                FcArchivePump();
                status = FcRequestStatus(request);
            });
            return status == FcStatusFinished;
        }, 15000));
    }
    // The start task with downloads already running (the start-up window has done its
    // part), then downloads on for the game view.
    void StartUi() {
        game_.Run([] { DnEnable(false); });
        clientsetup::RunStartTask(game_);
        started_ = true;
        game_.Run([] { DnEnable(true); });
    }
    // A stream of a file in the test's archive as stored, empty when absent.
    std::vector<uint8_t> Stored(uint32_t fileId, uint32_t stream = 0) {
        HFile file = FileOpenInArchive(archive_, fileId, stream, FileFlagRead, nullptr);
        if (!file) return {};
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        std::vector<uint8_t> out(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        FileFreeBuffer(file, data);
        HandleClose(file);
        return out;
    }

    TempDir dir_;
    HArchive archive_ = nullptr;
    std::unique_ptr<LocalServer> server_;
    PeerGameThread game_;
    MainHostOps host_{};
    bool started_ = false, downloads_ = false;
    uint32_t terrainChunks_ = 0;  // the server's map over a generated terrain when set
    bool terrainTilesListed_ = true;  // its tiles listed as the map's dependencies
    std::vector<GameRoleBox> obstacles_;  // walls on that map, which the server walks around
    uint32_t characterData_ = 0;  // the server's character's appearance word when set
    GameRoleConfig gameRole_;     // the game server's role (its defaults unless a test sets more)
    std::set<uint32_t> servedOnly_, withheld_;  // a file role holding part of the content

private:
    static bool NoPassword(char16_t*, uint32_t) { return false; }
    static void NoQuit() {}
    static constexpr UiPregameOps kPregame = {&NoPassword, &NoQuit};
};
