/*
 * Holds the crash dialog's texts, passes a crash to the installed dialog or the default helper,
 * and runs the sending of a report as a small state machine. EdDialogStartSend makes the single
 * attempt and sets a deadline, EdDialogTick is then called repeatedly to update the countdown and
 * settle the state as sent or failed, and EdDialogDestroy releases the sender at the end. The
 * functions share their progress through EdDialogParams, while the texts and the installed dialog
 * are global.
 */
#include "base/diag/eddialog.h"

#include <atomic>
#include <cstring>

#include "base/diag/edmail.h"
#include "base/diag/edreport_internal.h"
#include "base/core/str.h"

namespace {

// The order is the index callers use; CountdownText depends on index 8 being the countdown.
const char* const kDefaultTexts[EdDialogTextCount] = {
    "&Send report to Corvaine",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, "
     "your help can help prevent this error from occurring in the future by reporting the error "
     "to Corvaine. Please press the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will "
     "not be used for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Corvaine. Your help is appreciated!",
    "An error prevented your email from being sent to Corvaine!",
    "Cancel send:%u",
    "Sho&w details >>",
};

constexpr uint32_t kTextBytes = 512;
constexpr uint32_t kNotesChars = 512;
// Three bytes for each of kNotesChars, so notes made of four-byte characters reach this limit
// first, after 384 of them.
constexpr uint32_t kNotesBytes = 1536;

char g_texts[EdDialogTextCount][kTextBytes];
std::atomic<bool> g_replaced[EdDialogTextCount];
std::atomic<EdCrashDialogProc> g_dialog{nullptr};

// The localised countdown text gets its number where "%u" stands; it is never used as
// a format, since the texts come from the string files.
void CountdownText(char* out, uint32_t capacity, uint32_t seconds) {
    if (!capacity) return;
    const char* pattern = EdGetDialogText(8);
    const char* mark = strstr(pattern, "%u");
    char number[16];
    StrPrintfA(number, sizeof number, "%u", seconds);
    if (!mark) {
        StrCopyA(out, pattern, capacity);
        return;
    }
    const uint32_t head = uint32_t(mark - pattern);
    // One more than head leaves room for the terminator. For "Cancel send:%u" head is 12, so 12
    // characters are copied, then the number, then whatever follows the mark.
    StrCopyA(out, pattern, head + 1 < capacity ? head + 1 : capacity);
    const uint32_t used = StrLenA(out);
    if (used < capacity) StrCopyA(out + used, number, capacity - used);
    const uint32_t used2 = StrLenA(out);
    if (used2 < capacity) StrCopyA(out + used2, mark + 2, capacity - used2);
}

// Cuts UTF-8 notes at a character boundary: at most kNotesChars characters, kNotesBytes bytes.
void CutNotes(char* out, const char* notes) {
    uint32_t bytes = 0, chars = 0;
    while (notes[bytes] && chars < kNotesChars) {
        uint32_t len = 1;
        while ((uint8_t(notes[bytes + len]) & 0xC0) == 0x80 && len < 4) ++len;
        // The whole character is measured before it is taken, so the cut cannot split one. The
        // output needs kNotesBytes + 1 bytes.
        if (bytes + len > kNotesBytes) break;
        bytes += len;
        ++chars;
    }
    std::memcpy(out, notes, bytes);
    out[bytes] = 0;
}

}  // namespace

void EdSetDialogText(uint32_t index, const char* text) {
    if (index >= EdDialogTextCount || !text) return;
    // The flag is down while the buffer is rewritten, so a lookup in that time gets the default
    // text and not a half-copied one.
    g_replaced[index].store(false);
    StrCopyA(g_texts[index], text, kTextBytes);
    g_replaced[index].store(true);
}

const char* EdGetDialogText(uint32_t index) {
    if (index >= EdDialogTextCount) return "";
    // A replaced text is returned as a pointer to the shared buffer, so setting that index again
    // changes what the pointer shows.
    return g_replaced[index].load() ? g_texts[index] : kDefaultTexts[index];
}

void EdSetCrashDialog(EdCrashDialogProc proc) { g_dialog.store(proc); }

void EdCrashDialog(EdDialogParams* params) {
    // Loaded once, so the test and the call below use the same pointer. With null installed, the
    // default helper runs.
    EdCrashDialogProc proc = g_dialog.load();
    (proc ? proc : &EdRunDialogHelper)(params);
}

bool EdDialogStartSend(EdDialogParams* params, const char* notes, uint64_t nowMs) {
    // Both tests make this a one-time call: a failed attempt cannot be started again with the same
    // params.
    if (params->state != EdSendNotStarted || params->sendAttempts >= 1) return false;
    ++params->sendAttempts;
    char cut[kNotesBytes + 1];
    CutNotes(cut, notes ? notes : "");
    // What leaves the machine carries no raw memory: the log file keeps the full report.
    if (params->report) EdStripMemoryRows(params->report);
    params->sender = EdSendBugReport(params->caption, EdGetMailRelay(), params->kind, params->file,
                                     params->line, cut, params->capacity, params->text, false,
                                     params->includeReply);
    params->deadlineMs = nowMs + EdMailDeadlineMs;
    // A value no countdown reaches, so the first tick writes the button text.
    params->secondsShown = UINT32_MAX;
    params->state = params->sender ? EdSendSending : EdSendFailed;
    // True means the attempt was made; without a sender the state is already EdSendFailed.
    return true;
}

bool EdDialogTick(EdDialogParams* params, uint64_t nowMs, char* buttonText, uint32_t capacity) {
    if (params->state != EdSendSending) return false;
    // The comparison keeps the unsigned subtraction from wrapping past the deadline. Seconds round
    // down, so 1999 ms shows 1 and the last 999 ms show 0.
    const uint32_t left = params->deadlineMs > nowMs ? uint32_t((params->deadlineMs - nowMs) / 1000) : 0;
    bool changed = false;
    if (left != params->secondsShown) {
        params->secondsShown = left;
        CountdownText(buttonText, capacity, left);
        changed = true;
    }
    // Zero means sent, a positive value failed, and a negative one still running. Zero is tested
    // before the deadline, so a success seen on a late tick still counts as sent.
    const int32_t result = EdMailResult(params->sender);
    // A failed or overdue sender would be followed by the next relay of the table;
    // there is one, so the attempt ends as failed.
    if (result == 0) params->state = EdSendSent;
    else if (result > 0 || nowMs >= params->deadlineMs) params->state = EdSendFailed;
    // Reports only that buttonText was rewritten; the caller must read params->state to learn that
    // sending has ended.
    return changed;
}

void EdDialogDestroy(EdDialogParams* params) {
    if (!params->sender) return;
    EdMailEnd(params->sender);
    // Clearing the pointer makes a second call do nothing.
    params->sender = nullptr;
}
