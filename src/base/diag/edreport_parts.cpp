// The sections of a report: cause, program, system, thread dumps, error logs.
#include <cstring>

#include "base/diag/edreport_internal.h"
#include "base/diag/log.h"
#include "base/diag/log_internal.h"
#include "base/core/product.h"
#include "base/core/str.h"

namespace {

constexpr const char* kAppName = "Vl.exe";
constexpr uint32_t kProgramId = 1;

// Marks text written from raw memory, so a mailed copy can leave it out.
struct MemoryRows {
    EdReportBuffer* report;
    uint32_t start;
    // Remembers where the rows begin; the destructor closes the range at the text's current end.
    // The object's scope must therefore enclose exactly the rows and nothing that should stay in a
    // mailed report.
    explicit MemoryRows(EdReportBuffer* r) : report(r), start(r->used) {}
    ~MemoryRows() {
        // An empty range, as when no row was readable, takes no entry.
        if (report->used == start || report->memoryRangeCount >= EdMemoryRangesMax) return;
        uint32_t* range = report->memoryRanges[report->memoryRangeCount++];
        range[0] = start;
        range[1] = report->used;
    }
};

char Printable(uint8_t c) { return c < 32 || c > 126 ? '.' : char(c); }

void RowCharacters(EdReportBuffer* report, const uint8_t* row) {
    // Needs room for the 16 characters and the line end that follows, so a nearly full report
    // drops the column whole. The subtraction cannot wrap, because `used` stays within
    // EdReportTextBytes.
    if (EdReportTextBytes - report->used < 16 + 2) return;
    char chars[17];
    for (int i = 0; i < 16; ++i) chars[i] = Printable(row[i]);
    chars[16] = 0;
    EdPrintf(report, "%s", chars);
}

// Reads in the machine's byte order from any alignment: the bytes 01 02 03 04 print as 04030201 on
// x86-64.
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void RegisterNeighbourhood(EdReportBuffer* report, const char* name, uint64_t value) {
    // Rounds down to a multiple of 4 and starts two rows earlier: 0x1006 gives 0x1004 - 0x20 =
    // 0xFE4. The six rows carry the offsets -32 to +48, with +0 at the rounded address.
    const uint64_t base = (value & ~uint64_t(3)) - 32;
    for (int row = 0; row < 6; ++row) {
        const uint64_t at = base + uint64_t(row) * 16;
        uint8_t bytes[16];
        // Skips only this row, as a later one may lie in a readable page. Registers that hold
        // plain numbers rather than addresses usually print nothing.
        if (!EdReadMemory(bytes, at, 16)) continue;
        EdPrintf(report, "%s%+ 3d %p  %08x %08x %08x %08x \r\n", name, row * 16 - 32,
                 reinterpret_cast<void*>(at), Word(bytes), Word(bytes + 4), Word(bytes + 8),
                 Word(bytes + 12));
    }
}

void CodeRows(EdReportBuffer* report, uint64_t ip) {
    EdWriteHeader(report, "Code");
    for (int row = 0; row < 6; ++row) {
        // Not aligned, unlike the register rows, so the third row starts exactly at ip: two rows
        // of code before it and four from it onwards.
        const uint64_t at = ip - 32 + uint64_t(row) * 16;
        uint8_t b[16];
        if (!EdReadMemory(b, at, 16)) continue;
        // Code reads in memory order, four bytes to a group.
        EdPrintf(report, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                 reinterpret_cast<void*>(at), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                 b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        RowCharacters(report, b);
        EdPrintf(report, "\r\n");
    }
    EdPrintf(report, "\r\n");
}

void TraceRows(EdReportBuffer* report, const EdTrace& trace) {
    EdWriteHeader(report, "Trace");
    for (uint32_t i = 0; i < trace.count && i < EdTraceFrames; ++i) {
        // The return address of a frame is the program counter of the next frame out; the last
        // frame shows 0.
        const uint64_t ret = i + 1 < trace.count ? trace.pc[i + 1] : 0;
        EdPrintf(report, "Pc:%016lx Fr:%016lx Rt:%016lx \r\n", trace.pc[i], trace.frame[i], ret);
    }
    EdPrintf(report, "\r\n");
}

void StackRows(EdReportBuffer* report, uint64_t sp) {
    EdWriteHeader(report, "Stack");
    {
        // The inner block ends this object before the closing blank line is printed, which keeps
        // that line out of the marked range.
        MemoryRows rows(report);
        for (uint64_t at = sp; at < sp + 1024; at += 16) {
            uint8_t b[16];
            // Stops at the first unreadable row, unlike the code and register rows; up to 64 rows
            // of 16 bytes are shown.
            if (!EdReadMemory(b, at, 16)) break;
            EdPrintf(report, "%p  %08x %08x %08x %08x ", reinterpret_cast<void*>(at), Word(b),
                     Word(b + 4), Word(b + 8), Word(b + 12));
            RowCharacters(report, b);
            EdPrintf(report, "\r\n");
        }
    }
    EdPrintf(report, "\r\n");
}

// Lines equal to one of the last four written are left out; the four start empty.
struct ErrorLogWriter {
    EdReportBuffer* report;
    // Keeps pointers, not copies, so the visited texts must stay valid until the visit ends.
    const char16_t* last[4] = {u"", u"", u"", u""};
    uint32_t next = 0;
};

void WriteLogLine(void* context, int32_t level, const char16_t* text) {
    auto* w = static_cast<ErrorLogWriter*>(context);
    // Compares the text alone, so a repeat at another level is dropped too. A dropped line does
    // not move the ring: after A B A C D the ring holds A B C D, E then replaces A, and a further
    // A is printed again.
    for (const char16_t* seen : w->last)
        if (StrCmpN(seen, text, UINT32_MAX) == 0) return;
    w->last[w->next] = text;
    w->next = (w->next + 1) % 4;
    EdPrintf(w->report, "(%u) %S\r\n", static_cast<uint32_t>(level), text);
}

}  // namespace

void EdWriteAssertionCause(EdReportBuffer* report, const char* message, const char* file, int line) {
    EdWriteHeader(report, "Crash");
    EdPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", message ? message : "",
             file ? file : "EdError", line);
}

