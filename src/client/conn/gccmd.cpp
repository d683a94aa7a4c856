// The command queue: creation order, the run of the head, cancel masks and replies.
#include "client/conn/gccmd.h"

#include "base/core/edassert.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/conn/gcgame.h"
#include "client/conn/gcsrv.h"

namespace {

TList<GcCmd> g_queue(&GcCmd::link);
uint32_t g_sequence = 0;

uint32_t LoggedOut() { return 0; }
void NoPortal() {}
const GcCmdSession g_defaultSession{&LoggedOut, &NoPortal};
const GcCmdSession* g_session = &g_defaultSession;

// Takes the command from new through connecting and sent to done, as far as it can go now. A plain
// return means it must wait and stays at the head; leaving the loop means it has a result or is
// done, and it is completed and destroyed. A command cancelled before its turn skips the loop, so
// it completes without ever being sent.
void GcCmdRun(GcCmd* cmd) {
    while (cmd->result == GcResultOk) {
        const uint32_t before = cmd->state;
        if (cmd->state == GcCmdDone) break;
        if (cmd->state == GcCmdNew) {
            if (!cmd->Start()) return;
            cmd->state = GcCmdConnecting;
        } else if (cmd->state == GcCmdConnecting) {
            // The id is kept in the command so that the sent state can tell whether the same
            // connection is still there.
            const int32_t check = GcCheckConnection(cmd->serverKind, &cmd->connectionId);
            if (check == -1) return;
            if (check != 0) {
                cmd->result = static_cast<uint32_t>(check);
                break;
            }
            cmd->Send();
            // Replies are accepted only in this state. The loop then goes round once more, so a
            // connection lost during the send is noticed at once.
            cmd->state = GcCmdSent;
        } else {
            ED_ASSERT_MSG(cmd->state == GcCmdSent, "Command in an unknown state");
            uint32_t id = 0;
            const int32_t check = GcCheckConnection(cmd->serverKind, &id);
            if (check != 0) {
                // Once sent, a missing auth connection means it was lost: the layer's
                // status then only says whether the list is empty, which the caller
                // cannot act on. The game connection's status word keeps its cause.
                const bool lost = check == -1 || cmd->serverKind == GcServerAuth;
                cmd->result = lost ? GcResultConnectionLost : static_cast<uint32_t>(check);
                break;
            }
            // Another id means a new connection has replaced the one that carried the request, so
            // no reply to it can be expected.
            if (id != cmd->connectionId) {
                cmd->result = GcResultConnectionLost;
                break;
            }
            return;
        }
        ED_ASSERT_MSG(cmd->result != GcResultOk || cmd->state != before, "Command run made no progress");
    }
    // Read before Complete, since an override may change the result.
    const bool announce = cmd->result == GcResultLoginState;
    cmd->Complete();
    if (announce || (cmd->kindWord & GcCmdFlagAnnounceLogin)) {
        const uint32_t loggedIn = g_session->isLoggedIn();
        GcPostEvent(GcEvtLoginState, 0, &loggedIn, sizeof loggedIn);
    }
    // Destroying the command unlinks it, which is how GcCmdPump sees that the head has moved on.
    delete cmd;
}

}  // namespace

// The low 16 bits hold the kind and the high bits the flags: kind 14 gives 0xC000000E, the command
// and travel bits plus 14.
GcCmd::GcCmd(uint32_t kindNumber, uint32_t serverKindValue) {
    kindWord = (kindNumber & 0xFFFF) | GcCmdFlagCommand;
    if (kindNumber >= 14 && kindNumber <= 16) kindWord |= GcCmdFlagTravel;
    serverKind = serverKindValue;
    sequence = g_sequence + 1;
    // After 0xFFFFFFFF the sum wraps to 0, which is skipped, so the next command gets 1.
    if (sequence == 0) sequence = 1;
    g_sequence = sequence;
    g_queue.LinkTail(this);
}

GcCmd::~GcCmd() = default;  // the link leaves the queue

uint32_t GcCmd::Start() {
    ED_ASSERT_MSG(serverKind == GcServerAuth, "Default start of a command not for the auth server");
    const ExeNetAddr remembered = GcAuthLoadRememberedAddress();
    GcConnSetAuthTarget(GcSelectorKeep, &remembered);
    return 1;
}

