// The operating system's side of the crash report: registers, guarded memory reads,
// the fault handler, parking other threads to read their registers, files, clock and
// system facts. One implementation per OS, chosen by the build. Everything here may
// run inside a fault handler unless its comment says otherwise: no heap, no locks.
#pragma once
#include <cstddef>
#include <cstdint>

struct EdSystemFacts;

// The x86-64 register set as the report prints it.
struct EdRegs {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, ss, ds, es, fs, gs;
};

constexpr uint32_t EdTraceFrames = 100;

// Frames of one stack walk: program counter and canonical frame address of each.
struct EdTrace {
    uint32_t count;
    uint64_t pc[EdTraceFrames];
    uint64_t frame[EdTraceFrames];
};

// A processor fault as the report states it, with the Windows-style exception code.
struct EdFault {
    uint32_t code;
    int32_t signal;
    const char* text;        // the signal's name
    uint64_t address;        // the faulting data address for an access violation
    bool accessViolation;
    bool write;              // the access that failed was a write
    bool stackOverflow;
};

// Exception codes the faults are given.
constexpr uint32_t EdCodeAccessViolation = 0xC0000005;
constexpr uint32_t EdCodeInPageError = 0xC0000006;
constexpr uint32_t EdCodeIllegalInstruction = 0xC000001D;
constexpr uint32_t EdCodeIntDivideByZero = 0xC0000094;
constexpr uint32_t EdCodeIntOverflow = 0xC0000095;
constexpr uint32_t EdCodeFloatError = 0xC00002B5;
constexpr uint32_t EdCodeStackOverflow = 0xC00000FD;
constexpr uint32_t EdCodeFatalAppExit = 0x40000015;  // abort()

// The fault handler's callback; returning lets the OS end the process by the signal.
using EdFaultProc = void (*)(const EdFault* fault, const EdRegs* regs);

// Not in a fault handler: installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT (reported) and SIGTRAP (stepped over), and the calling thread's private stack.
void EdOsInstallFaultHandler(EdFaultProc proc);
// Gives the calling thread the private stack that a stack overflow is reported on.
void EdOsInstallThreadStack();
// Whether pc lies in the crash stub, the loop a stuck thread is sent into.
bool EdOsInCrashStub(uint64_t pc);

// The calling thread's registers at the call (not every register is kept by the OS).
void EdOsCaptureRegs(EdRegs* regs);
// Walks the calling thread's stack, dropping the frames before the one at startPc
// (all frames when it is never met).
void EdOsTrace(EdTrace* trace, uint64_t startPc);
// Copies n bytes from the address; false when any byte is unreadable.
bool EdOsReadMemory(void* dst, uint64_t src, size_t n);

uint64_t EdOsThreadId();
uint32_t EdOsProcessId();

// Parks another thread of the process inside a signal handler and reads its registers
// and stack walk; false when it did not answer within the limit. A parked thread stays
// parked until EdOsReleaseThread; with crash set it resumes in the crash stub.
bool EdOsParkThread(uint64_t tid, EdRegs* regs, EdTrace* trace, uint32_t limitMs);
void EdOsReleaseThread(uint64_t tid, bool crash);
// The kernel ids of the process's threads; at most cap.
uint32_t EdOsListThreads(uint64_t* tids, uint32_t cap);

// Files: -1 when they cannot be opened.
int EdOsOpenAppend(const char* path);
int EdOsCreateFile(const char* path);
bool EdOsWrite(int fd, const void* data, size_t n);
void EdOsClose(int fd);
void EdOsDeleteFile(const char* path);
void EdOsWriteStderr(const char* text, size_t n);
int EdOsOpenRead(const char* path);
// Bytes read, 0 at the end, -1 on failure.
int32_t EdOsRead(int fd, void* data, uint32_t n);
// The lines of the process's memory map (as /proc/self/maps) for executable mappings
// of files: the text's length, cut at whole lines within cap - 1, terminated.
uint32_t EdOsModuleMap(char* out, uint32_t cap);

// Pages straight from the system, zero-filled; null when none are left.
void* EdOsMapPages(size_t bytes);
void EdOsUnmapPages(void* p, size_t bytes);

// Local time: year, month, day, hour, minute, second.
void EdOsLocalTime(int parts[6]);
uint64_t EdOsMonotonicMs();
void EdOsSleepMs(uint32_t ms);
[[noreturn]] void EdOsExit(int code);

// Starts "program argument" with the process's environment and waits for its end:
// its exit code, or -1 when it could not be started or did not exit normally. Takes
// no heap, so it may run in a fault handler.
int32_t EdOsRunHelper(const char* program, const char* argument);

// Not in a fault handler: the folder (UTF-8) and file name of the running executable.
void EdOsExecutablePath(char* dir, uint32_t dirCap, char* name, uint32_t nameCap);
// Not in a fault handler: the folder (UTF-8) that logs, crash reports and dumps go
// to, the maker's folder under the user's state folder; empty when there is none.
void EdOsStateFolder(char* dir, uint32_t dirCap);
// Creates the folder and its missing parents (owner-only); async-signal-safe.
bool EdOsMakeFolders(const char* dir);
// What the machine tells without the platform layer; the addresses are left empty
// unless resolve is set (a name lookup, never inside a fault handler).
void EdOsSystemFacts(EdSystemFacts* facts, bool resolve);
