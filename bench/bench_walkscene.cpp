// The walking scene's frame time: the whole client in one process against the local
// server, in the map tools/run shows (generated terrain with its water, the sky, the
// decks and the ground cover about the spawn point, the character and its marker),
// drawn by the game view on the headless GL device at
// 1280 x 720 while the character walks round in a circle. Each iteration is one turn
// of the game thread with one frame; the counters give frames per second and
// each stage's share of the frame: the back end (the device's command blocks run on
// GL), culling (the engine's visibility, sorting and batch writing, less any back end
// run inside it) and the update (everything else: network, walking, agents, models,
// camera, interface), and how many of the scene's props have their models built, so a
// run shows the decks were drawn. Beside it, a frame's budget at 60 Hz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpshost.h"
#include "agentview/manager/avmanager.h"
#include "client/download/dnapi.h"
#include "client/fcclient/fcapi.h"
#include "client/main/main.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/start/frstart.h"
#include "game/char/chquery.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/evtgr.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/render/grrender.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "path/props/props.h"
#include "oslayer/d3dgl/d3dgl.h"
#include "peer/filepeer.h"
#include "peer/gamethread.h"
#include "peer/localserver.h"
#include "platform/event/evt.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "text/const/constmanifest.h"
#include "ui/game/gmcam.h"
#include "ui/game/gmwalk.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/uigameview.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/walkinstalls.h"

