// POSIX form of the crash report's OS side: fault signals on a private stack, a
// real-time signal that parks a thread to read its registers, guarded reads through
// process_vm_readv, and only async-signal-safe calls on the report's path.
#include "base/diag/edreport_os.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cpuid.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <netdb.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "base/diag/edreport.h"

// The crash stub: a stuck thread is sent here and dies writing to address 0.
extern "C" void EdCrashStubStart();
// Marks the first byte past the stub, so that EdOsInCrashStub can test a half-open address range.
extern "C" void EdCrashStubEnd();
// The jump leads back to the write, so a thread that gets past it cannot run on into whatever code
// follows the stub.
asm(R"(
    .text
    .globl EdCrashStubStart
    .globl EdCrashStubEnd
EdCrashStubStart:
    movl $0, 0
    jmp EdCrashStubStart
EdCrashStubEnd:
)");

namespace {

// Also the least size at which EdOsInstallThreadStack keeps a signal stack the thread already has.
constexpr size_t kAltStackBytes = 64 * 1024;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Null until installed; FaultHandler then goes straight to the default action. Atomic because a
// fault can strike on any thread at any moment.
std::atomic<EdFaultProc> g_faultProc{nullptr};
// Kept so that EdOsLocalTime needs no time zone lookup, which may lock or allocate and so must not
// run inside a signal handler.
std::atomic<long> g_tzOffset{0};  // seconds east of UTC, read at start

// A function rather than a constant, because glibc works out SIGRTMIN at run time.
int ParkSignal() { return SIGRTMIN + 6; }

// A wait sleeps only while the word still equals value, so a state change between the caller's
// load and this call is not lost. Callers ignore the result and look at the state again, which
// covers timeouts, interruptions and early wakes alike.
long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

uint16_t Segment(int which) {
    uint16_t v = 0;
    switch (which) {
    case 0: asm volatile("mov %%ss, %0" : "=r"(v)); break;
    case 1: asm volatile("mov %%ds, %0" : "=r"(v)); break;
    default: asm volatile("mov %%es, %0" : "=r"(v)); break;
    }
    return v;
}

// Copies the interrupted thread's registers out of a signal or getcontext context. Does nothing
// but plain copies and register reads, so it can run inside a handler.
void RegsFromContext(const ucontext_t* uc, EdRegs* r) {
    const greg_t* g = uc->uc_mcontext.gregs;
    r->rax = g[REG_RAX]; r->rbx = g[REG_RBX]; r->rcx = g[REG_RCX]; r->rdx = g[REG_RDX];
    r->rsi = g[REG_RSI]; r->rdi = g[REG_RDI]; r->rbp = g[REG_RBP]; r->rsp = g[REG_RSP];
    r->r8 = g[REG_R8]; r->r9 = g[REG_R9]; r->r10 = g[REG_R10]; r->r11 = g[REG_R11];
    r->r12 = g[REG_R12]; r->r13 = g[REG_R13]; r->r14 = g[REG_R14]; r->r15 = g[REG_R15];
    r->rip = g[REG_RIP];
    r->eflags = g[REG_EFL];
    // Three 16-bit selectors share this slot: cs in bits 0 to 15, gs in 16 to 31, fs in 32 to 47.
    // A value of 0x33 thus gives cs = 0x33 and zero for the other two.
    const uint64_t csgsfs = g[REG_CSGSFS];
    r->cs = uint16_t(csgsfs);
    r->gs = uint16_t(csgsfs >> 16);
    r->fs = uint16_t(csgsfs >> 32);
    // These three are read from the processor as it runs this function, not from the saved
    // context.
    r->ss = Segment(0);
    r->ds = Segment(1);
    r->es = Segment(2);
}

// Parked threads: the reporter asks, the thread's handler answers and waits.
enum ParkState : uint32_t { kIdle, kAsked, kCapturing, kParked, kRelease, kCrash };
// One request to park a thread. A slot is free when tid is 0 and state is kIdle. The usual path is
// kAsked, kCapturing, kParked, then kRelease or kCrash, and back to kIdle. The reporter sets regs
// and trace before kAsked; they point to its own storage, which the handler fills while in
// kCapturing.
struct ParkSlot {
    std::atomic<uint64_t> tid{0};
    std::atomic<uint32_t> state{kIdle};
    EdRegs* regs;
    EdTrace* trace;
};
// Static storage, so parking needs no heap. It also caps the threads parked at once: with all 64
// slots taken, EdOsParkThread returns false.
ParkSlot g_park[64];

// Both fields must match, so a slot that holds the right thread in another stage of its request is
// passed over.
ParkSlot* SlotOf(uint64_t tid, uint32_t state) {
    for (ParkSlot& slot : g_park)
        if (slot.tid.load() == tid && slot.state.load() == state) return &slot;
    return nullptr;
}

// Runs on the thread to be parked, and answers EdOsParkThread through the shared slot. With no
// matching request, as when the signal arrives after the reporter gave up, it just returns and the
// thread carries on.
void ParkHandler(int, siginfo_t*, void* context) {
    // The handler interrupts arbitrary code, which may be about to read errno, and the system
    // calls below can change it.
    const int savedErrno = errno;
    auto* uc = static_cast<ucontext_t*>(context);
    ParkSlot* slot = SlotOf(EdOsThreadId(), kAsked);
    uint32_t asked = kAsked;
    // Only one side can move the slot out of kAsked: this exchange, or the reporter's on timeout.
    // Once it succeeds, the reporter must keep regs and trace alive until kParked.
    if (slot && slot->state.compare_exchange_strong(asked, kCapturing)) {
        RegsFromContext(uc, slot->regs);
        // Starting at the interrupted instruction drops the handler's own frames from the trace.
        EdOsTrace(slot->trace, slot->regs->rip);
        // Stored after both captures, because the reporter reads them as soon as it sees kParked.
        slot->state.store(kParked);
        Futex(&slot->state, FUTEX_WAKE_PRIVATE, 1, nullptr);
        // A reporter that never comes back leaves the thread parked at most a minute.
        for (int waited = 0; waited < 60 && slot->state.load() == kParked; ++waited) {
            timespec second{1, 0};
            Futex(&slot->state, FUTEX_WAIT_PRIVATE, kParked, &second);
        }
        // Changing the saved instruction pointer takes effect when the handler returns: the thread
        // resumes in the stub, faults there, and goes through FaultHandler as itself.
        if (slot->state.load() == kCrash)
            uc->uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(&EdCrashStubStart);
        slot->tid.store(0);
        slot->state.store(kIdle);
    }
    errno = savedErrno;
}

// Turns a signal into an EdFault, hands it to the installed procedure with the registers, then
// lets the process die by that same signal, so a parent sees the true cause of death. The signal
// stays blocked while this runs.
void FaultHandler(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    auto* uc = static_cast<ucontext_t*>(context);
    EdRegs regs;
    RegsFromContext(uc, &regs);
    EdFault fault{};
    fault.signal = sig;
    // The abbreviation has no SIG prefix: "SEGV" for SIGSEGV.
    fault.text = sigabbrev_np(sig);
    switch (sig) {
    case SIGSEGV: {
        fault.code = EdCodeAccessViolation;
        fault.accessViolation = true;
        fault.address = reinterpret_cast<uint64_t>(info->si_addr);
        // Bit 1 of the x86 page fault error code is set for a write. A user-mode write to an
        // unmapped page gives 6, and 6 & 2 is nonzero; a read gives 4, and the result is false.
        fault.write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        // A fault within reach of the stack pointer is the stack running out.
        const uint64_t distance = fault.address > regs.rsp ? fault.address - regs.rsp : regs.rsp - fault.address;
        // A positive si_code means the kernel raised the signal for a real fault, not that a
        // process sent it. With rsp at 0x20000 and a fault at 0x1FFF8 the distance is 8, so this
        // counts as overflow; address 0 is 131072 away and stays an access violation.
        if (info->si_code > 0 && distance <= 65536) {
            fault.code = EdCodeStackOverflow;
            fault.stackOverflow = true;
        }
        break;
    }
    case SIGBUS:
        fault.code = EdCodeInPageError;
        fault.address = reinterpret_cast<uint64_t>(info->si_addr);
        break;
    case SIGFPE:
        fault.code = info->si_code == FPE_INTDIV ? EdCodeIntDivideByZero
                   : info->si_code == FPE_INTOVF ? EdCodeIntOverflow : EdCodeFloatError;
        break;
    case SIGILL: fault.code = EdCodeIllegalInstruction; break;
    default: fault.code = EdCodeFatalAppExit; break;
    }
    if (EdFaultProc proc = g_faultProc.load()) proc(&fault, &regs);
    // End by the signal itself: the default action, raised again when it was sent rather
    // than caused by the instruction (which otherwise faults again on return).
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked here, so a raised one stays pending and takes its default action once
    // the handler returns.
    if (info->si_code <= 0 || sig == SIGABRT) raise(sig);
    errno = savedErrno;
}

void TrapHandler(int, siginfo_t*, void*) {
    // A breakpoint is stepped over: the processor already reports the next instruction.
}

// What TraceFrame carries from frame to frame: where to write, which address begins the wanted
// part, and whether it has been met.
struct TraceState {
    EdTrace* trace;
    uint64_t start;
    bool found;
};

// Called by the unwinder for each frame, innermost first. Frames are stored from the outset, so if
// the start address never turns up, the trace still holds the innermost frames instead of nothing.
_Unwind_Reason_Code TraceFrame(_Unwind_Context* context, void* arg) {
    auto* s = static_cast<TraceState*>(arg);
    int beforeInsn = 0;
    const uint64_t pc = _Unwind_GetIPInfo(context, &beforeInsn);
    if (!pc) return _URC_END_OF_STACK;
    // Restarting the count at the wanted address overwrites the handler frames gathered so far. A
    // start of 0 never matches, since a zero pc has already ended the walk, and so keeps the whole
    // trace.
    if (!s->found && pc == s->start) {
        s->found = true;
        s->trace->count = 0;
    }
    if (s->trace->count < EdTraceFrames) {
        s->trace->pc[s->trace->count] = pc;
        s->trace->frame[s->trace->count] = _Unwind_GetCFA(context);
        ++s->trace->count;
    } else if (s->found) {
        return _URC_END_OF_STACK;
    }
    return _URC_NO_REASON;
}

// Turns days since 1970-01-01 into a Gregorian date by arithmetic alone. Day 0 becomes 719468: era
// 4, day 135080 of the era, year 369 of the era, day 306 of a year that begins in March, hence 1
// January 1970.
void DaysToCivil(int64_t days, int* y, int* m, int* d) {
    // Moves the origin to 1 March of year 0. With years starting in March the leap day comes last,
    // so it does not shift the months before it.
    days += 719468;
    // An era is 400 years, or 146097 days. The adjustment makes the division round down for
    // negative days too, which keeps doe within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March on repeat a pattern of 153 days in five months. mp counts from March = 0,
    // so January is 10 and February 11, both belonging to the next calendar year.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(int64_t(yoe) + era * 400 + (*m <= 2));
}

// Copies at most cap - 1 bytes and terminates the result whenever cap is not 0: with cap 4,
// "linux" becomes "lin".
void CopyText(char* out, uint32_t cap, const char* text) {
    if (!cap) return;
    uint32_t i = 0;
    for (; text[i] && i + 1 < cap; ++i) out[i] = text[i];
    out[i] = 0;
}

}  // namespace

