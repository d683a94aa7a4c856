// The crash dialog: its ten texts, what it is shown with, and the send flow by which
// the player mails the report. The window itself is a seam: the window layer installs
// a message box; without one the report goes to stderr and nothing is ever sent.
// The dialog runs on the reporting thread; the texts are set at start-up.
#pragma once
#include <cstdint>

struct EdMailRequest;
struct EdReportBuffer;

constexpr uint32_t EdDialogTextCount = 10;
// Indexes of 10 and above are ignored. Texts are UTF-8, copied (at most 511 bytes).
void EdSetDialogText(uint32_t index, const char* text);
const char* EdGetDialogText(uint32_t index);

enum EdSendState : uint32_t { EdSendNotStarted, EdSendSending, EdSendSent, EdSendFailed };

struct EdDialogParams {
    uint32_t sendAttempts;
    EdMailRequest* sender;   // the running mail, or null
    uint64_t deadlineMs;     // monotonic
    uint32_t secondsShown;
    const char* kind;        // "Assertion", "Exception" or "Deadlock"
    const char* file;
    int32_t line;
    uint32_t capacity;       // of the report text
    char* text;              // the report
    const char* caption;     // the executable's file name
    EdReportBuffer* report;  // where the text lives
    EdSendState state;
    bool includeReply;       // the check box; unticked until the player ticks it
};

// The window layer's dialog: runs modally and returns when it is closed.
using EdCrashDialogProc = void (*)(EdDialogParams* params);
void EdSetCrashDialog(EdCrashDialogProc proc);
void EdCrashDialog(EdDialogParams* params);

// The send button: starts the one attempt a dialog allows (false when refused). The
// notes are cut to 512 characters and 1536 bytes of UTF-8; memory rows are removed
// from the report before it leaves.
bool EdDialogStartSend(EdDialogParams* params, const char* notes, uint64_t nowMs);
// Every 50 ms while sending: the send button's text ("Cancel send:%u") goes to
// buttonText when the seconds left change (then the result says so), and the state
// moves to sent or failed when the sender ends or the deadline passes.
bool EdDialogTick(EdDialogParams* params, uint64_t nowMs, char* buttonText, uint32_t capacity);
// When the dialog closes: a sender still running is cut off and waited for.
void EdDialogDestroy(EdDialogParams* params);
