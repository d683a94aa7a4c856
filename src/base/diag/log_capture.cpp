#include "base/core/edassert.h"
#include "base/containers/list.h"
#include "base/diag/log.h"
#include "base/diag/log_internal.h"
#include "base/core/mem.h"
#include "base/core/str.h"

#include <ctime>

// One list holds line nodes and reader nodes in order of arrival; a reader node
// marks where its reader stands. Lines in front of the first reader are freed.
struct CaptureNode {
    TLink<CaptureNode> link;
    uint32_t level;  // 0..3 for a line, kReaderMarker for a reader
};

struct LogReader : CaptureNode {
    uint32_t hasReturned;  // the line after the node was the last one returned
};

namespace {

constexpr uint32_t kReaderMarker = 4;
// The start-up reader never advances, so without a bound a long session would keep
// every line it logged; past the bound the oldest lines nobody holds are dropped.
constexpr uint32_t kDefaultKeptBytes = 4u << 20;

struct CaptureLine : CaptureNode {
    uint32_t bytes;
    char16_t text[1];  // as long as the line
};

struct CaptureState {
    TList<CaptureNode> list{&CaptureNode::link};
    uint32_t readers = 0;
    uint32_t keptBytes = 0;
    uint32_t keptLines = 0;
    uint32_t limitBytes = kDefaultKeptBytes;
};

CaptureState& State() {
    // Never destroyed: static destructors of other modules may still log.
    static auto* state = new CaptureState;
    return *state;
}

bool IsReader(const CaptureNode* node) { return node->level == kReaderMarker; }

void FreeLine(CaptureState& state, CaptureNode* node) {
    auto* line = static_cast<CaptureLine*>(node);
    state.keptBytes -= line->bytes;
    --state.keptLines;
    line->link.~TLink<CaptureNode>();
    MemFree(line);
}

// Frees lines from the front up to the first reader; caller holds the lock.
void Trim(CaptureState& state) {
    while (CaptureNode* node = state.list.First()) {
        if (IsReader(node)) break;
        FreeLine(state, node);
    }
}

// Drops the oldest lines past the bound, except a line a reader has just returned
// (its text is still in the caller's hands); caller holds the lock.
void EnforceBound(CaptureState& state) {
    bool held = false;
    CaptureNode* node = state.list.First();
    while (node && state.keptBytes > state.limitBytes) {
        CaptureNode* next = state.list.Next(node);
        if (IsReader(node)) {
            held = held || static_cast<LogReader*>(node)->hasReturned;
        } else if (held) {
            held = false;
        } else {
            FreeLine(state, node);
        }
        node = next;
    }
}

struct CaptureTeardown {
    ~CaptureTeardown() {
        std::lock_guard guard(LogLock());
        CaptureState& state = State();
        while (CaptureNode* node = state.list.First()) {
            if (IsReader(node)) state.list.Unlink(node);
            else FreeLine(state, node);
        }
    }
} g_captureTeardown;

}  // namespace

void LogCaptureSink(int32_t level, const char16_t* text) {
    const uint32_t bytes = StrBytes(text);
    auto* line = static_cast<CaptureLine*>(MEM_ALLOC(sizeof(CaptureLine) + bytes, 0));
    new (&line->link) TLink<CaptureNode>();
    line->level = static_cast<uint32_t>(level);
    line->bytes = bytes;
    MemCopy(line->text, text, bytes);
    std::lock_guard guard(LogLock());
    CaptureState& state = State();
    // A writer that read the sink slot just before the last reader closed keeps nothing.
    if (state.readers == 0) {
        line->link.~TLink<CaptureNode>();
        MemFree(line);
        return;
    }
    state.list.LinkTail(line);
    state.keptBytes += bytes;
    ++state.keptLines;
    EnforceBound(state);
}

LogReader* LogCaptureOpen(uint32_t mode) {
    auto* reader = static_cast<LogReader*>(MEM_ALLOC(sizeof(LogReader), 0));
    new (&reader->link) TLink<CaptureNode>();
    reader->level = kReaderMarker;
    reader->hasReturned = 0;
    std::lock_guard guard(LogLock());
    CaptureState& state = State();
    if (mode & 1) state.list.LinkHead(reader);
    else state.list.LinkTail(reader);
    if (++state.readers == 1) LogAddSink(&LogCaptureSink);
    return reader;
}

const char16_t* LogCaptureNext(LogReader* reader, int32_t* level) {
    ED_ASSERT(reader != nullptr);
    std::lock_guard guard(LogLock());
    CaptureState& state = State();
    CaptureNode* found = state.list.Next(reader);
    bool skipReturned = reader->hasReturned != 0;
    for (; found; found = state.list.Next(found)) {
        if (IsReader(found)) continue;
        if (skipReturned) {
            skipReturned = false;
            continue;
        }
        break;
    }
    if (found) state.list.Link(reader, ListLinkBefore, found);
    else state.list.LinkTail(reader);
    Trim(state);
    if (!found) {
        reader->hasReturned = 0;
        if (level) *level = LogLevelEnd;
        return nullptr;
    }
    reader->hasReturned = 1;
    auto* line = static_cast<CaptureLine*>(found);
    if (level) *level = static_cast<int32_t>(line->level);
    return line->text;
}

void LogCaptureClose(LogReader* reader) {
    ED_ASSERT(reader != nullptr);
    std::lock_guard guard(LogLock());
    CaptureState& state = State();
    reader->link.~TLink<CaptureNode>();
    MemFree(reader);
    Trim(state);
    ED_ASSERT(state.readers > 0);
    if (--state.readers == 0) LogRemoveSink(&LogCaptureSink);
}

bool LogCaptureVisit(LogLineVisitor visit, void* context) {
    std::recursive_mutex& lock = LogLock();
    bool locked = false;
    for (int attempt = 0; attempt < 100 && !(locked = lock.try_lock()); ++attempt) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (!locked) return false;
    CaptureState& state = State();
    for (CaptureNode* node = state.list.First(); node; node = state.list.Next(node)) {
        if (IsReader(node)) continue;
        visit(context, static_cast<int32_t>(node->level), static_cast<CaptureLine*>(node)->text);
    }
    lock.unlock();
    return true;
}

uint32_t LogCaptureSetLimitForTest(uint32_t bytes) {
    std::lock_guard guard(LogLock());
    const uint32_t previous = State().limitBytes;
    State().limitBytes = bytes;
    return previous;
}

uint32_t LogCaptureKeptLines() {
    std::lock_guard guard(LogLock());
    return State().keptLines;
}
