// Inside the network diagnostic: the test table, the worker's setup and seams (the
// command runner, the system facts, the clock, where progress goes), the shared
// events, the report text and the child-process helpers. Only src/client/diag and its
// tests include this.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/containers/array.h"

// ---- the report text: a narrow growable text, appended to under its own lock ----
class DiagText {
public:
    DiagText();
    void Append(const char* data, uint32_t length);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendText(const DiagText& other);
    // A copy of the text so far (without the terminator).
    TArray<char> Copy() const;

private:
    mutable std::mutex lock_;
    TArray<char> text_;  // terminated once anything was appended
};

// ---- the shared events: a cancel flag with its manual-reset event and an auto-reset
// done event ----
class DiagSignals {
public:
    enum Wake : uint32_t { WakeDone, WakeCancel, WakeTimeout };
    void Cancel();
    bool Canceled() const;
    void SetDone();
    // Waits for the done event (consumed) or the cancel event, at most limitMs.
    Wake Wait(uint32_t limitMs);
    // Waits for the done event alone; true when it came (consumed).
    bool WaitDone(uint32_t limitMs);

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool cancel_ = false;
    bool done_ = false;
};

// ---- child processes ----
enum DiagExecStatus : uint32_t {
    DiagExecEnded,        // ended by itself with exitCode
    DiagExecCanceled,     // stopped because the cancel event came
    DiagExecSetupFailed,  // failedCall, error: nothing ran
    DiagExecWaitFailed,   // the wait failed; the process was stopped
};
struct DiagExecResult {
    DiagExecStatus status = DiagExecEnded;
    int32_t exitCode = 0;
    const char* failedCall = "";  // "CreatePipe", "DupHandle" or "Exec"
    uint32_t error = 0;           // the system error (osfile.h numbering)
};
// Exit code of a command the system does not have, as a shell would give it.
constexpr int32_t DiagExitNotInstalled = 127;

// Runs an argument vector (null-terminated; argv[0] found on the search path) as a
// child process with three pipes, appending its output and error to `out` as the
// readers hand them over; stops it (exit code 1) when `cancel` is cancelled.
class DiagCommandRunner {
public:
    virtual DiagExecResult Run(const char* const* argv, DiagText* out, DiagSignals* cancel) = 0;

protected:
    ~DiagCommandRunner() = default;
};
// The system's runner: posix_spawn, never a shell.
DiagCommandRunner* DiagSystemRunner();

// The reader's hand-over rule over its buffer of `used` bytes (capacity `size`):
// how many bytes to hand over now, everything up to and including the last line
// end; a full buffer without one goes whole; `atEnd` hands over the rest.
uint32_t DiagReaderSplit(const char* buffer, uint32_t used, uint32_t size, bool atEnd);
constexpr uint32_t DiagReaderBytes = 8192;

// Splits the command line at blanks into at most `capacity` - 1 words of `storage`.
uint32_t DiagSplitCommand(char* storage, const char** argv, uint32_t capacity);

// "*--> line <--*", runs it, and reports failures and a nonzero exit code.
void DiagExecCommand(DiagCommandRunner* runner, const char* commandLine, DiagText* out, DiagSignals* cancel);

// ---- the system facts of the report's header ----
struct DiagSystemFacts {
    char name[64];  // the system's name ("Linux")
    uint32_t platform;
    uint32_t major, minor, build;
    char detail[192];  // the system's own build text
};
void DiagGetSystemFacts(DiagSystemFacts* facts);

// ---- the test table ----
constexpr uint32_t DiagRowCount = 6;
constexpr uint32_t DiagMaxTargets = 3;
constexpr char DiagKindWeb = 'A';
constexpr char DiagKindConnect = 'T';
constexpr char DiagKindRoute = 'R';
constexpr char DiagKindGraphics = 'P';

struct DiagRow {
    uint32_t row;
    const char* command;  // a command, or one kind letter
    const char* targets[DiagMaxTargets + 1];  // null-terminated
};
struct DiagLabel {
    uint32_t row;
    const char* label;
};
const char* DiagRowLabel(uint32_t row);  // a stored index unlike the row is fatal
// The built-in rows; the maker's host names are built from the network's domain.
void DiagDefaultRows(DiagRow rows[DiagRowCount]);

// ---- the worker ----
// Worker-to-dialog messages.
constexpr uint32_t DiagMsgEnd = 0x8000;     // no parameters: end the dialog with 0
constexpr uint32_t DiagMsgStatus = 0x8001;  // row, finished
constexpr uint32_t DiagMsgButton = 0x8002;  // button state
constexpr uint32_t DiagStateRunning = 0;
constexpr uint32_t DiagStateCanceling = 1;
constexpr uint32_t DiagStateFinished = 2;

class DiagSink {
public:
    virtual void Post(uint32_t message, uint32_t a, uint32_t b) = 0;

protected:
    ~DiagSink() = default;
};

struct DiagSetup {
    DiagRow rows[DiagRowCount];
    uint16_t ports[2] = {6112, 80};  // the connect test's, in order
    uint16_t webPort = 80;            // the web request's and the route trace's lookups
    uint32_t waitMs = 10000;
    uint32_t stepMs = 1000;
    DiagCommandRunner* runner = nullptr;  // null: the system's
    DiagSystemFacts facts{};
    uint32_t (*nowMs)() = nullptr;  // null: the millisecond clock
    DiagSink* sink = nullptr;       // required
    char16_t reportPath[260] = {};
};
// Fills the built-in rows, the system's facts and runner.
void DiagDefaultSetup(DiagSetup* setup);

// The worker's whole run on the calling thread: the tests, then the report file, then
// the last message to the sink. The text is returned as written before conversion.
void DiagRunTests(DiagSetup* setup, DiagSignals* signals, DiagText* report);
// The report as the file holds it: NUL and CR dropped, LF as CR LF.
TArray<char> DiagReportBytes(const char* text, uint32_t length);
// Writes the file; false (and nothing said) when it cannot be opened.
bool DiagWriteReport(const char16_t* path, const TArray<char>& bytes);
// Opens the report with the desktop's opener.
bool DiagOpenReport(const char16_t* path);

// ---- the dialog's state, apart from its window ----
struct DiagDialogModel {
    static constexpr int32_t Open = -1;
    uint32_t state = DiagStateRunning;
    const char* status[DiagRowCount] = {"", "", "", "", "", ""};
    int32_t result = Open;  // the dialog's end: 0 closed, 1 view the results

    // The button or the window's close command: cancels while running (true, the
    // caller sets the cancel flag and event), ends with 1 once finished.
    bool Command();
    // A message of the worker.
    void Apply(uint32_t message, uint32_t a, uint32_t b);
    const char* ButtonText() const;
    bool ButtonEnabled() const;
};
// Dialog units of the layout in pixels: 3/2 across, 13/8 down.
constexpr int32_t DiagPxX(int32_t du) { return du * 3 / 2; }
constexpr int32_t DiagPxY(int32_t du) { return du * 13 / 8; }
