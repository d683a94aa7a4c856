// Inside the crash report: the report buffer and the steps that fill it, shared by the
// report's files and its tests. Nothing here takes heap memory.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "base/diag/edreport.h"
#include "base/diag/edreport_os.h"

constexpr uint32_t EdDumpMaxThreads = 64;
constexpr uint32_t EdMemoryRangesMax = 1024;

// A thread as the report and the dump see it.
struct EdThreadState {
    uint64_t tid;
    char16_t name[16];
    EdRegs regs;
    EdTrace trace;
    bool captured;  // registers read (a thread that did not answer has only its name)
};

// One block of pages per report. Text is appended at `used` and cut silently at the
// end of the text area; the zero byte after it always terminates.
struct EdReportBuffer {
    uint32_t used;
    char logPath[1024];
    char dumpPath[1024];
    char text[EdReportTextBytes];
    char terminator;
    // Text ranges [start, end) holding raw memory rows, left out of a mailed report.
    uint32_t memoryRangeCount;
    uint32_t memoryRanges[EdMemoryRangesMax][2];
    // The threads the dump will hold, failing thread first.
    uint32_t threadCount;
    EdThreadState threads[EdDumpMaxThreads];
    char modules[65536];
    bool premapped;
};

// Ends the text at `used`; a full text ends in the terminator byte after it.
inline void EdTerminate(EdReportBuffer* report) {
    if (report->used < EdReportTextBytes) report->text[report->used] = 0;
    else report->terminator = 0;
}

// What a report is about, for the dialog, the mail and the dump.
enum EdReportKind : uint32_t { EdKindAssertion = 1, EdKindException = 2, EdKindDeadlock = 3 };
const char* EdKindName(EdReportKind kind);

// Takes a report buffer (the one mapped at start, or fresh pages when another report
// holds it) with the log and dump paths set; null only when no memory is left.
EdReportBuffer* EdOpenLog();
void EdCloseLog(EdReportBuffer* report);

// Narrow printf at `used`; a line feed of the new text not after a carriage return
// becomes a blank, so each report line ends in "\r\n".
void EdPrintf(EdReportBuffer* report, const char* format, ...);
void EdVPrintf(EdReportBuffer* report, const char* format, va_list args);
void EdWriteHeader(EdReportBuffer* report, const char* title);

// The report's parts, in the order they appear.
void EdWriteAssertionCause(EdReportBuffer* report, const char* message, const char* file, int line);
void EdWriteExceptionCause(EdReportBuffer* report, const EdFault* fault);
void EdWriteProgram(EdReportBuffer* report);
void EdWriteSystemInfo(EdReportBuffer* report, bool resolve);
void EdDumpThread(EdReportBuffer* report, const EdThreadState* thread, bool neighbourhoods);
void EdWriteErrorLogs(EdReportBuffer* report);
void EdWriteNotes(EdReportBuffer* report);

// Copies memory for a report: false when unreadable; registered secrets read as zero.
bool EdReadMemory(void* dst, uint64_t src, size_t n);

// Appends the text to the log file, shows the dialog, writes the dump.
void EdFinishReport(EdReportBuffer* report, const EdFault* fault, EdReportKind kind,
                    const char* file, int line);
void EdAppendToLog(const EdReportBuffer* report);
// Parks the process's other threads, adds them to the report's thread list, releases them.
void EdCaptureOtherThreads(EdReportBuffer* report);
// Writes "Crash.dmp" beside the log; false when it could not be created.
bool EdWriteMiniDump(EdReportBuffer* report, const EdFault* fault, EdReportKind kind);
// Removes the raw memory rows from the text before it is mailed.
void EdStripMemoryRows(EdReportBuffer* report);

// The crash dialog when no window layer installed one: the helper program, else stderr.
struct EdDialogParams;
void EdRunDialogHelper(EdDialogParams* params);

// The registrations, as a report reads them.
bool EdGetSystemFacts(EdSystemFacts* out);
uint32_t EdAppFlag();
const char* EdReportCaption();
