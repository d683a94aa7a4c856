// The client's whole run in one process against the local server's roles on a
// loopback port: the game context's first task starts the connection layer and the
// interface, the pregame flow logs in, plays, travels and connects, the game role
// walks the map entry, the character appears and moves, the server ends the stay,
// and the shut-down handler closes everything in order (the sanitizers watch leaks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "client/auth/gcauth.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcconn_internal.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/download/dnapi.h"
#include "client/filesrv/fcsrv.h"
#include "client/login/gclogin.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "frame/start/frstart.h"
#include "game/agent/agent.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/host/mapops.h"
#include "game/mission/mscli.h"
#include "peer/gamerole.h"
#include "peer/gamethread.h"
#include "peer/localserver.h"
#include "peer/msgpeer.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"
#include "support/loglines.h"
#include "text/strlist/consttext.h"
#include "text/text/text_internal.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistart.h"
#include "ui/pregame/clientsetup.h"

namespace {

// What the mission context held when the flow learned that the connection closed.
struct QuitSeen {
    bool quit = false;
    uint32_t mapId = 0;
};
QuitSeen g_quit;
void Quit() {
    g_quit.quit = true;
    g_quit.mapId = MsCliGetMapId();
}
bool NoPassword(char16_t*, uint32_t) { return false; }
const UiPregameOps kPregame = {&NoPassword, &Quit};

class PregameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_quit = {};
        LocalServerConfig config;
        config.port = 0;
        server_ = std::make_unique<LocalServer>(config);
        ASSERT_NE(server_->Port(), 0u);
        clientsetup::Start(uint16_t(server_->Port()), &host_);
        UiPregameSetOps(&kPregame);
    }
    void TearDown() override {
        if (started_ && !shutDown_) game_.Run([] { MainOnShutdown(nullptr, nullptr); });
        server_.reset();
        UiPregameSetOps(nullptr);
        clientsetup::Stop();
    }

    // The game context's first task with the start-up record, as the context runs it.
    void StartUi() {
        clientsetup::RunStartTask(game_);
        started_ = true;
    }
    bool PollUntil(const std::function<bool()>& done) { return game_.PollUntil(done); }
    bool PeerGot(uint32_t id) {
        const std::vector<PeerMessage> got = server_->Game().Peer().Messages();
        return std::any_of(got.begin(), got.end(), [&](const PeerMessage& m) { return m.id == id; });
    }
    size_t Position(uint32_t code) {
        const std::vector<uint32_t> codes = game_.Codes();
        return size_t(std::find(codes.begin(), codes.end(), code) - codes.begin());
    }

    std::unique_ptr<LocalServer> server_;
    PeerGameThread game_;
    MainHostOps host_{};
    bool started_ = false, shutDown_ = false;
};

