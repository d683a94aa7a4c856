// For tests that run the file-server side over real loopback sockets: while a
// FcLoopback lives, the executive's connects to the file-server port go to the peer's
// port, file host 1 resolves to the peer's address and the clock reads a counter that
// only the test moves. Its end puts the executive back. One at a time.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

class FcLoopback {
public:
    FcLoopback(uint16_t peerPort, uint32_t peerAddress);
    ~FcLoopback();
    FcLoopback(const FcLoopback&) = delete;
    FcLoopback& operator=(const FcLoopback&) = delete;

    static void Advance(uint32_t ms);
    // Polls pred until it holds; false when the bound passed first.
    static bool Await(const std::function<bool()>& pred,
                      std::chrono::milliseconds bound = std::chrono::seconds(20));
};