// Call once at start, on a thread that should have a private signal stack itself; other threads
// need their own call to EdOsInstallThreadStack.
void EdOsInstallFaultHandler(EdFaultProc proc) {
    // Stored before the handlers go in, so that the first fault already finds it.
    g_faultProc.store(proc);
    tzset();
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) g_tzOffset.store(local.tm_gmtoff);

    struct sigaction sa{};
    sa.sa_sigaction = &FaultHandler;
    // SA_ONSTACK lets the handler run when the thread's own stack is exhausted; without it a stack
    // overflow could not be reported.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFaultSignals) sigaction(sig, &sa, nullptr);
    sa.sa_sigaction = &TrapHandler;
    sigaction(SIGTRAP, &sa, nullptr);
    sa.sa_sigaction = &ParkHandler;
    // SA_RESTART resumes many interrupted system calls, so that parking a thread disturbs its work
    // less.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigaction(ParkSignal(), &sa, nullptr);
    EdOsInstallThreadStack();
    // The unwinder sets itself up on first use; do that now, outside any fault.
    EdTrace warm;
    EdOsTrace(&warm, 0);
}

// Signal stacks belong to a single thread, so this acts on the caller alone. A large enough stack
// already in place is kept, which makes repeated calls harmless.
void EdOsInstallThreadStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAltStackBytes)
        return;
    // One guard page below the stack, so a report that overruns it faults, not corrupts.
    const long page = sysconf(_SC_PAGESIZE);
    void* block = mmap(nullptr, kAltStackBytes + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    mprotect(block, page, PROT_NONE);
    stack_t stack{};
    // Stacks grow downward, so the usable part begins one page up and an overrun runs into the
    // protected page.
    stack.ss_sp = static_cast<char*>(block) + page;
    stack.ss_size = kAltStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) munmap(block, kAltStackBytes + page);
}

