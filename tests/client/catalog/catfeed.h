// Server input for the game channel's catalogues: a client connection on channel
// (0, 0) already keyed, fed the bytes a server would encrypt, in pieces. Shared by
// the suite's mutation loop and the libFuzzer target; the channel's tables must be
// registered first (GcGameTablesRegister).
#pragma once
#include <cstdint>
#include <vector>

#include "client/msg/msg_internal.h"
#include "support/keystream.h"

class CatFeed {
public:
    CatFeed() : toClient_(Key()), toServer_(Key()) { conn_ = MsgConnCreateKeyed(MsgSocket{&Ops, this}, 0, 0, Key()); }
    ~CatFeed() { MsgConnDestroy(conn_, false); }
    CatFeed(const CatFeed&) = delete;
    CatFeed& operator=(const CatFeed&) = delete;

    // One delivery of server plaintext; 0 once the connection has failed.
    uint32_t Deliver(const uint8_t* plain, size_t size, void* parameter = nullptr) {
        const std::vector<uint8_t> wire = toClient_.Crypt(plain, size);
        return MsgConnOnReceive(conn_, wire.data(), uint32_t(wire.size()), parameter);
    }

    // Server plaintext in pieces of 1 to 64 bytes drawn from `seed`. `sound` is false
    // when a piece was taken after the connection had failed.
    struct Outcome {
        bool alive = true;
        bool sound = true;
    };
    Outcome DeliverSplit(const uint8_t* plain, size_t size, uint32_t seed, void* parameter = nullptr) {
        Outcome outcome;
        for (size_t at = 0; at < size;) {
            seed = seed * 1103515245u + 12345u;
            size_t n = 1 + (seed >> 16) % 64;
            if (n > size - at) n = size - at;
            const bool taken = Deliver(plain + at, n, parameter) != 0;
            if (taken && !outcome.alive) outcome.sound = false;
            outcome.alive = outcome.alive && taken;
            at += n;
        }
        return outcome;
    }

    // What the client sent since the last call, decrypted.
    std::vector<uint8_t> Sent() {
        MsgConnFlushIfPending(conn_);
        std::vector<uint8_t> plain = toServer_.Crypt(sent_);
        sent_.clear();
        return plain;
    }
    MsgConn* Conn() { return conn_; }

private:
    static const uint8_t* Key() {
        static const uint8_t key[20] = {0x3C, 0x21, 0x92, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9,
                                        0x0A, 0xCB, 0xDC, 0xED, 0xFE, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B};
        return key;
    }
    static uint32_t Collect(void* self, const void* data, uint32_t length) {
        auto& sent = static_cast<CatFeed*>(self)->sent_;
        sent.insert(sent.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        return 1;
    }
    static void Nothing(void*) {}
    static inline const MsgSocketOps Ops{&Collect, &Nothing, &Nothing};

    Keystream toClient_, toServer_;
    std::vector<uint8_t> sent_;
    MsgConn* conn_ = nullptr;
};
