// The report text, the shared events, the test table and the operating-system kind.
#include <cstdarg>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "client/diag/diag.h"
#include "client/diag/diag_internal.h"
#include "platform/os/osdns.h"

namespace {

constexpr uint32_t kInitialBytes = 65536;

// Row i must describe row number i, because DiagRowLabel indexes the table directly and asserts
// that the stored number matches.
constexpr DiagLabel kLabels[DiagRowCount] = {
    {0, "Gathering adapter settings"},   {1, "Detecting network connections"},
    {2, "Discovering external address"}, {3, "Checking server connectivity"},
    {4, "Tracing network paths"},        {5, "Running DirectX diagnostic"},
};

struct RouteRow {
    uint32_t first, last;
    const char* command;
};
// The kinds of the route-trace table with this system's tools in place of the
// system commands of each kind (a trace, a path ping, a path ping over IPv4).
constexpr RouteRow kRoutes[] = {
    {0, 1, "traceroute -w 1"},
    {2, 2, "mtr --report --report-cycles 3"},
    {3, 3, "mtr --report --report-cycles 3 -4"},
};

constexpr uint32_t kHostChars = 256;
// DiagDefaultRows fills these buffers and hands out pointers to them, so they need static storage,
// and a later call rewrites the text that earlier rows point at.
char g_hosts[3][kHostChars];  // diagnostic, first file and first authentication server
char g_trace[kHostChars];

// The buffer at out must hold kHostChars bytes, since that is the limit passed to the UTF-8
// conversion.
void MakeHost(const char16_t* prefix, uint32_t number, uint32_t subNumber, char* out) {
    char16_t wide[kHostChars];
    DnsMakeHostName(0, prefix, number, subNumber, kHostChars, wide, 0);
    StrToUtf8(out, wide, kHostChars);
}

}  // namespace

const char* DiagLogFileName() { return "NetworkDiag.log"; }

// The minor version matters only for major 5: NT 4.0 gives 1, 5.0 gives 2, 5.1 and 6.0 give 3. A
// platform that is neither 9x nor NT also gives 3, whatever its version.
uint32_t DiagOsKind(uint32_t platform, uint32_t major, uint32_t minor) {
    if (platform == DiagPlatform9x) return 0;
    if (platform != DiagPlatformNt) return 3;
    if (major < 5) return 1;
    if (major == 5 && minor == 0) return 2;
    return 3;
}

// The ranges are inclusive at both ends; a kind above 3 matches no row and gives null, which the
// caller has to handle.
const char* DiagRouteCommand(uint32_t kind) {
    for (const RouteRow& row : kRoutes)
        if (kind >= row.first && kind <= row.last) return row.command;
    return nullptr;
}

const char* DiagRowLabel(uint32_t row) {
    ED_ASSERT(row < DiagRowCount);
    ED_ASSERT_MSG(kLabels[row].row == row, "Diagnostic label table out of order");
    return kLabels[row].label;
}

// Each host list ends with a null pointer, and a row without a host holds one empty string instead
// of an empty list.
void DiagDefaultRows(DiagRow rows[DiagRowCount]) {
    MakeHost(u"Diag", 1, 1, g_hosts[0]);
    MakeHost(u"File", 1, 1, g_hosts[1]);
    MakeHost(u"Auth", 1, 1, g_hosts[2]);
    MakeHost(u"Trace", 1, 1, g_trace);
    // Linux counterparts of the system commands: interfaces and addresses, open
    // connections, and the graphics facts.
    rows[0] = DiagRow{0, "ip address show", {"", nullptr}};
    rows[1] = DiagRow{1, "ss -t -u -n", {"", nullptr}};
    rows[2] = DiagRow{2, "A", {"checkip.dyndns.org", nullptr}};
    rows[3] = DiagRow{3, "T", {g_hosts[0], g_hosts[1], g_hosts[2], nullptr}};
    rows[4] = DiagRow{4, "R", {g_trace, nullptr}};
    rows[5] = DiagRow{5, "P", {"", nullptr}};
}

// ---- DiagText ----

DiagText::DiagText() { text_.SetCapacity(kInitialBytes, 0); }

// Once anything is stored, text_ ends in a terminator that Count includes, so the old one is cut
// before new bytes go in. With "abc" stored the count is 4; adding "de" cuts it to 3, adds 3 and
// leaves 6.
void DiagText::Append(const char* data, uint32_t length) {
    if (!length) return;
    std::lock_guard lock(lock_);
    if (text_.Count()) text_.Truncate(text_.Count() - 1);
    char* at = text_.AddSpace(length + 1);
    std::memcpy(at, data, length);
    at[length] = '\0';
}

// The lock is held while formatting, so a formatted piece cannot be split by text that another
// thread appends.
void DiagText::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::lock_guard lock(lock_);
    StrAppendVPrintfA(&text_, format, args);
    va_end(args);
}

// Copy has released the other text's lock before Append takes this one's. The two are never held
// together, so two threads appending a pair of texts to each other cannot deadlock, and appending
// a text to itself works.
void DiagText::AppendText(const DiagText& other) {
    const TArray<char> copy = other.Copy();
    Append(copy.Data(), copy.Count());
}

// The result leaves out the terminator, so its count is the text length and it can go straight to
// Append.
TArray<char> DiagText::Copy() const {
    std::lock_guard lock(lock_);
    TArray<char> out;
    const uint32_t n = text_.Count() ? text_.Count() - 1 : 0;
    for (uint32_t i = 0; i < n; ++i) out.Add(text_[i]);
    return out;
}

// ---- DiagSignals ----

void DiagSignals::Cancel() {
    std::lock_guard lock(lock_);
    cancel_ = true;
    changed_.notify_all();
}

// Reading the flag does not clear it, so a cancel stays visible to each later check.
bool DiagSignals::Canceled() const {
    std::lock_guard lock(lock_);
    return cancel_;
}

void DiagSignals::SetDone() {
    std::lock_guard lock(lock_);
    done_ = true;
    changed_.notify_all();
}

// Done is tested first and consumed, so it wins when both flags are set and the next Wait then
// reports the cancel. Because the flags are stored, a signal raised before the wait begins is not
// lost.
DiagSignals::Wake DiagSignals::Wait(uint32_t limitMs) {
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done_ || cancel_; });
    if (done_) {
        done_ = false;
        return WakeDone;
    }
    return cancel_ ? WakeCancel : WakeTimeout;
}

// A cancel wakes the thread too, but the predicate looks only at done_, so the wait goes on until
// done or the time limit.
bool DiagSignals::WaitDone(uint32_t limitMs) {
    std::unique_lock lock(lock_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done_; })) return false;
    done_ = false;
    return true;
}

// Existing carriage returns are dropped and one is put before each line feed, so LF and CRLF input
// both come out as CRLF without doubling.
TArray<char> DiagReportBytes(const char* text, uint32_t length) {
    TArray<char> out;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\0' || c == '\r') continue;
        if (c == '\n') out.Add('\r');
        out.Add(c);
    }
    return out;
}
