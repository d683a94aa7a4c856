// The guarded context run. A processor fault inside a run adds the context's
// "Game Context" section to the crash report, then goes on to the process's own
// handler, which writes the one report and ends the process. A stray breakpoint
// trap is stepped over.
#include <csignal>
#include <mutex>

#include "base/diag/edreport.h"
#include "platform/event/evt_internal.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr uint32_t kSectionChars = 64;

struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
std::once_flag g_installed;
thread_local const EvtContext* t_running = nullptr;

void OnFault(int signal, siginfo_t* info, void*) {
    if (signal == SIGTRAP && t_running) return;  // the trap instruction is already passed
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
