// The whole download path on its own threads: real loopback sockets to the peer, the
// store's and the dependency load's executive timers, a real archive. The dependency
// list and then the file arrive, are checked, written and the request finishes.
#include <gtest/gtest.h>

#include <cstring>

#include "base/compress/cmp.h"
#include "client/fcclient/fcapi.h"
#include "client/filedep/fcdep.h"
#include "client/filesrv/fcsrv.h"
#include "client/filesrv/fcloopback.h"
#include "client/filesrv/fcsrv_internal.h"
#include "peer/filepeer.h"
#include "platform/archive/archivefs.h"
#include "platform/exec/exe.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"

namespace {

// Compresses without a reference. The buffer starts at the content's size and is then cut to the
// length the compressor reports.
FilePeerFile Packed(uint32_t fileId, const FileBytes& content) {
    FileBytes packed(content.size());
    uint32_t size = 0;
    CmpCompress(packed.data(), &size, content.data(), uint32_t(content.size()), nullptr, 0, 0);
    packed.resize(size);
    return FilePeerMakeFile(fileId, content, packed);
}

TEST(FcLoop, AFileAndItsDependencyListArriveOverLoopbackSockets) {
    // File 0x9000 is base 0x4000 and needs nothing; file 0x9001 is base 0x4001 and needs 0x4000.
    // Dependencies are given as base ids, not file ids.
    const std::vector<uint32_t> list = {0, 0x9000, 0x4000, 0, 0x9001, 0x4001, 0x4000, 0};
    FileBytes listBytes(list.size() * 4);
    std::memcpy(listBytes.data(), list.data(), listBytes.size());
    FileBytes content(50000), dependency(3000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t((i % 97 < 60) ? 'a' + i % 5 : i >> 3);
    for (size_t i = 0; i < dependency.size(); ++i) dependency[i] = uint8_t(i * 13);
    FilePeerConfig config;
    config.depFileId = 0x3001;
    config.dataChunk = 32768;
    config.files[0x3001] = Packed(0x3001, listBytes);
    config.files[0x9000] = Packed(0x9000, dependency);
    config.files[0x9001] = Packed(0x9001, content);
    FilePeer peer(config, 0x7F000002);

    TempFolder folder;
    const std::u16string path = folder.Wide("data.vla");
    uint32_t error = 99;
    HArchive archive = ArchiveOpen(path.c_str(), FileFlagWrite, &error, nullptr);
    ASSERT_NE(archive, nullptr);
    ArchiveFs* fs = FileArchiveFs(archive);

    const FcLoopback loopback(peer.Port(), 0x7F000002);
    FcSrvUseManualServiceForTest(true);
    FcSrvResetForTest();
    FcStartup(fs, false);

    // Only 0x4001 is asked for. That 0x4000 arrives too shows that the client followed the
    // downloaded list.
    const uint32_t base = 0x4001;
    const FcRequestHandle handle = FcRequestFiles(&base, 1, 1);
    // The work runs on other threads, so the test waits for the status instead of driving the
    // steps itself.
    EXPECT_TRUE(FcLoopback::Await([&] { return FcRequestStatus(handle) == FcStatusFinished; }));
    auto read = [&](uint32_t id) {
        ArchiveHeld held = nullptr;
        if (!ExeFileOpenEntry(fs, id, 0, FileFlagRead, &held)) return FileBytes();
        uint32_t size = 0;
        const auto* data = static_cast<const uint8_t*>(ExeFileGetEntryData(fs, id, 0, held, &size));
        FileBytes out(data, data + size);
        ExeFileReleaseData(data);
        ExeFileReleaseEntry(fs, &held);
        return out;
    };
    EXPECT_EQ(read(0x4001), content);
    EXPECT_EQ(read(0x4000), dependency) << "the dependency came first";
    EXPECT_EQ(read(FcDepListBaseId), listBytes);
    FcStats stats{};
    // The counts are compared only after the client reports ready, and they come from the same
    // call that reported it.
    EXPECT_TRUE(FcLoopback::Await([&] { return FcGetStats(&stats) == FcStateReady; }));
    // Three records: the list, the dependency and the requested file. The byte total adds up the
    // compressed sizes that were sent, not the sizes after unpacking.
    EXPECT_EQ(stats.created, 3u);
    EXPECT_EQ(stats.totalBytes, uint32_t(config.files[0x3001].data.size() + config.files[0x9000].data.size() +
                                         config.files[0x9001].data.size()));

    // The client stops before its archive is closed, and the wait ends before the temporary folder
    // is removed at the end of the scope.
    FcShutdown();
    FcSrvUseManualServiceForTest(false);
    FcSrvResetForTest();
    HandleClose(archive);
    ExeFileWaitClosed(path.c_str());
}

}  // namespace
