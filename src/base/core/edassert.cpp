/*
 * Ends the process on a failed check, first noting where the caller stood and letting an installed
 * hook act.
 */
#include "base/core/edassert.h"
#include "base/core/edassert_internal.h"
#include "base/diag/edreport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<EdAssertHook> g_hook{nullptr};
}

// Returns the previous hook, so a caller can put it back.
EdAssertHook EdSetAssertHook(EdAssertHook hook) { return g_hook.exchange(hook); }

[[noreturn]] __attribute__((noinline)) void EdAssert(const char* message, const char* file, int line) {
    // Read in a function kept out of line, so this is the address in the failing caller.
    const void* ip = __builtin_return_address(0);
    const void* fp = __builtin_frame_address(0);
    int stackMark = 0;
    const void* sp = &stackMark;
    if (!file) file = "EdError";
    if (!message) message = "";
    if (EdAssertHook hook = g_hook.load()) hook(message, file, line);
#ifdef VELMORA_FUZZ_BUILD
    // The fuzzer owns the signals in its builds; an abort lets it keep the input.
    (void)ip, (void)sp, (void)fp;
    std::fprintf(stderr, "Fatal check failed: \"%s\" at %s:%d\n", message, file, line);
    std::abort();
#else
    EdReportAssertion(message, file, line, ip, sp, fp);
#endif
}
