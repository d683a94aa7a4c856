// The whole game state against a hostile game server with the agent views installed as
// the client installs them (the views' and composites' members of the game's view
// table, the sample composites), and a player's acts between the server's steps:
// frames, clicks and Tab, hover, the show-names key and picking. Server data and
// ordinary play never end the client.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "agentview/api/avapi.h"
#include "agentview/api/avapichar.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/view/avview.h"
#include "agentview/manager/avmanager.h"
#include "agentview/composite/cpshost.h"
#include "agentview/composite/cpstest.h"
#include "agentview/composite/cpstexture.h"
#include "agentview/select/avselect.h"
#include "client/catalog/catalog.h"
#include "client/conn/gcgame.h"
#include "client/pref/pref.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/gamestate/gamestate.h"
#include "game/gamestate/gshostile.h"
#include "game/host/viewops.h"
#include "peer/gamethread.h"
#include "support/fatal.h"

namespace {

constexpr uint32_t kHostileTargets = 0x1F808;

HMapOverlay HostileRingCreate(uint32_t, float) { return nullptr; }
const AvRingOps kHostileRings{&HostileRingCreate, nullptr, nullptr, nullptr};

// The views as the client installs them, over the whole game state, all of it on the
// game thread of the loopback peer.
class GsHostileViews : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool prefs = (PrefLoad(), true);
        (void)prefs;
        GcGameTablesRegister();
        // The sample's files go into the run's archive before the event system runs.
        cpstest::InstallSample();
        game_.Run([this] {
            AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
            cpstest::InstallSample();
            CatGameRoutesReset();
            GameStateStartup();
            saved_ = GameViews();
            GameViewOps views = GameViews();
            CpsFillViewOps(&views);
            AvFillViewOps(&views);
            GameSetViewOps(&views);
            AvInitialize();
            AvSetRingOps(&kHostileRings);
        });
    }
    void TearDown() override {
        game_.Run([this] {
            AgRemoveAll(true);
            AvShutdown();
            AvSetRingOps(nullptr);
            AvSetSelectionHooks(nullptr);
            GameSetViewOps(&saved_);
            GameStateShutdown();
            CpsFlushCaches();
            CatGameRoutesReset();
        });
        GcGameTablesRelease();
    }

    // One act of the player at the keys and the mouse, or a frame.
    static void Act(const std::function<uint32_t()>& draw) {
        switch (draw() % 10) {
        case 0:
        case 1: {
            const float dt = float(1 + draw() % 100) / 1000.0f;
            AvUpdate(dt);
            TArray<HGrModel> list;
            uint32_t first = 0, added = 0;
            AvRender(&list, &first, dt, &added);
            break;
        }
        case 2:  // a click: the agent under the pointer becomes the selection
            if (const AgentId picked = Pick(draw)) AvSelectAgent(picked);
            break;
        case 3: AvCycleNext(kHostileTargets); break;
        case 4: AvSetHovered(Pick(draw)); break;
        case 5: AvSetKeyNameMask(draw() % 2 ? 0xFFFFFFFFu : 0u); break;
        case 6: {
            // The camera follows the player's character once it has a view.
            const AgentId own = ChCliGetControlledAgentId();
            AvSetFocusAgent(own && AvGetCharView(own) ? own : 0);
            break;
        }
        case 7:
        case 8: {
            // A click on a character the player sees, hovering it first.
            const AgentId seen = Seen(draw);
            AvSetHovered(seen);
            if (seen && AvIsSelectable(seen)) AvSelectAgent(seen);
            break;
        }
        default: AvSelectAgent(0); break;
        }
    }
    // One of the agents with a view, or none.
    static AgentId Seen(const std::function<uint32_t()>& draw) {
        std::vector<AgentId> ids;
        for (AgentId id = 1; id < AvViewTableCount(); ++id)
            if (AvGetView(id)) ids.push_back(id);
        return ids.empty() ? 0 : ids[draw() % ids.size()];
    }
    // The agent under a pointer: a ray slanting down onto a point of the map.
    static AgentId Pick(const std::function<uint32_t()>& draw) {
        const float x = float(int(draw() % 1600) - 800), y = float(int(draw() % 1600) - 800);
        const Vec3 origin{x, y - 400.0f, -300.0f};
        Vec3 d{0.0f, 400.0f, 300.0f};
        Vec3NormalizeInPlace(&d);
        return AvPickAgentRay(kHostileTargets, origin, d);
    }

    PeerGameThread game_;
    uint64_t views_ = 0, selected_ = 0;  // character views and selections seen after each step
    GameViewOps saved_{};
};

TEST_F(GsHostileViews, SeededHostileServersWithAPlayerNeverReachAFatalCheck) {
    uint32_t created = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        bool failed = false;
        game_.Run([&] {
            std::mt19937 random(seed);
            const std::function<uint32_t()> draw = [&] { return uint32_t(random()); };
            ScopedFatalCatcher catcher;
            GsHostile server(draw);
            uint32_t step = 0;
            try {
                server.Enter();
                for (; step < 300; ++step) {
                    server.Step();
                    Act(draw);
                    for (AgentId id = 1; id < AvViewTableCount(); ++id) views_ += AvGetCharView(id) != nullptr;
                    selected_ += AvGetSelectedAgent() != 0;
                }
                created += server.Created();
                server.Leave();
                AgRemoveAll(true);
                AvSelectAgent(0);
            } catch (const EdAssertFailure& failure) {
                ADD_FAILURE() << "step " << step << " (" << server.Last() << "): " << failure.what() << " at "
                              << failure.file << ":" << failure.line;
                failed = true;
            }
        });
        if (failed) break;  // the state after a fatal check is not to be trusted
    }
    // Character views stood through the run and the player had them selected often.
    EXPECT_GT(views_, 5000u);
    EXPECT_GT(selected_, 1000u);
    EXPECT_GT(created, 40u * 10u) << "agents of every kind came and went";
}

}  // namespace
