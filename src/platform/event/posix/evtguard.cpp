// The guarded context run. A processor fault inside a run adds the context's
// "Game Context" section to the crash report, then goes on to the process's own
// handler, which writes the one report and ends the process. A breakpoint trap is
// put to the breakpoint filter: a stray one is stepped over, an intended break
// routine goes on as a fault.
#include <csignal>
#include <mutex>
#include <ucontext.h>

#include "base/diag/edreport.h"
#include "platform/event/evt_internal.h"
#include "platform/os/osinstance.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr uint32_t kSectionChars = 64;

struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
std::once_flag g_installed;
thread_local const EvtContext* t_running = nullptr;

// A trap instruction has already been passed when its signal arrives: the filter sees
// the instruction's own address and steps from there. True when it was stepped over.
bool StepOverTrap(siginfo_t* info, void* uc) {
    if (info->si_code <= 0) return false;  // a sent signal: no instruction to look at
    greg_t& rip = static_cast<ucontext_t*>(uc)->uc_mcontext.gregs[REG_RIP];
    uintptr_t ip = static_cast<uintptr_t>(rip) - 1;
    OsExceptionInfo exception{OsExceptionBreakpoint, reinterpret_cast<const void*>(ip), &ip};
    const bool stepped = OsBreakpointFilter(&exception) == OsFilterContinue;
    // Stepped over: on after the trap (the filter moved ip). Otherwise back on the
    // trap, which recurs for the process's own handler.
    rip = static_cast<greg_t>(ip);
    return stepped;
}

void OnFault(int signal, siginfo_t* info, void* uc) {
    if (signal == SIGTRAP && t_running && StepOverTrap(info, uc)) return;
    if (const EvtContext* context = t_running) {
        t_running = nullptr;
        if (context->flags & EvtFlagInteractive) {
            char text[kSectionChars];
            EvtFormatCrashSection(context, text, kSectionChars);
            EdWriteSection("Game Context", text);
        }
    }
    // Hand the fault to the handler that was there before; it reports once. A fault
    // of the instruction itself recurs on return, with its own context for the report;
    // a signal that was sent is sent again.
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        if (kSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
    if (info->si_code <= 0) raise(signal);
}

void Install() {
    struct sigaction action = {};
    action.sa_sigaction = &OnFault;
    // On the thread's private stack when it has one, so a stack overflow still reports.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

}  // namespace

uint32_t EvtRunGuarded(EvtContext* context, uint32_t now) {
    std::call_once(g_installed, &Install);
    const EvtContext* outer = t_running;
    t_running = context;
    const uint32_t kept = EvtRunContext(context, now);
    t_running = outer;
    return kept;
}
