// One port for every server role: PeerFront listens on 127.0.0.x, reads the first two
// bytes of each connection without taking them (the opening record names the role:
// 0 4 authentication, 0 5 game, 1 file server) and relays the connection both ways to
// that role's own loopback port. Connections of unknown roles are closed. Its own
// threads; every public method is thread-safe.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

enum class PeerRole : uint32_t { Auth, Game, File, Unknown };

// The role of a connection from its first two bytes.
PeerRole PeerRoleOf(const uint8_t first[2]);

struct PeerFrontConfig {
    uint32_t address = 0x7F000001;  // host order
    uint16_t port = 0;              // 0: any free port
    uint16_t authPort = 0, gamePort = 0, filePort = 0;
};

class PeerFront {
public:
    explicit PeerFront(const PeerFrontConfig& config);
    ~PeerFront();
    PeerFront(const PeerFront&) = delete;
    PeerFront& operator=(const PeerFront&) = delete;

    // 0 when the port could not be taken.
    uint16_t Port() const { return port_; }
    uint32_t Relayed(PeerRole role);

private:
    void Accept();
    void Relay(int client);

    PeerFrontConfig config_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::thread> relays_;
    std::vector<int> open_;
    uint32_t counts_[4] = {};
    std::thread thread_;
};
