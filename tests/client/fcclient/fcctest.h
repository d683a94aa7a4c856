// Fixture of the file-content tests: the file-server fixture's fake clock and fake
// sockets whose far ends are the loopback peer's sessions, a real data archive in a
// temporary folder, and the file-content client started on it with manual timers.
// Files the peer serves are built with the project's compressor.
#pragma once
#include <string>
#include <vector>

#include "client/fcclient/fcapi.h"
#include "client/filesrv/fctest.h"
#include "platform/archive/archivefs.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"

namespace fctest {

using Words = std::vector<uint32_t>;

constexpr uint32_t kDepFileId = 0x3001;

class FcClientTest : public FcSrvTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the client and chooses the peer at 127.0.0.2 serving `config`.
    void Begin(FilePeerConfig config = {});
    // Delivers what the peer sent and runs the timers until nothing moves.
    void Settle();
    FilePeerSession& Peer() { return *sock_->session; }
    // Adds a file the peer serves: compressed (against `reference` when given).
    void Serve(uint32_t fileId, const FileBytes& content, const FileBytes* reference = nullptr, bool wrongCrc = false);
    // Request packets the peer received: their pairs.
    std::vector<std::vector<FcRequestPair>> RequestPackets();

    // Archive helpers.
    void Put(uint32_t id, const FileBytes& bytes, uint32_t stream = 0);
    void Link(uint32_t newId, uint32_t id) { ASSERT_TRUE(ExeFileLinkId(fs_, newId, id)); }
    FileBytes Get(uint32_t id, uint32_t stream = 0);
    bool Has(uint32_t id, uint32_t stream = 0) { return ExeFileHasStream(fs_, id, stream); }
    std::pair<uint32_t, uint32_t> Range(uint32_t id);
    // The dependency list (0, then per file: file id, base id, dependencies, 0) stored
    // as the server's list and linked to 4097.
    void PutList(const Words& words);
    // Every stream of the archive reads back whole.
    void ExpectArchiveConsistent();

    static FileBytes Bytes(const std::string& text) { return FileBytes(text.begin(), text.end()); }
    static FileBytes Pattern(size_t n, uint32_t seed);
    static FileBytes ListBytes(const Words& words);

    TempFolder folder_;
    std::u16string path_;
    HArchive archive_ = nullptr;
    ArchiveFs* fs_ = nullptr;
    FakeSock* sock_ = nullptr;
    bool fcStarted_ = false;
};

}  // namespace fctest
