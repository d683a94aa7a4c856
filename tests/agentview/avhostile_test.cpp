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
#include "agentview/avplayer.h"
#include "agentview/select/avselect.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/gamestate/gshostile.h"
#include "support/fatal.h"

namespace {

// The player's acts run on the views as the client installs them (avgametest.h).
class GsHostileViews : public avgame::AvGameTest {
protected:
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
                    AvHostilePlayer::Act(draw);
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
