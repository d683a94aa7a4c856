// libFuzzer target for the game channel's catalogues (build with tools/fuzz): each
// input's first byte seeds where the stream is split, the rest is what a game server
// sends on channel (0, 0). Every message is unpacked by its definition and dropped
// by the neutral routes; malformed input must fail the connection, never assert,
// and a failed connection must take nothing more.
#include <cstdint>
#include <cstdlib>

#include "base/core/edassert.h"
#include "client/catalog/catfeed.h"
#include "fuzz/fuzzgame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRegisterGameTables();
    if (size < 1 || size > (1u << 16)) return 0;
    CatFeed feed;
    const CatFeed::Outcome outcome = feed.DeliverSplit(data + 1, size - 1, data[0]);
    ED_ASSERT_MSG(outcome.sound, "a failed connection took more input");
    return 0;
}
