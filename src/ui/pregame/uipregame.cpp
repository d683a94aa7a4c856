#include "ui/pregame/uipregame.h"

#include <cmath>
#include <cstring>

#include "base/core/str.h"
#include "base/file/fileid.h"
#include "base/diag/log.h"
#include "base/diag/tell.h"
#include "base/time/exetime.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/login/gclogin.h"
#include "client/pref/pref.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "client/download/dnapi.h"
#include "client/dntrack/dntrack.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chquery.h"
#include "game/host/mapops.h"
#include "game/mission/mscli.h"
#include "game/mission/msflow.h"
#include "map/current/map.h"
#include "map/game/mapgame.h"
#include "map/terrain/trnfiles.h"
#include "platform/event/evt.h"
#include "ui/pregame/uiagentviews.h"
#include "ui/pregame/uiworldinput.h"
#include "ui/pregame/posix/uiterminal.h"
#include "ui/pregame/uieffects.h"
#include "ui/pregame/uigameview.h"
#include "ui/pregame/uisound.h"

namespace {

constexpr uint32_t kPasswordUnits = 256;
constexpr uint32_t kNotifyMapLoad = UiPregameNotifyMapLoad;
constexpr uint32_t kNotifyConnectionClosed = UiPregameNotifyConnectionClosed;
// Until the map subsystem supplies a map's rectangle, the agents live in a square of
// this half-width around the spawn.
constexpr float kSpawnHalfWidth = 8192.0f;
// A position report when the character has moved this far since the last one.
constexpr float kReportDistance = 64.0f;
// The terminal hears the position at most this often while the character walks.
constexpr uint32_t kReportEveryMs = 1000;

bool TerminalPassword(char16_t* out, uint32_t units) {
    return UiTerminalReadPassword("Password: ", out, units);
}
void Quit() { EvtQuit(); }

// The login results a player can act on, in words; others name the server's refusal
// and leave the code to the log.
struct ResultWords {
    uint32_t code;
    const char* words;
};
constexpr ResultWords kLoginWords[] = {
    {1, "the login was cancelled"},
    {7, "the connection to the authentication server was lost"},
    {30, "wrong e-mail or password"},
};
const char* LoginWords(uint32_t code) {
    for (const ResultWords& row : kLoginWords)
        if (row.code == code) return row.words;
    return "the authentication server refused the login";
}

// The server the player gave, or the one the settings name.
void AuthServerName(char* out, uint32_t size) {
    const char16_t* given = ParamGetString(ParamAuthSrv);
    if (given[0]) StrToUtf8(out, given, size);
    else StrPrintfA(out, size, "of the game");
}
constexpr UiPregameOps kDefault = {&TerminalPassword, &Quit};

struct Flow {
    UiPregameOps ops = kDefault;
    UiPregameStep step = UiPregameStep::Idle;
    char16_t email[256] = {};
    char16_t password[kPasswordUnits] = {};
    char16_t character[GcCharacterNameUnits] = {};
    UiPregameMap map = {};
    bool handlers = false;
    AgentId agent = 0;
    float reportedX = 0, reportedY = 0;
    uint32_t reportedAt = 0;
    bool moving = false;
    char16_t mapName[4] = {};  // the map file waiting for its download
    uint32_t mapId = 0;
    FcRequestHandle mapRequest = DnNoRequest;
    bool mapFilesAsked = false;  // the files the map's terrain names were asked for
    bool tracking = false;      // the download progress follows the map file
    uint32_t mapPercent = 0;
};
Flow g_flow;
void (*g_beforeMapDownload)() = nullptr;

void StopMapProgress() {
    if (g_flow.tracking) DnTrackEnd();
    g_flow.tracking = false;
    g_flow.mapPercent = 0;
}

void Wipe(char16_t* text, uint32_t units) {
    volatile char16_t* p = text;
    for (uint32_t i = 0; i < units; ++i) p[i] = 0;
}

// The player's line names the cause; the bare code goes to the log.
void Fail(const char* why, uint32_t code) {
    LogPrintfA(2, "Pregame: %s (code %u)", why, code);
    TellPrintfA("Cannot play: %s", why);
    MainSetFailed();
    g_flow.step = UiPregameStep::Failed;
    Wipe(g_flow.password, kPasswordUnits);
    g_flow.ops.quit();
}

void OnHello() {
    if (g_flow.step != UiPregameStep::WaitingHello) return;
    char name[3 * 256];
    StrToUtf8(name, g_flow.email, sizeof name);
    TellPrintfA("Logging in as %s", name);
    g_flow.step = UiPregameStep::LoggingIn;
    GcCmdLogin(g_flow.email, g_flow.password, g_flow.character[0] ? g_flow.character : nullptr, nullptr, 0);
    Wipe(g_flow.password, kPasswordUnits);
}

// The connection layer has used up its tries on the authentication server.
void OnConnectFailed(const GcEventView& e) {
    uint32_t kind = 0;
    if (e.size < sizeof kind) return;
    std::memcpy(&kind, e.data, sizeof kind);
    if (kind != GcServerAuth) return;
    if (g_flow.step != UiPregameStep::WaitingHello && g_flow.step != UiPregameStep::LoggingIn) return;
    char name[3 * 260], why[3 * 260 + 64];
    AuthServerName(name, sizeof name);
    StrPrintfA(why, sizeof why, "the authentication server %s cannot be reached", name);
    Fail(why, 0);
}

void OnLogin(const GcEventView& e) {
    if (g_flow.step != UiPregameStep::LoggingIn) return;
    uint32_t result = 0;
    if (e.size < sizeof result) return;
    std::memcpy(&result, e.data, sizeof result);
    if (result != 0) return Fail(LoginWords(result), result);
    // The account's preferences: defaults, then the block the server keeps.
    PrefResetAccount();
    if (!g_flow.character[0]) {
        GcCharacterSummary first{};
        if (!GcGetCharacterSummary(0, &first)) return Fail("the account has no character", 0);
        StrCopy(g_flow.character, first.name, GcCharacterNameUnits);
    }
    MsCliSetAccountEmail(g_flow.email);
    char name[3 * GcCharacterNameUnits];
    StrToUtf8(name, g_flow.character, sizeof name);
    TellPrintfA("Logged in; choosing the character %s", name);
    g_flow.step = UiPregameStep::ChoosingCharacter;
    GcCmdCharacterPlay(g_flow.character);
}

void OnPlay(const GcEventView& e) {
    if (g_flow.step != UiPregameStep::ChoosingCharacter) return;
    uint32_t result = 0;
    if (e.size < sizeof result) return;
    std::memcpy(&result, e.data, sizeof result);
    if (result != 0) return Fail("the server does not let this character play now", result);
    TellPrintfA("Entering the game");
    g_flow.step = UiPregameStep::EnteringGame;
    uint8_t key[16];
    GcGetCharacterId(key);
    MsCliSetCharacterName(g_flow.character);
    MsCliSetCharacterKey(key);
    MsCliEnterGame(0);
}

void SetAgentBounds(float x, float y) {
    MapRect bounds = GameMap().bounds();
    if (!std::isfinite(bounds.minX) || !std::isfinite(bounds.minY) || !std::isfinite(bounds.maxX) ||
        !std::isfinite(bounds.maxY))
        bounds = {x - kSpawnHalfWidth, y - kSpawnHalfWidth, x + kSpawnHalfWidth, y + kSpawnHalfWidth};
    AgSetMapBounds(bounds);
}

// The map file is in the archive (downloaded and expanded): it becomes the current map.
void OpenMap() {
    if (!g_flow.mapName[0]) return;
    const uint32_t fileId = FileNameToId(g_flow.mapName);
    MapOpen(g_flow.mapName, nullptr, 0);
    g_flow.mapName[0] = 0;
    if (!MapIsLoaded()) return;
    MapSetId(g_flow.mapId);
    const MapRect r = MapGetRect();
    LogPrintfA(1, "Map %u loaded from file %#08x: %.0f x %.0f", g_flow.mapId, fileId, double(r.maxX - r.minX),
               double(r.maxY - r.minY));
    SetAgentBounds(g_flow.map.x, g_flow.map.y);
}

// Once the map file is in: the files its terrain names (its tile textures) are asked
// for too, since the terrain opens them as it loads and draws a missing one solid.
// False when nothing more is to come.
bool AskMapFiles() {
    if (g_flow.mapFilesAsked || !DnIsEnabled()) return false;
    g_flow.mapFilesAsked = true;
    TArray<uint32_t> ids(8);
    TrnFileIdsOfArchivedMap(FileNameToId(g_flow.mapName), &ids);
    if (ids.Empty()) return false;
    LogPrintfA(1, "Map %u: asking for the %u files its terrain names", g_flow.mapId, ids.Count());
    g_flow.mapRequest = DnFileCacheRequest(ids.Count(), ids.Data(), DnFlagLastOfSet);
    return g_flow.mapRequest != DnNoRequest;
}

// A map starts loading: its file is fetched (expanded into the archive as it arrives)
// and opened; the agents' world gets its bounds before any agent arrives.
void OnMapLoad(const MsMapLoadNotice* notice) {
    if (!notice) return;
    // A newer map load replaces one still downloading.
    if (g_flow.mapRequest != DnNoRequest && DnIsEnabled()) FcRequestCancel(g_flow.mapRequest);
    g_flow.mapRequest = DnNoRequest;
    g_flow.mapFilesAsked = false;
    StopMapProgress();
    g_flow.mapName[0] = 0;
    if (notice->fileName && FileNameToId(notice->fileName)) {
        StrCopy(g_flow.mapName, notice->fileName, 4);
        g_flow.mapId = notice->map;
        if (DnIsEnabled()) {
            if (g_beforeMapDownload) g_beforeMapDownload();
            const uint32_t fileId = FileNameToId(notice->fileName);
            // The tracking starts before the file is asked for: bytes that arrived before
            // its starting counters were read would never move the bar.
            DnTrackBegin(false, false);
            g_flow.tracking = true;
            g_flow.mapRequest = DnFileCacheRequest(1, &fileId, DnFlagLastOfSet);
            if (g_flow.mapRequest == DnNoRequest) StopMapProgress();
        }
    }
    SetAgentBounds(notice->x, notice->y);
    g_flow.map = {notice->map, notice->x, notice->y, notice->spawn ? notice->spawn->plane : 0};
    UiSoundMapLoaded(notice->map, notice->x, notice->y);
    g_flow.agent = 0;
    g_flow.step = UiPregameStep::LoadingMap;
    TellPrintfA("Loading map %u; arriving at (%.0f, %.0f)", notice->map, double(notice->x), double(notice->y));
    if (g_flow.mapRequest == DnNoRequest) OpenMap();
}

// The least scene driver: the camera behind and above the character, the map's view
// update, reflection pass and drawing (which queue nothing until models exist). Where
// the game view draws the world it drives the map from its own camera: a second update
// from another eye would step every fade twice a frame and test occlusion from an eye
// nobody sees.
void DriveScene(float step) {
    if (UiGameViewDrawsWorld()) return;
    if (!MapIsLoaded() || !g_flow.agent || !AgIsIdValid(g_flow.agent)) return;
    const PathPosition at = AgGetPosition(g_flow.agent);
    const Vec3 target{at.x, at.y, GameMap().altitudeAt(at, 0)};
    const Vec3 eye{target.x, target.y - 600.0f, target.z - 400.0f};
    Vec3 direction;
    MapUpdateView(eye, target, step, {0, 0, -1}, &direction);
    MapRenderShadowPass(0, nullptr, step);
    TArray<void*> models;
    MapRender(&models, nullptr, {step, nullptr, nullptr});
}

void OnConnectionClosed(const void* payload) {
    uint32_t reason = 0;
    if (payload) std::memcpy(&reason, payload, sizeof reason);
    LogPrintfA(2, "Pregame: the game server connection closed (reason %u)", reason);
    if (g_flow.step == UiPregameStep::Failed || g_flow.step == UiPregameStep::Left) return;
    // A close the client asked for ends the run as the player wanted; any other fails it.
    if (reason == GcGameStatusDisconnect) {
        TellPrintfA("Left the game");
    } else {
        TellPrintfA("Cannot play on: %s", reason == GcGameStatusConnectFailed
                                              ? "the game server cannot be reached"
                                              : "the connection to the game server was lost");
        MainSetFailed();
    }
    g_flow.step = UiPregameStep::Left;
    g_flow.ops.quit();
}

// Once in the map: the controlled character appears, then its position is reported
// as it moves.
void FollowCharacter() {
    if (g_flow.step != UiPregameStep::LoadingMap && g_flow.step != UiPregameStep::InGame) return;
    const AgentId agent = ChCliGetControlledAgentId();
    if (!agent || !AgIsIdValid(agent)) return;
    const PathPosition at = AgGetPosition(agent);
    if (g_flow.step == UiPregameStep::LoadingMap || agent != g_flow.agent) {
        g_flow.step = UiPregameStep::InGame;
        g_flow.agent = agent;
        g_flow.reportedX = at.x, g_flow.reportedY = at.y;
        g_flow.reportedAt = ExeTimeGetMs();
        g_flow.moving = false;
        LogPrintfA(1, "In game: character agent %u", agent);
        TellPrintfA("In game: your character is at (%.0f, %.0f)", double(at.x), double(at.y));
        return;
    }
    float vx = 0, vy = 0;
    AgGetVelocity(agent, &vx, &vy);
    UiSoundFollow(at.x, at.y, vx, vy);
    const bool moving = vx != 0 || vy != 0;
    const float dx = at.x - g_flow.reportedX, dy = at.y - g_flow.reportedY;
    const bool far = dx * dx + dy * dy >= kReportDistance * kReportDistance;
    const uint32_t now = ExeTimeGetMs();
    // A stop within the second after a report waits for it, so the last line is where it stood.
    if ((far || (g_flow.moving && !moving)) && now - g_flow.reportedAt >= kReportEveryMs) {
        TellPrintfA("In game: your character is at (%.0f, %.0f)%s", double(at.x), double(at.y),
                    moving ? ", walking" : ", standing");
        g_flow.reportedX = at.x, g_flow.reportedY = at.y;
        g_flow.reportedAt = now;
        g_flow.moving = moving;
    } else if (moving) {
        g_flow.moving = true;
    }
}

void OnPost(const EvtDispatchInfo* info, const void* payload) {
    GcEventView e{};
    if (!GcEventRead(info, payload, &e)) return;
    switch (e.code) {
    case GcEvtHello: return OnHello();
    case GcEvtConnectFailed: return OnConnectFailed(e);
    case GcEvtLogin: return OnLogin(e);
    case GcEvtCharacterPlay: return OnPlay(e);
    default: return;
    }
}

// Every frame: the agents' view advances (the agent views advance it while they run),
// the character is followed and what the game sent during the run goes out at its end.
void OnAfterRun(const EvtDispatchInfo* info, const void* payload) {
    uint32_t elapsed = 0;
    if (payload && info->size >= sizeof elapsed) std::memcpy(&elapsed, payload, sizeof elapsed);
    if (g_flow.step == UiPregameStep::LoadingMap || g_flow.step == UiPregameStep::InGame) {
        if (!UiAgentViewsStep(elapsed)) AgStep(elapsed);
        FollowCharacter();
        UiWorldInputStep(static_cast<float>(elapsed) / 1000.0f);
        // A map file on its way: the downloads advance, and open it once they are done.
        if (g_flow.mapName[0] && g_flow.mapRequest != DnNoRequest) {
            DnArchivePump();
            if (g_flow.tracking) {
                DnTrackReading reading{};
                DnPollProgress(&reading);
                g_flow.mapPercent = reading.percent;
            }
            if (FcRequestStatus(g_flow.mapRequest) == FcStatusFinished) {
                g_flow.mapRequest = DnNoRequest;
                if (!AskMapFiles()) {
                    StopMapProgress();
                    OpenMap();
                }
            }
        }
        DriveScene(float(elapsed) / 1000.0f);
    }
    UiEffectsFrame();
    UiSoundFrame();
    GcFlushOutput();
}

}  // namespace

