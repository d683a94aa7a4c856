// The session state and its getters, start-up and shut-down of the connection layer,
// logout and the small operations on the authentication connection.
#include "client/login/gclogin.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/edreport.h"
#include "base/diag/log.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/conn/gcsrv.h"
#include "client/login/gclogin_internal.h"
#include "client/msg/msgconn.h"
#include "client/param/param.h"
#include "client/portal/gcportal.h"

namespace {

GcSession* g_session = nullptr;
MsgFlushList* g_flushList = nullptr;

// Registration goes by address, so the session must stay where it is until Unregister has removed
// the same two buffers.
void Register(GcSession* session) {
    EdSecretAdd(session->passwordDigest, sizeof session->passwordDigest);
    EdSecretAdd(session->portalPassword, sizeof session->portalPassword);
}

void Unregister(GcSession* session) {
    EdSecretRemove(session->passwordDigest);
    EdSecretRemove(session->portalPassword);
    // Written through volatile pointers, since the compiler could otherwise drop stores to memory
    // that is about to be freed.
    volatile char16_t* wipe = session->portalPassword;
    for (uint32_t k = 0; k < GcPortalPasswordUnits; ++k) wipe[k] = 0;
    volatile uint32_t* words = session->passwordDigest;
    for (uint32_t k = 0; k < 5; ++k) words[k] = 0;
}

uint32_t IsLoggedInForQueue() { return GcIsLoggedIn(); }
const GcCmdSession g_queueSession{&IsLoggedInForQueue, &GcLoginCancelPortal};

// The hook table below is constant, so it points to SetAgentConnection, which looks up the present
// procedure at each call and does nothing while there is none.
void (*g_agentConnection)(MsgConn* conn) = nullptr;
void SetAgentConnection(MsgConn* conn) {
    if (g_agentConnection) g_agentConnection(conn);
}
const GcGameHooks g_gameHooks{&SetAgentConnection, nullptr, &GcFlushListAttach, &GcLoginOnRoundTrip};

void SendWord(uint32_t id, uint32_t value) {
    const GcAuthOutWord record{id, value};
    GcAuthSendPacked(sizeof record, &record);
}

// The low word comes first: {1, 2} gives 0x200000001.
uint64_t JoinWords(const uint32_t words[2]) { return uint64_t(words[1]) << 32 | words[0]; }

}  // namespace

// Created on first use and kept until GcLoginResetForTest replaces it. Nothing guards the
// creation, so the first call must not race with another; GcStartup makes it before it sets up any
// connection.
GcSession& GcSessionState() {
    if (!g_session) {
        g_session = new GcSession;
        Register(g_session);
    }
    return *g_session;
}

// The session, flush list, hooks and message tables are in place before GcConnInit, so that
// nothing the connection layer does can find them absent. The server override and the remembered
// address follow it.
uint32_t GcStartup(uint32_t clientPort) {
    GcSessionState();
    g_flushList = MsgFlushListCreate(0);
    GcLoginPortalDecide();
    GcLoginPortalRegister();
    // On by default; ParamNoFqdn wins when both are given.
    ParamSetFlag(ParamFqdn, 1);
    if (ParamGetFlag(ParamNoFqdn)) ParamSetFlag(ParamFqdn, 0);
    GcCmdSetSession(&g_queueSession);
    GcGameSetHooks(&g_gameHooks);
    GcAuthTablesRegister();
    GcAcctCmdRegister();
    GcGameTablesRegister();
    GcSrvRegister();
    GcConnInit(clientPort);
    const char16_t* authsrv = ParamGetString(ParamAuthSrv);
    if (authsrv && authsrv[0]) GcSetAuthServerOverride(authsrv);
    const ExeNetAddr remembered = GcAuthLoadRememberedAddress();
    // With nothing remembered this hands over an all-zero address.
    GcConnSetAuthTarget(0, &remembered);
    return 0;
}

