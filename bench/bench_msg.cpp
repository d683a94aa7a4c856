// Message packing and unpacking with the stream cipher, in bytes of wire per second,
// beside OpenSSL's RC4 over the same bytes in the same pieces: the cipher alone is the
// floor any packing or unpacking can reach.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/rc4.h>

#include <cstring>
#include <vector>

#include "base/crypto/cryptrc4.h"
#include "client/msg/msg_internal.h"
#include "client/msg/msgdef.h"
#include "client/msg/msgpack.h"

namespace {

constexpr uint32_t Channel = 50;
// A typical game message: agent, position and plane, a direction, a word, a counted list, a name.
constexpr uint32_t Def[] = {7, MsgAgentId, MsgPos2, MsgU16, MsgVec3, MsgU32, MsgCount(64, 1), MsgArray, MsgWstr(32)};

#pragma pack(push, 1)
struct Record {
    uint32_t id = 7;
    uint32_t agent = 0x1234;
    float pos[2] = {1.5f, -2.5f};
    uint32_t plane = 3;
    float dir[3] = {0.f, 1.f, 0.f};
    uint32_t word = 0xCAFEBABE;
    uint32_t count = 40;
    uint16_t items[64] = {};
    char16_t name[32] = u"Wanderer of the plains";
};
#pragma pack(pop)

constexpr uint8_t Key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr uint32_t StreamBytes = 1 << 20;

uint32_t Accept(const void*, void*) { return 1; }

void Register() {
    static const bool done = [] {
        const MsgOutEntry out[] = {{Def, std::size(Def)}};
        const MsgInEntry in[] = {{Def, std::size(Def), Accept}};
        MsgChannelRegister(Channel, 0, out, 1, in, 1);
        return true;
    }();
    (void)done;
}

uint32_t Collect(void* socket, const void* data, uint32_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(socket);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    return 1;
}
void Ignore(void*) {}
const MsgSocketOps CollectOps{Collect, Ignore, Ignore};

// About 1 MB of encrypted messages as a server would send them.
const std::vector<uint8_t>& CipherStream() {
    static const std::vector<uint8_t> stream = [] {
        Register();
        std::vector<uint8_t> out;
        MsgConn* conn = MsgConnCreateKeyed(MsgSocket{&CollectOps, &out}, Channel, 0, Key);
        Record r;
        while (out.size() < StreamBytes) MsgSendPacked(conn, sizeof r, &r);
        MsgConnFlushIfPending(conn);
        MsgConnDestroy(conn, false);
        return out;
    }();
    return stream;
}

void BM_MsgPackEncrypt(benchmark::State& state) {
    Register();
    MsgConn* conn = MsgConnCreateKeyed(MsgSocket{}, Channel, 0, Key);
    Record r;
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k) MsgSendPacked(conn, sizeof r, &r);
        MsgConnFlushIfPending(conn);
    }
    MsgConnDestroy(conn, false);
    // Wire bytes per message: id 2, 4 + 8 + 2 + 12 + 4, count 2 + 80, text 2 + 44.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * (2 + 30 + 82 + 46));
}
BENCHMARK(BM_MsgPackEncrypt);

void BM_MsgDecryptUnpack(benchmark::State& state) {
    const std::vector<uint8_t>& stream = CipherStream();
    for (auto _ : state) {
        MsgConn* conn = MsgConnCreateKeyed(MsgSocket{}, Channel, 0, Key);
        for (size_t at = 0; at < stream.size(); at += MsgOutBufferBytes) {
            const uint32_t n = uint32_t(std::min<size_t>(MsgOutBufferBytes, stream.size() - at));
            benchmark::DoNotOptimize(MsgConnOnReceive(conn, stream.data() + at, n, nullptr));
        }
        MsgConnDestroy(conn, false);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_MsgDecryptUnpack);

// The reference: deciphering the same bytes in delivery-sized pieces with OpenSSL.
void BM_OpenSslRc4(benchmark::State& state) {
    const std::vector<uint8_t>& stream = CipherStream();
    std::vector<uint8_t> out(MsgOutBufferBytes);
    for (auto _ : state) {
        RC4_KEY key;
        RC4_set_key(&key, sizeof Key, Key);
        for (size_t at = 0; at < stream.size(); at += MsgOutBufferBytes) {
            const size_t n = std::min<size_t>(MsgOutBufferBytes, stream.size() - at);
            RC4(&key, n, stream.data() + at, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_OpenSslRc4);

// Our cipher alone over the same bytes in the same pieces: what of the gap to the
// reference is the cipher and what is unpacking.
void BM_Rc4Alone(benchmark::State& state) {
    const std::vector<uint8_t>& stream = CipherStream();
    std::vector<uint8_t> out(MsgOutBufferBytes);
    for (auto _ : state) {
        CptRc4State key;
        CptRc4SetKey(&key, Key, sizeof Key);
        for (size_t at = 0; at < stream.size(); at += MsgOutBufferBytes) {
            const uint32_t n = uint32_t(std::min<size_t>(MsgOutBufferBytes, stream.size() - at));
            CptRc4Crypt(&key, out.data(), stream.data() + at, n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_Rc4Alone);

}  // namespace

BENCHMARK_MAIN();
