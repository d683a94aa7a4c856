// The loopback test peer: a server on 127.0.0.1 that plays the servers' side of the
// message protocol. It reads the opening record and the client's public value,
// answers with a seed (or a malformed seed, or a refusal), keys its ciphers as the
// servers do and then exchanges messages through the client's tables with the
// directions swapped (the same channel id, role 1). The peer serves one client
// connection at a time, accepting the next when one ends; it runs its own thread and
// every public method is thread-safe.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "client/msg/msgchannel.h"

using PeerBytes = std::vector<uint8_t>;

struct PeerMessage {
    uint32_t id;
    PeerBytes record;  // the whole record buffer as the handler saw it, bound-sized
};

// A record that stands for wire bytes written as they are (a message laid out by
// hand), so that a reading shared by the client's and the peer's tables cannot pass.
constexpr uint32_t PeerWireMarker = 0xFFFFFFFFu;
PeerBytes PeerWire(const PeerBytes& wire);

// A loopback port on which nothing listens: connects to it are refused. The same port
// for the whole run, held so that nothing else can take it.
uint16_t PeerRefusingPort();

// The 20-byte cipher key a server derives: seed XOR the first bytes of A^b mod p.
void PeerExchangeKey(const PeerBytes& params, const PeerBytes& serverPrivate, const PeerBytes& publicValue,
                     const uint8_t seed[20], uint8_t key[20]);
// The default block and the server's private value of the shared protocol file.
PeerBytes PeerDefaultParams();
PeerBytes PeerDefaultPrivate();

// Registers the client's channel (channelId, 0) and the peer's mirror (channelId, 1)
// from one list of definitions each way; the peer's handlers record what arrives.
// clientHandler handles the client's incoming rows.
struct PeerTables {
    std::vector<const uint32_t*> toServer;   // definitions
    std::vector<uint32_t> toServerWords;
    std::vector<const uint32_t*> toClient;
    std::vector<uint32_t> toClientWords;
};
void PeerRegister(uint32_t channelId, const PeerTables& tables, MsgHandler clientHandler);
void PeerRelease(uint32_t channelId);
// The peer's mirror (channelId, 1) alone, for a channel whose client rows a client
// module registers itself.
void PeerRegisterServer(uint32_t channelId, const PeerTables& tables);
void PeerReleaseServer(uint32_t channelId);


struct PeerConfig {
    uint32_t channelId = 0;
    uint32_t openingBytes = 16;
    PeerBytes params = PeerDefaultParams();
    PeerBytes serverPrivate = PeerDefaultPrivate();
    uint32_t seedPacketLength = 22;  // another length sends a malformed seed packet
    bool refuse = false;             // answer with an error packet instead
    uint32_t refuseCode = 0;
    bool closeInExchange = false;    // close after the public value, answering nothing
    std::vector<PeerBytes> greeting;  // records packed after the seed, in the same write
    uint32_t address = 0x7F000001;    // host order; any 127.0.0.x
    uint16_t port = 0;                // 0: any free port
    // Called on the peer's thread for every message that arrives; the records it
    // answers are sent at once. Its answer `drop` closes the connection instead.
    std::function<std::vector<PeerBytes>(const PeerMessage&, bool* drop)> reply;
};

class TestPeer {
public:
    explicit TestPeer(PeerConfig config);
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    uint16_t Port() const { return port_; }
    // Queues a record (id first) for the peer to pack and send.
    void Send(PeerBytes record);
    // Waits until `count` messages arrived (or the peer's side failed); false on timeout.
    bool WaitMessages(size_t count, uint32_t timeoutMs);
    std::vector<PeerMessage> Messages();
    PeerBytes Opening();
    PeerBytes PublicValue();
    bool Failed();
    // Connections accepted so far (the peer serves one at a time).
    uint32_t Accepted();
    // Closes the current connection; the peer then waits for the next.
    void Drop();

    // The handler of every row the peer receives; the parameter is the peer.
    static uint32_t OnMessage(const void* record, void* parameter);

private:
    void Run();
    bool Handshake(int fd);
    void Pump(int fd);

    PeerConfig config_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PeerBytes> outgoing_;
    struct MsgConn* conn_ = nullptr;  // the peer thread's only
    PeerBytes wire_;                  // bytes the connection sent, not yet written
    std::vector<PeerMessage> messages_;
    PeerBytes opening_, public_;
    bool failed_ = false;
    bool drop_ = false;
    uint32_t accepted_ = 0;
    std::thread thread_;
};
