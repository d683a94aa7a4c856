// Authentication connections: their life from the dispatcher's events, the first
// messages after the key exchange, the hello, the keep-alive, the messages sent once
// per connection after the first login reply, and the loss of a connection.
#include "client/auth/gcauth.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "client/auth/gcauth_internal.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcsrv.h"
#include "client/login/gclogin.h"
#include "client/msg/msgconn.h"
#include "client/msg/msgdh.h"
#include "client/msg/msgpack.h"
#include "client/param/param.h"
#include "platform/event/evt.h"
#include "platform/os/ossysinfo.h"

namespace {

// Owns the connection objects from OnConnected until OnReleased deletes them; a lost or dropped
// connection stays listed until then.
std::vector<GcAuthConn*> g_conns;
// Set by the first hello that arrives while no connection is active, and cleared by ConnLost
// before the object is deleted.
GcAuthConn* g_active = nullptr;
// Number of objects whose GcAuthExchanging flag is set. Flag and counter must change together,
// which is why ClearExchanging does both.
uint32_t g_exchanging = 0;
uint32_t g_loginForm = 0;
bool g_keepAliveArmed = false;
// Whether `newauth` was on before any hello could set it: then a hello leaves it be.
bool g_newAuthGiven = false;

// Serves the messages whose row is a single U32, here 0, 22 and 35.
void SendWord(MsgConn* conn, uint32_t id, uint32_t value) {
    const GcAuthOutWord record{id, value};
    MsgSendPacked(conn, sizeof record, &record);
}

// The timer is armed afresh on each run, so the armed mark is dropped first and set again only
// after EvtTimerAdd. Without an active connection the chain simply ends. The "| 1" keeps the time
// sent from being zero: 1000 becomes 1001.
void KeepAlive(const EvtDispatchInfo*, const void*) {
    g_keepAliveArmed = false;
    if (!g_active) return;
    SendWord(g_active->conn, 0, ExeTimeGetMs() | 1);
    EvtTimerAdd(&KeepAlive, 0, float(GcAuthKeepAliveSeconds));
    g_keepAliveArmed = true;
}

void StopKeepAlive() {
    if (!g_keepAliveArmed) return;
    EvtTimerRemove(&KeepAlive, 0);
    g_keepAliveArmed = false;
}

// May be called repeatedly for one connection: the flag lets the counter drop only once.
void ClearExchanging(GcAuthConn* object) {
    if (!(object->flags & GcAuthExchanging)) return;
    object->flags &= ~GcAuthExchanging;
    ED_ASSERT(g_exchanging > 0);
    --g_exchanging;
}

// Can run several times for one object, for example after bad data, then on close and on release.
// Each step is guarded by a flag or by g_active, so a loss is reported at most once. With report
// false the state is cleaned up silently, as for a release or a deliberate drop.
void ConnLost(GcAuthConn* object, bool report) {
    // A server that closes or refuses before its hello leaves a sign-in waiting for
    // that hello with nothing to retry: it hears the connect failed, as when no
    // connect succeeded (the address is forgotten, the next attempt picks again).
    if (report && !(object->flags & (GcAuthHelloSeen | GcAuthDropped | GcAuthEarlyLossPosted))) {
        object->flags |= GcAuthEarlyLossPosted;
        LogPrintfA(2, "GcAuthConnLost: authentication connection lost before its hello");
        const uint32_t kind = GcServerAuth;
        GcPostEvent(GcEvtConnectFailed, 0, &kind, sizeof kind);
    }
    ClearExchanging(object);
    if (object == g_active) {
        g_active = nullptr;
        StopKeepAlive();
    }
    if (object->flags & GcAuthLoggedIn) {
        object->flags &= ~GcAuthLoggedIn;
        if (report) {
            LogPrintfA(0, "Login server connection lost");
            GcLoginOnConnectionLost();
        }
    }
}

// A success leaves GcAuthExchanging set: the mark goes only with the hello or a loss, so
// GcAuthCheckConnection keeps answering -1 until then. The names, the version and the language are
// queued in that order and flushed together.
void OnHandshake(void* parameter, uint32_t code) {
    auto* object = static_cast<GcAuthConn*>(parameter);
    if (code != 0) {
        // The server refused the exchange: the command queue sees the layer's status.
        ClearExchanging(object);
        return;
    }
    GcAuthOutNames names{};
    OsGetUserName(GcAuthNameUnits, names.userName);
    OsGetComputerName(GcAuthNameUnits, names.computerName);
    // Forces a terminator into unit 31, the last of each 32-unit name, whatever the system calls
    // wrote.
    names.userName[GcAuthNameUnits - 1] = names.computerName[GcAuthNameUnits - 1] = 0;
    MsgSendPacked(object->conn, sizeof names, &names);
    GcAuthOutVersion version{};
    version.build = GcBuildNumber;
    std::memcpy(version.installationId, GcGetInstallationId(), 16);
    MsgSendPacked(object->conn, sizeof version, &version);
    const uint32_t language = GcGetLanguage();
    if (language < GcLanguageCount) SendWord(object->conn, 22, language);
    MsgConnFlush(object->conn);
    GcFlushListAttach(object->conn);
}

// Returns 0, leaving the slot untouched, when a connection is already active, the record has the
// wrong size or the message connection cannot be created. Otherwise the slot holds the object that
// later events are given.
uint32_t OnConnected(ExeSocket* socket, uint32_t count, const void* data, void** slot) {
    if (g_active || count != sizeof(GcConnRecord)) return 0;
    GcConnRecord record;
    std::memcpy(&record, data, sizeof record);
    auto* object = new GcAuthConn;
    uint32_t paramsLength = 0;
    const uint8_t* params = MsgDhParams(&paramsLength);
    const MsgSocket transport = socket ? MsgSocketFromExe(socket) : MsgSocket{};
    object->conn = MsgConnCreate(transport, GcAuthChannel, &OnHandshake, paramsLength, params, sizeof record.random,
                                 record.random);
    // The object is not yet listed or counted, so deleting it is all the undoing needed.
    if (!object->conn) {
        delete object;
        return 0;
    }
    object->id = record.connectionId;
    object->flags = GcAuthExchanging;
    ++g_exchanging;
    g_conns.push_back(object);
    *slot = object;
    GcAuthRememberAddress(&record.address);
    return 1;
}

// ConnLost comes first so that neither g_active nor the exchange counter still refers to the
// object when it is deleted. The slot is cleared last, and a repeated release then returns at
// once.
void OnReleased(void** slot) {
    auto* object = static_cast<GcAuthConn*>(*slot);
    if (!object) return;
    ConnLost(object, false);
    MsgConnDestroy(object->conn, false);
    g_conns.erase(std::remove(g_conns.begin(), g_conns.end(), object), g_conns.end());
    delete object;
    *slot = nullptr;
}

uint32_t OnData(void** slot, uint32_t count, const void* data) {
    auto* object = static_cast<GcAuthConn*>(*slot);
    if (!object) return 0;
    // A dropped connection's data is accepted and discarded, so it does not count as a failure.
    if (object->flags & GcAuthDropped) return 1;
    if (MsgConnOnReceive(object->conn, data, count, object)) return 1;
    ConnLost(object, true);
    return 0;
}

const GcAuthProtocol g_protocol{&GcAuthConnCallback, &GcAuthCheckConnection};

}  // namespace

