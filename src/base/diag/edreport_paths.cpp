// The three ways into a report (failed check, processor fault, hung threads) and
// the steps that finish one.
#include <cstring>
#include <mutex>

#include "base/diag/eddialog.h"
#include "base/diag/edreport_internal.h"
#include "base/core/mem.h"
#include "base/core/str.h"

namespace {

// The thread writing a report; a failure inside it ends the process at once.
thread_local bool t_reporting = false;

// Takes no report buffer and formats nothing, because it runs when the buffer could not be had or
// when the report code itself has failed.
void Bail(const char* why) {
    EdOsWriteStderr(why, StrLenA(why));
    EdOsExit(1);
}

// Returns null once the table is full, so loops that add threads stop there. The entry is zeroed,
// which leaves captured false until registers and trace have been filled in.
EdThreadState* AddThread(EdReportBuffer* report, uint64_t tid, const char16_t* name) {
    if (report->threadCount >= EdDumpMaxThreads) return nullptr;
    EdThreadState* t = &report->threads[report->threadCount++];
    std::memset(t, 0, sizeof *t);
    t->tid = tid;
    if (name) StrCopy(t->name, name, 16);
    return t;
}

// Runs on the faulting thread. Returning hands control back to the fault handler, while a fault
// inside the crash stub exits at once, so the stuck thread that EdCheckDeadlock sends there does
// not produce a second report.
void CrashFilter(const EdFault* fault, const EdRegs* regs) {
    if (EdOsInCrashStub(regs->rip)) EdOsExit(1);
    if (t_reporting) return;  // the report itself failed: let the signal end the process
    t_reporting = true;
    EdReportBuffer* report = EdOpenLog();
    if (!report) return;
    // This thread enters the table first, so EdCaptureOtherThreads finds its id there and does not
    // try to park the thread that is writing the report.
    EdThreadState* self = AddThread(report, EdOsThreadId(), nullptr);
    self->regs = *regs;
    self->captured = true;
    EdOsTrace(&self->trace, regs->rip);
    EdWriteExceptionCause(report, fault);
    EdWriteProgram(report);
    EdWriteSystemInfo(report, false);
    // After a stack overflow the neighbourhood rows are left out, as the stack is short.
    EdDumpThread(report, self, !fault->stackOverflow);
    EdWriteErrorLogs(report);
    EdWriteNotes(report);
    EdCaptureOtherThreads(report);
    EdFinishReport(report, fault, EdKindException, "EdError", __LINE__);
    // Closing comes after EdFinishReport, which still reads the text and the dump path out of the
    // report.
    EdCloseLog(report);
    MemSuppressLeakReport();
}

// One line on stderr saying where a file of the report went; signal-safe.
void TellWhere(const char* what, const char* path) {
    EdOsWriteStderr(what, StrLenA(what));
    EdOsWriteStderr(path, StrLenA(path));
    EdOsWriteStderr("\n", 1);
}

}  // namespace

void EdInstallFilter() { EdOsInstallFaultHandler(&CrashFilter); }

[[noreturn]] void EdReportAssertion(const char* message, const char* file, int line,
                                    const void* ip, const void* sp, const void* fp) {
    // Unlike CrashFilter this function may not return, so a nested failure has to end the process
    // here.
    if (t_reporting) Bail("Assertion failed while writing a crash report\n");
    t_reporting = true;
    EdReportBuffer* report = EdOpenLog();
    if (!report) Bail("Assertion failed; no memory for the crash report\n");
    EdThreadState* self = AddThread(report, EdOsThreadId(), nullptr);
    EdOsCaptureRegs(&self->regs);
    // The registers were captured inside this function. Replacing these three with the values
    // passed in makes the trace below start at the failed check; the others stay as captured here.
    self->regs.rip = reinterpret_cast<uint64_t>(ip);
    self->regs.rsp = reinterpret_cast<uint64_t>(sp);
    self->regs.rbp = reinterpret_cast<uint64_t>(fp);
    self->captured = true;
    EdOsTrace(&self->trace, self->regs.rip);
    EdWriteAssertionCause(report, message, file, line);
    EdWriteProgram(report);
    EdWriteSystemInfo(report, false);
    EdDumpThread(report, self, true);
    EdWriteErrorLogs(report);
    EdWriteNotes(report);
    EdCaptureOtherThreads(report);
    EdFinishReport(report, nullptr, EdKindAssertion, file, line);
    EdCloseLog(report);
    MemSuppressLeakReport();
    EdOsExit(1);
}

