// The portal's side of the login: whether the portal is used, the portal login, and
// its notifications, which arrive on the portal's own thread and are handed to the
// game thread as a posted event before they touch the command queue.
#include <cstring>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin_internal.h"
#include "client/param/param.h"
#include "client/portal/gcportal.h"
#include "platform/event/evt.h"

namespace {

// A notification on its way to the game thread: a code no interface handler knows.
constexpr uint32_t kHandOverCode = 0x8001;

// Holds copies and no pointers, because the event is handled after the portal's callback may have
// returned and its argument may no longer exist. It travels as raw bytes, so it must stay
// trivially copyable.
struct HandOver {
    uint32_t code;
    uint32_t error;
    uint8_t token[16];
    uint32_t value;
    uint32_t count;
    char16_t name[GcPortalAccountUnits];
};

bool Present(const char16_t* text) { return text && text[0]; }

// Used for the log only. The table starts at code 5, so code 9 reads index 4 and code 16 the last
// one, index 11; codes outside 5 to 16 get the unknown name.
const char* NotifyName(uint32_t code) {
    static constexpr const char* kNames[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT",       "PORTAL_NOTIFY_UNKNOWN_CODE",
        "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE", "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_PORTAL_ID",        "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",         "PORTAL_NOTIFY_GRANT_AUTHZ",
        "PORTAL_NOTIFY_DENY_AUTHZ",            "PORTAL_NOTIFY_WHITELIST_IP",
        "PORTAL_NOTIFY_PRESENCE_WHISPER",      "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"};
    return code >= 5 && code <= 16 ? kNames[code - 5] : "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// Reports a failure that happened before a login command existed. It posts the same event as
// GcLoginCmd::Complete, so the interface handles both in one place; apart from the result and the
// portal mark the block is zero.
void PortalFail(uint32_t code) {
    GcLoginBlock block{};
    block.result = code;
    block.wasPortal = 1;
    GcPostEvent(GcEvtLogin, 0, &block, sizeof block);
}

void OnGameAccounts(const HandOver& note) {
    GcSession& s = GcSessionState();
    // Exactly one account is needed, as nothing here lets the user choose. Its name stays in the
    // session, where GcLoginPortalStart uses it to ask for a token without a new portal login.
    if (note.count == 1) {
        StrCopy(s.portalGameAccount, note.name, GcAccountNameUnits);
        GcPortalSelectAccount(s.portalGameAccount);
    } else if (note.count == 0) {
        LogPrintfA(2, "No Vl1 account associated with this portal account");
        PortalFail(GcPortalErrorNoAccount);
    } else {
        LogPrintfA(2, "Too many Vl1 accounts associated with this portal account (n=%u)", note.count);
        PortalFail(GcPortalErrorManyAccounts);
    }
}

void OnGameToken(const HandOver& note) {
    if (note.error) {
        LogPrintfA(1, "Portal login failure");
        PortalFail(note.error);
        return;
    }
    const GcSession& s = GcSessionState();
    auto* cmd = new GcLoginCmd;
    // This mark makes Send take the portal branch. The character name and the noCharacter flag
    // were put in the session by GcLoginPortalStart, since the token arrives in a later event; the
    // pump runs only once the command is filled.
    cmd->portal = 1;
    GcPortalGetUserId(cmd->portalUserId);
    std::memcpy(cmd->portalToken, note.token, sizeof cmd->portalToken);
    cmd->noCharacter = s.portalNoCharacter;
    StrCopy(cmd->block.characterName, s.portalCharacter, GcCharacterNameUnits);
    LogPrintfA(1, "Portal login success");
    GcCmdPump();
}

void PortalHandle(const HandOver& note) {
    switch (note.code) {
        case 0: {
            // Only the low 16 bits count as the error: 0x0007002A gives 42, which is reported as
            // 242, while 0x00070000 counts as success and goes on to list the game accounts.
            const uint32_t error = note.error & 0xFFFF;
            if (error) PortalFail(error == 42 ? GcPortalErrorAccount42 : error);
            else GcPortalListGameAccounts(GcPortalGameCode);
            return;
        }
        case 1:
            GcPostEvent(GcEvtPortal, 0, &note.value, sizeof note.value);
            return;
        case 2:
            OnGameToken(note);
            return;
        case 4:
            OnGameAccounts(note);
            return;
        case 6:
            return;
        default:
            LogPrintfA(2, "Unknown PortalNotify code = %s", NotifyName(note.code));
            PortalFail(GcPortalErrorUnknownNotify);
    }
}

void OnEvent(const EvtDispatchInfo* info, const void* payload) {
    GcEventView event;
    // The handler is registered for posted events in general, so those with another code are
    // passed over silently.
    if (!GcEventRead(info, payload, &event) || event.code != kHandOverCode) return;
    if (event.size != sizeof(HandOver)) {
        LogPrintfA(2, "GcPortalNotify: hand-over of %u bytes dropped", event.size);
        return;
    }
    HandOver note;
    std::memcpy(&note, event.data, sizeof note);
    note.name[GcPortalAccountUnits - 1] = 0;
    PortalHandle(note);
}

// The portal's callback; any thread.
void Notify(uint32_t code, const GcPortalNotifyArg* argument, uintptr_t) {
    // Starts zeroed, so a null argument gives a note with nothing but its code. Session and
    // command queue are left alone here, because this may run on the portal's thread.
    HandOver note{};
    note.code = code;
    if (argument) {
        note.error = argument->error;
        std::memcpy(note.token, argument->token, sizeof note.token);
        note.value = argument->value;
        note.count = argument->count;
        // A name is taken only when there is exactly one; for other counts OnGameAccounts needs
        // just the number.
        if (argument->count == 1 && argument->names && argument->names[0])
            StrCopy(note.name, argument->names[0], GcPortalAccountUnits);
    }
    GcPostEvent(kHandOverCode, 0, &note, sizeof note);
}

// Guards against a second registration, which could have each notification handled twice.
bool g_registered = false;

}  // namespace

// The old-auth flag wins over a request for the portal. A failed load sets that same flag, so the
// portal stays off for later readers of the flags, and another call returns at the first test.
void GcLoginPortalDecide() {
    if (ParamGetFlag(ParamOldAuth)) {
        LogPrintfA(1, "User override - portal ignored");
        ParamSetFlag(ParamNewAuth, 0);
        return;
    }
    if (ParamGetFlag(ParamNewAuth)) LogPrintfA(1, "User requested Portal");
    const uint32_t loaded = GcPortalLoad(ParamGetString(ParamPortal));
    LogPrintfA(1, "Portal initialized = %u", loaded);
    if (!loaded) {
        ParamSetFlag(ParamOldAuth, 1);
        ParamSetFlag(ParamNewAuth, 0);
        LogPrintfA(2, "Portal forced off due to .dll init failure.");
    }
}

void GcLoginPortalRegister() {
    if (g_registered) return;
    EvtRegisterHandler(EvtTypePost, &OnEvent, 0);
    g_registered = true;
}

void GcLoginPortalUnregister() {
    if (!g_registered) return;
    EvtUnregisterHandler(EvtTypePost, &OnEvent);
    g_registered = false;
}

uintptr_t GcLoginPortalStart(const char16_t* accountName, const char16_t* password, const char16_t* characterName,
                             const char16_t* securityCode) {
    GcSession& s = GcSessionState();
    s.portalNoCharacter = Present(characterName) ? 0 : 1;
    StrCopy(s.portalCharacter, Present(characterName) ? characterName : s.characterName, GcCharacterNameUnits);
    // Without both account and password no new portal login is made: a token is requested for the
    // remembered game account, and the stored account, password and security code stay as they
    // were.
    if (!Present(accountName) || !Present(password))
        return GcPortalRequestGameToken(GcPortalGameCode, s.portalGameAccount);
    StrCopy(s.portalAccount, accountName, GcAccountNameUnits);
    StrCopy(s.portalPassword, password, GcPortalPasswordUnits);
    StrCopy(s.securityCode, securityCode ? securityCode : u"", GcSecurityCodeUnits);
    s.passwordChars = StrLen(password);
    // Registered before the login call, so the callback is in place when the answer comes.
    GcPortalRegisterNotify(&Notify, 0);
    return GcPortalLogin(s.portalAccount, s.portalPassword, s.language);
}

void GcLoginCancelPortal() { GcPortalCancelLogin(0); }
