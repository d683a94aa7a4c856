// The fixture of the whole game state's tests: the party tests' game thread, keyed
// connection and recorder, with every module's routes and contexts from the one
// start-up (none installed by hand) and the shut-down at the end.
#pragma once
#include "client/catalog/catalog.h"
#include "game/gamestate/gamestate.h"
#include "game/party/pytest.h"

namespace pytest {

class GameStateFixture : public PyTest {
protected:
    void SetUp() override {
        PyTest::SetUp();
        OnGame([] {
            CatGameRoutesReset();
            GameStateStartup();
            PyCliSetConnection(nullptr);
        });
        Posts();
    }
    void TearDown() override {
        OnGame([] { GameStateShutdown(); });
        PyTest::TearDown();
    }
};

}  // namespace pytest
