/*
 * Mirrors message tables for both roles and runs a TCP listener on its own thread: Run accepts a
 * client, Handshake trades key material and builds the keyed connection, and Pump moves messages
 * until either side ends. Outgoing bytes take a detour: the connection's send callback appends
 * them to wire_, and the peer thread writes that buffer to the socket. Incoming messages reach
 * OnMessage, which records them and queues the reply function's answers for Pump. Tables must be
 * registered before a client connects, because the size of a recorded message comes from them.
 */
#include "peer/msgpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/crypto/bignum.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/msg/msg_internal.h"
#include "client/msg/msgdef.h"
#include "client/msg/msgpack.h"
#include "text/rules/cryptrand.h"

namespace {

constexpr char DefaultParamsHex[] =
    "0100000002000000cf9e729ea29540408516e84eee364b3579f3e630a9f22059c550adbab2d6e241c5b7eea0d3f6d2dadd4f01fee5b19d583d6a61dab31bda3771babbf7927872dc4246aa73e89b63fae03bfcfeab9817d3a37c4c83ab1ef97af762dfb95b2bcb09f400375a76bdb2e4232c4f8c9cbf2286cf559a44df5fadad"
    "d44cefba6db996b5";
constexpr char DefaultPrivateHex[] =
    "4692833b77c6ef3b563f76a86b1de4dad7f273ad97f7549c836e5a9c37ce3d53245790ee00f98c5553acc4a9864f3e7159eeb652cc8667c8a103d300740cd747";

// Two digits make one byte, so "4692" gives 0x46, 0x92; an odd last digit is dropped.
PeerBytes FromHex(const char* hex) {
    PeerBytes out;
    for (size_t k = 0; hex[k] && hex[k + 1]; k += 2) out.push_back(uint8_t(std::stoul(std::string(hex + k, 2), nullptr, 16)));
    return out;
}

// Record bounds of what the peer receives, per channel and id.
std::mutex g_boundsLock;
// Filled by the registering thread and read by the peer's thread in OnMessage, hence the lock.
std::map<uint32_t, std::map<uint32_t, uint32_t>> g_bounds;

// Everything the peer's connection sends collects here until the peer writes it.
uint32_t CollectSend(void* socket, const void* data, uint32_t length) {
    auto* out = static_cast<PeerBytes*>(socket);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    return 1;
}
void NoClose(void*) {}
const MsgSocketOps g_collectOps{CollectSend, NoClose, NoClose};

// Waits in 10 ms slices so that a stop is noticed while the client is silent. False means a stop,
// a closed socket or a read error; n = 0 succeeds at once.
bool ReadExactly(int fd, uint8_t* out, size_t n, const std::atomic<bool>* stop) {
    size_t done = 0;
    while (done < n && !*stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        const ssize_t got = read(fd, out + done, n - done);
        if (got <= 0) return false;
        done += size_t(got);
    }
    return done == n;
}

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a write to
// a closed connection into a false return instead of a signal that ends the process.
bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n) {
        const ssize_t put = send(fd, data, n, MSG_NOSIGNAL);
        if (put <= 0) return false;
        data += put;
        n -= size_t(put);
    }
    return true;
}

// Packs a record by the peer's table, or writes a PeerWire record's bytes as they are.
void PackOrWrite(MsgConn* conn, const PeerBytes& record) {
    // A record too short to hold an id keeps id 0 and so takes the packing path.
    uint32_t id = 0;
    if (record.size() >= 4) std::memcpy(&id, record.data(), 4);
    if (id == PeerWireMarker) MsgConnWrite(conn, uint32_t(record.size() - 4), record.data() + 4);
    else MsgSendPacked(conn, uint32_t(record.size()), record.data());
}

}  // namespace