TEST_F(PregameRunTest, LogsInEntersTheMapMovesAndLeavesInOrder) {
    LogLines log(1);
    StartUi();
    ASSERT_TRUE(UiHasRoot());
    // The frame engine runs, and the game's notifications reach the flow through it.
    EXPECT_TRUE(FrIsInitialized());
    // The first task handed the game thread's text system the secured ids.
    game_.Run([] {
        EXPECT_EQ(TextGetContext()->securityCount, ConstSecurityBitCount);
        EXPECT_EQ(TextGetContext()->securityBits, ConstGetSecurityBits());
    });

    // login -> play -> travel -> game connect -> instance entry
    ASSERT_TRUE(PollUntil([] { return UiPregameGetStep() == UiPregameStep::InGame; }))
        << "stopped at step " << uint32_t(UiPregameGetStep());
    EXPECT_LT(Position(GcEvtLogin), Position(GcEvtCharacterPlay));
    EXPECT_LT(Position(GcEvtCharacterPlay), Position(GcEvtTravel));
    EXPECT_LT(Position(GcEvtTravel), Position(GcEvtGameConnect));
    EXPECT_LT(Position(GcEvtGameConnect), game_.events.size());
    const std::vector<std::string> lines = log.Take();
    for (const char* step : {"Logging in as player@velmora.test", "Logged in; choosing the character Ada Velmora",
                             "Entering the game", "Loading map 148; arriving at (100, 200)",
                             "In game: your character is at (100, 200)"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), step), 1) << step;

    // The map-load broadcast named the map and the spawn of message 418.
    const UiPregameMap map = UiPregameGetMap();
    EXPECT_EQ(map.mapId, 148u);
    EXPECT_EQ(map.x, 100.0f);
    EXPECT_EQ(map.y, 200.0f);
    // After 408 the client said it was ready; then the player's agent arrived.
    EXPECT_TRUE(PeerGot(149));
    AgentId agent = 0;
    game_.Run([&] { agent = ChCliGetControlledAgentId(); });
    EXPECT_EQ(agent, 1000u);
    // The team (243) and the own name (176) reached the character client.
    game_.Run([] {
        EXPECT_EQ(ChCliGetOwnTeam(), 1u);
        const char16_t* own = ChCliGetOwnName();
        EXPECT_EQ(std::u16string(own ? own : u""), GameRoleEncodedName(u"Ada Velmora"));
    });
    bool valid = false;
    PathPosition start{};
    game_.Run([&] {
        valid = AgIsIdValid(agent);
        start = AgGetPosition(agent);
    });
    ASSERT_TRUE(valid);
    EXPECT_EQ(start.x, 100.0f);

    // A walk: the server answers 44 and 42, its ticks run the clock, the agent moves.
    game_.Run([] { ChCliMoveToPoint({400.0f, 200.0f, 0, 0}); });
    ASSERT_TRUE(PollUntil([&] { return server_->Game().Moves() >= 1; }));
    PathPosition now = start;
    ASSERT_TRUE(PollUntil([&] {
        game_.Run([&] { now = AgGetPosition(agent); });
        return now.x > start.x + 1.0f;
    })) << "the agent stayed at " << now.x;

    // A stalled server: no tick for 1250 ms sends 11 once; the next tick ends the
    // stall and 12 follows, once.
    server_->Game().PauseTicks(true);
    ASSERT_TRUE(PollUntil([&] { return PeerGot(11); })) << "no stall message";
    EXPECT_FALSE(PeerGot(12));
    server_->Game().PauseTicks(false);
    ASSERT_TRUE(PollUntil([&] { return PeerGot(12); })) << "no end-of-stall message";
    const std::vector<PeerMessage> got = server_->Game().Peer().Messages();
    const auto count = [&](uint32_t id) {
        return std::count_if(got.begin(), got.end(), [&](const PeerMessage& m) { return m.id == id; });
    };
    EXPECT_EQ(count(11), 1);
    EXPECT_EQ(count(12), 1);

    // Loss: event 31 {7}, then 0x1000010D (the mission context still in the map),
    // then the context reset to no instance on map 877.
    server_->Game().Drop();
    ASSERT_TRUE(PollUntil([] { return g_quit.quit; }));
    const size_t lost = Position(GcEvtGameLost);
    ASSERT_LT(lost, game_.events.size());
    uint32_t reason = 0;
    std::memcpy(&reason, game_.events[lost].data.data(), 4);
    EXPECT_EQ(reason, GcGameStatusLost);
    EXPECT_EQ(g_quit.mapId, 148u);
    EXPECT_EQ(UiPregameGetStep(), UiPregameStep::Left);
    EXPECT_EQ(log.Count("Cannot play on: the connection to the game server was lost"), 1);
    EXPECT_EQ(MainExitStatus(), 1) << "a lost connection fails the run";
    game_.Run([] {
        EXPECT_EQ(MsCliGetInstanceType(), uint32_t(InstanceNone));
        EXPECT_EQ(MsCliGetMapId(), MsCliMapNone);
    });

    // Shut-down in order: interface, agents, connections.
    game_.Run([] { MainOnShutdown(nullptr, nullptr); });
    shutDown_ = true;
    EXPECT_FALSE(UiHasRoot());
    EXPECT_FALSE(FrIsInitialized());
    EXPECT_EQ(UiGetStartupConfig(), nullptr);
    game_.Run([&] { EXPECT_FALSE(AgIsIdValid(agent)); });
}

