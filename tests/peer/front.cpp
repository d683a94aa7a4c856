/*
 * Sorts incoming connections by their first two bytes and passes them on to the matching local
 * server. One thread runs Accept, which starts a Relay thread per connection; Relay peeks at the
 * opening, connects to the role's port and copies bytes until one side ends. open_, relays_ and
 * counts_ are shared under lock_. Stopping relies on the wake pipe for Accept and on shutting down
 * the sockets in open_ for the relays, since both wait in poll without a time limit.
 */
#include "peer/front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int kOpeningWaitMs = 10000;

int ConnectLoopback(uint32_t address, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(address);
    at.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    // Sends small packets at once, so the extra hop does not hold them back to be merged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Copies what one side has to the other; false when the reading side is done.
bool Move(int from, int to) {
    uint8_t buffer[16384];
    const ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    for (ssize_t done = 0; done < n;) {
        // send may take part of the buffer, so the rest is sent from where it stopped. A failed
        // write also returns false and ends the relay.
        const ssize_t w = send(to, buffer + done, size_t(n - done), MSG_NOSIGNAL);
        if (w <= 0) return false;
        done += w;
    }
    return true;
}

}  // namespace

PeerRole PeerRoleOf(const uint8_t first[2]) {
    if (first[0] == 1) return PeerRole::File;
    if (first[0] == 0 && first[1] == 4) return PeerRole::Auth;
    if (first[0] == 0 && first[1] == 5) return PeerRole::Game;
    return PeerRole::Unknown;
}

PeerFront::PeerFront(const PeerFrontConfig& config) : config_(config) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(config.address);
    at.sin_port = htons(config.port);
    // After any failure in here port_ stays 0 and no thread runs, which the destructor allows for
    // with its checks.
    if (listen_ < 0) return;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof at;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listen_, 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &length) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        close(listen_);
        listen_ = -1;
        return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Accept(); });
}

PeerFront::~PeerFront() {
    stop_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    // Accept has to end first: after that no new relay can be added behind the swap below.
    if (thread_.joinable()) thread_.join();
    std::vector<std::thread> relays;
    {
        std::lock_guard hold(lock_);
        // shutdown wakes a relay from its poll but leaves the descriptor open, as the relay closes
        // it itself.
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
        relays.swap(relays_);
    }
    // Joined without the lock, because Relay takes lock_ before it ends and would otherwise never
    // finish.
    for (std::thread& t : relays) t.join();
    if (listen_ >= 0) close(listen_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

uint32_t PeerFront::Relayed(PeerRole role) {
    std::lock_guard hold(lock_);
    return counts_[uint32_t(role)];
}

void PeerFront::Accept() {
    while (!stop_) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // A byte in the wake pipe means stop; the byte is never read, as the loop does not run
        // again.
        if (fds[1].revents || stop_) return;
        const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard hold(lock_);
        open_.push_back(client);
        // A finished relay's thread object stays in relays_ until the destructor joins it.
        relays_.emplace_back([this, client] { Relay(client); });
    }
}

void PeerFront::Relay(int client) {
    int server = -1;
    uint8_t first[2] = {};
    pollfd wait{client, POLLIN, 0};
    PeerRole role = PeerRole::Unknown;
    // The opening's first two bytes, left in the socket for the role to read.
    // The bound is on the clock: with one byte in, poll answers at once, so counting
    // rounds would give up within microseconds on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpeningWaitMs);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
        if (poll(&wait, 1, 100) <= 0) continue;
        // With one byte so far the peek returns 1 and the loop tries again; 0 or an error means
        // the client has gone, and the role stays Unknown.
        const ssize_t n = recv(client, first, 2, MSG_PEEK);
        if (n <= 0) break;
        if (n == 2) {
            role = PeerRoleOf(first);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the second byte is on its way
    }
    const uint16_t port = role == PeerRole::Auth   ? config_.authPort
                          : role == PeerRole::Game ? config_.gamePort
                          : role == PeerRole::File ? config_.filePort
                                                   : 0;
    // Port 0 stands for an unknown role or one that is not configured; server then stays -1 and
    // the client is closed below.
    if (port) server = ConnectLoopback(config_.address, port);
    {
        std::lock_guard hold(lock_);
        // Counts the connection by role even when it is unknown or its server could not be
        // reached.
        ++counts_[uint32_t(role)];
        if (server >= 0) open_.push_back(server);
    }
    while (server >= 0 && !stop_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents && !Move(client, server)) break;
        if (fds[1].revents && !Move(server, client)) break;
    }
    std::lock_guard hold(lock_);
    for (int fd : {client, server}) {
        if (fd < 0) continue;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        // Closed and removed under the same lock, so the destructor cannot shut down a descriptor
        // number that the system has since given to something else.
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    }
}
