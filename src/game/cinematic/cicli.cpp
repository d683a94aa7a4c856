/*
 * Plays the cinematics that the game server sends as scripts. One message handler gathers script
 * bytes until an empty piece has them parsed, binds agents to the script's tokens, and starts,
 * skips or ends it. While a script runs, the camera update advances it and closes it once an end
 * was requested and its events have run out. Script and byte buffer live in a context held in a
 * property slot, while the running flag and the suspend function belong to the process. Scene,
 * views and downloads are held at the start and released at the end, so both have to go through
 * the same pair of functions.
 */
#include "game/cinematic/cicli.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "client/catalog/catalog.h"
#include "client/conn/gcgame.h"
#include "client/download/dnapi.h"
#include "client/msg/msgpack.h"
#include "game/agent/agent.h"
#include "game/cinematic/ciscript.h"
#include "game/host/frameops.h"
#include "game/host/sceneops.h"
#include "game/host/viewops.h"
#include "game/mission/mscli.h"
#include "game/start/gamestart.h"

namespace {

constexpr uint32_t kActorKind = 5;

struct CiCliContext {
    // Owned by the context from parse or creation until CiCliEnd destroys it; null means no
    // cinematic is loaded.
    CiScript* script = nullptr;
    std::vector<uint8_t> buffer;
};

bool g_running = false;
void (*g_suspend)(bool) = &DnSetSuspended;

CiCliContext* Ctx() { return static_cast<CiCliContext*>(PropGet(PropSlotCinematic)); }
// For callers that cannot work without a context; the others use Ctx() and accept null.
CiCliContext& Need(const char* operation) {
    CiCliContext* c = Ctx();
    ED_ASSERT_MSG(c, operation);
    return *c;
}

void IgnoreNotification(const AgentNotification&) {}

void CiCliCreateActor(AgentId id, uint32_t creationValue, uint32_t, AgNotifyFn* handler, void** object) {
    if (creationValue != 0) LogPrintfA(2, "CiCliCreateActor: agent %u with creation value %u", id, creationValue);
    *handler = &IgnoreNotification;
    *object = nullptr;
}

void Reset() { CiCliClear(); }
const MsCliPeerOps kMissionPeer{&Reset, nullptr, nullptr, nullptr, nullptr};

// Expects c.script to be set and not yet started. What is frozen or held here is undone in
// CiCliEnd, so a new step needs its counterpart there.
void CiCliStart(CiCliContext& c, uint32_t w) {
    CiScriptStart(c.script);
    GameScene().freezeUpdates();
    GameViews().setModeFlags(1);
    GameViews().holdSelection();
    // The number itself travels in the pointer argument, 1 from message 260 and 0 from 258;
    // listeners must not dereference it.
    GameFrame().notify(CiNotifyStarted, reinterpret_cast<const void*>(uintptr_t{w}));
    g_running = true;
    g_suspend(true);
}

void CiCliEnd(CiCliContext& c, bool notify) {
    // A script that never started froze nothing and held no downloads back.
    const bool started = CiScriptFlags(c.script) & CiScriptFlagStarted;
    CiScriptEnd(c.script);
    if (started) {
        GameScene().thawUpdates();
        GameViews().leaveCinematic();
    }
    CiScriptDestroy(c.script);
    // Set to null before the notice, so a listener calling CiCliIsRunning already gets false,
    // though g_running is still true at that point.
    c.script = nullptr;
    if (notify) GameFrame().notify(CiNotifyEnded, nullptr);
    // Downloads resume only if CiCliStart suspended them; a script that was parsed but never
    // started skips this.
    if (g_running) {
        g_running = false;
        g_suspend(false);
    }
}

// Clears the way for a new script: the old one is skipped and ended with a notice. Without a
// script it does nothing.
void Abort(CiCliContext& c) {
    if (!c.script) return;
    LogPrintfA(0, "Cinematic already running (map #%d)", int(GameScene().mapId()));
    CiScriptSkip(c.script);
    CiCliEnd(c, true);
}

void* CreateContext() {
    AgRegisterKind(kActorKind, &CiCliCreateActor);
    CiCliInstallRoutes();
    MsCliSetPeerOps(MsCliPeerCinematic, &kMissionPeer);
    return new CiCliContext();
}

void DestroyContext(void* value) {
    auto* c = static_cast<CiCliContext*>(value);
    // Ends without a notice, but still thaws the scene and lets downloads resume before the
    // context goes.
    if (c->script) CiCliEnd(*c, false);
    delete c;
}

}  // namespace

void CiCliContextRegister() {
    PropSetCreateFn(PropSlotCinematic, &CreateContext);
    PropSetDestroyFn(PropSlotCinematic, &DestroyContext);
}

namespace {

// Which messages need a script; the server sends them only after one exists.
bool HaveScript(const CiCliContext& c, uint32_t id) {
    if (c.script) return true;
    LogPrintfA(2, "CiCliOnMessage: message %u without a script dropped", id);
    return false;
}

// Record layouts as the unpacker writes them: the id, then each number in 4 bytes,
// texts inline with their terminator, counted bytes after their count.
struct Rec259 {
    uint32_t id, token, agent;
    char16_t name[80];
};
// Three 4-byte numbers and 80 two-byte characters: 12 + 160 = 172. The handler copies the raw
// record over the struct, so padding would shift the fields.
static_assert(sizeof(Rec259) == 172);
struct Rec261 {
    uint32_t id, count;
    uint8_t bytes[1024];
};
static_assert(sizeof(Rec261) == 1032);

void OnPiece(CiCliContext& c, const Rec261& r) {
    // Also reached for the first piece of a new script, so a cinematic still loaded ends before
    // its successor has fully arrived.
    Abort(c);
    if (r.count > 0) {
        // Passing the limit throws away everything gathered so far, not just this piece.
        if (c.buffer.size() + r.count > CiCliMaxScriptBytes) {
            LogPrintfA(2, "CiCliOnMessage: script beyond %u bytes dropped", CiCliMaxScriptBytes);
            c.buffer.clear();
            c.buffer.shrink_to_fit();
            return;
        }
        c.buffer.insert(c.buffer.end(), r.bytes, r.bytes + r.count);
        return;
    }
    // A count of 0 marks the end of the script. Should parsing give null, HaveScript drops the
    // messages that depend on it.
    c.script = CiScriptParse(c.buffer.data(), uint32_t(c.buffer.size()));
    c.buffer.clear();
}

}  // namespace

