/*
 * Formats log messages on the caller's stack and hands them to the registered sinks on the same
 * thread. The plain calls check the level, give up early when no sink is set, and end in LogWrite,
 * which reads the sink slots without a lock. The once-only calls format first, because the
 * finished text is part of what identifies a duplicate, and then ask LogDedupeCheck whether to
 * write. Slot changes and the duplicate list are guarded by LogLock, which is not taken while
 * sinks are called from LogWrite.
 */
#include "base/diag/log.h"

#include <atomic>

#include "base/core/edassert.h"
#include "base/containers/list.h"
#include "base/diag/log_internal.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/time/time.h"

namespace {

constexpr uint32_t kSinkSlots = 4;
// The comparison is inclusive: an entry still suppresses at an age of 9999 ms and is dropped at
// 10000.
constexpr uint32_t kDuplicateWindowMs = 9999;

// Written under the log lock, read by LogWrite without it.
std::atomic<LogSink> g_sinks[kSinkSlots];

struct DedupeEntry {
    TLink<DedupeEntry> link;
    // Compared by address and never read as text, so the same label at two addresses counts as two
    // call sites.
    const char* key1;
    int32_t key2;
    // Set when the entry is made and not renewed by duplicates, so a message repeated without
    // pause still gets through once per window.
    uint32_t time;
    char16_t text[1];  // as long as the message
};

TList<DedupeEntry>& DedupeList() {
    // Never destroyed: static destructors of other modules may still log.
    static auto* list = new TList<DedupeEntry>(&DedupeEntry::link);
    return *list;
}

// The entry lives in raw memory, so the link's destructor is called by hand. It takes the entry
// off the list, which the loops that keep asking for First() depend on.
void FreeEntry(DedupeEntry* entry) {
    entry->link.~TLink<DedupeEntry>();
    MemFree(entry);
}

// Frees the entries at exit but leaves the list itself, so a later LogDedupeCheck still finds a
// valid list.
struct DedupeTeardown {
    ~DedupeTeardown() {
        std::lock_guard guard(LogLock());
        while (DedupeEntry* entry = DedupeList().First()) FreeEntry(entry);
    }
} g_dedupeTeardown;

// Level 4 is refused because LogCaptureNext uses it to signal the end.
void CheckLevel(int32_t level) { ED_ASSERT(level >= 0 && level <= 3); }

// Returns count when that many continuation bytes follow, else 0. It stops at the first mismatch,
// and the terminating zero is one, so it doesn't read past the end of the text.
uint32_t Utf8Continuation(const unsigned char* p, uint32_t count) {
    for (uint32_t i = 1; i <= count; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return count;
}

void FormatNarrow(char16_t* out, const char* format, va_list args) {
    char narrow[LogTextChars];
    StrVPrintfA(narrow, LogTextChars, format, args);
    LogNarrowToWide(out, narrow, LogTextChars);
}

// Whether any sink would take a line. A line no sink takes is not formatted: code that
// logs per item (a thousand names failing to decode) pays nothing while nobody listens.
bool Heard() {
    for (std::atomic<LogSink>& slot : g_sinks)
        if (slot.load(std::memory_order_acquire)) return true;
    return false;
}

void WriteOnce(int32_t level, const char* key1, int32_t key2, const char16_t* text) {
    if (!LogDedupeCheck(key1, key2, text)) LogWrite(level, text);
}

}  // namespace

// Never destroyed, as the teardown and late loggers still lock it during exit.
std::recursive_mutex& LogLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Size counts the terminator, the returned length does not. Text that doesn't fit is cut.
uint32_t LogNarrowToWide(char16_t* out, const char* text, uint32_t size) {
    ED_ASSERT(out != nullptr && size > 0);
    auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t n = 0;
    while (*p) {
        uint32_t cp = *p;
        // Most lines are plain ASCII: one unit per byte.
        if (cp < 0x80) {
            if (n + 1 > size - 1) break;
            out[n++] = static_cast<char16_t>(cp);
            ++p;
            continue;
        }
        uint32_t extra = 0;
        // Well-formed UTF-8 decodes; any other byte stands for itself (Latin-1).
        if (cp >= 0xC2 && cp <= 0xDF) extra = Utf8Continuation(p, 1);
        else if (cp >= 0xE0 && cp <= 0xEF) extra = Utf8Continuation(p, 2);
        else if (cp >= 0xF0 && cp <= 0xF4) extra = Utf8Continuation(p, 3);
        // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
        if (extra == 1) cp = ((cp & 0x1F) << 6) | (p[1] & 0x3F);
        else if (extra == 2) cp = ((cp & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        else if (extra == 3)
            cp = ((cp & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        // Overlong forms, surrogates and values past U+10FFFF are not text: bytes again.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            // Only the lead byte is consumed, and the following ones take their own turn: ED A0 80
            // comes out as the three units 00ED, 00A0, 0080.
            extra = 0;
            cp = *p;
        }
        const uint32_t units = cp > 0xFFFF ? 2 : 1;
        // Checked for the whole character, so a surrogate pair is never split by the cut.
        if (n + units > size - 1) break;
        if (units == 2) {
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction, which gives D83D and DE00.
            out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
        p += 1 + extra;
    }
    out[n] = 0;
    return n;
}

void LogPrintfA(int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintfA(level, format, args);
    va_end(args);
}

void LogVPrintfA(int32_t level, const char* format, va_list args) {
    ED_ASSERT(format != nullptr);
    // Comes before the early return so that a bad level is caught even when nobody listens.
    CheckLevel(level);
    if (!Heard()) return;
    char16_t text[LogTextChars];
    FormatNarrow(text, format, args);
    LogWrite(level, text);
}

void LogPrintf(int32_t level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintf(level, format, args);
    va_end(args);
}

void LogVPrintf(int32_t level, const char16_t* format, va_list args) {
    ED_ASSERT(format != nullptr);
    CheckLevel(level);
    if (!Heard()) return;
    char16_t text[LogTextChars];
    StrVPrintf(text, LogTextChars, format, args);
    LogWrite(level, text);
}

// Since no lock is held, a sink can still be called just after LogRemoveSink has cleared its slot.
void LogWrite(int32_t level, const char16_t* text) {
    CheckLevel(level);
    ED_ASSERT(text != nullptr);
    for (std::atomic<LogSink>& slot : g_sinks) {
        if (LogSink sink = slot.load(std::memory_order_acquire)) sink(level, text);
    }
}

// Takes the first free slot. Adding the same sink twice fills two slots, and it then gets each
// line twice.
void LogAddSink(LogSink sink) {
    ED_ASSERT(sink != nullptr);
    std::lock_guard guard(LogLock());
    for (std::atomic<LogSink>& slot : g_sinks) {
        if (!slot.load(std::memory_order_relaxed)) {
            slot.store(sink, std::memory_order_release);
            return;
        }
    }
}

void LogRemoveSink(LogSink sink) {
    std::lock_guard guard(LogLock());
    for (std::atomic<LogSink>& slot : g_sinks) {
        if (slot.load(std::memory_order_relaxed) == sink) {
            slot.store(nullptr, std::memory_order_release);
            return;
        }
    }
}

// Lookup and insertion happen under one lock, so two threads logging the same message can't both
// be told it is new.
bool LogDedupeCheck(const char* key1, int32_t key2, const char16_t* text) {
    std::lock_guard guard(LogLock());
    TList<DedupeEntry>& list = DedupeList();
    // Follows playback time while a recording plays.
    const uint32_t now = TimeGetMs();
    while (DedupeEntry* oldest = list.First()) {
        // Unsigned subtraction survives the clock wrapping: now 5 and time 0xFFFFFFF0 give 21. If
        // the clock steps back, the difference is huge and the entry is dropped.
        if (now - oldest->time <= kDuplicateWindowMs) break;
        FreeEntry(oldest);
    }
    for (DedupeEntry* entry = list.First(); entry; entry = list.Next(entry)) {
        if (entry->key1 == key1 && entry->key2 == key2 && StrCmpN(entry->text, text, 0xFFFFFFFF) == 0) return true;
    }
    const uint32_t bytes = StrBytes(text);
    auto* entry = static_cast<DedupeEntry*>(MEM_ALLOC(sizeof(DedupeEntry) + bytes, 0));
    new (&entry->link) TLink<DedupeEntry>();
    entry->key1 = key1;
    entry->key2 = key2;
    entry->time = now;
    MemCopy(entry->text, text, bytes);
    // Linking at the tail keeps the oldest entry first, which lets the expiry loop stop at the
    // first one still in the window.
    list.LinkTail(entry);
    return false;
}

// The message is formatted and remembered even when no sink is set.
void LogPrintfOnceA(int32_t level, const char* key1, int32_t key2, const char* format, ...) {
    ED_ASSERT(format != nullptr);
    CheckLevel(level);
    char16_t text[LogTextChars];
    va_list args;
    va_start(args, format);
    FormatNarrow(text, format, args);
    va_end(args);
    WriteOnce(level, key1, key2, text);
}

void LogPrintfOnce(int32_t level, const char* key1, int32_t key2, const char16_t* format, ...) {
    ED_ASSERT(format != nullptr);
    CheckLevel(level);
    char16_t text[LogTextChars];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, LogTextChars, format, args);
    va_end(args);
    WriteOnce(level, key1, key2, text);
}