bool UiPregameGetMapProgress(uint32_t* percent) {
    if (percent) *percent = g_flow.mapPercent;
    return g_flow.mapName[0] && g_flow.mapRequest != DnNoRequest;
}

void UiPregameGetPosition(float* x, float* y) {
    *x = g_flow.map.x;
    *y = g_flow.map.y;
    if (g_flow.step != UiPregameStep::InGame || !g_flow.agent || !AgIsIdValid(g_flow.agent)) return;
    const PathPosition at = AgGetPosition(g_flow.agent);
    *x = at.x;
    *y = at.y;
}

void UiPregameSetOps(const UiPregameOps* ops) {
    g_flow.ops = kDefault;
    if (!ops) return;
    if (ops->readPassword) g_flow.ops.readPassword = ops->readPassword;
    if (ops->quit) g_flow.ops.quit = ops->quit;
}

void UiPregameLeave() {
    LogPrintfA(1, "Pregame: the player leaves");
    g_flow.ops.quit();
}

void UiPregameStart(const StartupConfig* config) {
    StrCopy(g_flow.email, config->email, 256);
    StrCopy(g_flow.password, config->password, kPasswordUnits);
    StrCopy(g_flow.character, config->characterName, GcCharacterNameUnits);
    g_flow.map = {};
    MapInstallGameOps();
    // The game-state modules take the game channel's messages from the first one on.
    AgGetServerTime();
    GcLoginSetAgentConnectionProc(&AgSetConnection);
    ChCliGetContext();
    MsCliContextReset();
    MsCliAttach();
    // Ahead of the connection layer's handler, which ends the dispatch of its own codes
    // (among them the failed connect this flow reports).
    EvtRegisterHandler(EvtTypePost, &OnPost, 1);
    EvtRegisterHandler(EvtTypeAfterRun, &OnAfterRun, 0);
    g_flow.handlers = true;
    if (!g_flow.email[0]) return Fail("no account: give -email=", 0);
    if (!g_flow.password[0] && !g_flow.ops.readPassword(g_flow.password, kPasswordUnits))
        return Fail("no password: give -password= or type it at the prompt", 0);
    char name[3 * 260];
    AuthServerName(name, sizeof name);
    TellPrintfA("Connecting to the authentication server %s", name);
    g_flow.step = UiPregameStep::WaitingHello;
}