bool EdOsInCrashStub(uint64_t pc) {
    return pc >= reinterpret_cast<uint64_t>(&EdCrashStubStart) &&
           pc < reinterpret_cast<uint64_t>(&EdCrashStubEnd);
}

// Captures the caller's thread without a signal. It is kept out of line so that the captured
// instruction and stack pointers belong to a frame of its own.
__attribute__((noinline)) void EdOsCaptureRegs(EdRegs* regs) {
    ucontext_t uc;
    // getcontext does not fill every register, so those it leaves alone read as 0 rather than
    // stack leftovers.
    std::memset(&uc, 0, sizeof uc);
    getcontext(&uc);
    RegsFromContext(&uc, regs);
    // The flags and the cs, fs and gs selectors are read directly, replacing what RegsFromContext
    // took from the context.
    uint64_t flags;
    asm volatile("pushfq; popq %0" : "=r"(flags));
    regs->eflags = flags;
    uint16_t cs, fs, gs;
    asm volatile("mov %%cs, %0" : "=r"(cs));
    asm volatile("mov %%fs, %0" : "=r"(fs));
    asm volatile("mov %%gs, %0" : "=r"(gs));
    regs->cs = cs;
    regs->fs = fs;
    regs->gs = gs;
}

// A startPc of 0 keeps the trace from this call outward; another value makes it begin at the frame
// with exactly that address, if there is one.
void EdOsTrace(EdTrace* trace, uint64_t startPc) {
    trace->count = 0;
    TraceState state{trace, startPc, false};
    _Unwind_Backtrace(&TraceFrame, &state);
}