// Each failure names its cause in the player's line, keeps the code in the log and
// makes the run's exit status a failure.
struct FailureCase {
    const char* name;
    const char* switches;  // before -authsrv
    bool serverRunning;
    const char* said;      // "%s" stands for the server's address
    const char* logged;    // level 2
    bool closesInExchange = false;  // a server that hangs up before its hello
};
const FailureCase kFailures[] = {
    {"WrongPassword", "-email=player@velmora.test -password=wrong", true, "Cannot play: wrong e-mail or password",
     "Pregame: wrong e-mail or password (code 30)"},
    {"ServerNotRunning", "-email=player@velmora.test -password=velmora", false,
     "Cannot play: the authentication server %s cannot be reached",
     "Pregame: the authentication server %s cannot be reached (code 0)"},
    {"ServerClosesInTheKeyExchange", "-email=player@velmora.test -password=velmora", false,
     "Cannot play: the authentication server %s cannot be reached",
     "Pregame: the authentication server %s cannot be reached (code 0)", true},
    {"NoPassword", "-email=player@velmora.test", true,
     "Cannot play: no password: give -password= or type it at the prompt",
     "Pregame: no password: give -password= or type it at the prompt (code 0)"},
};

class PregameFailureTest : public PregameRunTest, public ::testing::WithParamInterface<FailureCase> {};

std::string Fill(const char* format, const std::string& server) {
    std::string text = format;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, server);
    return text;
}

TEST_P(PregameFailureTest, NamesTheCauseAndFailsTheRun) {
    const FailureCase& c = GetParam();
    uint16_t port = server_->Port();
    std::unique_ptr<TestPeer> hangingUp;
    if (!c.serverRunning) {
        // A port nobody listens on: the server's, once it has stopped.
        server_.reset();
    }
    if (c.closesInExchange) {
        PeerConfig config;
        config.closeInExchange = true;
        hangingUp = std::make_unique<TestPeer>(config);
        port = hangingUp->Port();
    }
    const std::string server = "127.0.0.1:" + std::to_string(port);
    const std::string line = std::string(c.switches) + " -authsrv=" + server;
    ParamReset();
    ParamInitFromText(std::u16string(line.begin(), line.end()).c_str());
    LogLines said(1), logged(2);
    StartUi();
    // A refused connect and its one retry, or the server's refusal.
    ASSERT_TRUE(game_.PollUntil([] { return UiPregameGetStep() == UiPregameStep::Failed; }));
    EXPECT_TRUE(g_quit.quit);
    EXPECT_EQ(said.Count(Fill(c.said, server)), 1);
    EXPECT_EQ(logged.Count(Fill(c.logged, server)), 1);
    EXPECT_EQ(MainExitStatus(), 1);
}

INSTANTIATE_TEST_SUITE_P(Causes, PregameFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// An account preference changed in one session reaches the authentication server as
// the account's settings block, and the next login, starting from the defaults,
// applies it again.
TEST_F(PregameRunTest, AnAccountPreferenceTravelsToTheServerAndBackOnTheNextLogin) {
    const auto loggedIn = [] {
        const UiPregameStep step = UiPregameGetStep();
        return step >= UiPregameStep::ChoosingCharacter && step <= UiPregameStep::InGame;
    };
    StartUi();
    ASSERT_TRUE(PollUntil(loggedIn));
    int32_t before = -1;
    game_.Run([&] {
        before = PrefGetFlag(0);
        PrefSetFlag(0, 1);
        PrefSaveAll();
    });
    EXPECT_EQ(before, 0) << "the default";
    ASSERT_TRUE(PollUntil([&] { return !server_->Auth().Settings(0).empty(); }));
    const std::vector<uint8_t> stored = server_->Auth().Settings(0);
    EXPECT_EQ(stored[0] | stored[1] << 8, 8) << "an account block of the current version";

    // The session ends; the next one begins with freshly loaded preferences.
    game_.Run([] { MainOnShutdown(nullptr, nullptr); });
    GcConnResetForTest();
    GcAuthResetForTest();
    GcLoginResetForTest();
    MainResetForTest();
    PrefUnload();
    PrefLoad();
    // The switches again: the first start-up record took the password.
    const std::string line = "-email=player@velmora.test -password=velmora -authsrv=127.0.0.1:" +
                             std::to_string(server_->Port());
    ParamInitFromText(std::u16string(line.begin(), line.end()).c_str());
    game_.Run([&] { before = PrefGetFlag(0); });
    EXPECT_EQ(before, 0);
    StartUi();
    ASSERT_TRUE(PollUntil(loggedIn));
    int32_t after = -1;
    game_.Run([&] { after = PrefGetFlag(0); });
    EXPECT_EQ(after, 1) << "applied from the server's block";
}

}  // namespace