void GcCmd::OnText(const char16_t*) {}
void GcCmd::OnAddress(const ExeNetAddr*, uint32_t) {}

// Goes on while commands finish, so one call can complete several; it stops at the first head that
// has to wait.
GcCmd* GcCmdPump() {
    while (GcCmd* head = g_queue.First()) {
        GcCmdRun(head);
        if (g_queue.First() == head) return head;
    }
    return nullptr;
}

// Matches by a shared high bit or by an equal kind number: 0x40000000 reaches kinds 14 to 16
// through their travel bit, while a plain 5 reaches kind 5 alone. It only sets the result; each
// command completes when GcCmdRun gets to it.
void GcCmdCancelMatching(uint32_t mask) {
    for (GcCmd& cmd : g_queue)
        if ((cmd.kindWord & mask & 0xFFFF0000u) || (cmd.kindWord & 0xFFFF) == (mask & 0xFFFF))
            cmd.result = GcResultCancelled;
    if (mask & GcCmdFlagCloseGame) GcGameDisconnect();
}

// The pump completes a cancelled head at once; cancelled commands further back wait until those
// before them are gone.
void GcCancel(uint32_t kindNumber) {
    if (kindNumber == 1) g_session->cancelPortalLogin();
    GcCmdCancelMatching(kindNumber);
    GcCmdPump();
}

GcCmd* GcCmdFind(uint32_t sequence) {
    for (GcCmd& cmd : g_queue)
        if (cmd.sequence == sequence) return &cmd;
    return nullptr;
}

// Only records the outcome; Complete runs at the next pump.
uint32_t GcCmdReplyDone(uint32_t sequence, uint32_t code) {
    GcCmd* cmd = GcCmdFind(sequence);
    // A command cancelled while it waited keeps its cancel result: the late reply is ignored.
    if (!cmd || cmd->state != GcCmdSent || cmd->result != GcResultOk) return 0;
    cmd->state = GcCmdDone;
    cmd->result = code;
    return code == 0 ? 1 : 0;
}

// Text does not finish the command, so it stays sent and can take further replies.
void GcCmdReplyText(uint32_t sequence, const char16_t* text) {
    GcCmd* cmd = GcCmdFind(sequence);
    if (cmd && cmd->state == GcCmdSent && cmd->result == GcResultOk) cmd->OnText(text);
}

void GcCmdReplyAddress(uint32_t sequence, uint32_t code, const ExeNetAddr* address, uint32_t value) {
    GcCmd* cmd = GcCmdFind(sequence);
    if (!cmd || cmd->state != GcCmdSent || cmd->result != GcResultOk) return;
    // The command sees the address whatever the code is, and before its state changes.
    cmd->OnAddress(address, value);
    cmd->state = GcCmdDone;
    cmd->result = code;
}

int32_t GcCheckConnection(uint32_t serverKind, uint32_t* connectionId) {
    ED_ASSERT(connectionId);
    if (serverKind == GcServerGame) {
        *connectionId = 0;
        // A status word is a code, never "busy": one that would read as -1 is a loss.
        const uint32_t status = GcGameStatus();
        return status == 0xFFFFFFFFu ? static_cast<int32_t>(GcResultConnectionLost) : static_cast<int32_t>(status);
    }
    ED_ASSERT_MSG(serverKind == GcServerAuth, "Connection check for an unknown server kind");
    const GcAuthProtocol* auth = GcSrvAuthProtocol();
    // A protocol with its own check decides alone. Without one, the connection layer's status is
    // returned and the caller's id is left untouched.
    if (auth && auth->check) {
        const int32_t check = auth->check(connectionId);
        ED_ASSERT_MSG(check != 0 || *connectionId != 0, "Auth connection without an id");
        return check;
    }
    return GcConnAuthStatus();
}

// Each delete unlinks the head, which moves the loop forward; Complete is not called.
void GcCmdDestroyAll() {
    while (GcCmd* head = g_queue.First()) delete head;
}

void GcCmdSetSession(const GcCmdSession* session) { g_session = session ? session : &g_defaultSession; }

void GcCmdSetSequenceForTest(uint32_t last) { g_sequence = last; }