// Works from the users down to what they use. Commands go first, and pending output is flushed
// before the connections close. Tables and hooks are released only after GcConnWaitIdle, and the
// flush list goes last because connections were attached to it. The session object itself stays,
// so the getters still work afterwards.
void GcShutdown() {
    GcCmdDestroyAll();
    if (g_flushList) MsgFlushListRun(g_flushList);
    GcConnShutdown();
    GcSrvCloseAll();
    GcSrvReleaseAll();
    GcSrvUnregister();
    GcConnWaitIdle();
    GcAcctCmdRelease();
    GcAuthTablesRelease();
    GcGameTablesRelease();
    GcGameSetHooks(nullptr);
    GcCmdSetSession(nullptr);
    if (GcPortalIsLoaded()) {
        GcPortalStartCleanup();
        GcPortalUnload();
    }
    GcLoginPortalUnregister();
    if (g_flushList) MsgFlushListDestroy(g_flushList);
    g_flushList = nullptr;
}

void GcLoginSetAgentConnectionProc(void (*proc)(MsgConn* conn)) {
    g_agentConnection = proc;
}

// Reached through the game hooks, so it relies on GcStartup having created the flush list before
// any connection is made.
void GcFlushListAttach(MsgConn* conn) {
    MsgConnSetSendLimit(conn, GcFlushWindowMs, GcFlushMaxFlushes);
    MsgConnSetFlushList(conn, g_flushList);
}

// Does nothing until the list's remaining time has run out, so calling it often does not send
// early.
void GcFlushOutput() {
    if (g_flushList && MsgFlushListRemaining(g_flushList) <= 0) MsgFlushListRun(g_flushList);
}

// An empty name also makes GcIsLoggedIn return 0, whatever the authentication connection says.
void GcClearCharacterName() {
    GcSession& s = GcSessionState();
    s.characterName[0] = 0;
    std::memset(s.characterId, 0, sizeof s.characterId);
}

// A settings status of -1 means that the server's copy is unknown: GcGetStoredSettings asserts
// until it changes. The settings bytes themselves are left alone.
void GcClearAccountState() {
    GcSession& s = GcSessionState();
    GcClearCharacterName();
    GcNoteListClear();
    s.settingsStatus = -1;
    s.features.clear();
}

// Commands are cancelled and pumped first, while the session still holds the account's data.
// Without a connection the message is skipped, but the local state is cleared and the event posted
// all the same. The account name and id remain.
void GcLogout() {
    GcCmdCancelMatching(GcCancelEverything);
    GcCmdPump();
    if (GcAuthGetConn()) {
        SendWord(13, 0);
        GcAuthClearLoggedIn();
    }
    GcClearAccountState();
    // Read after the name was cleared, so the event carries 0.
    const uint32_t loggedIn = GcIsLoggedIn();
    GcPostEvent(GcEvtLoginState, 0, &loggedIn, sizeof loggedIn);
    GcSession& s = GcSessionState();
    s.characters.clear();
    std::memset(s.content, 0, sizeof s.content);
    std::memset(s.content2, 0, sizeof s.content2);
    std::memset(s.adjusted, 0, sizeof s.adjusted);
    std::memset(s.adjusted2, 0, sizeof s.adjusted2);
}

void GcGetAccountName(char16_t* buffer, uint32_t length) {
    ED_ASSERT_MSG(buffer, "GcGetAccountName without a buffer");
    StrCopy(buffer, GcSessionState().accountName, length);
}

int32_t GcGetTerritory() { return GcSessionState().territory; }
int32_t GcGetRegion() { return GcSessionState().region; }

// The value -3 leaves the region as it is; other negative values are stored.
void GcSetRegion(int32_t value) {
    if (value != -3) GcSessionState().region = value;
}

uint32_t GcGetAccountKind() { return GcSessionState().accountKind; }