bool CiCliIsRunning() {
    const CiCliContext* c = Ctx();
    // True as soon as a script is loaded, even before it starts; CiCliIsCinematicRunning is true
    // only between start and end.
    return c && c->script;
}

CiScript* CiCliGetScript() {
    const CiCliContext* c = Ctx();
    return c ? c->script : nullptr;
}

bool CiCliIsCinematicRunning() { return g_running; }

void CiCliUpdateCamera(float step, float position[3], float lookAt[3], float* fov, uint32_t* flags) {
    CiCliContext& c = Need("CiCliUpdateCamera: no cinematic context");
    ED_ASSERT_MSG(c.script, "CiCliUpdateCamera: no script");
    CiScriptUpdate(c.script, step);
    CiScriptCamera(c.script, position, lookAt, fov);
    *flags = CiScriptFlags(c.script) & CiScriptFlagLookMoving ? CiCameraFlagLookMoving : 0;
    // A requested end waits until the script's events have run out. Position, view and flags are
    // filled in before this, because CiCliEnd destroys the script they come from.
    if ((CiScriptFlags(c.script) & CiScriptFlagEndRequested) && CiScriptEventsEmpty(c.script)) {
        *flags |= CiCameraFlagEnded;
        CiCliEnd(c, true);
    }
}

void CiCliRequestSkip() {
    const CiCliContext* c = Ctx();
    if (!c || !c->script) return;
    // Only asks the server; the local script plays on until a message such as 255 skips it.
    const uint32_t record[1] = {102};
    if (MsgConn* conn = GcGetGameConn()) MsgSendPacked(conn, sizeof record, record);
}

void CiCliClear() {
    CiCliContext* c = Ctx();
    if (!c) return;
    // No end notice is sent here, and bytes of a half-received script are dropped as well.
    if (c->script) CiCliEnd(*c, false);
    c->buffer.clear();
    c->buffer.shrink_to_fit();
}

// Null restores the default. CiCliEnd calls whichever function is set at that moment, so changing
// it during a cinematic splits the suspend and resume calls between two functions.
void CiCliSetSuspendFn(void (*fn)(bool)) { g_suspend = fn ? fn : &DnSetSuspended; }

uint32_t CiCliOnMessage(const void* record, void*) {
    CiCliContext& c = Need("CiCliOnMessage: no cinematic context");
    uint32_t words[3] = {};
    std::memcpy(words, record, 4);
    const uint32_t id = words[0];
    // Copies only the number bytes each of these records has, 8 for 256 and 4 for 257 and 258; the
    // rest of words stays 0.
    if (id == 256 || id == 257 || id == 258) std::memcpy(words + 1, static_cast<const uint8_t*>(record) + 4, id == 256 ? 8 : 4);
    switch (id) {
    case 255:
        if (c.script) CiScriptSkip(c.script);
        break;
    case 256:
        // The values are passed on only while a started script exists; otherwise they are dropped
        // without a log line.
        if (c.script && (CiScriptFlags(c.script) & CiScriptFlagStarted)) {
            const uint32_t ab[2] = {words[1], words[2]};
            GameFrame().notify(CiNotifyValues, ab);
        }
        break;
    case 257:
        if (HaveScript(c, id)) CiScriptPlayScene(c.script, words[1]);
        break;
    case 258:
        Abort(c);
        c.buffer.clear();
        // Builds an empty script with no bytes from the server and starts it at once, so no
        // message 260 is needed.
        c.script = CiScriptCreate();
        CiCliStart(c, 0);
        if (words[1] != 0) GameFrame().notify(CiNotifyEmptyStarted, nullptr);
        break;
    case 259:
        if (HaveScript(c, id)) {
            Rec259 r;
            std::memcpy(&r, record, sizeof r);
            // Forces a terminator into the last of the 80 characters, so the name ends inside the
            // array whatever the record held.
            r.name[79] = 0;
            CiScriptBindToken(c.script, r.token, r.agent, r.name);
        }
        break;
    case 260:
        // A second start would save the volumes it set itself.
        if (HaveScript(c, id) && !(CiScriptFlags(c.script) & CiScriptFlagStarted)) CiCliStart(c, 1);
        break;
    case 261: {
        Rec261 r;
        std::memcpy(&r, record, sizeof r);
        OnPiece(c, r);
        break;
    }
    case 262:
        if (HaveScript(c, id)) CiScriptRequestEnd(c.script);
        break;
    default: break;
    }
    return 1;
}

void CiCliInstallRoutes() {
    CatRoute routes[8];
    // Covers ids 255 (k = 0) to 262 (k = 7), the same range as the switch in CiCliOnMessage.
    for (uint32_t k = 0; k < 8; ++k) routes[k] = {255 + k, &CiCliOnMessage};
    CatGameRoutesInstall(routes, 8);
}
