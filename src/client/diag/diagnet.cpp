// The network tests: host lookups, the connect test over every address and port, the
// web request for the public address and the route trace. Lookups and sockets call
// back on the executive's threads; the worker waits for the done event or the cancel
// event, and on anything but done cancels what it started until done comes.
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/diag/diag.h"
#include "client/diag/diagnet_internal.h"
#include "platform/exec/exe.h"
#include "platform/exec/exelookup.h"
#include "platform/exec/exesock.h"

namespace {

// Runs the lookups, connects, web request and route trace of one target and appends what they find
// to the report. Each test first resolves its host through Lookup and stops with a report line
// when no address comes back. The connect and web tests then start one Attempt per connect under a
// SocketTest, whose count of open attempts sets the done event when it reaches zero. All of them
// share the one done event in DiagSignals, so they must run one after another, and each must
// consume its own done before it returns. The route trace instead runs child commands on threads
// of its own and joins them.
constexpr uint32_t kHostChars = 256;

// Waits as every test does: done, or else cancel and wait in steps until done.
void WaitForDone(DiagContext& c, const std::function<void()>& cancelWork) {
    // A timeout and a cancel are handled alike: both go on to the loop below. The callbacks hold
    // pointers to the caller's locals, so this must not return before done has come.
    if (c.signals->Wait(c.setup->waitMs) == DiagSignals::WakeDone) return;
    // The cancel is repeated after every step, by default each second, because a connect that was
    // pending in one pass may have become an open socket by the next.
    do {
        cancelWork();
    } while (!c.signals->WaitDone(c.setup->stepMs));
}

// ---- lookups ----

struct LookupState {
    std::vector<ExeNetAddr> addrs;
    DiagSignals* signals;
};

void LookupProc(uintptr_t user, const char16_t*, uint32_t count, const ExeNetAddr* addrs) {
    auto* state = reinterpret_cast<LookupState*>(user);
    // The addresses are copied before done is set, so the waiting worker sees a complete list.
    state->addrs.assign(addrs, addrs + count);
    state->signals->SetDone();
}

std::vector<ExeNetAddr> Lookup(DiagContext& c, const char* host, uint32_t port) {
    // Host names are ASCII.
    char16_t wide[kHostChars];
    uint32_t n = 0;
    // Stops at 255 characters to leave room for the terminator; the cast through uint8_t keeps a
    // byte above 127 from being sign-extended.
    for (; host[n] && n + 1 < kHostChars; ++n) wide[n] = char16_t(uint8_t(host[n]));
    wide[n] = 0;
    LookupState state{{}, c.signals};
    uint32_t key = 0;
    ExeAddrLookup(&key, &LookupProc, wide, port, reinterpret_cast<uintptr_t>(&state));
    WaitForDone(c, [&] { ExeAddrCancelLookup(&LookupProc, key); });
    return std::move(state.addrs);
}

void AddressText(const ExeNetAddr& addr, uint32_t style, char* out, uint32_t size) {
    char16_t wide[64];
    ExeAddrToString(&addr, wide, 64, style);
    StrToUtf8(out, wide, size);
}

// ---- sockets: one attempt record per connect, cancelled together ----

struct SocketTest;

// One connect from start to end: id names it while it is pending, socket is set while it is
// connected, and dropped marks it as over. The callbacks get its address as their user word.
struct Attempt {
    SocketTest* test;
    ExeNetAddr addr;
    uint32_t id = 0;
    ExeSocket* socket = nullptr;
    bool dropped = false;
};

struct SocketTest {
    DiagContext* c;
    std::mutex lock;  // the attempts' socket words and drop marks
    std::vector<std::unique_ptr<Attempt>> attempts;
    std::atomic<int32_t> open{1};  // the starting count, dropped once all are started
    // Web request only.
    const char* host = nullptr;
    TArray<char> answer;

    void Drop() {
        // fetch_sub gives the count before the subtraction, so 1 means this was the last. Two
        // addresses on two ports bring the count to 1 + 4 = 5; the four attempts and the starting
        // drop take it to 0, in whatever order they come.
        if (open.fetch_sub(1) != 1) return;
        if (!host) c->report->Append("\n", 1);
        // Must stay the last step: once done is set, the worker may return and destroy this test,
        // which is on its stack.
        c->signals->SetDone();
    }

