#include "ui/pregame/uipregame.h"

#include <cstring>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin.h"
#include "client/main/main.h"
#include "platform/event/evt.h"
#include "ui/pregame/posix/uiterminal.h"

namespace {

constexpr uint32_t kPasswordUnits = 256;

bool TerminalPassword(char16_t* out, uint32_t units) {
    return UiTerminalReadPassword("Password: ", out, units);
}
void Quit() { EvtQuit(); }
constexpr UiPregameOps kDefault = {&TerminalPassword, &Quit};

struct Flow {
    UiPregameOps ops = kDefault;
    UiPregameStep step = UiPregameStep::Idle;
    char16_t email[256] = {};
    char16_t password[kPasswordUnits] = {};
    char16_t character[GcCharacterNameUnits] = {};
    UiPregameMap map = {};
    bool handlers = false;
};
Flow g_flow;

void Wipe(char16_t* text, uint32_t units) {
    volatile char16_t* p = text;
    for (uint32_t i = 0; i < units; ++i) p[i] = 0;
}

// Narrow copy for the log; names are the player's own text.
void Narrow(const char16_t* text, char* out, uint32_t size) { StrToUtf8(out, text, size); }

void Fail(const char* why, uint32_t code) {
    LogPrintfA(1, "Pregame: %s (code %u)", why, code);
    g_flow.step = UiPregameStep::Failed;
    Wipe(g_flow.password, kPasswordUnits);
    g_flow.ops.quit();
}

void OnHello() {
    if (g_flow.step != UiPregameStep::WaitingHello) return;
    char name[3 * 256];
    Narrow(g_flow.email, name, sizeof name);
    LogPrintfA(1, "Pregame: logging in as %s", name);
    g_flow.step = UiPregameStep::LoggingIn;
    GcCmdLogin(g_flow.email, g_flow.password, g_flow.character[0] ? g_flow.character : nullptr, nullptr, 0);
    Wipe(g_flow.password, kPasswordUnits);
}

void OnLogin(const GcEventView& e) {
    if (g_flow.step != UiPregameStep::LoggingIn) return;
    uint32_t result = 0;
    if (e.size < sizeof result) return;
    std::memcpy(&result, e.data, sizeof result);
    if (result != 0) return Fail("the login was refused", result);
    if (!g_flow.character[0]) {
        GcCharacterSummary first{};
        if (!GcGetCharacterSummary(0, &first)) return Fail("the account has no character", 0);
        StrCopy(g_flow.character, first.name, GcCharacterNameUnits);
    }
    char name[3 * GcCharacterNameUnits];
    Narrow(g_flow.character, name, sizeof name);
    LogPrintfA(1, "Pregame: logged in; choosing %s", name);
    g_flow.step = UiPregameStep::ChoosingCharacter;
    GcCmdCharacterPlay(g_flow.character);
}

void OnPlay(const GcEventView& e) {
    if (g_flow.step != UiPregameStep::ChoosingCharacter) return;
    uint32_t result = 0;
    if (e.size < sizeof result) return;
    std::memcpy(&result, e.data, sizeof result);
    if (result != 0) return Fail("the character cannot play", result);
    LogPrintfA(1, "Pregame: entering the game");
    g_flow.step = UiPregameStep::EnteringGame;
}

void OnPost(const EvtDispatchInfo* info, const void* payload) {
    GcEventView e{};
    if (!GcEventRead(info, payload, &e)) return;
    switch (e.code) {
    case GcEvtHello: return OnHello();
    case GcEvtLogin: return OnLogin(e);
    case GcEvtCharacterPlay: return OnPlay(e);
    default: return;
    }
}

// Every frame: what the game sent during the run goes out at its end.
void OnAfterRun(const EvtDispatchInfo*, const void*) { GcFlushOutput(); }

}  // namespace

void UiPregameSetOps(const UiPregameOps* ops) {
    g_flow.ops = kDefault;
    if (!ops) return;
    if (ops->readPassword) g_flow.ops.readPassword = ops->readPassword;
    if (ops->quit) g_flow.ops.quit = ops->quit;
}

void UiPregameStart(const StartupConfig* config) {
    StrCopy(g_flow.email, config->email, 256);
    StrCopy(g_flow.password, config->password, kPasswordUnits);
    StrCopy(g_flow.character, config->characterName, GcCharacterNameUnits);
    g_flow.map = {};
    EvtRegisterHandler(EvtTypePost, &OnPost, 0);
    EvtRegisterHandler(EvtTypeAfterRun, &OnAfterRun, 0);
    g_flow.handlers = true;
    if (!g_flow.email[0]) return Fail("no account: give -email=", 0);
    if (!g_flow.password[0] && !g_flow.ops.readPassword(g_flow.password, kPasswordUnits))
        return Fail("no password: give -password= or type it at the prompt", 0);
    LogPrintfA(1, "Pregame: connecting to the authentication server");
    g_flow.step = UiPregameStep::WaitingHello;
}

void UiPregameStop() {
    if (g_flow.handlers) {
        EvtUnregisterHandler(EvtTypePost, &OnPost);
        EvtUnregisterHandler(EvtTypeAfterRun, &OnAfterRun);
    }
    const UiPregameOps ops = g_flow.ops;
    Wipe(g_flow.password, kPasswordUnits);
    g_flow = Flow{};
    g_flow.ops = ops;
}

UiPregameStep UiPregameGetStep() { return g_flow.step; }
UiPregameMap UiPregameGetMap() { return g_flow.map; }

void UiPregameNotify(uint32_t code, const void* payload) { (void)code, (void)payload; }
