// One direction's cipher as a server runs it: the derived key, then RC4. Tests and
// fuzz targets use it to write the bytes a server would put on the wire.
#pragma once
#include <cstdint>
#include <vector>

#include "base/crypto/crypt.h"

class Keystream {
public:
    explicit Keystream(const uint8_t key[20]) {
        TArray<uint8_t> derived;
        CptDeriveKey(CptAlgRc4, 20, key, &derived);
        key_ = CptKeyCreate(CptAlgRc4, derived.Count(), derived.Data());
    }
    ~Keystream() { HandleClose(key_); }
    Keystream(const Keystream&) = delete;
    Keystream& operator=(const Keystream&) = delete;
    std::vector<uint8_t> Crypt(const std::vector<uint8_t>& in) { return Crypt(in.data(), in.size()); }
    std::vector<uint8_t> Crypt(const uint8_t* in, size_t size) {
        TArray<uint8_t> out;
        if (!size) return {};
        CptKeyCrypt(key_, &out, uint32_t(size), in);
        return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
    }

private:
    HCryptKey key_;
};
