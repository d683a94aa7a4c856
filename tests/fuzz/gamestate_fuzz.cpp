// libFuzzer target for the client game state as a game server meets it: every
// module's routes and contexts from the one start-up, on a fresh event context per
// input, in game on a map with bounds. The input drives a hostile server: each step
// takes numbers from the input to choose a catalogue message and its fields, an agent
// creation that passes, a move, a frame, a clock tick or reset, a map change, leaving
// and entering again, or a move of the player's character; a first byte of 0 hands the
// rest over as raw server bytes instead, split into pieces. The agent views run over it
// as the client installs them (with the sample composites' data), and a player acts on
// them between the steps. Nothing may reach a fatal check, and shut-down leaves
// nothing behind.
#include <cstdint>
#include <string>

#include "agentview/api/avapichar.h"
#include "agentview/avplayer.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpshost.h"
#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpstexture.h"
#include "agentview/composite/cpswrite.h"
#include "agentview/manager/avmanager.h"
#include "agentview/view/avview.h"
#include "base/core/edassert.h"
#include "client/download/dnapi.h"
#include "game/host/viewops.h"
#include "client/catalog/catalog.h"
#include "client/pref/pref.h"
#include "fuzz/fuzzgame.h"
#include "fuzz/fuzzinput.h"
#include "game/agent/agent.h"
#include "game/gamestate/gamestate.h"
#include "game/gamestate/gshostile.h"
#include "peer/gamethread.h"

namespace {

HMapOverlay FuzzGameRingCreate(uint32_t, float) { return nullptr; }
const AvRingOps kFuzzGameRings{&FuzzGameRingCreate, nullptr, nullptr, nullptr};

// The sample composites' data, read once.
const CpsDataTables& FuzzGameComposites() {
    static const CpsDataTables tables = [] {
        CpsDataTables t;
        std::string error;
        CpsDataFromText(CpsSampleText, &t, &error);
        return t;
    }();
    return tables;
}

}  // namespace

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
        // The views as the client installs them; files count as held (no file server).
        DnEnable(false);
        CpsDataInstall(FuzzGameComposites());
        const GameViewOps saved = GameViews();
        GameViewOps views = GameViews();
        CpsFillViewOps(&views);
        AvFillViewOps(&views);
        GameSetViewOps(&views);
        AvInitialize();
        AvSetRingOps(&kFuzzGameRings);
        FuzzInput input(data + 1, size - 1);
        {
            // Past the input's end every number is 0: the steps stop there.
            GsHostile server([&] { return input.U32(); });
            server.Enter();
            if (data[0] == 0) {
                uint32_t length = 0;
                const uint8_t* rest = input.Rest(&length);
                for (uint32_t at = 0; at < length; at += 61)
                    server.Raw(rest + at, length - at < 61 ? length - at : 61);
            } else {
                while (input.Left()) {
                    server.Step();
                    AvHostilePlayer::Act([&] { return input.U32(); });
                    quiet.Drain();
                }
            }
            server.Leave();
        }
        AgRemoveAll(true);
        AvShutdown();
        AvSetRingOps(nullptr);
        AvSetSelectionHooks(nullptr);
        GameSetViewOps(&saved);
        CpsShutdown();
        CpsFlushCaches();
        CpsDataClear();
        DnEnable(true);
        GameStateShutdown();
    });
    return 0;
}