// The kernel does the copying, so a bad address comes back as an error instead of raising a fault.
// A short count is a failure too, and dst may then hold part of the data.
bool EdOsReadMemory(void* dst, uint64_t src, size_t n) {
    if (!n) return true;
    iovec local{dst, n};
    iovec remote{reinterpret_cast<void*>(src), n};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

uint64_t EdOsThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }
uint32_t EdOsProcessId() { return static_cast<uint32_t>(getpid()); }

// Asks another thread to stop and fill regs and trace. On true the thread waits in ParkHandler
// until EdOsReleaseThread or its own time limit; on false nothing will be written to regs or
// trace. The tid must not be the caller's, which cannot wait for its own handler.
bool EdOsParkThread(uint64_t tid, EdRegs* regs, EdTrace* trace, uint32_t limitMs) {
    ParkSlot* slot = nullptr;
    for (ParkSlot& candidate : g_park) {
        uint64_t free = 0;
        // Exchanging tid from 0 claims the slot, so two reporters cannot both take it.
        if (candidate.state.load() == kIdle && candidate.tid.compare_exchange_strong(free, tid)) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) return false;
    slot->regs = regs;
    slot->trace = trace;
    // Stored after the pointers, so a handler that sees kAsked sees them too.
    slot->state.store(kAsked);
    if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(tid), ParkSignal()) != 0) {
        slot->state.store(kIdle);
        slot->tid.store(0);
        return false;
    }
    const uint64_t until = EdOsMonotonicMs() + limitMs;
    for (;;) {
        const uint32_t state = slot->state.load();
        if (state == kParked) return true;
        const uint64_t now = EdOsMonotonicMs();
        if (now >= until) {
            uint32_t asked = kAsked;
            // Withdraws the request only if the handler has not begun. If it has, the loop goes on
            // past limitMs until kParked, since the handler is writing to the caller's regs and
            // trace.
            if (slot->state.compare_exchange_strong(asked, kIdle)) {
                slot->tid.store(0);
                return false;
            }
        }
        // Waiting in steps of one millisecond keeps the time limit checked even when no wake
        // comes.
        timespec pause{0, 1000000};
        Futex(&slot->state, FUTEX_WAIT_PRIVATE, state, &pause);
    }
}

