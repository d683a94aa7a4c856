/*
 * Holds the process-wide state a crash report draws on, and the buffer its text is built in. A
 * static initialiser maps one buffer, installs the fault handlers and looks up the folders, so
 * that a later fault finds this done. Registration calls change the shared Settings under a spin
 * lock; the reporting side takes that lock only with a time limit and goes on without the data
 * when it fails. A report starts with EdOpenLog, grows through EdPrintf and its relatives, which
 * append at `used`, and ends with EdCloseLog. Memory copies pass through EdReadMemory, which
 * blanks registered secrets without taking the lock.
 */
#include "base/diag/edreport.h"

#include <atomic>
#include <cstring>

#include "base/containers/array.h"
#include "base/diag/edreport_internal.h"
#include "base/core/mem.h"
#include "base/core/str.h"

namespace {

// A spin lock that a report only tries for a while: the thread that failed may hold it.
class TryLock {
public:
    // Not recursive: a thread that already holds the lock would wait here for ever, so code on a
    // report's path uses TryFor.
    void Lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) EdOsSleepMs(0);
    }
    // Tries at least once, even with a limit of 0, and then about every millisecond until the
    // deadline.
    bool TryFor(uint32_t ms) {
        const uint64_t until = EdOsMonotonicMs() + ms;
        while (flag_.test_and_set(std::memory_order_acquire)) {
            if (EdOsMonotonicMs() >= until) return false;
            EdOsSleepMs(1);
        }
        return true;
    }
    void Unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

constexpr uint32_t kSecretSlots = 256;

struct Settings {
    TryLock lock;                 // guards the notes and the folder
    TArray<char>* notes;          // EdReportText; never destroyed, other statics may write
    char reportDir[1024];         // empty: the executable's folder
    char exeName[256];            // the dialog's caption
    std::atomic<uint32_t (*)()> appFlag{nullptr};
    std::atomic<bool> haveFacts{false};
    EdSystemFacts facts;
    // Registered secrets: a start of 0 marks a free slot.
    std::atomic<uintptr_t> secretStart[kSecretSlots];
    std::atomic<size_t> secretBytes[kSecretSlots];
};

Settings& S() {
    // Built on first use, so initialisers in other files may register before this file's own have
    // run. The parentheses zero the whole object first, which leaves the secret slots free, the
    // notes null and the folder empty.
    static Settings* settings = new Settings();
    return *settings;
}

// Null until InstallAtStart has run, or when mapping failed; EdOpenLog then maps fresh pages
// instead.
EdReportBuffer* g_premapped;
std::atomic<bool> g_premappedTaken{false};

// Adds a slash only where the folder lacks one: "/a" and "/a/" both give "/a/b" for the name "b".
// What does not fit in cap is cut.
void JoinPath(char* out, uint32_t cap, const char* dir, const char* name) {
    StrCopyA(out, dir, cap);
    const uint32_t len = StrLenA(out);
    if (len && out[len - 1] != '/' && len + 1 < cap) {
        out[len] = '/';
        out[len + 1] = 0;
    }
    const uint32_t at = StrLenA(out);
    if (at < cap) StrCopyA(out + at, name, cap - at);
}

// The user's state folder; the executable's folder only where there is none.
void DefaultFolder(char* dir, uint32_t dirCap, char* exeName, uint32_t nameCap) {
    // Called even when the state folder replaces dir afterwards, because it also supplies the
    // executable's name.
    EdOsExecutablePath(dir, dirCap, exeName, nameCap);
    char state[sizeof S().reportDir];
    EdOsStateFolder(state, sizeof state);
    if (state[0]) StrCopyA(dir, state, dirCap);
}

void ReportFolder(char* out, uint32_t cap) {
    Settings& s = S();
    if (s.lock.TryFor(100)) {
        StrCopyA(out, s.reportDir, cap);
        s.lock.Unlock();
    } else {
        // An empty result tells EdOpenLog to use the current folder; a report must not hang on a
        // lock its own thread may hold.
        out[0] = 0;
    }
}

