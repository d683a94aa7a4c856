// The local run with the character able to walk: the map over a generated terrain
// (whose path map the client builds), the character views and the agent views' map,
// entered and ready; keys go in through the SDL window layer.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpshost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "base/file/fileseam.h"
#include "client/download/dnapi.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/host/viewops.h"
#include "map/terrain/trnstart.h"
#include "oslayer/sdl/sdlinput_internal.h"
#include "path/start/pathstart.h"
#include "peer/gamerole.h"
#include "ui/avhost/uiavhost.h"
#include "client/pref/pref.h"
#include "ui/game/gmcam.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/localrun.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uiwalk.h"
#include "ui/pregame/walkinstalls.h"

// The program's installs that walking stands on: the map's terrain and path map (the
// routes), the character views, and the current map for the agent views.
class WalkEndToEnd : public LocalRunTest {
protected:
    // Walking needs ground the path map covers: the map over a generated terrain, whose
    // path map the client builds when the map arrives.
    WalkEndToEnd() { terrainChunks_ = 2; }
    void SetUp() override {
        installs_.Install();
        EXPECT_FALSE(installs_.modelsOutlived) << "model instances outlive an earlier test";
        LocalRunTest::SetUp();
        // The player's looks come from the composite data file of the start-up download.
        CpsFillMainHostOps(&host_);
        MainSetHostOps(&host_);
        CpsDataClear();
    }
    void TearDown() override {
        LocalRunTest::TearDown();
        installs_.Remove();
        EXPECT_FALSE(installs_.modelsOutlived) << "this test left model instances alive";
    }
    void Enter() {
        ASSERT_NO_FATAL_FAILURE(DownloadStartupFiles());
        StartUi();
        // In the map with the character's view there and the camera behind it.
        ASSERT_TRUE(game_.PollUntil([&] {
            bool ready = false;
            game_.Run([&] {
                const AgentId own = ChCliGetControlledAgentId();
                ready = UiPregameGetStep() == UiPregameStep::InGame && own && AvIsRunning() && AvGetView(own) &&
                        GmCamHasPose();
                agent_ = own;
            });
            return ready;
        }, 20000)) << "step " << uint32_t(UiPregameGetStep()) << " agent " << agent_ << " views " << AvIsRunning()
                   << " view " << (agent_ ? AvGetView(agent_) != nullptr : false) << " camera " << GmCamHasPose();
        game_.PollFor(300);
        // Walking where the mouse clicks is the account's switch: these tests click-walk.
        game_.Run([] { PrefSetFlag(UiWalkFlagClickWalk, 1); });
    }
    // A key as the SDL window layer receives it from the system.
    void Key(SDL_Scancode scancode, bool down) {
        game_.Run([&] {
            SDL_Event e = {};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancode;
            e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
            SdlWindowProc(e);
        });
    }
    PathPosition Where() {
        PathPosition at{};
        game_.Run([&] { at = AgGetPosition(agent_); });
        return at;
    }
    // The moves the server has recorded, once `heard` holds for them and it has answered
    // each one it answers (or after 20 s). The client walks on its own clock while its
    // messages pass through the loopback peer's threads, which a loaded machine may keep
    // waiting for longer than the walk takes.
    std::vector<GameMove> MovesOnceHeard(const std::function<bool(const std::vector<GameMove>&)>& heard) {
        std::vector<GameMove> moves;
        game_.PollUntil([&] {
            // Answered first: a move is recorded before it is answered.
            const uint32_t answered = server_->Game().Moves();
            moves = server_->Game().Movements();
            const auto asked = std::count_if(moves.begin(), moves.end(), [](const GameMove& m) { return m.id != 68; });
            return heard(moves) && answered >= uint32_t(asked);
        });
        return moves;
    }
    static bool AnyMove(const std::vector<GameMove>& moves) { return !moves.empty(); }
    static std::vector<uint32_t> Ids(const std::vector<GameMove>& moves) {
        std::vector<uint32_t> ids;
        for (const GameMove& m : moves) ids.push_back(m.id);
        return ids;
    }

    AgentId agent_ = 0;
    WalkInstalls installs_;
};
