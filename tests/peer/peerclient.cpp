/*
 * Opens a blocking TCP connection to loopback and serves it in two directions. Outgoing data goes
 * through the callback table that Socket hands out, while incoming data moves only when a test
 * calls PumpOnce, which passes each read to MsgConnOnReceive. Both directions share fd_, so
 * Connect has to succeed before either is used.
 */
#include "peer/peerclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "client/msg/msgconn.h"

uint64_t PeerNowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

PeerClient::~PeerClient() {
    if (fd_ >= 0) close(fd_);
}

bool PeerClient::Connect(uint16_t port, const std::vector<uint8_t>& opening) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return opening.empty() || Send(this, opening.data(), uint32_t(opening.size()));
}

MsgSocket PeerClient::Socket() {
    // The table is static and the socket carries this, so the client must outlive every MsgSocket
    // it hands out.
    static const MsgSocketOps ops{Send, Shutdown, Destroy};
    return MsgSocket{&ops, this};
}

uint32_t PeerClient::Send(void* socket, const void* data, uint32_t length) {
    auto* self = static_cast<PeerClient*>(socket);
    const auto* p = static_cast<const uint8_t*>(data);
    while (length) {
        // A send may accept only part of the data, hence the loop; MSG_NOSIGNAL turns a closed
        // peer into an error return instead of SIGPIPE.
        const ssize_t put = send(self->fd_, p, length, MSG_NOSIGNAL);
        if (put <= 0) return 0;
        p += put;
        length -= uint32_t(put);
    }
    return 1;
}

void PeerClient::Shutdown(void* socket) { shutdown(static_cast<PeerClient*>(socket)->fd_, SHUT_RDWR); }
// Leaves the descriptor open, because the destructor closes it.
void PeerClient::Destroy(void*) {}

uint32_t PeerClient::PumpOnce(MsgConn* conn, void* parameter, uint32_t waitMs) {
    pollfd p{fd_, POLLIN, 0};
    // Waiting at most 20 ms lets Pump recheck its condition often; a quiet interval counts as
    // success.
    if (poll(&p, 1, int(waitMs < 20 ? waitMs : 20)) <= 0) return 1;
    uint8_t buffer[65536];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
        peerClosed = true;
        return 0;
    }
    deliveries.push_back(uint32_t(got));
    return MsgConnOnReceive(conn, buffer, uint32_t(got), parameter);
}
