// The program's log: a message has a level 0..3, is formatted into at most 1024
// characters and handed as wide text to up to four sinks. The capture sink keeps
// lines in memory while a reader is open (the crash report lists them). Any thread
// may log; sinks are called on the logging thread and must be safe for that.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "base/core/edassert.h"

constexpr uint32_t LogTextChars = 1024;
constexpr int32_t LogLevelEnd = 4;  // the level LogCaptureNext gives at the end

using LogSink = void (*)(int32_t level, const char16_t* text);
struct LogReader;

// Narrow text is converted to wide as UTF-8; "%S" in a narrow format takes a wide string.
void LogPrintfA(int32_t level, const char* format, ...);
void LogVPrintfA(int32_t level, const char* format, va_list args);
void LogPrintf(int32_t level, const char16_t* format, ...);
void LogVPrintf(int32_t level, const char16_t* format, va_list args);
void LogWrite(int32_t level, const char16_t* text);

// A fifth sink is not added, silently.
void LogAddSink(LogSink sink);
void LogRemoveSink(LogSink sink);

// Suppress a message that the same call site (key1 = source-file label, key2 =
// line) logged with the same text within the last 10 s. Use the LOG_ONCE macros.
void LogPrintfOnceA(int32_t level, const char* key1, int32_t key2, const char* format, ...);
void LogPrintfOnce(int32_t level, const char* key1, int32_t key2, const char16_t* format, ...);
// True when the message is a duplicate; otherwise remembers it.
bool LogDedupeCheck(const char* key1, int32_t key2, const char16_t* text);

#define LOG_ONCE_A(level, ...) ::LogPrintfOnceA((level), ED_FILE, __LINE__, __VA_ARGS__)
#define LOG_ONCE(level, ...) ::LogPrintfOnce((level), ED_FILE, __LINE__, __VA_ARGS__)

// Mode bit 0: start before every kept line; clear: see only lines logged later.
LogReader* LogCaptureOpen(uint32_t mode);
// The next line, valid until the reader's next call; null with level 4 at the end.
const char16_t* LogCaptureNext(LogReader* reader, int32_t* level);
void LogCaptureClose(LogReader* reader);
void LogCaptureSink(int32_t level, const char16_t* text);
