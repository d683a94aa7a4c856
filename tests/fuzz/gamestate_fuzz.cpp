// libFuzzer target for the client game state as a game server meets it: every
// module's routes and contexts from the one start-up, on a fresh event context per
// input, and the input as what the server sends on the game channel (the first byte
// seeds where the stream is split). Each message is unpacked by its catalogue row and
// applied by the module that owns it; nothing may reach a fatal check, a failed
// connection takes nothing more, and shut-down leaves nothing behind.
#include <cstdint>

#include "base/core/edassert.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/pref/pref.h"
#include "fuzz/fuzzgame.h"
#include "fuzz/fuzzinput.h"
#include "game/gamestate/gamestate.h"
#include "peer/gamethread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRegisterGameTables();
    static const bool loaded = (PrefLoad(), true);
    (void)loaded;
    if (size < 1 || size > (1u << 16)) return 0;
    FuzzQuietLog quiet;
    PeerGameThread game;
    game.Run([&] {
        CatGameRoutesReset();
        GameStateStartup();
        CatFeed feed;
        const CatFeed::Outcome outcome = feed.DeliverSplit(data + 1, size - 1, data[0]);
        ED_ASSERT_MSG(outcome.sound, "a failed connection took more input");
        GameStateShutdown();
    });
    return 0;
}