PeerBytes PeerWire(const PeerBytes& wire) {
    // Sized once and copied into: GCC 12 at -O3 reports a false out-of-bounds copy inside
    // vector::insert when it inlines the growth of the 4-byte marker.
    PeerBytes record(4 + wire.size(), 0xFF);
    // The first four bytes keep their 0xFF fill, which reads as PeerWireMarker in either byte
    // order.
    std::copy(wire.begin(), wire.end(), record.begin() + 4);
    return record;
}

PeerBytes PeerDefaultParams() { return FromHex(DefaultParamsHex); }
PeerBytes PeerDefaultPrivate() { return FromHex(DefaultPrivateHex); }

void PeerExchangeKey(const PeerBytes& params, const PeerBytes& serverPrivate, const PeerBytes& publicValue,
                     const uint8_t seed[20], uint8_t key[20]) {
    // The modulus is the 64 bytes after the block's first 8, so params must hold at least 72
    // bytes.
    BigNum p(64, params.data() + 8), b(uint32_t(serverPrivate.size()), serverPrivate.data());
    BigNum a(uint32_t(publicValue.size()), publicValue.data()), shared;
    BigNumModExp(&shared, &a, &b, &p);
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(BigNumGetBytes(&shared, &size));
    // A shared value shorter than 20 bytes counts as zero beyond its end, leaving those seed bytes
    // unchanged. For example, seed 0x5A with shared byte 0x0F gives key byte 0x55.
    for (uint32_t k = 0; k < 20; ++k) key[k] = seed[k] ^ (k < size ? bytes[k] : 0);
}

// Definitions and word counts are paired by index, so both vectors of a direction need the same
// length. What the client sends becomes the peer's incoming rows, all handled by OnMessage. The
// first word of a definition is its message id; if an id is registered again, its earlier bound
// stays.
void PeerRegisterServer(uint32_t channelId, const PeerTables& t) {
    std::vector<MsgOutEntry> peerOut;
    std::vector<MsgInEntry> peerIn;
    std::map<uint32_t, uint32_t> bounds;
    for (size_t k = 0; k < t.toServer.size(); ++k) {
        peerIn.push_back({t.toServer[k], t.toServerWords[k], TestPeer::OnMessage});
        bounds[t.toServer[k][0]] = MsgDescSize(t.toServer[k], t.toServerWords[k], 4096);
    }
    for (size_t k = 0; k < t.toClient.size(); ++k) peerOut.push_back({t.toClient[k], t.toClientWords[k]});
    MsgChannelRegister(channelId, 1, peerOut.data(), uint32_t(peerOut.size()), peerIn.data(), uint32_t(peerIn.size()));
    std::lock_guard<std::mutex> hold(g_boundsLock);
    // Several registrations may fill one channel, as the client's modules do.
    g_bounds[channelId].insert(bounds.begin(), bounds.end());
}

// Drops the bounds of the whole channel, including those added by other registrations for it.
void PeerReleaseServer(uint32_t channelId) {
    MsgChannelRelease(channelId, 1);
    std::lock_guard<std::mutex> hold(g_boundsLock);
    g_bounds.erase(channelId);
}

// The same lists serve both roles with the directions swapped: toServer is outgoing for role 0 and
// incoming for role 1.
void PeerRegister(uint32_t channelId, const PeerTables& t, MsgHandler clientHandler) {
    std::vector<MsgOutEntry> clientOut;
    std::vector<MsgInEntry> clientIn;
    for (size_t k = 0; k < t.toServer.size(); ++k) clientOut.push_back({t.toServer[k], t.toServerWords[k]});
    for (size_t k = 0; k < t.toClient.size(); ++k)
        clientIn.push_back({t.toClient[k], t.toClientWords[k], clientHandler});
    MsgChannelRegister(channelId, 0, clientOut.data(), uint32_t(clientOut.size()), clientIn.data(),
                       uint32_t(clientIn.size()));
    PeerRegisterServer(channelId, t);
}

void PeerRelease(uint32_t channelId) {
    MsgChannelRelease(channelId, 0);
    PeerReleaseServer(channelId);
}