// Does nothing when the thread is no longer parked, for example after its minute ran out. With
// crash set the thread goes on to the stub rather than back to its work.
void EdOsReleaseThread(uint64_t tid, bool crash) {
    ParkSlot* slot = SlotOf(tid, kParked);
    if (!slot) return;
    slot->state.store(crash ? kCrash : kRelease);
    Futex(&slot->state, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

// Lists this process's threads, the caller included. The raw directory call replaces opendir,
// which allocates. Threads beyond cap are left out.
uint32_t EdOsListThreads(uint64_t* tids, uint32_t cap) {
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint32_t count = 0;
    alignas(8) char buffer[2048];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Advanced before the name is checked, so that skipping "." and ".." still moves on to
            // the next record.
            at += entry->d_reclen;
            uint64_t tid = 0;
            const char* p = entry->d_name;
            if (*p < '0' || *p > '9') continue;
            for (; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + uint64_t(*p - '0');
            if (count < cap) tids[count++] = tid;
        }
    }
    close(fd);
    return count;
}

int EdOsOpenAppend(const char* path) {
    // O_APPEND places each write at the file's current end, and O_CLOEXEC keeps the descriptor
    // from a helper started later. Only the owner may read the file.
    return open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

int EdOsCreateFile(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Repeats until all n bytes are written, since write may take only part. On false some of the data
// may already be in the file.
bool EdOsWrite(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n) {
        const ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure, as trying again might loop for ever.
        if (done <= 0) return false;
        p += done;
        n -= size_t(done);
    }
    return true;
}

void EdOsClose(int fd) {
    if (fd >= 0) close(fd);
}

void EdOsWriteStderr(const char* text, size_t n) { EdOsWrite(2, text, n); }

int EdOsOpenRead(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

// A single read, repeated only when a signal interrupts it: it may return fewer than n bytes, 0 at
// the end and -1 on error.
int32_t EdOsRead(int fd, void* data, uint32_t n) {
    for (;;) {
        const ssize_t done = read(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        return done < 0 ? -1 : int32_t(done);
    }
}

// Filters the process's memory map into out as text lines, without the heap. line and length
// outlive each chunk, so a line split across two reads is joined again.
uint32_t EdOsModuleMap(char* out, uint32_t cap) {
    if (!cap) return 0;
    uint32_t used = 0;
    out[0] = 0;
    const int fd = EdOsOpenRead("/proc/self/maps");
    if (fd < 0) return 0;
    char line[512];
    uint32_t length = 0;
    bool overlong = false;
    char chunk[4096];
    int32_t n;
    while ((n = EdOsRead(fd, chunk, sizeof chunk)) > 0) {
        for (int32_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (length + 1 < sizeof line) line[length++] = chunk[i];
                else overlong = true;
                continue;
            }
            line[length] = 0;
            // "start-end perms offset dev inode path": keep executable mappings of files.
            const char* perms = strchr(line, ' ');
            const char* path = strchr(line, '/');
            // perms points at the space before the permissions, so in " r-xp" index 3 is the x.
            // The size test leaves room for the line feed and the terminator. A line that does not
            // fit is left out whole, and a shorter one after it may still be added.
            if (!overlong && perms && perms[3] == 'x' && path && used + length + 1 < cap) {
                std::memcpy(out + used, line, length);
                used += length;
                out[used++] = '\n';
                out[used] = 0;
            }
            length = 0;
            overlong = false;
        }
    }
    close(fd);
    return used;
}

// Pages come straight from the kernel, zero-filled, so this works even when the heap is damaged or
// locked by a stopped thread.
void* EdOsMapPages(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void EdOsUnmapPages(void* p, size_t bytes) {
    if (p) munmap(p, bytes);
}

// Fills year, month, day, hour, minute and second, using the offset read at start; a later change
// to or from summer time is not followed.
void EdOsLocalTime(int parts[6]) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = int64_t(now.tv_sec) + g_tzOffset.load();
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 second gives day 0 and
    // rest -1, corrected to day -1 and 86399, which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    DaysToCivil(days, &parts[0], &parts[1], &parts[2]);
    parts[3] = int(rest / 3600);
    parts[4] = int(rest / 60 % 60);
    parts[5] = int(rest % 60);
}

// Unaffected by changes to the wall clock, so EdOsParkThread can build deadlines on it.
uint64_t EdOsMonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

void EdOsSleepMs(uint32_t ms) {
    timespec pause{time_t(ms / 1000), long(ms % 1000) * 1000000};
    if (!ms) {
        sched_yield();
        return;
    }
    // nanosleep writes the time left back into pause, so an interrupted sleep resumes with the
    // remainder.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

// Skips exit handlers and stdio flushing, which could block or fault in a broken process.
void EdOsExit(int code) { _exit(code); }

// Splits "/opt/app/client" into "/opt/app" and "client". When the link cannot be read, the folder
// is "." and the name is empty.
void EdOsExecutablePath(char* dir, uint32_t dirCap, char* name, uint32_t nameCap) {
    char path[4096];
    // readlink adds no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        CopyText(dir, dirCap, ".");
        CopyText(name, nameCap, "");
        return;
    }
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash) {
        CopyText(dir, dirCap, ".");
        CopyText(name, nameCap, path);
        return;
    }
    CopyText(name, nameCap, slash + 1);
    *slash = 0;
    // For a program directly under the root the cut leaves an empty string, so "/" is given
    // instead.
    CopyText(dir, dirCap, path[0] ? path : "/");
}

// $XDG_STATE_HOME/Corvaine, or ~/.local/state/Corvaine: where a Linux user looks for
// a program's logs, and a folder the user may write, unlike the executable's.
void EdOsStateFolder(char* dir, uint32_t dirCap) {
    const char* state = getenv("XDG_STATE_HOME");
    char path[4096];
    // Only absolute paths count, here and for HOME; with neither, the result is empty, which
    // EdOsMakeFolders refuses.
    if (state && state[0] == '/') {
        snprintf(path, sizeof path, "%s/Corvaine", state);
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') {
            CopyText(dir, dirCap, "");
            return;
        }
        snprintf(path, sizeof path, "%s/.local/state/Corvaine", home);
    }
    CopyText(dir, dirCap, path);
}

// Creates each missing folder along the path by cutting the copy at every separator in turn:
// "/a/b" makes "/a", then "/a/b". The loop starts at 1 so that a leading slash does not yield an
// empty path, and runs to n so that the last part is made too.
bool EdOsMakeFolders(const char* dir) {
    char path[4096];
    const size_t n = strlen(dir);
    if (n == 0 || n >= sizeof path) return false;
    memcpy(path, dir, n + 1);
    for (size_t i = 1; i <= n; ++i) {
        if (path[i] != '/' && path[i] != 0) continue;
        const char kept = path[i];
        path[i] = 0;
        if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
        path[i] = kept;
    }
    return true;
}

// Facts that cannot be found stay zero or empty. Pass resolve as false in a crash: the address
// lookup uses the heap and may wait on the network.
void EdOsSystemFacts(EdSystemFacts* facts, bool resolve) {
    std::memset(facts, 0, sizeof *facts);
    utsname name{};
    if (uname(&name) == 0) {
        CopyText(facts->computerName, sizeof facts->computerName, name.nodename);
        const char* p = name.release;
        unsigned major = 0, minor = 0;
        // Reads just the first two numbers of the release: "6.8.0-generic" gives 6 and 8.
        for (; *p >= '0' && *p <= '9'; ++p) major = major * 10 + unsigned(*p - '0');
        if (*p == '.')
            for (++p; *p >= '0' && *p <= '9'; ++p) minor = minor * 10 + unsigned(*p - '0');
        facts->osMajor = uint8_t(major);
        facts->osMinor = uint8_t(minor);
    }
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    facts->processors = cpus > 0 ? uint32_t(cpus) : 0;
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        // The vendor text is spread over ebx, edx and ecx in that order: "Genu", "ineI", "ntel".
        std::memcpy(facts->cpuVendor, &ebx, 4);
        std::memcpy(facts->cpuVendor + 4, &edx, 4);
        std::memcpy(facts->cpuVendor + 8, &ecx, 4);
        // The low 12 bits hold stepping, model and family, four bits each: 0x906EA is kept as
        // 0x6EA, without the extended fields.
        if (eax >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) facts->cpuSignature = eax & 0xFFF;
    }
    facts->bits64 = sizeof(void*) == 8;
    if (!resolve || !facts->computerName[0]) return;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(facts->computerName, nullptr, &hints, &list) != 0) return;
    uint32_t used = 0;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        const uint32_t len = uint32_t(strlen(text));
        // Counts the separating space, and >= keeps a byte for the terminator; an address that
        // would not fit ends the list.
        if (used + (used ? 1 : 0) + len >= sizeof facts->ipAddresses) break;
        if (used) facts->ipAddresses[used++] = ' ';
        std::memcpy(facts->ipAddresses + used, text, len + 1);
        used += len;
    }
    freeaddrinfo(list);
}

void EdOsDeleteFile(const char* path) { unlink(path); }

// Runs the program with one argument and waits for it without a time limit. Returns its exit code,
// or -1 when it could not be started, could not be waited for or was ended by a signal.
int32_t EdOsRunHelper(const char* program, const char* argument) {
    // posix_spawn without file actions takes no heap in the parent. The helper starts
    // with no signal blocked, whatever the fault handler blocks.
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    const int rc = posix_spawn(&pid, program, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