// A close only marks the loss; the object lives on until GcSrvReleased. A failed connect replaces
// the remembered address with an all-zero one.
uint32_t GcAuthConnCallback(uint32_t event, ExeSocket* socket, uint32_t count, const void* data, void** slot) {
    switch (event) {
        case GcSrvFailed: {
            const ExeNetAddr zero{};
            GcAuthRememberAddress(&zero);
            return 1;
        }
        case GcSrvConnected:
            return OnConnected(socket, count, data, slot);
        case GcSrvClosed:
            if (*slot) ConnLost(static_cast<GcAuthConn*>(*slot), true);
            return 1;
        case GcSrvReleased:
            OnReleased(slot);
            return 1;
        case GcSrvData:
            return OnData(slot, count, data);
        default:
            return 1;
    }
}

// The active connection is tested first: it gives 0 even while another connection is still in its
// exchange.
int32_t GcAuthCheckConnection(uint32_t* connectionId) {
    if (g_active) {
        if (connectionId) *connectionId = g_active->id;
        return 0;
    }
    if (g_exchanging) return -1;
    return GcConnAuthStatus();
}

MsgConn* GcAuthGetConn() { return g_active ? g_active->conn : nullptr; }

void GcAuthSend(const uintptr_t* slots, uint32_t count) {
    if (g_active) MsgSendArgs(g_active->conn, slots, count);
}

