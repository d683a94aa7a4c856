// Shared fixture of the authentication tests: the connection layer started with
// GcStartup on a game thread against the loopback peer in the authentication
// server's role (found through the test resolver), a data archive of its own in a
// temporary folder for files 2 and 10, and helpers to read the events posted.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcconn_internal.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcsrv.h"
#include "client/login/gclogin.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "client/portal/gcportal.h"
#include "peer/authpeer.h"
#include "peer/gamethread.h"
#include "platform/exec/exe.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "platform/os/osdns.h"
#include "support/loglines.h"

namespace authtest {

inline uint32_t NoRead(void*, uint32_t) { return 0; }
inline void NoWrite(const void*, uint32_t) {}
inline uint32_t Seconds() { return 700000000; }
inline const GcAddrStore NoDisk{&NoRead, &NoWrite, &Seconds};

template <class T>
T As(const std::vector<uint8_t>& bytes, size_t at = 0) {
    T value{};
    EXPECT_GE(bytes.size(), at + sizeof value);
    if (bytes.size() >= at + sizeof value) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

inline std::u16string Units(const char16_t* text, size_t capacity) {
    std::u16string s;
    for (size_t k = 0; k < capacity && text[k]; ++k) s += text[k];
    return s;
}

class AuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_.events.clear();
        started_ = false;
        ParamReset();
        ParamInitFromText(u"");
        GcAuthSetAddressStore(&NoDisk);
        GcCmdSetSequenceForTest(0);
        GcLoginResetForTest();
        GcAuthResetForTest();
        GcPortalSetComponent(nullptr);
        DnsSetNetwork("velmora", "test");
        PeerResolveNames({{"Auth1.velmora.test.", {0x7F000001}}});
        AuthPeerRegister();
        uint32_t error = 0;
        // A fresh archive for every set-up, also when a test starts over.
        static uint32_t archives = 0;
        archivePath_ = folder_.Wide("data" + std::to_string(++archives) + ".vla");
        archive_ = ArchiveOpen(archivePath_.c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr);
        GcAuthSetArchive(archive_);
    }
    void TearDown() override {
        if (started_) game_.Run([] { GcShutdown(); });
        peer_.reset();
        AuthPeerRelease();
        GcConnResetForTest();
        // No login outlives its test: later suites read the account as logged out.
        GcLoginResetForTest();
        PeerResolveReset();
        GcAuthSetAddressStore(nullptr);
        GcAuthSetArchive(nullptr);
        GcAuthResetForTest();
        GcPortalUnload();
        GcPortalSetComponent(nullptr);
        if (archive_) HandleClose(archive_);
        archive_ = nullptr;
        ExeFileWaitClosed(archivePath_.c_str());
        ParamReset();
    }
    // The peer and the connection layer, polled until the peer's hello arrived.
    void Start(AuthPeerConfig config = {}, bool waitHello = true) {
        peer_ = std::make_unique<AuthPeer>(std::move(config));
        const uint16_t port = peer_->Port();
        game_.Run([port] { GcStartup(port); });
        started_ = true;
        if (waitHello) {
            ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtHello) >= 1; }));
        }
    }
    // Polls the game thread, flushing output each round as the interface does. The
    // bound is the game thread's generous one: a loaded machine with the sanitizers may
    // take seconds over a key exchange, and only a failing test waits it out.
    bool PollUntil(const std::function<bool()>& done, uint32_t timeoutMs = 20000) {
        return game_.PollUntil(
            [&] {
                game_.Run([] { GcFlushOutput(); });
                return done();
            },
            timeoutMs);
    }
    bool WaitPeer(uint32_t id, size_t count = 1) {
        return PollUntil([&] {
            size_t n = 0;
            for (uint32_t got : peer_->Ids()) n += got == id;
            return n >= count;
        });
    }
    size_t PeerCount(uint32_t id) {
        size_t n = 0;
        for (uint32_t got : peer_->Ids()) n += got == id;
        return n;
    }
    PeerMessage PeerLast(uint32_t id) {
        PeerMessage last{};
        for (const PeerMessage& m : peer_->Messages())
            if (m.id == id) last = m;
        return last;
    }
    std::vector<PeerEvent> Events(uint32_t code) {
        std::vector<PeerEvent> out;
        for (const PeerEvent& e : game_.events)
            if (e.code == code) out.push_back(e);
        return out;
    }
    // Codes of the login's events in order (10, 14, 15, 43, 51).
    std::vector<uint32_t> LoginCodes() {
        std::vector<uint32_t> codes;
        for (const PeerEvent& e : game_.events)
            if (e.code == GcEvtLogin || e.code == GcEvtAccountStatus || e.code == GcEvtLoginState) codes.push_back(e.code);
        return codes;
    }
    bool ArchiveHas(uint32_t id) { return FileArchiveHasStream(archive_, id, 0); }
    std::vector<uint8_t> ArchiveRead(uint32_t id, uint32_t stream = 0) {
        uint32_t error = 0;
        HFile file = FileOpenInArchive(archive_, id, stream, FileFlagRead, &error);
        if (!file) return {};
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        std::vector<uint8_t> bytes;
        if (data) bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        if (data) FileFreeBuffer(file, data);
        HandleClose(file);
        return bytes;
    }
    void ArchiveWrite(uint32_t id, const std::vector<uint8_t>& bytes, uint32_t stream = 0) {
        uint32_t error = 0;
        HFile file = FileOpenInArchive(archive_, id, stream, FileFlagWrite, &error);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }

    TempFolder folder_;
    std::u16string archivePath_;
    HArchive archive_ = nullptr;
    PeerGameThread game_;
    std::unique_ptr<AuthPeer> peer_;
    bool started_ = false;
};

}  // namespace authtest
