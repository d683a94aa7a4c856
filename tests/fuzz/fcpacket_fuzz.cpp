// libFuzzer target for the file-server stream: the input's bytes arrive in pieces
// whose sizes come from the input, with the reader keeping what it leaves, as the
// socket layer does. The reader never consumes more than it was given, never keeps
// more than one small packet, and hands its owner only whole packets.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "client/filesrv/fcproto.h"
#include "fuzz/fuzzinput.h"

namespace {
struct Owner final : FcProtoOwner {
    uint32_t now = 1000;
    uint32_t mode = 0;
    bool current = true;
    bool accept = true;
    uint32_t Now() override { return now += 7; }
    uint32_t WindowMode() override { return mode; }
    bool IsCurrent() override { return current; }
    void Send(const uint8_t*, uint32_t) override {}
    bool OnPacket(const uint8_t* packet, uint32_t length) override {
        ED_ASSERT_MSG(length >= sizeof(FcPacketHeader) && length <= FcMaxPacket, "a packet of an impossible length");
        // Touch every byte so a packet pointing outside what was read is seen.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum += packet[i];
        return accept || sum == 0;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 65536) return 0;
    FuzzQuietLog quiet;
    FuzzInput in(data, size);
    const uint32_t flags = in.U8();
    const uint32_t cut = 1 + in.U16() % 3000;
    FcProtoConn conn;
    Owner owner;
    owner.mode = flags & 1;
    owner.current = flags & 2;
    owner.accept = !(flags & 4);
    uint32_t length;
    const uint8_t* stream = in.Rest(&length);
    std::vector<uint8_t> held;
    for (uint32_t at = 0; at < length;) {
        const uint32_t n = std::min(length - at, cut + at % 17);
        held.insert(held.end(), stream + at, stream + at + n);
        at += n;
        // An exact-size copy, so a read past what arrived is seen by the sanitizer.
        std::vector<uint8_t> exact(held);
        uint32_t consumed = 0;
        const bool ok = FcProtoRead(&conn, &owner, exact.data(), uint32_t(exact.size()), &consumed);
        ED_ASSERT_MSG(consumed <= exact.size(), "the reader consumed more than it was given");
        if (!ok) break;
        held.erase(held.begin(), held.begin() + consumed);
        ED_ASSERT_MSG(held.size() < FcMaxInPlace, "more than one small packet stays");
        if (flags & 8) FcProtoTryAdvance(&conn, owner.now);
    }
    return 0;
}
