// The crash dialog: its ten texts, what it is shown with, and the send flow by which
// the player mails the report. The window runs in a helper program that the failing
// process starts with the path of a request file and waits for (no window code runs
// inside a fault); without a helper, or when it finds no display, the report goes to
// stderr and nothing is sent. The texts and the helper are set at start-up.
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
    bool includeReply;       // the check box, ticked when the dialog opens
};

// The window layer's dialog: runs modally and returns when it is closed.
using EdCrashDialogProc = void (*)(EdDialogParams* params);
void EdSetCrashDialog(EdCrashDialogProc proc);
void EdCrashDialog(EdDialogParams* params);

// The helper program (UTF-8 path) that shows the dialog; null for none. It is started
// as "<program> <request file>" and answers with exit code 0 when it showed the dialog.
void EdSetCrashHelper(const char* program);
constexpr int32_t EdHelperNoDisplay = 3;  // the helper's exit code without a display

// The request file "Crash.dlg" beside the log, written by the failing process without
// heap. Layout, little-endian: u32 magic 'VLCD', u32 version 1, i32 line; then eight
// strings, each u32 byte count and bytes: kind, file, caption, relay, reply address
// (UTF-8, empty when none is set), and the ten dialog texts; then the report text
// (u32 count, bytes) without its memory rows.
constexpr uint32_t EdDialogFileMagic = 0x44434C56;
constexpr uint32_t EdDialogFileVersion = 1;
constexpr uint32_t EdDialogFileStringMax = 4096;
// What the helper reads back; strings are terminated. Owns its memory.
struct EdDialogRequest {
    int32_t line = 0;
    char kind[64] = "";
    char file[260] = "";
    char caption[256] = "";
    char relay[256] = "";
    char reply[128] = "";
    char texts[EdDialogTextCount][512] = {};
    char* report = nullptr;  // EdReportTextBytes + 1 bytes, the text at its start
    EdDialogRequest() = default;
    EdDialogRequest(const EdDialogRequest&) = delete;
    EdDialogRequest& operator=(const EdDialogRequest&) = delete;
    ~EdDialogRequest();
};
// False for a file that is missing, short, or not of this layout.
bool EdReadDialogRequest(const char* path, EdDialogRequest* out);
// Makes the request the process's own: its texts, relay and reply address; and fills
// the dialog's parameters (which point into the request).
void EdApplyDialogRequest(const EdDialogRequest& request, EdDialogParams* params);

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