void InstallAtStart() {
    S();
    // Mapped before the handlers go in, so the first fault already finds its buffer. The premapped
    // mark later keeps EdCloseLog from unmapping it.
    g_premapped = static_cast<EdReportBuffer*>(EdOsMapPages(sizeof(EdReportBuffer)));
    if (g_premapped) g_premapped->premapped = true;
#ifndef VELMORA_FUZZ_BUILD
    // In fuzz builds the fuzzer's own handlers must see aborts, traps and faults.
    EdInstallFilter();
#endif
    // The folders and the executable's name are looked up now, outside any fault.
    Settings& s = S();
    DefaultFolder(s.reportDir, sizeof s.reportDir, s.exeName, sizeof s.exeName);
}

struct StartUp {
    StartUp() { InstallAtStart(); }
} g_startUp;

}  // namespace

const char* EdKindName(EdReportKind kind) {
    switch (kind) {
    case EdKindAssertion: return "Assertion";
    case EdKindException: return "Exception";
    case EdKindDeadlock: return "Deadlock";
    }
    return "";
}

EdReportBuffer* EdOpenLog() {
    EdReportBuffer* report = nullptr;
    // The exchange lets just one report own the premapped buffer; a second one running at the same
    // time gets its own pages.
    if (g_premapped && !g_premappedTaken.exchange(true)) {
        report = g_premapped;
        // Left over from the previous use of this buffer. Fresh pages arrive zero-filled and need
        // no reset.
        report->memoryRangeCount = 0;
        report->threadCount = 0;
    } else {
        report = static_cast<EdReportBuffer*>(EdOsMapPages(sizeof(EdReportBuffer)));
        if (!report) return nullptr;
    }
    report->used = 0;
    report->text[0] = 0;
    report->terminator = 0;
    char dir[1024];
    ReportFolder(dir, sizeof dir);
    if (!dir[0]) StrCopyA(dir, ".", sizeof dir);
    EdOsMakeFolders(dir);
    JoinPath(report->logPath, sizeof report->logPath, dir, EdReportLogName);
    JoinPath(report->dumpPath, sizeof report->dumpPath, dir, EdReportDumpName);
    return report;
}

void EdCloseLog(EdReportBuffer* report) {
    if (!report) return;
    if (report->premapped) g_premappedTaken.store(false);
    else EdOsUnmapPages(report, sizeof(EdReportBuffer));
}

void EdVPrintf(EdReportBuffer* report, const char* format, va_list args) {
    if (report->used >= EdReportTextBytes) return;
    char* start = report->text + report->used;
    // The terminator byte after the text lets a full text still end in zero.
    const uint32_t written = StrVPrintfA(start, EdReportTextBytes - report->used + 1, format, args);
    for (uint32_t i = 0; i < written; ++i) {
        if (start[i] != '\n') continue;
        // Looks back across calls as well: a "\r" that ended the previous call still pairs with a
        // "\n" that starts this one. Within one text, "a\nb\r\n" becomes "a b\r\n".
        const char before = i ? start[i - 1] : (report->used ? report->text[report->used - 1] : 0);
        if (before != '\r') start[i] = ' ';
    }
    report->used += written;
}

void EdPrintf(EdReportBuffer* report, const char* format, ...) {
    va_list args;
    va_start(args, format);
    EdVPrintf(report, format, args);
    va_end(args);
}

void EdWriteHeader(EdReportBuffer* report, const char* title) {
    EdPrintf(report, "*--> %s <--*\r\n", title);
}

void EdWriteNotes(EdReportBuffer* report) {
    Settings& s = S();
    if (!s.lock.TryFor(100)) return;
    if (s.notes && s.notes->Count()) {
        const uint32_t room = EdReportTextBytes - report->used;
        // Notes that do not fit are cut to the room left, so `used` never passes the end of the
        // text.
        const uint32_t n = s.notes->Count() < room ? s.notes->Count() : room;
        MemCopy(report->text + report->used, s.notes->Data(), n);
        report->used += n;
        EdTerminate(report);
    }
    s.lock.Unlock();
}

bool EdReadMemory(void* dst, uint64_t src, size_t n) {
    if (!EdOsReadMemory(dst, src, n)) return false;
    Settings& s = S();
    for (uint32_t i = 0; i < kSecretSlots; ++i) {
        const uint64_t start = s.secretStart[i].load(std::memory_order_acquire);
        if (!start) continue;
        const uint64_t end = start + s.secretBytes[i].load(std::memory_order_acquire);
        // Zeroes the overlap of the secret and the copied range. For a secret at 100 to 116 and a
        // read of 16 bytes from 96, lo is 100 and hi 112, so bytes 4 to 15 of dst are cleared.
        const uint64_t lo = start > src ? start : src;
        const uint64_t hi = end < src + n ? end : src + n;
        if (lo < hi) std::memset(static_cast<char*>(dst) + (lo - src), 0, hi - lo);
    }
    return true;
}

