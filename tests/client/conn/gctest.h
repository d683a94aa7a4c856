// Shared fixture of the connection-layer tests: the game thread, the authentication
// protocol's stand-in (its connection life and check, over a test channel 3 whose
// message 20 is a command request and 3 the "done" reply), a test command of each
// server kind, and a fake executive that records connects without sockets.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcconn_internal.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/conn/gcsrv.h"
#include "client/msg/msgconn.h"
#include "client/msg/msgdef.h"
#include "client/msg/msgdh.h"
#include "client/msg/msgpack.h"
#include "peer/gamethread.h"
#include "peer/msgpeer.h"
#include "platform/exec/exe.h"
#include "platform/exec/exesock.h"
#include "platform/os/osdns.h"
#include "support/loglines.h"

namespace gctest {

// GcTest brings the connection layer up on a game thread, and Start gives it the port once a peer
// is listening. AuthStandIn::Callback then follows each authentication connection: a connect
// creates the MsgConn, OnHandshake makes it the active one, and a close or release clears it.
// TestCmd sends over that active connection, and the reply passes through OnDone to the command
// layer, whose completion lands in g_finished. The state is static and outlives a test, so SetUp
// and TearDown have to reset it.
constexpr uint32_t AuthChannel = 3;
constexpr char AuthHost[] = "Auth1.velmora.test";

#pragma pack(push, 1)
// Three packed words, 12 bytes, matching RequestDef and the word count of 3 registered in SetUp.
// The sequence is what the reply must carry back.
struct RequestRecord {
    uint32_t id = 20;
    uint32_t sequence;
    uint32_t value;
};
struct DoneRecord {
    uint32_t id = 3;
    uint32_t sequence;
    uint32_t result;
};
#pragma pack(pop)

inline PeerBytes RecordBytes(const void* record, size_t size) {
    const auto* b = static_cast<const uint8_t*>(record);
    return PeerBytes(b, b + size);
}
// The bytes must hold at least sizeof(T) and T must be trivially copyable; memcpy avoids reading
// through a misaligned pointer.
template <class T>
T RecordOf(const PeerBytes& bytes) {
    T record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}
inline ExeNetAddr Loopback(uint32_t last, uint16_t port) {
    ExeNetAddr a{};
    a.family = ExeAddrFamilyInet;
    // The port is stored in network byte order by swapping its two bytes: port 1 becomes 0x0100.
    a.port = uint16_t((port >> 8) | (port << 8));
    // The last octet goes into the top byte: 2 gives 0x0200007F, which lies in little-endian
    // memory as 7F 00 00 02, that is 127.0.0.2.
    a.address = 0x0000007Fu | (last << 24);
    return a;
}

// The authentication protocol's connection life, as that module keeps it.
struct AuthStandIn {
    static inline MsgConn* active = nullptr;
    static inline uint32_t activeId = 0;
    // Raised when a connection is created and lowered when its handshake ends either way; Check
    // reports busy while it is not zero.
    static inline int exchanging = 0;
    // Holds only the newest connection, so OnHandshake picks the right one only while a single
    // handshake runs at a time.
    static inline MsgConn* connecting = nullptr;
    static inline uint32_t connectingId = 0;

