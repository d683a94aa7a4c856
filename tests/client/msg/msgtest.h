// Shared fixtures of the message-layer tests: the test channel's definitions (one
// message of every field kind, a repeat group, a text, a 2000-byte message), an
// in-memory socket, keystreams that play the server's cipher, and a recorder of
// handler calls.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/crypto/bignum.h"
#include "base/crypto/crypt.h"
#include "base/diag/log.h"
#include "support/keystream.h"
#include "support/loglines.h"
#include "client/msg/msg_internal.h"
#include "client/msg/msgdef.h"
#include "peer/msgpeer.h"

using Bytes = std::vector<uint8_t>;

namespace msgtest {

constexpr uint32_t Channel = 9;

// Every field kind, the second forms of codes 8, 9 and 10 included.
constexpr uint32_t AllKinds[] = {1,       MsgAgentId, MsgTag32(5), MsgF32(), MsgPos2, MsgU16, MsgVec2, MsgVec3,
                                 MsgU8,   MsgU16,     MsgU32,      MsgBlob(8), MsgCount(4, 1), MsgArray, MsgWstr(6),
                                 MsgFieldDesc(8, 0, 2), MsgFieldDesc(9, 0, 4), MsgCount(2, 2), MsgFieldDesc(10, 0, 0)};
constexpr uint32_t Repeated[] = {2, MsgU8, MsgRepeat(11), MsgU16, MsgWstr(4)};
constexpr uint32_t Text[] = {3, MsgWstr(20)};
constexpr uint32_t Large[] = {4, MsgBlob(496), MsgU8, MsgRepeat(3), MsgBlob(500)};
constexpr uint32_t Counted[] = {5, MsgU32, MsgCount(16, 2), MsgArray};
// A group whose copies end with a run of fields sent as they are stored.
constexpr uint32_t Grouped[] = {6, MsgU8, MsgRepeat(3), MsgU8, MsgTag32(), MsgVec2, MsgU32};

#pragma pack(push, 1)
struct AllKindsRecord {
    uint32_t id = 1;
    uint32_t agent, tag;
    float f;
    float pos[2];
    uint32_t plane;
    float v2[2], v3[3];
    uint32_t u8, u16, u32;
    uint8_t blob[8];
    uint32_t count;
    uint8_t array[8];
    char16_t text[6];
    uint32_t int8;
    uint8_t blob9[4];
    uint32_t count2;
    uint8_t array10[8];
};
struct RepeatedRecord {
    uint32_t id = 2;
    uint32_t a;
    uint32_t k;
    struct Copy {
        uint32_t b;
        char16_t t[4];
    } copies[11];
};
struct TextRecord {
    uint32_t id = 3;
    char16_t text[20];
};
struct LargeRecord {
    uint32_t id = 4;
    uint8_t head[496];
    uint32_t a;
    uint32_t k;
    uint8_t copies[3][500];
};
struct CountedRecord {
    uint32_t id = 5;
    uint32_t value;
    uint32_t count;
    uint32_t items[16];
};
struct GroupedRecord {
    uint32_t id = 6;
    uint32_t a;
    uint32_t k;
    struct Copy {
        uint32_t small, tag;
        float v[2];
        uint32_t word;
    } copies[3];
};
#pragma pack(pop)
static_assert(sizeof(AllKindsRecord) == 112);
static_assert(sizeof(RepeatedRecord) == 144);
static_assert(sizeof(LargeRecord) == 2008);

inline PeerTables Tables() {
    PeerTables t;
    auto add = [&](const uint32_t* def, uint32_t words) {
        t.toServer.push_back(def);
        t.toServerWords.push_back(words);
        t.toClient.push_back(def);
        t.toClientWords.push_back(words);
    };
    add(AllKinds, std::size(AllKinds));
    add(Repeated, std::size(Repeated));
    add(Text, std::size(Text));
    add(Large, std::size(Large));
    add(Counted, std::size(Counted));
    add(Grouped, std::size(Grouped));
    return t;
}

inline uint32_t BoundOf(uint32_t id) {
    const PeerTables t = Tables();
    for (size_t k = 0; k < t.toClient.size(); ++k)
        if (t.toClient[k][0] == id) return MsgDescSize(t.toClient[k], t.toClientWords[k], 4096);
    return 4;
}

// Handler calls as (id, record bytes up to the definition's bound).
struct Recorder {
    std::vector<Bytes> calls;
    std::vector<uint32_t> codes;  // exchange outcomes
    uint32_t answer = 1;
    static void OnCode(void* parameter, uint32_t code) { static_cast<Recorder*>(parameter)->codes.push_back(code); }
    static uint32_t Handle(const void* record, void* parameter) {
        auto* self = static_cast<Recorder*>(parameter);
        uint32_t id;
        std::memcpy(&id, record, 4);
        const auto* p = static_cast<const uint8_t*>(record);
        self->calls.emplace_back(p, p + BoundOf(id));
        return self->answer;
    }
};

struct MemSocket {
    Bytes sent;
    std::vector<uint32_t> sizes;
    uint32_t shutdowns = 0, destroys = 0;
    MsgSocket Socket() {
        static const MsgSocketOps ops{
            [](void* s, const void* data, uint32_t n) -> uint32_t {
                auto* self = static_cast<MemSocket*>(s);
                self->sent.insert(self->sent.end(), static_cast<const uint8_t*>(data),
                                  static_cast<const uint8_t*>(data) + n);
                self->sizes.push_back(n);
                return 1;
            },
            [](void* s) { ++static_cast<MemSocket*>(s)->shutdowns; },
            [](void* s) { ++static_cast<MemSocket*>(s)->destroys; }};
        return MsgSocket{&ops, this};
    }
};

inline const uint8_t* TestKey() {
    static const uint8_t key[20] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9,
                                    0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B};
    return key;
}