uint16_t PeerRefusingPort() {
    // A port closed again after its bind is free for anyone: another test program's
    // listener may take it, or a connect to it may pick that very port as its own and
    // reach itself. Held bound on every address and never listening, the port refuses
    // every connect for the whole run.
    static const uint16_t port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof addr;
        // The zeroed port makes bind pick a free one, which getsockname then writes back into
        // addr.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
            std::perror("PeerRefusingPort");
            // The initialiser runs once, so a failure is remembered too and later calls also
            // answer 0.
            return uint16_t{0};
        }
        return ntohs(addr.sin_port);
    }();
    return port;
}

TestPeer::TestPeer(PeerConfig config) : config_(std::move(config)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(config_.address);
    addr.sin_port = htons(config_.port);
    socklen_t size = sizeof addr;
    const int one = 1;
    // Lets a fixed port be bound again while connections of an earlier run still linger in
    // TIME_WAIT.
    if (listen_ >= 0) setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_, 1) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        failed_ = true;
        return;
    }
    port_ = ntohs(addr.sin_port);
    // Started last, so the listener and port_ are ready before the thread runs, and Port() can
    // read without the lock. After a failed setup there is no thread and Port() stays 0.
    thread_ = std::thread([this] { Run(); });
}

TestPeer::~TestPeer() {
    stop_ = true;
    // The thread polls listen_, so it must end before that descriptor is closed.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
}

void TestPeer::Send(PeerBytes record) {
    std::lock_guard<std::mutex> hold(lock_);
    // Only queued here; the peer's thread packs it on a later turn of Pump, so conn_ stays with
    // one thread.
    outgoing_.push_back(std::move(record));
}

// count is the total since construction, not since this call, because messages_ is never cleared.
// A failure ends the wait early, and the second test then answers true only if enough messages had
// arrived.
bool TestPeer::WaitMessages(size_t count, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return messages_.size() >= count || failed_; }) &&
           messages_.size() >= count;
}

std::vector<PeerMessage> TestPeer::Messages() {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
}

PeerBytes TestPeer::Opening() {
    std::lock_guard<std::mutex> hold(lock_);
    return opening_;
}

PeerBytes TestPeer::PublicValue() {
    std::lock_guard<std::mutex> hold(lock_);
    return public_;
}