    static void OnHandshake(void*, uint32_t code) {
        --exchanging;
        // A failed handshake leaves active as it was, so commands cannot send over a connection
        // without keys.
        if (code == 0) active = connecting, activeId = connectingId;
    }
    // The slot belongs to the socket: the connect case stores its MsgConn there, and the later
    // events find it again through the same pointer.
    static uint32_t Callback(uint32_t event, ExeSocket* socket, uint32_t count, const void* data, void** slot) {
        switch (event) {
            case GcSrvFailed: {
                // An all-zero address replaces the remembered one, so an address that failed is
                // not kept for the next connect.
                const ExeNetAddr zero{};
                GcAuthRememberAddress(&zero);
                return 1;
            }
            case GcSrvConnected: {
                // With a connection already active the new one is turned down and its slot is not
                // written, which is why the cases below allow for an empty slot.
                if (active) return 0;
                GcConnRecord record;
                // Copied out because the event data is raw bytes with no promise of alignment.
                std::memcpy(&record, data, sizeof record);
                EXPECT_EQ(count, sizeof record);
                uint32_t length = 0;
                const uint8_t* params = MsgDhParams(&length);
                connecting = MsgConnCreate(MsgSocketFromExe(socket), AuthChannel, &OnHandshake, length, params, 20,
                                           record.random);
                connectingId = record.connectionId;
                *slot = connecting;
                ++exchanging;
                GcAuthRememberAddress(&record.address);
                return 1;
            }
            case GcSrvClosed:
                // The comparison keeps the close of some other connection from clearing the active
                // one. With both pointers null it only clears what is already clear.
                if (*slot == active) active = nullptr, activeId = 0;
                return 1;
            case GcSrvReleased:
                // Cleared before the destroy, so active never points at a freed connection, even
                // if no close event came first.
                if (*slot == active) active = nullptr, activeId = 0;
                if (*slot) MsgConnDestroy(static_cast<MsgConn*>(*slot), false);
                return 1;
            case GcSrvData:
                return *slot ? MsgConnOnReceive(static_cast<MsgConn*>(*slot), data, count, nullptr) : 0;
        }
        return 1;
    }
    // Three answers: 0 with the id filled in when connected, -1 while a handshake runs, otherwise
    // the last authentication status. The id is written only in the first case.
    static int32_t Check(uint32_t* id) {
        if (active) {
            *id = activeId;
            return 0;
        }
        return exchanging ? -1 : GcConnAuthStatus();
    }
    static uint32_t OnDone(const void* record, void*) {
        const DoneRecord r = RecordOf<DoneRecord>(RecordBytes(record, sizeof(DoneRecord)));
        // The sequence in the reply picks the waiting command, and the result becomes what its
        // Complete sees.
        GcCmdReplyDone(r.sequence, r.result);
        return 1;
    }
    static inline const GcAuthProtocol protocol{&Callback, &Check};
};

constexpr uint32_t RequestDef[] = {20, MsgU32, MsgU32};
constexpr uint32_t DoneDef[] = {3, MsgU32, MsgU32};

// One finished command as the tests see it.
struct Finished {
    uint32_t sequence;
    uint32_t result;
    bool operator==(const Finished&) const = default;
};
inline std::vector<Finished> g_finished;
inline std::vector<size_t> g_finishedAtSend;  // completions seen when each request went out

// A request to the authentication server carrying `value`.
class TestCmd : public GcCmd {
public:
    explicit TestCmd(uint32_t value, uint32_t kind = 4) : GcCmd(kind, GcServerAuth), value_(value) {}
    // Needs an active connection, since the record is packed straight onto it. The completion
    // count is taken before sending, so tests can tell whether a request waited for earlier ones.
    void Send() override {
        g_finishedAtSend.push_back(g_finished.size());
        RequestRecord r;
        r.sequence = sequence;
        r.value = value_;
        MsgSendPacked(AuthStandIn::active, sizeof r, &r);
        // Without this flush the packed request would stay in the connection's buffer, as the
        // authentication connection is given no flush list here.
        MsgConnFlush(AuthStandIn::active);
    }
    void Complete() override {
        g_finished.push_back({sequence, result});
        GcPostEvent(GcEvtAccountText, 0, &result, sizeof result);
    }

private:
    uint32_t value_;
};

// Opens the game connection, as the game-connect command does.
class GameCmd : public GcCmd {
public:
    GameCmd(ExeNetAddr address, PeerBytes opening) : GcCmd(16, GcServerGame), address_(address), opening_(opening) {}
    // Returns 0 without touching the network while a game connection is pending or open, and 1
    // once the connect has begun. The sequence goes along so that the outcome can be matched to
    // this command.
    uint32_t Start() override {
        if (GcGameConnectPending() || GcGetGameConn()) return 0;
        GcGameConnect(sequence, &address_, uint32_t(opening_.size()), opening_.data());
        return 1;
    }
    // Empty because connecting is the whole job of this command.
    void Send() override {}
    void Complete() override {
        g_finished.push_back({sequence, result});
        GcPostEvent(GcEvtGameConnect, 0, &result, sizeof result);
    }

private:
    ExeNetAddr address_;
    PeerBytes opening_;
};

// No disk copy of the remembered address: tests leave the data archive alone.
inline uint32_t NoRead(void*, uint32_t) { return 0; }
inline void NoWrite(const void*, uint32_t) {}
// A fixed time keeps the age of a remembered address the same on every run.
inline uint32_t Seconds() { return 700000000; }
inline const GcAddrStore NoDisk{&NoRead, &NoWrite, &Seconds};

// The connection layer started on a game thread, shut down and idle at the end.
class GcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the layer starts, so that no address is read from or written to disk.
        GcAuthSetAddressStore(&NoDisk);
        g_finished.clear();
        g_finishedAtSend.clear();
        // The next command gets sequence 1, the number tests expect in g_finished.
        GcCmdSetSequenceForTest(0);
        DnsSetNetwork("velmora", "test");
        PeerTables auth;
        auth.toServer = {RequestDef};
        auth.toServerWords = {3};
        auth.toClient = {DoneDef};
        auth.toClientWords = {3};
        PeerRegister(AuthChannel, auth, &AuthStandIn::OnDone);
        GcSrvSetAuthProtocol(&AuthStandIn::protocol);
        game_.Run([] {
            GcGameTablesRegister();
            GcSrvRegister();
        });
    }
    // Separate from SetUp because the port is known only after the test has created its peer.
    void Start(uint16_t port) {
        game_.Run([port] { GcConnInit(port); });
    }
    // Starts a loopback game server with these opening bytes and connects the game
    // connection to it (127.0.0.2).
    void ConnectGamePeer(std::unique_ptr<TestPeer>* peer, const PeerBytes& opening) {
        PeerConfig config;
        config.channelId = GcGameChannel;
        config.openingBytes = uint32_t(opening.size());
        config.address = 0x7F000002;
        *peer = std::make_unique<TestPeer>(config);
        Start((*peer)->Port());
        game_.Run([&opening] {
            new GameCmd(Loopback(2, 1), opening);
            GcCmdPump();
        });
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
        ASSERT_NE(GcGetGameConn(), nullptr);
    }
    void TearDown() override {
        game_.Run([] {
            // Commands go first so that none is left waiting on a connection, then the layer stops
            // and the remaining sockets are closed.
            GcCmdDestroyAll();
            GcConnShutdown();
            GcSrvCloseAll();
        });
        // The closes come back as events until the context is gone.
        game_.PollFor(20);
        game_.Run([] {
            // Runs after the polling above, so close events still find their contexts and the
            // registered protocol.
            GcSrvReleaseAll();
            GcSrvUnregister();
        });
        GcConnWaitIdle();
        GcGameTablesRelease();
        PeerRelease(AuthChannel);
        GcSrvSetAuthProtocol(nullptr);
        GcAuthSetAddressStore(nullptr);
        GcConnResetForTest();
        PeerResolveReset();
        // These pointers are static and would otherwise carry a destroyed connection into the next
        // test.
        AuthStandIn::active = AuthStandIn::connecting = nullptr;
        AuthStandIn::exchanging = 0;
    }

    PeerGameThread game_;
};

}  // namespace gctest