    void Cancel(ExeSocketNotifyProc proc) {
        std::vector<uint32_t> aborts;
        {
            std::lock_guard guard(lock);
            for (auto& a : attempts) {
                if (a->dropped) continue;
                // A connected attempt is shut down through its socket and ends in the closed
                // callback, while a pending one has only its id and is collected for the abort
                // below.
                if (a->socket) ExeSocketShutdown(a->socket, 1);
                else if (a->id) aborts.push_back(a->id);
            }
        }
        // Outside the lock: an abort waits for the socket thread, whose callbacks take it.
        for (uint32_t id : aborts) ExeSocketAbortConnect(proc, id);
    }
};

void MarkDropped(Attempt* a) {
    std::lock_guard guard(a->test->lock);
    // Set together with clearing the socket, and before the socket is destroyed, so that Cancel on
    // the worker's thread cannot pick up a dead one.
    a->dropped = true;
    a->socket = nullptr;
}

void ConnectLine(Attempt* a, const char* outcome) {
    char text[64];
    AddressText(a->addr, ExeAddrStylePort, text, sizeof text);
    a->test->c->report->Printf("%20s - connect %s\n", text, outcome);
}

// The attempt rides in the connect record until the socket's user word holds it.
Attempt* AttemptOf(uint32_t kind, void* record, uintptr_t* userWord) {
    if (kind == ExeSockFailed || kind == ExeSockConnected) {
        const uintptr_t user = static_cast<ExeSockConnectRecord*>(record)->user;
        *userWord = user;
        return reinterpret_cast<Attempt*>(user);
    }
    return reinterpret_cast<Attempt*>(*userWord);
}

// An attempt drops its count exactly once: on failure, or on the close that follows a successful
// connect. A second drop would set done while other attempts are still open.
uint32_t ConnectProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord) {
    Attempt* a = AttemptOf(kind, record, userWord);
    switch (kind) {
    case ExeSockFailed:
        ConnectLine(a, "failed");
        MarkDropped(a);
        a->test->Drop();
        return 0;
    case ExeSockConnected: {
        ConnectLine(a, "succeeded");
        std::lock_guard guard(a->test->lock);
        a->socket = socket;
        return 1;
    }
    case ExeSockData: {
        auto* data = static_cast<ExeSockDataRecord*>(record);
        // Whatever the server sends is consumed unread, as only the outcome of the connect is
        // reported.
        data->consumed = data->length;
        return 1;
    }
    case ExeSockClosed:
        MarkDropped(a);
        ExeSocketDestroy(socket);
        a->test->Drop();
        return 0;
    default: return 1;
    }
}

uint32_t WebProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord) {
    Attempt* a = AttemptOf(kind, record, userWord);
    SocketTest* test = a->test;
    switch (kind) {
    case ExeSockFailed:
        test->c->report->Append("Connect failed\n", 15);
        MarkDropped(a);
        test->Drop();
        return 0;
    case ExeSockConnected: {
        std::lock_guard guard(test->lock);
        a->socket = socket;
        return 1;
    }
    case ExeSockData: {
        auto* data = static_cast<ExeSockDataRecord*>(record);
        data->consumed = data->length;
        // With 65000 bytes held and 1000 arriving, room is 536; those are kept, the cut is logged
        // and the callback returns 0.
        const uint32_t room = DiagWebAnswerBytes - test->answer.Count();
        const uint32_t take = data->length < room ? data->length : room;
        if (take) std::memcpy(test->answer.AddSpace(take), data->data, take);
        if (take < data->length) {
            LogPrintfA(2, "DiagWebRequest: answer longer than %u bytes, cut", DiagWebAnswerBytes);
            return 0;
        }
        return 1;
    }
    case ExeSockClosed: {
        // The answer can arrive in pieces, so it is judged only at the close. A server that keeps
        // the connection open is closed by Cancel after the wait, and its answer is still read
        // here.
        uint32_t start = 0, count = 0;
        if (DiagBodyOf(test->answer.Data(), test->answer.Count(), &start, &count))
            test->c->report->Printf("%.*s\n\n", int(count), test->answer.Data() + start);
        else
            test->c->report->Append("Invalid http response\n", 22);
        MarkDropped(a);
        ExeSocketDestroy(socket);
        test->Drop();
        return 0;
    }
    default: return 1;
    }
}

// Starts one connect; the attempt is listed before the executive can call back.
void Start(SocketTest& test, const ExeNetAddr& addr, ExeSocketNotifyProc proc, const void* first,
           uint32_t firstLength) {
    Attempt* a;
    {
        std::lock_guard guard(test.lock);
        // Held by pointer so that an attempt keeps its address when the vector grows; the
        // callbacks use that address.
        test.attempts.push_back(std::make_unique<Attempt>());
        a = test.attempts.back().get();
        a->test = &test;
        a->addr = addr;
    }
    // Counted before the connect starts, since a quick failure may drop it at once on another
    // thread.
    test.open.fetch_add(1);
    uint32_t id = 0;
    ExeSocketConnect(&id, &addr, proc, reinterpret_cast<uintptr_t>(a), first, firstLength, 0, 0);
    std::lock_guard guard(test.lock);
    // The callback may have ended the attempt before the connect call returned; its id is then not
    // kept.
    if (!a->dropped) a->id = id;
}

char LowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; }

// The first place of the tag at or after `from`, ASCII case-blind; length when none.
uint32_t FindTag(const char* text, uint32_t length, uint32_t from, const char* tag) {
    // Only the text is folded to lower case, so the tag must be given in lower case.
    const uint32_t n = uint32_t(std::strlen(tag));
    for (uint32_t i = from; i + n <= length; ++i) {
        uint32_t k = 0;
        while (k < n && LowerAscii(text[i + k]) == tag[k]) ++k;
        if (k == n) return i;
    }
    return length;
}

}  // namespace

bool DiagBodyOf(const char* answer, uint32_t length, uint32_t* start, uint32_t* count) {
    if (!length) return false;
    const uint32_t open = FindTag(answer, length, 0, "<body>");
    if (open == length) return false;
    // Skips the 6 characters of the tag. For "<BODY>1.2</body>" open is 0, from is 6, close is 9
    // and the count is 3; an empty body gives true with a count of 0.
    const uint32_t from = open + 6;
    const uint32_t close = FindTag(answer, length, from, "</body>");
    if (close == length) return false;
    *start = from;
    *count = close - from;
    return true;
}

void DiagConnectTest(DiagContext& c, const char* host) {
    const std::vector<ExeNetAddr> addrs = Lookup(c, host, c.setup->ports[0]);
    if (addrs.empty()) {
        c.report->Printf("%s - address lookup failed\n", host);
        return;
    }
    c.report->Printf("%s\n", host);
    SocketTest test;
    test.c = &c;
    for (uint16_t port : c.setup->ports) {
        for (const ExeNetAddr& found : addrs) {
            ExeNetAddr addr = found;
            // The lookup was made with the first port, so each copy of an address gets its own
            // port here.
            ExeAddrSetPort(port, &addr);
            Start(test, addr, &ConnectProc, nullptr, 0);
        }
    }
    // Gives up the starting count, which kept early failures from setting done while connects were
    // still being started. If all have failed by now, this call sets it.
    test.Drop();
    // A reachable server keeps its socket open until the wait ends.
    WaitForDone(c, [&] { test.Cancel(&ConnectProc); });
}

void DiagWebRequest(DiagContext& c, const char* host) {
    const std::vector<ExeNetAddr> addrs = Lookup(c, host, c.setup->webPort);
    if (addrs.empty()) {
        c.report->Printf("%s - address lookup failed\n", host);
        return;
    }
    // The fixed text takes 36 characters, so a host of 255 still fits with its terminator.
    char request[kHostChars + 64];
    const uint32_t length =
        StrPrintfA(request, sizeof request, "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host);
    SocketTest test;
    test.c = &c;
    // Set before the start, because Drop tells the two kinds of test apart by it and may run on a
    // callback's thread.
    test.host = host;
    Start(test, addrs[0], &WebProc, request, length);
    test.Drop();
    WaitForDone(c, [&] { test.Cancel(&WebProc); });
}

void DiagRouteTrace(DiagContext& c, const char* host) {
    const std::vector<ExeNetAddr> addrs = Lookup(c, host, c.setup->webPort);
    if (addrs.empty()) {
        c.report->Printf("%s - address lookup failed\n", host);
        return;
    }
    const char* command = DiagRouteCommand(c.osKind);
    if (!command) return;
    // Each trace has its own command line and output, so traces running side by side do not mix
    // their text. They are held by pointer because the thread keeps using the address while the
    // vector grows.
    struct Trace {
        char line[128];
        DiagText output;
        std::thread thread;
    };
    std::vector<std::unique_ptr<Trace>> traces;
    for (const ExeNetAddr& addr : addrs) {
        auto trace = std::make_unique<Trace>();
        char text[64];
        AddressText(addr, ExeAddrStyleAddress, text, sizeof text);
        StrPrintfA(trace->line, sizeof trace->line, "%s %s", command, text);
        // A thread that cannot be started becomes a line in its own trace's output, and the other
        // addresses are still traced.
        try {
            Trace* t = trace.get();
            t->thread = std::thread([t, &c] { DiagExecCommand(c.runner, t->line, &t->output, c.signals); });
        } catch (const std::system_error& e) {
            char message[256];
            StrCopyA(message, e.what(), sizeof message);
            trace->output.Printf("%s() failed %u\n%s", "ThreadCreate", uint32_t(e.code().value()), message);
        }
        traces.push_back(std::move(trace));
    }
    for (auto& trace : traces) {
        // Joining in address order gives the report that order, whichever trace ends first. waitMs
        // does not apply here; the signals handed to each command are what can stop it early.
        if (trace->thread.joinable()) trace->thread.join();
        c.report->AppendText(trace->output);
    }
}