void EdWriteExceptionCause(EdReportBuffer* report, const EdFault* fault) {
    EdWriteHeader(report, "Crash");
    EdPrintf(report, "%s: %08x %s\r\n", "Exception", fault->code, fault->text ? fault->text : "");
    // Other faults have no data address to state, so they get just the code and name line.
    if (fault->accessViolation)
        EdPrintf(report, "Memory at address %08lx could not be %s\r\n", fault->address,
                 fault->write ? "written" : "read");
}

void EdWriteProgram(EdReportBuffer* report) {
    int t[6];
    EdOsLocalTime(t);
    // The parts come as year, month, day and are printed as month/day/year. Any non-zero
    // application flag shows as 1.
    EdPrintf(report, "App: %s\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
             kAppName, kProgramId, ProductBuildId, t[1], t[2], t[0], t[3], t[4], t[5],
             EdAppFlag() ? 1u : 0u);
}

void EdWriteSystemInfo(EdReportBuffer* report, bool resolve) {
    EdSystemFacts facts;
    // Also taken when the registered facts are locked for too long. The flag resolve matters only
    // here, and must be false inside a fault handler because it allows a name lookup.
    if (!EdGetSystemFacts(&facts)) {
        std::memset(&facts, 0, sizeof facts);
        EdOsSystemFacts(&facts, resolve);
    }
    // The registered facts are copied as the caller gave them, so both strings are ended here
    // before they are printed.
    facts.computerName[sizeof facts.computerName - 1] = 0;
    facts.ipAddresses[sizeof facts.ipAddresses - 1] = 0;
    EdWriteHeader(report, "System");
    // The vendor has no terminator, hence the fixed precision of 12. The signature prints as
    // family:model:stepping, so 0x6A3 reads 6:10:3.
    EdPrintf(report, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
             facts.computerName[0] ? facts.computerName : "*unknown*", facts.ipAddresses,
             facts.processors, 12, facts.cpuVendor, int((facts.cpuSignature >> 8) & 15),
             int((facts.cpuSignature >> 4) & 15), int(facts.cpuSignature & 15), facts.osMajor,
             facts.osMinor, facts.bits64 ? "64" : "32");
}

void EdDumpThread(EdReportBuffer* report, const EdThreadState* thread, bool neighbourhoods) {
    EdPrintf(report, "*--> %SThread %#lx <--*\r\n", thread->name, thread->tid);
    // Registers, trace and stack hold nothing usable for such a thread, so its section ends after
    // the heading and this note.
    if (!thread->captured) {
        EdPrintf(report, "(no answer)\r\n\r\n");
        return;
    }
    const EdRegs& r = thread->regs;
    EdPrintf(report,
             "rax=%016lx rbx=%016lx rcx=%016lx rdx=%016lx\r\n"
             "rsi=%016lx rdi=%016lx r8=%016lx r9=%016lx\r\n"
             "r10=%016lx r11=%016lx r12=%016lx r13=%016lx\r\n"
             "r14=%016lx r15=%016lx\r\n"
             "rip=%016lx rsp=%016lx rbp=%016lx\r\n"
             "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x efl=%08lx\r\n\r\n",
             r.rax, r.rbx, r.rcx, r.rdx, r.rsi, r.rdi, r.r8, r.r9, r.r10, r.r11, r.r12, r.r13, r.r14,
             r.r15, r.rip, r.rsp, r.rbp, r.cs, r.ss, r.ds, r.es, r.fs, r.gs, r.eflags);
    // Covers the six registers listed here; the memory at rsp is shown by StackRows in either
    // case.
    if (neighbourhoods) {
        MemoryRows rows(report);
        RegisterNeighbourhood(report, "rax", r.rax);
        RegisterNeighbourhood(report, "rbx", r.rbx);
        RegisterNeighbourhood(report, "rcx", r.rcx);
        RegisterNeighbourhood(report, "rdx", r.rdx);
        RegisterNeighbourhood(report, "rsi", r.rsi);
        RegisterNeighbourhood(report, "rdi", r.rdi);
    }
    EdPrintf(report, "\r\n");
    CodeRows(report, r.rip);
    TraceRows(report, thread->trace);
    StackRows(report, r.rsp);
}

void EdWriteErrorLogs(EdReportBuffer* report) {
    EdWriteHeader(report, "Error Logs");
    // Lives for one visit, so repeats are recognised within a single report and not across
    // reports.
    ErrorLogWriter writer{report};
    LogCaptureVisit(&WriteLogLine, &writer);
    EdPrintf(report, "\r\n");
}
