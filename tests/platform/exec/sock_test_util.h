// A loopback TCP peer for the socket tests: listens on 127.0.0.1, accepts one client
// and, on its own thread, echoes or keeps what arrives and sends what the test queues.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/exec/exenet.h"

using Bytes = std::vector<uint8_t>;

// Takes the port in host byte order, as Port and ClosedLoopbackPort return it, while the address
// is stored in network order.
inline ExeNetAddr LoopbackAddr(uint16_t port) {
    ExeNetAddr addr{};
    addr.family = ExeAddrFamilyInet;
    addr.address = htonl(INADDR_LOOPBACK);
    ExeAddrSetPort(port, &addr);
    return addr;
}

// A loopback port where nothing listens (bound once, then released).
inline uint16_t ClosedLoopbackPort() {
    // The port field stays 0 for the bind, so the system picks a free port, and getsockname reads
    // back which one.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    socklen_t size = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &size);
    close(fd);
    return ntohs(sin.sin_port);
}

// The test thread queues bytes and looks at results while Run, on the peer's own thread, does the
// accepting, sending and receiving. lock_ guards the two byte vectors, and the flags that cross
// threads are atomics. One client is served per object: Run returns once that connection ends.
class LoopbackPeer {
public:
    enum class Mode { Echo, Keep };
    // readPaused: the peer reads nothing until Resume, and its receive buffer is small,
    // so the client's sends back up.
    explicit LoopbackPeer(Mode mode, int backlog = 4, bool readPaused = false)
        : mode_(mode), paused_(readPaused) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set on the listening socket before listen, because an accepted socket inherits its
        // buffer size and the receive window is settled during the handshake.
        if (readPaused) {
            const int small = 8192;
            setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        listen(listen_, backlog);
        socklen_t size = sizeof sin;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&sin), &size);
        port_ = ntohs(sin.sin_port);
        // With a backlog of 0 no thread starts, so nothing ever accepts the connections made to
        // this port.
        if (backlog > 0) thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackPeer() {
        // The join comes before the closes, so Run never works on a closed descriptor. Its polls
        // last 5 ms at most, so it soon sees stop_.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (client_ >= 0) close(client_);
        close(listen_);
    }
    uint16_t Port() const { return port_; }
    ExeNetAddr Addr() const { return LoopbackAddr(port_); }

    void Send(const Bytes& bytes) {
        std::lock_guard lock(lock_);
        toSend_.insert(toSend_.end(), bytes.begin(), bytes.end());
    }
    void Resume() { paused_ = false; }
    // Closes the client's connection from this side.
    void Hangup() { hangup_ = true; }
    // The count is a total since construction, as received_ is never emptied; false means that the
    // time ran out first.
    bool WaitReceived(size_t count, int timeoutMs = 5000) {
        std::unique_lock lock(lock_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
    }
    Bytes Received() {
        std::lock_guard lock(lock_);
        return received_;
    }
    bool PeerClosed() const { return peerClosed_; }

private:
    void Run() {
        while (!stop_ && client_ < 0) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) client_ = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        }
        while (!stop_ && client_ >= 0) {
            // Looked at before the queue is taken, so bytes still queued at a hangup are not sent.
            // The descriptor stays open until the destructor closes it.
            if (hangup_) {
                shutdown(client_, SHUT_RDWR);
                return;
            }
            Bytes out;
            {
                std::lock_guard lock(lock_);
                // Swapping empties the queue under a short lock, so Send and Received are not held
                // up while the socket is slow.
                out.swap(toSend_);
            }
            size_t at = 0;
            while (at < out.size() && !stop_) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
                // SIGPIPE that would end the test process. A partial send moves at forward, and a
                // full socket buffer leads to a wait of up to 5 ms.
                const ssize_t n = send(client_, out.data() + at, out.size() - at, MSG_NOSIGNAL);
                if (n > 0) at += size_t(n);
                else if (n < 0 && errno != EAGAIN) break;
                else {
                    pollfd p{client_, POLLOUT, 0};
                    poll(&p, 1, 5);
                }
            }
            // While paused no readable event is asked for, so waiting data does not end the poll
            // and it serves as a 2 ms pause.
            pollfd p{client_, int16_t(paused_ ? 0 : POLLIN), 0};
            if (poll(&p, 1, 2) <= 0) continue;
            uint8_t buffer[4096];
            const ssize_t n = recv(client_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (n == 0 || errno != EAGAIN) {
                    peerClosed_ = true;
                    return;
                }
                continue;
            }
            std::lock_guard lock(lock_);
            received_.insert(received_.end(), buffer, buffer + n);
            if (mode_ == Mode::Echo) toSend_.insert(toSend_.end(), buffer, buffer + n);
            cv_.notify_all();
        }
    }

    Mode mode_;
    int listen_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_;
    std::atomic<bool> hangup_{false};
    std::atomic<bool> peerClosed_{false};
    std::mutex lock_;
    std::condition_variable cv_;
    Bytes toSend_;
    Bytes received_;
};
