/*
 * Formats each line into a fixed stack buffer, logs it, then passes that buffer to the current
 * sink, which must copy what it keeps.
 */
#include "base/diag/tell.h"

#include <atomic>
#include <cstdarg>

#include "base/core/str.h"
#include "base/diag/log.h"

namespace {
std::atomic<TellSink> g_sink{nullptr};
}  // namespace

void TellPrintfA(const char* format, ...) {
    char line[TellTextChars];
    va_list args;
    va_start(args, format);
    StrVPrintfA(line, sizeof line, format, args);
    va_end(args);
    // Passed through "%s" because the finished text may itself contain percent signs.
    LogPrintfA(1, "%s", line);
    if (TellSink sink = g_sink.load()) sink(line);
}

TellSink TellSetSink(TellSink sink) { return g_sink.exchange(sink); }
