// Test seams of the log; never used by the client.
#pragma once
#include <cstdint>

// Bytes of line text the capture keeps at most; older lines beyond it are dropped.
uint32_t LogCaptureSetLimitForTest(uint32_t bytes);
// Lines currently kept.
uint32_t LogCaptureKeptLines();
// Narrow (UTF-8, other bytes as Latin-1) to wide, cut to size - 1 and terminated.
uint32_t LogNarrowToWide(char16_t* out, const char* text, uint32_t size);

// Calls visit with each kept line, oldest first, taking no heap and waiting for the log
// lock only briefly (the crash report runs on threads that may hold it); false when
// the lock was not had.
using LogLineVisitor = void (*)(void* context, int32_t level, const char16_t* text);
bool LogCaptureVisit(LogLineVisitor visit, void* context);

#include <mutex>
// Guards the sink slots' changes, the captured lines, the reader count and the
// duplicate list. Nothing else is locked while it is held, except the heap.
// Recursive, so the first reader can register its sink inside it.
std::recursive_mutex& LogLock();