bool TestPeer::Failed() {
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

uint32_t TestPeer::Accepted() {
    std::lock_guard<std::mutex> hold(lock_);
    return accepted_;
}

void TestPeer::Drop() {
    std::lock_guard<std::mutex> hold(lock_);
    // Pump sees the flag on its next turn. Run clears it on accept, so a drop asked for between
    // connections does not close the next one.
    drop_ = true;
}

uint32_t TestPeer::OnMessage(const void* record, void* parameter) {
    auto* peer = static_cast<TestPeer*>(parameter);
    uint32_t id;
    std::memcpy(&id, record, 4);
    uint32_t bound = 4;
    {
        std::lock_guard<std::mutex> hold(g_boundsLock);
        bound = g_bounds[peer->config_.channelId][id];
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    // Copies the full bound for this id, so the buffer behind record must be at least that long.
    const PeerMessage message{id, PeerBytes(bytes, bytes + bound)};
    std::vector<PeerBytes> replies;
    bool drop = false;
    // Called with no lock held, so the reply function may itself call Send or Messages without
    // deadlock.
    if (peer->config_.reply) replies = peer->config_.reply(message, &drop);
    std::lock_guard<std::mutex> hold(peer->lock_);
    peer->messages_.push_back(message);
    for (PeerBytes& r : replies) peer->outgoing_.push_back(std::move(r));
    // Keeps a Drop() made meanwhile from being overwritten by a reply that did not ask for one.
    peer->drop_ = peer->drop_ || drop;
    peer->changed_.notify_all();
    return 1;
}

void TestPeer::Run() {
    // The peer is not the game's interactive thread: it adds nothing to the traffic counters.
    ExeSetThreadProps(PropSetNone);
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        const int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++accepted_;
            drop_ = false;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (Handshake(fd)) Pump(fd);
        close(fd);
        // Handshake and Pump set failed_ without notifying, so this wakes a WaitMessages that
        // would otherwise sit until its timeout.
        std::lock_guard<std::mutex> hold(lock_);
        changed_.notify_all();
    }
}

bool TestPeer::Handshake(int fd) {
    PeerBytes opening(config_.openingBytes);
    uint8_t header[2];
    if (!ReadExactly(fd, opening.data(), opening.size(), &stop_) || !ReadExactly(fd, header, 2, &stop_) ||
        header[0] != 0 || header[1] < 2) {
        std::lock_guard<std::mutex> hold(lock_);
        failed_ = true;
        return false;
    }
    // The second header byte counts the two header bytes as well: 66 means a public value of 64
    // bytes.
    PeerBytes publicValue(header[1] - 2u);
    if (!ReadExactly(fd, publicValue.data(), publicValue.size(), &stop_)) return false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        opening_ = opening;
        public_ = publicValue;
    }
    if (config_.closeInExchange) return false;
    if (config_.refuse) {
        const uint32_t c = config_.refuseCode;
        // The second byte is the packet's whole length and the code follows low byte first: code
        // 0x0107 goes out as 2, 6, 7, 1, 0, 0.
        const PeerBytes out = {2, 6, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
        WriteAll(fd, out.data(), out.size());
        return true;  // stays up until the client closes
    }
    uint8_t seed[20], key[20];
    CryptRandomBytes(sizeof seed, seed);
    PeerExchangeKey(config_.params, config_.serverPrivate, publicValue, seed, key);
    wire_ = {1, uint8_t(config_.seedPacketLength)};
    // Length 22 carries the 20 seed bytes exactly. Length 12 cuts the seed to 10 bytes, and 24
    // repeats its first two at the end.
    for (uint32_t k = 2; k < config_.seedPacketLength; ++k) wire_.push_back(seed[(k - 2) % 20]);
    // The connection appends to wire_, which already holds the seed packet, so the greeting lands
    // behind it.
    conn_ = MsgConnCreateKeyed(MsgSocket{&g_collectOps, &wire_}, config_.channelId, 1, key);
    for (const PeerBytes& record : config_.greeting) PackOrWrite(conn_, record);
    MsgConnFlushIfPending(conn_);
    // One write: the client must decrypt what follows the seed in the same delivery.
    const bool written = WriteAll(fd, wire_.data(), wire_.size());
    // Pump writes whatever wire_ holds, so leftovers would be sent twice.
    wire_.clear();
    return written;
}

void TestPeer::Pump(int fd) {
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        std::vector<PeerBytes> sends;
        {
            if (stop_) break;
            std::lock_guard<std::mutex> hold(lock_);
            if (drop_) break;
            // Taking the whole queue at once lets packing and socket writes run without blocking
            // callers of Send.
            sends.swap(outgoing_);
        }
        // A refusing peer has no connection object, so its loop just reads and discards until the
        // client closes.
        if (conn_) {
            for (const PeerBytes& record : sends) PackOrWrite(conn_, record);
            MsgConnFlushIfPending(conn_);
            if (!wire_.empty() && !WriteAll(fd, wire_.data(), wire_.size())) break;
            wire_.clear();
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got <= 0) break;  // the client closed
        // Runs OnMessage on this thread with the peer as its parameter. lock_ must not be held
        // here, since OnMessage takes it; the answers it queues go out on the next turn.
        if (conn_ && !MsgConnOnReceive(conn_, buffer.data(), uint32_t(got), this)) {
            std::lock_guard<std::mutex> hold(lock_);
            failed_ = true;
            break;
        }
    }
    if (conn_) MsgConnDestroy(conn_, false);
    // The next client gets a new connection with its own key.
    conn_ = nullptr;
}