void GcAuthSendPacked(uint32_t recordSize, const void* record) {
    if (g_active) MsgSendPacked(g_active->conn, recordSize, record);
}

uint32_t GcAuthServerValue() { return g_active ? g_active->serverValue : 0; }
uint32_t GcAuthLoginForm() { return g_loginForm; }
bool GcAuthIsLoggedIn() { return g_active && (g_active->flags & GcAuthLoggedIn); }

void GcAuthClearLoggedIn() {
    if (g_active) g_active->flags &= ~GcAuthLoggedIn;
}

// The objects are marked, not deleted, and the loop ends before the close, since a release erases
// from g_conns. ConnLost has already cleared g_active and the login marks by then, so later close
// events have no login loss to report.
void GcAuthDropConnections() {
    for (GcAuthConn* object : g_conns) {
        ConnLost(object, false);
        object->flags |= GcAuthDropped;
    }
    GcConnCloseKind(GcServerAuth);
}

// The first hello makes its connection active. A further one, while a connection is active, still
// updates the server value and the login form and reaches GcLoginOnHello, but starts no second
// keep-alive and sends no file CRC.
uint32_t GcAuthOnHello(const void* record, void* parameter) {
    auto* object = static_cast<GcAuthConn*>(parameter);
    object->flags |= GcAuthHelloSeen;
    GcAuthInHello hello;
    std::memcpy(&hello, record, sizeof hello);
    object->serverValue = hello.serverValue;
    g_loginForm = hello.loginForm;
    LogPrintfA(1, "Auth server portal use request = %u", hello.portalUse);
    // The server's wish counts only if neither parameter was given locally; any non-zero portalUse
    // is stored as 1.
    if (!g_newAuthGiven && !ParamGetFlag(ParamOldAuth)) ParamSetFlag(ParamNewAuth, hello.portalUse ? 1 : 0);
    if (!g_active) {
        g_active = object;
        SendWord(object->conn, 0, ExeTimeGetMs() | 1);
        StopKeepAlive();
        EvtTimerAdd(&KeepAlive, 0, float(GcAuthKeepAliveSeconds));
        g_keepAliveArmed = true;
        SendWord(object->conn, 35, GcAuthFileCrc());
        // Done after g_active is set, so GcAuthCheckConnection goes from -1 straight to 0.
        ClearExchanging(object);
    }
    GcLoginOnHello(hello.helloValue);
    return 1;
}

// The system messages go out once per connection, guarded by GcAuthSystemSent, while the logged-in
// mark is set by every account message.
uint32_t GcAuthOnAccount(const void* record, void* parameter) {
    auto* object = static_cast<GcAuthConn*>(parameter);
    GcLoginOnAccount(record, parameter);
    if (!(object->flags & GcAuthSystemSent)) {
        // The description is gathered once: it measures the processor's clock.
        static OsSystemInfo info;
        static bool filled = false;
        if (!filled) {
            OsGetSystemInfo(&info);
            filled = true;
        }
        GcAuthOutSystem system{};
        std::memcpy(system.system, &info, sizeof info);
        std::memcpy(system.installationId, GcGetInstallationId(), 16);
        MsgSendPacked(object->conn, sizeof system, &system);
        // For major 6 and minor 1 the version word below is 6 | 1 << 8 = 262.
        GcAuthOutWindows windows{};
        // As the system reports its version: major in the low byte, minor in the next.
        windows.windowsVersion = uint32_t(info.osMajor) | uint32_t(info.osMinor) << 8;
        windows.passwordChars = GcLoginPasswordChars();
        MsgSendPacked(object->conn, sizeof windows, &windows);
        object->flags |= GcAuthSystemSent | GcAuthVersionSent;
    }
    object->flags |= GcAuthLoggedIn;
    return 1;
}

// Must run before a hello can arrive, because GcAuthOnHello changes the same parameter and its own
// setting would then look like one given at start.
void GcAuthInstall() {
    g_newAuthGiven = ParamGetFlag(ParamNewAuth) != 0;
    GcSrvSetAuthProtocol(&g_protocol);
}

void GcAuthUninstall() {
    GcSrvSetAuthProtocol(nullptr);
    // Dispatch records still standing keep their objects and release them later.
    g_loginForm = 0;
}
