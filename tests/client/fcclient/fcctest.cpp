/*
 * Drives the client against a fake peer step by step, so that a test decides when timers run and
 * when bytes arrive. SetUp opens an archive in a temporary folder, Begin starts the client on it
 * and connects one fake socket, and Settle carries traffic until both sides are quiet. Peer, Serve
 * and Settle need the socket and work only after Begin, while the archive helpers can fill the
 * archive before it.
 */
#include "client/fcclient/fcctest.h"

#include <cstring>

#include "base/compress/cmp.h"
#include "client/filedep/fcdep.h"
#include "platform/file/filelayer.h"

namespace fctest {

void FcClientTest::SetUp() {
    FcSrvTest::SetUp();
    path_ = folder_.Wide("data.vla");
    uint32_t error = 99;
    archive_ = ArchiveOpen(path_.c_str(), FileFlagWrite, &error, nullptr);
    ASSERT_NE(archive_, nullptr);
    fs_ = FileArchiveFs(archive_);
    FcUseManualTimersForTest(true);
}

void FcClientTest::TearDown() {
    // The client works on fs_, so it stops before the archive is closed. The wait lets the file
    // close before the temporary folder goes away with the fixture.
    if (fcStarted_) FcShutdown();
    FcUseManualTimersForTest(false);
    if (archive_) {
        HandleClose(archive_);
        ExeFileWaitClosed(path_.c_str());
    }
    FcSrvTest::TearDown();
}

void FcClientTest::Begin(FilePeerConfig config) {
    config.depFileId = kDepFileId;
    net_.Serve(2, 6112, config);
    FilePeerResolve({{1, {Loop(2)}}});
    FcStartup(fs_, false);
    fcStarted_ = true;
    WaitLookups();
    auto pending = net_.Pending(2);
    ASSERT_EQ(pending.size(), 1u);
    sock_ = pending[0];
    // Completing the connection comes first; Deliver then hands over what the peer has sent, from
    // which the client chooses its server.
    net_.Complete(sock_);
    net_.Deliver(sock_);
    if (config.answerHello) {
        ASSERT_EQ(CurrentHost(), 2u);
    }
}

void FcClientTest::Settle() {
    for (int round = 0; round < 100; ++round) {
        // Timers run first so that anything they send can be answered in the same round. New
        // output goes behind the bytes already held, which keeps the stream in order, and 100
        // rounds bound an exchange that never ends.
        FcRunTimersForTest();
        if (sock_->state != FakeSock::Open || sock_->shut) {
            net_.Pump();
            return;
        }
        FileBytes out = sock_->session->TakeOutput();
        if (out.empty() && sock_->held.empty()) return;
        sock_->held.insert(sock_->held.end(), out.begin(), out.end());
        net_.Deliver(sock_);
        net_.Pump();
    }
    ADD_FAILURE() << "the exchange never settled";
}

void FcClientTest::Serve(uint32_t fileId, const FileBytes& content, const FileBytes* reference, bool wrongCrc) {
    FileBytes packed(content.size());
    uint32_t size = 0;
    CmpCompress(packed.data(), &size, content.data(), uint32_t(content.size()), reference ? reference->data() : nullptr,
                reference ? uint32_t(reference->size()) : 0, 0);
    packed.resize(size);
    Peer().config_.files[fileId] = FilePeerMakeFile(fileId, content, packed, wrongCrc);
}

std::vector<std::vector<FcRequestPair>> FcClientTest::RequestPackets() {
    std::vector<std::vector<FcRequestPair>> out;
    for (const FilePeerPacket& p : Peer().Packets()) {
        if (p.type != 3) continue;
        // Four bytes of header precede pairs of 8 bytes: a packet of 132 bytes holds (132 - 4) / 8
        // = 16 pairs.
        std::vector<FcRequestPair> pairs((p.bytes.size() - 4) / 8);
        std::memcpy(pairs.data(), p.bytes.data() + 4, pairs.size() * 8);
        out.push_back(pairs);
    }
    return out;
}

void FcClientTest::Put(uint32_t id, const FileBytes& bytes, uint32_t stream) {
    ArchiveHeld held = nullptr;
    ExeFileWriteEntry(fs_, id, stream, bytes.data(), uint32_t(bytes.size()), 0, &held);
    ExeFileReleaseEntry(fs_, &held);
}

FileBytes FcClientTest::Get(uint32_t id, uint32_t stream) {
    ArchiveHeld held = nullptr;
    // A missing entry and one without data both come back empty. The data is released before the
    // entry it was read from.
    if (!ExeFileOpenEntry(fs_, id, stream, FileFlagRead, &held)) return {};
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(ExeFileGetEntryData(fs_, id, stream, held, &size));
    FileBytes out(data, data + size);
    if (data) ExeFileReleaseData(data);
    ExeFileReleaseEntry(fs_, &held);
    return out;
}

std::pair<uint32_t, uint32_t> FcClientTest::Range(uint32_t id) {
    uint32_t lo = 0, hi = 0;
    if (!ExeFileGetInfo(fs_, id, &lo, &hi)) return {0, 0};
    return {lo, hi};
}

FileBytes FcClientTest::ListBytes(const Words& words) {
    FileBytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

void FcClientTest::PutList(const Words& words) {
    Put(kDepFileId, ListBytes(words));
    Link(FcDepListBaseId, kDepFileId);
}

void FcClientTest::ExpectArchiveConsistent() {
    TArray<ArchiveStreamRecord> records;
    ExeFileListStreams(fs_, &records);
    for (const ArchiveStreamRecord& r : records) {
        // Get returns nothing for an empty stream as well, so only streams with a recorded length
        // can count as damaged.
        if (!r.length) continue;
        EXPECT_FALSE(Get(r.smallestId, r.stream).empty()) << "damaged: id " << r.smallestId << " stream " << int(r.stream);
    }
}

FileBytes FcClientTest::Pattern(size_t n, uint32_t seed) {
    FileBytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Repetitive enough to compress, varied enough to differ per seed.
        b[i] = uint8_t((i % 61 < 40) ? 'a' + (i % 7) : (x >> 24));
    }
    return b;
}

}  // namespace fctest