void EdInstallThreadStack() { EdOsInstallThreadStack(); }

void EdWriteSection(const char* title, const char* text) {
    Settings& s = S();
    s.lock.Lock();
    // Allocates while holding the lock. A fault in here leaves the lock taken, and the report then
    // does without the notes after its 100 ms.
    if (!s.notes) s.notes = new TArray<char>(256);
    StrAppendPrintfA(s.notes, "*--> %s <--*\r\n", title ? title : "");
    // The report's line rule holds for notes too: a bare line feed becomes a blank.
    const uint32_t from = s.notes->Count() ? s.notes->Count() - 1 : 0;
    StrAppendPrintfA(s.notes, "%s\r\n", text ? text : "");
    char* data = s.notes->Data();
    for (uint32_t i = from; i + 1 < s.notes->Count(); ++i)
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) data[i] = ' ';
    // The text is kept without its terminator; the copy into a report adds none.
    if (s.notes->Count() && *s.notes->Last() == 0) s.notes->Truncate(s.notes->Count() - 1);
    s.lock.Unlock();
}

void EdSetReportDirectory(const char* utf8Folder) {
    Settings& s = S();
    s.lock.Lock();
    if (utf8Folder && *utf8Folder) {
        StrCopyA(s.reportDir, utf8Folder, sizeof s.reportDir);
    } else {
        // The name goes to a local so that exeName, which EdReportCaption hands out without the
        // lock, is not rewritten.
        char name[256];
        DefaultFolder(s.reportDir, sizeof s.reportDir, name, sizeof name);
    }
    s.lock.Unlock();
}

void EdSetSystemFacts(const EdSystemFacts* facts) {
    Settings& s = S();
    s.lock.Lock();
    if (facts) s.facts = *facts;
    // Null withdraws the facts, and reports then ask the OS again.
    s.haveFacts.store(facts != nullptr);
    s.lock.Unlock();
}

void EdQuerySystemFacts(EdSystemFacts* facts, bool resolve) { EdOsSystemFacts(facts, resolve); }

bool EdGetSystemFacts(EdSystemFacts* out) {
    Settings& s = S();
    if (!s.haveFacts.load() || !s.lock.TryFor(100)) return false;
    *out = s.facts;
    s.lock.Unlock();
    return true;
}

const char* EdReportCaption() { return S().exeName; }

void EdSetAppFlagSource(uint32_t (*source)()) { S().appFlag.store(source); }

uint32_t EdAppFlag() {
    // Runs the registered function while the report is being written, possibly inside a fault
    // handler; without one the flag is 0.
    uint32_t (*source)() = S().appFlag.load();
    return source ? source() : 0;
}

void EdSecretAdd(const void* p, size_t bytes) {
    if (!p || !bytes) return;
    Settings& s = S();
    s.lock.Lock();
    for (uint32_t i = 0; i < kSecretSlots; ++i) {
        // Equal addresses are not merged: a range added twice takes two slots and needs two
        // removals, as EdSecretRemove frees one slot per call.
        if (s.secretStart[i].load() != 0) continue;
        // The size goes first: a report that sees the start sees the whole range.
        s.secretBytes[i].store(bytes, std::memory_order_release);
        s.secretStart[i].store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
        s.lock.Unlock();
        return;
    }
    // A full table is no reason to end the program: the range goes unmasked.
    s.lock.Unlock();
}

void EdSecretRemove(const void* p) {
    if (!p) return;
    Settings& s = S();
    s.lock.Lock();
    for (uint32_t i = 0; i < kSecretSlots; ++i) {
        if (s.secretStart[i].load() != reinterpret_cast<uintptr_t>(p)) continue;
        // Clearing the start is enough to free the slot, since readers skip it before they use the
        // size.
        s.secretStart[i].store(0, std::memory_order_release);
        break;
    }
    s.lock.Unlock();
}