void UiPregameStop() {
    if (g_flow.handlers) {
        EvtUnregisterHandler(EvtTypePost, &OnPost);
        EvtUnregisterHandler(EvtTypeAfterRun, &OnAfterRun);
        // The world's agents go while the clients that describe them still know them:
        // leaving the game empties the item client, and a world item removed after
        // that would be reported as unknown.
        AgRemoveAll(true);
        MsCliDetach();
        if (g_flow.mapRequest != DnNoRequest && DnIsEnabled()) FcRequestCancel(g_flow.mapRequest);
        StopMapProgress();
        if (MapIsLoaded()) MapUnload();
        MapRemoveGameOps();
    }
    UiSoundStop();
    const UiPregameOps ops = g_flow.ops;
    Wipe(g_flow.password, kPasswordUnits);
    g_flow = Flow{};
    g_flow.ops = ops;
}

void UiPregameSetBeforeMapDownload(void (*hook)()) { g_beforeMapDownload = hook; }

UiPregameStep UiPregameGetStep() { return g_flow.step; }
UiPregameMap UiPregameGetMap() { return g_flow.map; }

void UiPregameNotify(uint32_t code, const void* payload) {
    if (code == kNotifyMapLoad) return OnMapLoad(static_cast<const MsMapLoadNotice*>(payload));
    if (code == kNotifyConnectionClosed) return OnConnectionClosed(payload);
}
