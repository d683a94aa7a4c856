#include "base/core/edassert.h"
#include "base/core/edassert_internal.h"
#include "base/diag/edreport.h"

#include <atomic>

namespace {
std::atomic<EdAssertHook> g_hook{nullptr};
}

EdAssertHook EdSetAssertHook(EdAssertHook hook) { return g_hook.exchange(hook); }

[[noreturn]] __attribute__((noinline)) void EdAssert(const char* message, const char* file, int line) {
    const void* ip = __builtin_return_address(0);
    const void* fp = __builtin_frame_address(0);
    int stackMark = 0;
    const void* sp = &stackMark;
    if (!file) file = "EdError";
    if (!message) message = "";
    if (EdAssertHook hook = g_hook.load()) hook(message, file, line);
    EdReportAssertion(message, file, line, ip, sp, fp);
}