namespace {

constexpr uint32_t kWsWidth = 1280, kWsHeight = 720;

using WsClock = std::chrono::steady_clock;
double WsSince(WsClock::time_point t) { return std::chrono::duration<double>(WsClock::now() - t).count(); }

CD3d9* WsGl(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate9(&settings);
}
const Dx9LayerOps kWsLayer = {&WsGl, nullptr, "offscreen"};

// The Direct3D 9 back end, timed.
double g_wsBackEnd = 0, g_wsBackEndInRender = 0;
uint32_t WsProcess(uint32_t device, uint32_t bytes, const void* block) {
    const auto start = WsClock::now();
    const uint32_t result = Dx9DdiProcess(device, bytes, block);
    const double spent = WsSince(start);
    g_wsBackEnd += spent;
    if (GrRenderIsRunning()) g_wsBackEndInRender += spent;
    return result;
}
const DdiBackEndOps kWsBackEnd = {&WsProcess};

uint32_t g_wsFrames = 0;
uint32_t WsCountFrames(const FrameMsg* msg, void*, void*) {
    if (msg->msg == FrNotifyBeforeRender) ++g_wsFrames;
    return 0;
}

bool WsNoPassword(char16_t*, uint32_t) { return false; }
void WsNoQuit() {}
constexpr UiPregameOps kWsPregame = {&WsNoPassword, &WsNoQuit};

// The client entered in the map and walking; null `error` when it is.
class WalkScene {
public:
    WalkScene() {
        setenv("LP_NUM_THREADS", "2", 0);
        dir_ = std::filesystem::temp_directory_path() / ("walkscene." + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        installs_.Install();
        Dx9SetLayer(&kWsLayer);
        DdiInstallBackEnd(DdiApi9, &kWsBackEnd);
        GrDevForgetApi();
        const std::string path = (dir_ / "client.dat").string();
        uint32_t failure = 0;
        archive_ = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FileFlagWrite, &failure, nullptr);
        if (!archive_) {
            error = "no archive";
            return;
        }
        ArchiveSetDefault(archive_);
        LocalServerConfig config;
        config.port = 0;
        config.terrainChunks = 8;  // tools/run's map
        server_ = std::make_unique<LocalServer>(config);
        clientsetup::Start(uint16_t(server_->Port()), &host_);
        FilePeerResolve({{1, {0x7F000001}}});
        UiPregameSetOps(&kWsPregame);
        CpsFillMainHostOps(&host_);
        MainSetHostOps(&host_);
        CpsDataClear();
        if (!Download()) {
            error = "the start-up files did not arrive";
            return;
        }
        game_.Run([] { DnEnable(false); });
        clientsetup::RunStartTask(game_);
        started_ = true;
        game_.Run([] { DnEnable(true); });
        if (!InGame()) {
            error = "the character did not enter the map";
            return;
        }
        bool sized = false;
        game_.Run([&] {
            HGrDevice device = FrLoopGetDevice();
            if (!device) return;
            GrDevSetModeValue(device, 0, GrDevValueWidth, kWsWidth);
            GrDevSetModeValue(device, 0, GrDevValueHeight, kWsHeight);
            GrDevValidate(device);
            FrOnWindowSize(kWsWidth, kWsHeight);
            sized = GrDevGetCap(device, GrDevValueWidth) == kWsWidth && GrDevGetCap(device, GrDevValueHeight) == kWsHeight;
            counter_ = FrameCreate(0, FrameStyleStartHidden, 0, &WsCountFrames, nullptr, nullptr);
            FrameRegisterNotify(counter_, FrNotifyBeforeRender);
            // Round and round: forward with the left turn held.
            GmWalkOnKeyDown(GmActionForward);
            GmWalkOnKeyDown(GmActionTurnLeft);
        });
        if (!sized) {
            error = "no 1280 x 720 device on the offscreen driver";
            return;
        }
        game_.PollFor(2000);
    }
    ~WalkScene() {
        if (started_) {
            game_.Run([&] {
                GmWalkOnKeyUp(GmActionTurnLeft);
                GmWalkOnKeyUp(GmActionForward);
                if (counter_ && FrIsInitialized() && FrameIsValid(counter_)) FrameDestroy(counter_);
                MainOnShutdown(nullptr, nullptr);
            });
        }
        game_.Run([] { DnShutdown(); });
        server_.reset();
        FilePeerResolveReset();
        UiPregameSetOps(nullptr);
        clientsetup::Stop();
        if (archive_) HandleClose(archive_);
        ExeFileWaitClosed(nullptr);
        game_.Run([] {
            if (!EvtGrAttached()) return;
            EvtGrRelease(nullptr);
            EvtSetDestroyHook(nullptr);
        });
        DdiInstallBackEnd(DdiApi9, nullptr);
        GrDevForgetApi();
        Dx9SetLayer(nullptr);
        installs_.Remove();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    WalkScene(const WalkScene&) = delete;
    WalkScene& operator=(const WalkScene&) = delete;

    PeerGameThread& Game() { return game_; }
    // The current map's props whose models are built.
    uint32_t BuiltProps() {
        uint32_t built = 0;
        game_.Run([&] {
            Map* map = MapGetCurrent();
            if (!map) return;
            if (auto* props = static_cast<PropsComponent*>(map->components[MapCompProps]))
                for (uint32_t k = 0; k < PrGetCount(props); ++k)
                    if (HModel model = PrGetPropModel(props, k)) {
                        ++built;
                        HandleClose(model);
                    }
        });
        return built;
    }
    const char* error = nullptr;

private:
    bool Download() {
        FcRequestHandle request = 0;
        game_.Run([&] {
            DnEnable(true);
            if (!DnStartup(FileArchiveFs(archive_), false)) return;
            uint32_t count = 0;
            const uint32_t* ids = ConstGetManifest(0, &count);
            request = FcRequestFiles(ids, count, 1);
        });
        uint32_t status = 0;
        return request && game_.PollUntil([&] {
            game_.Run([&] {
                FcArchivePump();
                status = FcRequestStatus(request);
            });
            return status == FcStatusFinished;
        }, 30000);
    }
    bool InGame() {
        return game_.PollUntil([&] {
            bool ready = false;
            game_.Run([&] {
                const AgentId own = ChCliGetControlledAgentId();
                ready = UiPregameGetStep() == UiPregameStep::InGame && own && AvIsRunning() && AvGetView(own) &&
                        GmCamHasPose() && UiGameViewHasDevice();
            });
            return ready;
        }, 30000);
    }

    std::filesystem::path dir_;
    HArchive archive_ = nullptr;
    std::unique_ptr<LocalServer> server_;
    PeerGameThread game_;
    MainHostOps host_{};
    WalkInstalls installs_;
    FrameId counter_ = 0;
    bool started_ = false;
};

void BM_WalkSceneFrame(benchmark::State& state) {
    WalkScene scene;
    if (scene.error) return state.SkipWithError(scene.error);
    const uint32_t frames0 = g_wsFrames;
    GrRenderSetTiming(true);
    const double backEnd0 = g_wsBackEnd, inRender0 = g_wsBackEndInRender, render0 = GrRenderSeconds();
    // The game thread's clock follows the real one, as in the program: each turn passes
    // the time the one before took (16 ms for the first), so the walk keeps pace with
    // the server's.
    double total = 0, last = 0.016;
    for (auto _ : state) {
        const auto start = WsClock::now();
        scene.Game().Poll(std::max(1u, uint32_t(last * 1000.0 + 0.5)));
        last = WsSince(start);
        total += last;
    }
    const double frames = double(g_wsFrames - frames0);
    const double backEnd = g_wsBackEnd - backEnd0;
    const double culling = (GrRenderSeconds() - render0) - (g_wsBackEndInRender - inRender0);
    GrRenderSetTiming(false);
    if (frames == 0 || total <= 0) return state.SkipWithError("no frames drawn");
    state.counters["frames_per_second"] = frames / total;
    state.counters["frame_ms"] = total / frames * 1000.0;
    state.counters["update_share"] = (total - backEnd - culling) / total;
    state.counters["culling_share"] = culling / total;
    state.counters["backend_share"] = backEnd / total;
    state.counters["props_built"] = scene.BuiltProps();
}
BENCHMARK(BM_WalkSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// The frame's budget at 60 Hz, spun on this thread.
void BM_WalkSceneBudget60Hz(benchmark::State& state) {
    for (auto _ : state) {
        const auto end = WsClock::now() + std::chrono::microseconds(16700);
        while (WsClock::now() < end) {
        }
    }
}
BENCHMARK(BM_WalkSceneBudget60Hz)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
