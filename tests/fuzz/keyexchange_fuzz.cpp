// libFuzzer target for the start of a message connection: the client sends its
// public value on the game channel, and the input is everything the server sends
// back (its seed or refusal, then whatever follows), in pieces whose sizes the first
// byte seeds. The exchange completes or is refused at most once, and a failed
// connection takes nothing more.
#include <cstdint>
#include <cstdlib>

#include "base/core/edassert.h"
#include "fuzz/fuzzgame.h"
#include "client/msg/msgconn.h"
#include "client/msg/msgdh.h"
#include "fuzz/fuzzinput.h"

namespace {
uint32_t Sent(void*, const void*, uint32_t) { return 1; }
void Nothing(void*) {}
const MsgSocketOps kOps{&Sent, &Nothing, &Nothing};

uint32_t g_answers = 0;
void OnCode(void*, uint32_t) { ++g_answers; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRegisterGameTables();
    if (size < 1 || size > (1u << 16)) return 0;
    FuzzQuietLog quiet;
    uint32_t paramsLength = 0;
    const uint8_t* params = MsgDhParams(&paramsLength);
    static const uint8_t kPrivate[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MsgConn* conn = MsgConnCreate(MsgSocket{&kOps, nullptr}, 0, &OnCode, paramsLength, params, 20, kPrivate);
    ED_ASSERT_MSG(conn, "the game channel is not registered");
    g_answers = 0;
    uint32_t seed = data[0];
    bool alive = true;
    for (size_t at = 1; at < size;) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 80;
        if (n > size - at) n = size - at;
        const bool taken = MsgConnOnReceive(conn, data + at, uint32_t(n), nullptr) != 0;
        ED_ASSERT_MSG(alive || !taken, "a failed connection took more input");
        alive = alive && taken;
        at += n;
    }
    ED_ASSERT_MSG(g_answers <= 1, "the exchange was answered more than once");
    MsgConnDestroy(conn, false);
    return 0;
}