uint64_t GcGetAccountContent(uint32_t adjusted) {
    const GcSession& s = GcSessionState();
    return JoinWords(adjusted ? s.adjusted : s.content);
}

uint64_t GcGetAccountContent2(uint32_t adjusted) {
    const GcSession& s = GcSessionState();
    return JoinWords(adjusted ? s.adjusted2 : s.content2);
}

// An entry holds the feature id in its low 16 bits and the count in the high 16: 0x00030007 is
// feature 7 with count 3. The binary search needs the list sorted by the low half. An id that is
// absent gives 0.
uint32_t GcGetAccountFeatureCount(uint32_t featureId) {
    const std::vector<uint32_t>& features = GcSessionState().features;
    auto it = std::lower_bound(features.begin(), features.end(), featureId,
                               [](uint32_t entry, uint32_t id) { return (entry & 0xFFFF) < id; });
    return it != features.end() && (*it & 0xFFFF) == featureId ? *it >> 16 : 0;
}

uint32_t GcGetRenameCount() { return GcSessionState().renameCounter; }
void GcAddRename() { ++GcSessionState().renameCounter; }
uint32_t GcGetCharacterCount() { return uint32_t(GcSessionState().characters.size()); }

// An index past the end clears the output and returns 0, so the caller never sees old contents.
uint32_t GcGetCharacterSummary(uint32_t index, GcCharacterSummary* out) {
    ED_ASSERT(out);
    const GcSession& s = GcSessionState();
    if (index >= s.characters.size()) {
        std::memset(out, 0, sizeof *out);
        return 0;
    }
    *out = s.characters[index];
    return 1;
}

// A null name looks for the session's current character. The output is cleared before the search,
// so `name` must not point into it; on a miss it stays zeroed.
uint32_t GcFindCharacterSummary(const char16_t* name, GcCharacterSummary* out) {
    ED_ASSERT(out);
    std::memset(out, 0, sizeof *out);
    const GcSession& s = GcSessionState();
    const char16_t* wanted = name ? name : s.characterName;
    for (const GcCharacterSummary& entry : s.characters)
        if (StrCmpN(entry.name, wanted, GcCharacterNameUnits) == 0) {
            *out = entry;
            return 1;
        }
    return 0;
}

void GcGetCharacterName(char16_t* buffer, uint32_t length) {
    ED_ASSERT(buffer);
    StrCopy(buffer, GcSessionState().characterName, length);
}

void GcGetAccountId(uint8_t out[16]) { std::memcpy(out, GcSessionState().accountId, 16); }
void GcGetCharacterId(uint8_t out[16]) { std::memcpy(out, GcSessionState().characterId, 16); }
int32_t GcGetAccountStatus() { return GcSessionState().accountStatus; }

// Needs both a character name and a logged-in authentication connection; an account without a
// chosen character counts as not logged in.
uint32_t GcIsLoggedIn() { return GcSessionState().characterName[0] && GcAuthIsLoggedIn() ? 1 : 0; }

// The return value is the connection check's code when that fails, with -1 in the output;
// otherwise it is helloSeen, which GcLoginOnHello sets to 0.
int32_t GcGetHelloValue(int32_t* out) {
    ED_ASSERT(out);
    uint32_t id = 0;
    const int32_t check = GcAuthCheckConnection(&id);
    if (check != 0) {
        *out = -1;
        return check;
    }
    *out = GcSessionState().helloValue;
    return GcSessionState().helloSeen;
}

// The size reported is the whole stored length, even when less was copied: 100 bytes stored and a
// capacity of 64 copy 64 and report 100. A caller can compare the two to notice a cut copy.
void GcGetStoredSettings(uint8_t* out, uint32_t capacity, uint32_t* size) {
    const GcSession& s = GcSessionState();
    ED_ASSERT_MSG(out && size, "GcGetStoredSettings without an array");
    ED_ASSERT_MSG(s.settingsStatus != -1, "GcGetStoredSettings before the server's copy is known");
    const uint32_t n = std::min<uint32_t>(capacity, uint32_t(s.settings.size()));
    if (n) std::memcpy(out, s.settings.data(), n);
    *size = uint32_t(s.settings.size());
}

