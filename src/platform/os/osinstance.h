// The single-instance check at start-up, the breakpoint filter the event system
// consults around the code it runs, and restoring the stack guard after an overflow.
// The check runs once, on the start-up thread; the other two are stateless.
#pragma once
#include <cstdint>

// 0 when this is the only client (it keeps the instance lock for its lifetime), or
// the previous one ended while this one waited; 1 when another client runs, with
// gaveUp 1 when that client's window could not be brought to the front.
int32_t OsCheckSingleInstance(const char* product, int32_t* gaveUp);

// Finds the other client's window (class "Corvaine...", title the product name) and
// brings it to the front; installed by the window layer. Without one the check
// answers at once: another client runs, its window not brought forward.
using OsWindowFinder = bool (*)(const char16_t* product);
void OsSetWindowFinder(OsWindowFinder finder);

// An exception as the filter sees it: the code, the faulting instruction's address
// and the instruction pointer of the faulting context.
struct OsExceptionInfo {
    uint32_t code;
    const void* address;
    uintptr_t* instructionPointer;
};
constexpr uint32_t OsExceptionBreakpoint = 0x80000003;
constexpr uint32_t OsExceptionStackOverflow = 0xC00000FD;
constexpr int32_t OsFilterHandle = 1;
constexpr int32_t OsFilterContinue = -1;
// Handles every exception but a stray breakpoint byte, which is stepped over.
int32_t OsBreakpointFilter(const OsExceptionInfo* info);
bool OsResetStackGuard(uint32_t code);
