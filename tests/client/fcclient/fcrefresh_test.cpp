// A client whose archive holds a server's earlier content starts again against that
// server after its content changed: the changed file must be fetched and read back under
// its base id, the unchanged ones must not be fetched again. Real loopback sockets, the
// executive's timers and a real archive kept between the two starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/geom/crc.h"
#include "client/fcclient/fcapi.h"
#include "client/filedep/fcdep.h"
#include "client/filesrv/fcsrv.h"
#include "client/filesrv/fcloopback.h"
#include "client/filesrv/fcsrv_internal.h"
#include "peer/filecontent.h"
#include "peer/filepeer.h"
#include "platform/archive/archivefs.h"
#include "platform/exec/exe.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"

namespace {

FileBytes RefreshBytes(uint32_t size, uint8_t seed) {
    FileBytes b(size);
    for (uint32_t i = 0; i < size; ++i) b[i] = uint8_t((i % 31 < 20) ? 'a' + (i + seed) % 7 : i * seed);
    return b;
}

// Base ids on both sides of the clean-up pass's floor (8192), one needing another.
constexpr uint32_t kRefreshLow = 0x0F00, kRefreshHigh = 0x9000, kRefreshNeeded = 0x9100;

FileContent RefreshContent(const std::map<uint32_t, FileBytes>& files) {
    FileContent content;
    content.Add(kRefreshNeeded, files.at(kRefreshNeeded));
    content.Add(kRefreshHigh, files.at(kRefreshHigh), {kRefreshNeeded});
    content.Add(kRefreshLow, files.at(kRefreshLow));
    return content;
}

std::map<uint32_t, uint32_t> RefreshCrcs(const std::map<uint32_t, FileBytes>& files) {
    std::map<uint32_t, uint32_t> crcs;
    for (const auto& [base, bytes] : files) crcs[base] = CrcCalc(0, bytes.data(), uint32_t(bytes.size()));
    return crcs;
}

struct RefreshRun {
    std::vector<uint32_t> requested;      // file ids the client asked the server for
    std::map<uint32_t, uint32_t> read;    // base id -> CRC-32 of its bytes in the archive afterwards
};

// One start of the download client on the archive at path against a server with that
// content: every base id is asked for and the request must finish.
RefreshRun RefreshStart(const std::u16string& path, const FileContent& content) {
    FilePeerConfig config;
    config.dataChunk = 32768;
    content.Serve(&config);
    FilePeer peer(config, 0x7F000002);

    uint32_t error = 99;
    HArchive archive = ArchiveOpen(path.c_str(), FileFlagWrite, &error, nullptr);
    EXPECT_NE(archive, nullptr);
    RefreshRun run;
    if (!archive) return run;
    ArchiveFs* fs = FileArchiveFs(archive);

    const FcLoopback loopback(peer.Port(), 0x7F000002);
    FcSrvUseManualServiceForTest(true);
    FcSrvResetForTest();
    FcStartup(fs, false);

    const std::vector<uint32_t> bases = content.BaseIds();
    const FcRequestHandle handle = FcRequestFiles(bases.data(), uint32_t(bases.size()), 1);
    EXPECT_TRUE(FcLoopback::Await([&] { return FcRequestStatus(handle) == FcStatusFinished; }));
    FcStats stats{};
    EXPECT_TRUE(FcLoopback::Await([&] { return FcGetStats(&stats) == FcStateReady; }));
    peer.With([&](FilePeerSession* s) {
        if (s) run.requested = s->Requested();
    });
    for (const uint32_t base : bases) {
        ArchiveHeld held = nullptr;
        if (!ExeFileOpenEntry(fs, base, 0, FileFlagRead, &held)) continue;
        uint32_t size = 0;
        const auto* data = static_cast<const uint8_t*>(ExeFileGetEntryData(fs, base, 0, held, &size));
        run.read[base] = CrcCalc(0, data, size);
        ExeFileReleaseData(data);
        ExeFileReleaseEntry(fs, &held);
    }

    FcShutdown();
    FcSrvUseManualServiceForTest(false);
    FcSrvResetForTest();
    HandleClose(archive);
    ExeFileWaitClosed(path.c_str());
    return run;
}

TEST(FcRefresh, TheNextStartFetchesWhatTheServerChangedAndNothingElse) {
    struct Case {
        const char* name;
        uint32_t changed;  // base id whose bytes change for the second start, 0 for none
    };
    const Case cases[] = {
        {"unchanged", 0},
        {"a file the clean-up pass checks", kRefreshHigh},
        {"a file below the clean-up pass's floor", kRefreshLow},
        {"a file another one needs", kRefreshNeeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<uint32_t, FileBytes> files = {{kRefreshLow, RefreshBytes(2000, 3)},
                                               {kRefreshHigh, RefreshBytes(40000, 5)},
                                               {kRefreshNeeded, RefreshBytes(5000, 7)}};
        TempFolder folder;
        const std::u16string path = folder.Wide("data.vla");
        const RefreshRun first = RefreshStart(path, RefreshContent(files));
        EXPECT_EQ(first.read, RefreshCrcs(files));
        EXPECT_EQ(first.requested.size(), 4u) << "the list and three files";

        if (c.changed) files[c.changed] = RefreshBytes(uint32_t(files[c.changed].size() + 100), 11);
        const FileContent second = RefreshContent(files);
        FilePeerConfig served;
        const auto ids = second.Serve(&served);
        const RefreshRun again = RefreshStart(path, second);
        EXPECT_EQ(again.read, RefreshCrcs(files)) << "the archive holds the server's present content";
        std::vector<uint32_t> expected;
        if (c.changed) {
            expected.push_back(served.depFileId);
            for (const auto& [base, fileId] : ids)
                if (base == c.changed) expected.push_back(fileId);
        }
        std::vector<uint32_t> requested = again.requested;
        std::sort(requested.begin(), requested.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(requested, expected);
    }
}

// Served file ids follow the bytes: the same content gives the same ids, a changed file
// a new id and a new dependency list, and no id falls among the base ids.
TEST(FcRefresh, AServedFileIdFollowsItsBytes) {
    const auto serve = [](uint8_t seed) {
        FileContent content;
        content.Add(0x10, RefreshBytes(100, 1));
        content.Add(0x11, RefreshBytes(100, seed));
        content.Add(0x12, RefreshBytes(100, 1));  // the same bytes as 0x10
        FilePeerConfig config;
        auto ids = content.Serve(&config);
        ids.emplace_back(FcDepListBaseId, config.depFileId);
        return ids;
    };
    const auto a = serve(2), b = serve(2), c = serve(9);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], c[0]);
    EXPECT_NE(a[1].second, c[1].second);
    EXPECT_EQ(a[2], c[2]);
    EXPECT_NE(a[0].second, a[2].second) << "one id per base id";
    EXPECT_NE(a[3].second, c[3].second) << "the list changed with the file";
    for (const auto& [base, fileId] : a) {
        EXPECT_GE(fileId, FileContentVersionFirst);
        EXPECT_LT(fileId, 0x80000000u);
    }
}

}  // namespace
