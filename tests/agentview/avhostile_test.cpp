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

#include "agentview/avgametest.h"
#include "agentview/select/avselect.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/gamestate/gshostile.h"
#include "support/fatal.h"

namespace {

constexpr uint32_t kHostileTargets = 0x1F808;

// The player's acts run on the views as the client installs them (avgametest.h).
class GsHostileViews : public avgame::AvGameTest {
protected:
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

    uint64_t views_ = 0, selected_ = 0;  // character views and selections seen after each step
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