// The test channel on both sides, registered once for the whole test program.
inline void RegisterChannel() {
    struct Registration {
        Registration() { PeerRegister(Channel, Tables(), Recorder::Handle); }
        ~Registration() { PeerRelease(Channel); }
    };
    static const Registration registration;
}

// A client connection already keyed with TestKey, with the server's two keystreams.
class KeyedClient {
public:
    KeyedClient() : toServer_(TestKey()), toClient_(TestKey()) {
        RegisterChannel();
        conn = MsgConnCreateKeyed(socket.Socket(), Channel, 0, TestKey());
    }
    ~KeyedClient() { MsgConnDestroy(conn, false); }
    // What the client sent since the last call, decrypted.
    Bytes Sent() {
        Bytes fresh(socket.sent.begin() + long(read_), socket.sent.end());
        read_ = socket.sent.size();
        return toServer_.Crypt(fresh);
    }
    // Server plaintext in, encrypted, as one delivery.
    uint32_t Deliver(const Bytes& plain) {
        const Bytes wire = toClient_.Crypt(plain);
        return MsgConnOnReceive(conn, wire.data(), uint32_t(wire.size()), &recorder);
    }
    Bytes Encrypt(const Bytes& plain) { return toClient_.Crypt(plain); }

    MemSocket socket;
    Recorder recorder;
    MsgConn* conn = nullptr;

private:
    Keystream toServer_, toClient_;
    size_t read_ = 0;
};


// The default block with the modulus's top word cleared (a modulus below 2^480, so
// the client's public value has a zero top word) and B = g^b mod p' recomputed so
// the exchange stays sound.
inline Bytes ParamsWithShortModulus() {
    Bytes params = PeerDefaultParams();
    for (int k = 0; k < 4; ++k) params[8 + 60 + k] = 0;
    const Bytes priv = PeerDefaultPrivate();
    BigNum g(2), p(64, params.data() + 8), b(uint32_t(priv.size()), priv.data()), B;
    BigNumModExp(&B, &g, &b, &p);
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(BigNumGetBytes(&B, &size));
    std::fill(params.begin() + 72, params.end(), 0);
    std::copy(bytes, bytes + size, params.begin() + 72);
    return params;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The test clock of the message layer, restored when the object ends.
class TestClock {
public:
    explicit TestClock(uint32_t start) : previous_(MsgSetClock(&Read)) { now = start; }
    ~TestClock() { MsgSetClock(previous_); }
    static inline uint32_t now = 0;

private:
    static uint32_t Read() { return now; }
    MsgClockFn previous_;
};

template <class T>
Bytes RecordBytes(const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + sizeof record);
}

}  // namespace msgtest
