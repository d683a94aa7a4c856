// An authentication connection driven through the dispatcher's callback without a
// socket: the test plays the server's seed and encrypts what the server says, so a
// test can deliver any bytes in any pieces. Game thread only (inside PeerGameThread::Run).
#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "client/auth/gcauth.h"
#include "client/auth/gcauth_internal.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcsrv.h"
#include "base/crypto/crypt.h"
#include "client/msg/msg_internal.h"

namespace authtest {

// One direction's cipher as the server runs it: the derived key, then RC4.
class ServerCipher {
public:
    explicit ServerCipher(const uint8_t key[20]) {
        TArray<uint8_t> derived;
        CptDeriveKey(CptAlgRc4, 20, key, &derived);
        key_ = CptKeyCreate(CptAlgRc4, derived.Count(), derived.Data());
    }
    ~ServerCipher() { HandleClose(key_); }
    ServerCipher(const ServerCipher&) = delete;
    ServerCipher& operator=(const ServerCipher&) = delete;
    std::vector<uint8_t> Crypt(const std::vector<uint8_t>& in) {
        if (in.empty()) return {};
        TArray<uint8_t> out;
        CptKeyCrypt(key_, &out, uint32_t(in.size()), in.data());
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
    }

private:
    HCryptKey key_;
};

class DirectConn {
public:
    // Connects and completes the exchange; false when the callback refused.
    bool Open(uint32_t connectionId, uint32_t seedValue) {
        GcConnRecord record{};
        record.connectionId = connectionId;
        for (uint32_t k = 0; k < 20; ++k) record.random[k] = uint8_t(seedValue * 31 + k * 7 + 1);
        if (!GcAuthConnCallback(GcSrvConnected, nullptr, sizeof record, &record, &slot)) return false;
        uint8_t seed[20], key[20];
        const MsgConn* conn = static_cast<GcAuthConn*>(slot)->conn;
        for (uint32_t k = 0; k < 20; ++k) {
            seed[k] = uint8_t(seedValue + k);
            key[k] = seed[k] ^ conn->secret[k];
        }
        stream_ = std::make_unique<ServerCipher>(key);
        std::vector<uint8_t> raw = {1, 22};
        raw.insert(raw.end(), seed, seed + 20);
        return Raw(raw);
    }
    // Plain server bytes, encrypted and delivered in pieces of at most `piece`.
    bool Deliver(const std::vector<uint8_t>& plain, size_t piece = 1 << 16) {
        const std::vector<uint8_t> wire = stream_->Crypt(plain);
        for (size_t at = 0; at < wire.size(); at += piece)
            if (!Raw(std::vector<uint8_t>(wire.begin() + long(at), wire.begin() + long(std::min(wire.size(), at + piece)))))
                return false;
        return true;
    }
    bool Raw(const std::vector<uint8_t>& bytes) {
        return GcAuthConnCallback(GcSrvData, nullptr, uint32_t(bytes.size()), bytes.data(), &slot) != 0;
    }
    void Close() {
        GcAuthConnCallback(GcSrvClosed, nullptr, 0, nullptr, &slot);
        GcAuthConnCallback(GcSrvReleased, nullptr, 0, nullptr, &slot);
    }

    void* slot = nullptr;

private:
    std::unique_ptr<ServerCipher> stream_;
};

}  // namespace authtest
