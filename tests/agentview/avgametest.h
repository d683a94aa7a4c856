// The agent views over the whole game state, installed as the client installs them
// (the views' and composites' members of the game's view table, the sample
// composites), all on the loopback peer's game thread; server messages come through a
// fed game channel and fatal checks become test failures. Shared by the tests that
// play a server against the views.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agentview/api/avapi.h"
#include "agentview/api/avapichar.h"
#include "agentview/composite/cpshost.h"
#include "agentview/composite/cpstest.h"
#include "agentview/composite/cpstexture.h"
#include "agentview/manager/avmanager.h"
#include "agentview/view/avview.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "client/download/dnapi.h"
#include "client/pref/pref.h"
#include "game/agent/agent.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/gadget/gdcli.h"
#include "game/gamestate/gamestate.h"
#include "game/host/viewops.h"
#include "game/item/item.h"
#include "game/mission/mscli.h"
#include "game/mission/msflow.h"
#include "game/party/pycli.h"
#include "peer/gamethread.h"
#include "support/fatal.h"

namespace avgame {

struct Notice {
    uint32_t code;
    std::vector<uintptr_t> words;
};
inline std::vector<Notice>& Notices() {
    static std::vector<Notice> list;
    return list;
}

class AvGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool prefs = (PrefLoad(), true);
        (void)prefs;
        GcGameTablesRegister();
        // The sample's files go into the run's archive before the event system runs.
        cpstest::InstallSample();
        Notices().clear();
        DnEnable(false);  // no file server here: every file counts as held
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
            AvSetRingOps(&kRings);
            AvSetNotifySink([](uint32_t code, const uintptr_t* words, uint32_t count) {
                Notices().push_back({code, std::vector<uintptr_t>(words, words + count)});
            });
            feed_ = std::make_unique<CatFeed>();
            Connect(feed_->Conn());
        });
    }
    void TearDown() override {
        game_.Run([this] {
            Connect(nullptr);
            feed_.reset();
            AgRemoveAll(true);
            AvShutdown();
            AvSetNotifySink(nullptr);
            AvSetRingOps(nullptr);
            AvSetSelectionHooks(nullptr);
            GameSetViewOps(&saved_);
            GameStateShutdown();
            // As the client's shut-down: the default player goes with the composites.
            CpsShutdown();
            CpsFlushCaches();
            CatGameRoutesReset();
        });
        DnEnable(true);
        GcGameTablesRelease();
    }

    static void Connect(MsgConn* conn) {
        AgSetConnection(conn);
        ChCliSetConnection(conn);
        ItCliSetConnection(conn);
        MsCliSetConnection(conn);
        PyCliSetConnection(conn);
    }
    // Runs f on the game thread; a fatal check there fails the test instead of ending it.
    void Guarded(const std::function<void()>& f, const std::string& where = "") {
        game_.Run([&] {
            ScopedFatalCatcher catcher;
            try {
                f();
            } catch (const EdAssertFailure& failure) {
                ADD_FAILURE() << where << ": " << failure.what() << " at " << failure.file << ":" << failure.line;
            }
        });
    }
    void Send(const CatWire& w) {
        Guarded([&] { feed_->Deliver(w.Bytes().data(), w.Bytes().size()); }, "message");
    }
    static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
    // Creation 33 of a standing character (kind 1) or gadget (kind 2) of the team.
    void Create(AgentId id, uint32_t value, float x, float y, uint32_t kind = 1, uint32_t team = 7) {
        CatWire w(33);
        w.U32(id).U32(value).U8(kind).U8(0).U32(Bits(x)).U32(Bits(y)).U16(0).U32(Bits(1.0f)).U32(Bits(0.0f)).U8(0);
        w.U32(Bits(100.0f)).U32(Bits(1.0f)).U32(Bits(20.0f)).U32(team).U32(Bits(10.0f)).U32(0).U32(0);
        uint32_t now = 0;
        game_.Run([&] { now = AgGetServerTime(); });
        w.U32(now).U32(0).U32(0).U32(0).U32(0).U32(0).U16(0).U32(0).U32(0).U32(0).U16(0);
        Send(w);
    }
    // Frames as the interface runs them: the views' step and their drawing.
    void Frames(uint32_t count, float dt = 0.05f) {
        Guarded([&] {
            for (uint32_t k = 0; k < count; ++k) {
                AvUpdate(dt);
                TArray<HGrModel> list;
                uint32_t first = 0, added = 0;
                AvRender(&list, &first, dt, &added);
            }
        }, "frame");
    }

    PeerGameThread game_;
    std::unique_ptr<CatFeed> feed_;
    GameViewOps saved_{};

private:
    static HMapOverlay RingCreate(uint32_t, float) { return nullptr; }
    static constexpr AvRingOps kRings{&RingCreate, nullptr, nullptr, nullptr};
};

}  // namespace avgame