// With stuck null this only appends a listing of all given threads to the log and returns.
// Otherwise it makes a full report and ends the process. The stuck pointer must point into the
// threads array, as it is matched by address and not by id.
void EdCheckDeadlock(const EdThreadInfo* threads, uint32_t count, const EdThreadInfo* stuck) {
    static std::mutex one;  // one deadlock report at a time; never on a fault's path
    std::lock_guard lock(one);
    EdReportBuffer* report = EdOpenLog();
    if (!report) return;
    EdWriteHeader(report, "Crash");
    EdPrintf(report, "%s\r\n", stuck ? "Deadlock" : "Check Deadlock");
    EdWriteProgram(report);
    EdWriteSystemInfo(report, false);
    const uint64_t self = EdOsThreadId();
    // Stays 0 when stuck is null, has no thread id or lies beyond the entries that fit in the
    // table; no thread is then marked as deadlocked.
    uint64_t stuckTid = 0;
    for (uint32_t i = 0; i < count; ++i) {
        EdThreadState* t = AddThread(report, threads[i].osThreadId, threads[i].name);
        if (!t) break;
        if (stuck == &threads[i]) stuckTid = t->tid;
        if (t->tid == self) {
            EdOsCaptureRegs(&t->regs);
            EdOsTrace(&t->trace, 0);
            t->captured = true;
        } else if (t->tid) {
            // A captured thread stays parked until the release loop below, so its stack holds
            // still while it is dumped. Entries with id 0 are listed without a capture.
            t->captured = EdOsParkThread(t->tid, &t->regs, &t->trace, 1000);
        }
    }
    for (uint32_t i = 0; i < report->threadCount; ++i) {
        const EdThreadState* t = &report->threads[i];
        if (stuckTid && t->tid == stuckTid) EdWriteHeader(report, "THIS ONE IS DEADLOCKED");
        EdDumpThread(report, t, true);
    }
    for (uint32_t i = 0; i < report->threadCount; ++i) {
        const EdThreadState* t = &report->threads[i];
        // The current thread was never parked, and the stuck one is held back for the crash stub.
        if (t->captured && t->tid != self && t->tid != stuckTid) EdOsReleaseThread(t->tid, false);
    }
    if (!stuck) {
        EdAppendToLog(report);
        EdCloseLog(report);
        return;
    }
    EdFinishReport(report, nullptr, EdKindDeadlock, "EdError", __LINE__);
    MemSuppressLeakReport();
    // The stuck thread dies in the crash stub, which ends the process with exit code 1.
    if (stuckTid && stuckTid != self) EdOsReleaseThread(stuckTid, true);
    EdCloseLog(report);
    // Leaves the released thread time to end the process. The exit below covers the cases where it
    // does not, or where no other thread was released.
    EdOsSleepMs(60000);
    EdOsExit(1);
}

// Appending keeps what the file already holds. The text must be terminated, since its length is
// measured here and not taken from used. If the file can't be opened the caller simply carries on.
void EdAppendToLog(const EdReportBuffer* report) {
    const int fd = EdOsOpenAppend(report->logPath);
    if (fd < 0) return;
    EdOsWrite(fd, report->text, StrLenA(report->text));
    EdOsClose(fd);
    TellWhere("Crash report written to ", report->logPath);
}

// Parks every thread it can before releasing any, so the stored registers and traces belong to
// about the same moment. It adds no text to the report.
void EdCaptureOtherThreads(EdReportBuffer* report) {
    uint64_t tids[EdDumpMaxThreads];
    const uint32_t n = EdOsListThreads(tids, EdDumpMaxThreads);
    // Entries before this index were added by the caller and are not released here.
    const uint32_t first = report->threadCount;
    for (uint32_t i = 0; i < n; ++i) {
        bool known = false;
        for (uint32_t j = 0; j < report->threadCount; ++j) known = known || report->threads[j].tid == tids[i];
        if (known) continue;
        EdThreadState* t = AddThread(report, tids[i], nullptr);
        if (!t) break;
        t->captured = EdOsParkThread(t->tid, &t->regs, &t->trace, 200);
    }
    for (uint32_t i = first; i < report->threadCount; ++i)
        if (report->threads[i].captured) EdOsReleaseThread(report->threads[i].tid, false);
}

void EdFinishReport(EdReportBuffer* report, const EdFault* fault, EdReportKind kind,
                    const char* file, int line) {
    // The text goes to disk before the dialog and the dump, so a failure in either of them can't
    // lose it.
    EdAppendToLog(report);
    char caption[256];
    StrCopyA(caption, EdReportCaption(), sizeof caption);
    EdDialogParams params{};
    params.kind = EdKindName(kind);
    params.file = file ? file : "EdError";
    params.line = line;
    params.capacity = EdReportTextBytes;
    params.text = report->text;
    params.caption = caption;
    params.report = report;
    EdCrashDialog(&params);
    EdDialogDestroy(&params);
    if (EdWriteMiniDump(report, fault, kind)) TellWhere("Crash dump written to ", report->dumpPath);
}

// Closes the gaps left by the recorded memory ranges, in place. With used 100 and ranges 20-30 and
// 50-60, bytes 0-20 stay, 30-50 move to 20, 60-100 move to 40, and used becomes 80.
void EdStripMemoryRows(EdReportBuffer* report) {
    uint32_t to = 0, from = 0;
    for (uint32_t i = 0; i < report->memoryRangeCount; ++i) {
        const uint32_t start = report->memoryRanges[i][0];
        const uint32_t end = report->memoryRanges[i][1];
        // Ranges must be ascending and inside the text. One that overlaps its predecessor, runs
        // past the end or is reversed is skipped, and its text stays.
        if (start < from || end > report->used || start > end) continue;
        std::memmove(report->text + to, report->text + from, start - from);
        to += start - from;
        from = end;
    }
    std::memmove(report->text + to, report->text + from, report->used - from);
    to += report->used - from;
    report->used = to;
    EdTerminate(report);
    // The offsets refer to the old text, so they must not be applied again.
    report->memoryRangeCount = 0;
}