int32_t GcGetStoredSettingsStatus() { return GcSessionState().settingsStatus; }

// Samples lie newest first and the first zero ends them: 40, 60, 0 gives latest 40 and mean 50.
// With no samples both results are 0.
void GcGetPingStats(uint32_t* latest, uint32_t* mean) {
    const GcSession& s = GcSessionState();
    uint32_t sum = 0, n = 0;
    while (n < GcRoundTripSamples && s.samples[n]) sum += s.samples[n++];
    if (latest) *latest = s.samples[0];
    if (mean) *mean = n ? sum / n : 0;
}

// An unknown or unchanged index is ignored. Without a connection the choice is only stored, not
// sent.
void GcSetLanguage(uint32_t index) {
    GcSession& s = GcSessionState();
    if (index >= GcLanguageCount || index == s.language) return;
    s.language = index;
    if (GcAuthGetConn()) SendWord(22, index);
}

uint32_t GcGetLanguage() { return GcSessionState().language; }

// Sends only when the connection check gives 0; any other code goes back to the caller and nothing
// is sent.
int32_t GcSetStatus(uint32_t status) {
    uint32_t id = 0;
    const int32_t check = GcAuthCheckConnection(&id);
    if (check == 0) SendWord(14, status);
    return check;
}

// Only the low byte travels: 0x1FF is sent as 0xFF.
int32_t GcSendLoginChoice(uint32_t value) {
    uint32_t id = 0;
    const int32_t check = GcAuthCheckConnection(&id);
    if (check == 0) SendWord(38, value & 0xFF);
    return check;
}

int32_t GcGetDownloadedFileMark() { return GcSessionState().downloadedFile; }

void GcLoginOnHello(uint32_t value) {
    GcSession& s = GcSessionState();
    s.helloValue = int32_t(value);
    s.helloSeen = 0;
    GcPostEvent(GcEvtHello, 0, &value, sizeof value);
}

// The character name is kept here, so the reported state depends on what GcAuthIsLoggedIn says at
// this moment.
void GcLoginOnConnectionLost() {
    const uint32_t loggedIn = GcIsLoggedIn();
    GcPostEvent(GcEvtLoginState, 0, &loggedIn, sizeof loggedIn);
}

void GcSetAccountName(const char16_t* name) { StrCopy(GcSessionState().accountName, name, GcAccountNameUnits); }
void GcSetCharacterName(const char16_t* name) { StrCopy(GcSessionState().characterName, name, GcCharacterNameUnits); }
void GcSetCharacterId(const uint8_t id[16]) { std::memcpy(GcSessionState().characterId, id, 16); }
void GcClearRoundTrips() { std::memset(GcSessionState().samples, 0, sizeof GcSessionState().samples); }

void GcLoginOnFileStored() { GcSessionState().downloadedFile = 0; }
uint32_t GcLoginPasswordChars() { return GcSessionState().passwordChars; }

// Samples over the limit are dropped, so one stall does not spoil the mean. The others move up one
// place, the oldest falling out; the ranges overlap, hence memmove.
void GcLoginOnRoundTrip(uint32_t sample) {
    GcSession& s = GcSessionState();
    if (sample > GcRoundTripMaxMs) return;
    std::memmove(s.samples + 1, s.samples, sizeof s.samples - sizeof s.samples[0]);
    s.samples[0] = sample;
}

// Unregister must run before the delete, as it wipes the buffers and removes them by address. The
// new session is created at once and registers its own.
void GcLoginResetForTest() {
    if (g_session) {
        Unregister(g_session);
        delete g_session;
        g_session = nullptr;
    }
    GcSessionState();
}
