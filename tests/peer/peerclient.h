// The client's end of a loopback connection to the test peer, for tests that run a
// message connection over a real TCP socket without the executive: a blocking
// POSIX socket whose reads the test pumps into the connection on its own thread.
#pragma once
#include <cstdint>
#include <vector>

#include "client/msg/msgsocket.h"

struct MsgConn;

class PeerClient {
public:
    PeerClient() = default;
    ~PeerClient();
    PeerClient(const PeerClient&) = delete;
    PeerClient& operator=(const PeerClient&) = delete;

    // Connects to 127.0.0.1:port and sends the opening record.
    bool Connect(uint16_t port, const std::vector<uint8_t>& opening);
    MsgSocket Socket();
    // Delivers what arrives within timeoutMs, one read at a time, until `until`
    // answers true or the time is up; answers 0 when the connection refused a
    // delivery or the peer closed, else 1.
    template <class Until>
    uint32_t Pump(MsgConn* conn, void* parameter, uint32_t timeoutMs, Until until);
    uint32_t PumpOnce(MsgConn* conn, void* parameter, uint32_t waitMs);

    std::vector<uint32_t> deliveries;  // size of each delivery
    bool peerClosed = false;

private:
    static uint32_t Send(void* socket, const void* data, uint32_t length);
    static void Shutdown(void* socket);
    static void Destroy(void* socket);
    int fd_ = -1;
};

uint64_t PeerNowMs();

template <class Until>
uint32_t PeerClient::Pump(MsgConn* conn, void* parameter, uint32_t timeoutMs, Until until) {
    const uint64_t end = PeerNowMs() + timeoutMs;
    while (!until()) {
        const uint64_t now = PeerNowMs();
        if (now >= end) return 1;
        if (!PumpOnce(conn, parameter, uint32_t(end - now))) return 0;
    }
    return 1;
}
