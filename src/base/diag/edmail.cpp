/*
 * Mails a crash report through an SMTP relay without using the heap. The request is built inside
 * the tail of the report's own buffer, then one conversation runs either on the calling thread or
 * on a new one. That conversation is a small state machine: each matching reply from the relay
 * triggers the next command, up to the message itself. The sender publishes its socket and result
 * in the request through atomics, the result being what the caller polls. A request handed back to
 * the caller must go through EdMailEnd, which joins the thread before closing its handles, and the
 * report buffer must stay alive until then.
 */
#include "base/diag/edmail.h"

#include <atomic>
#include <cstring>

#include "base/diag/edmail_internal.h"
#include "base/diag/edreport_os.h"
#include "base/core/str.h"

namespace {

// The maker's endpoints. The relay listens on port 6112 and expects the byte 0x08 first.
constexpr const char* kDefaultRelay = "bugs.corvaine.net:6112";
constexpr const char* kNullSender = "nobody@corvaine.net";
constexpr const char* kRecipients = "bugs@corvaine.net";
constexpr const char* kHeloDomain = "corvaine.net";

char g_relay[256];
std::atomic<bool> g_relaySet{false};
// Starts as the null sender: nobody's address goes out unless the player's is set.
char g_replyAddress[128];
// While this is false, the getter returns an empty string and the mail names the null sender.
std::atomic<bool> g_replySet{false};
std::atomic<EdSmtpPortMap> g_portMap{nullptr};

void Copy(char* out, const char* text, uint32_t capacity) { StrCopyA(out, text ? text : "", capacity); }

// Header fields hold one line: a line break in a name would start a header of its own.
void OneLine(char* text) {
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
}

// Sends the body with a period doubled at the start of each line, as SMTP requires.
class BodyWriter {
public:
    explicit BodyWriter(EdMailRequest* request) : request_(request) {}
    bool Put(const char* text) {
        // A report line holding only "." goes out as "..", since a lone period would end the
        // message early. The line-start flag lives across calls, so a period that opens the next
        // piece is caught too.
        for (const char* p = text; *p; ++p) {
            if (atLineStart_ && *p == '.' && !Byte('.')) return false;
            if (!Byte(*p)) return false;
            atLineStart_ = *p == '\n';
        }
        return true;
    }
    bool Flush() {
        const bool ok = !used_ || EdSmtpSend(request_, staging_, used_);
        used_ = 0;
        return ok;
    }

private:
    bool Byte(char c) {
        // A full buffer is sent before the next byte is stored; the last partial one goes out only
        // when the caller calls Flush.
        if (used_ == sizeof staging_ && !Flush()) return false;
        staging_[used_++] = c;
        return true;
    }
    EdMailRequest* request_;
    char staging_[1024];
    uint32_t used_ = 0;
    bool atLineStart_ = true;
};

bool SendText(EdMailRequest* request, const char* a, const char* b = "", const char* c = "") {
    // Stops at the first failed piece. The empty default pieces succeed without a send.
    return EdSmtpSend(request, a, StrLenA(a)) && EdSmtpSend(request, b, StrLenA(b)) &&
           EdSmtpSend(request, c, StrLenA(c));
}

bool SendMessage(EdMailRequest* request) {
    // The From header always carries the null sender; the player's address appears only in the
    // body.
    if (!SendText(request, "From: ", kNullSender, " <") ||
        !SendText(request, kNullSender, ">\r\nTo: ", kRecipients) ||
        !SendText(request, "\r\nSubject: ", request->subject,
                  "\r\nContent-Type: text/plain; charset=\"utf-8\"") ||
        !SendText(request, "\r\n\r\n"))
        return false;
    BodyWriter body(request);
    // Flush must come before the closing SendText, which bypasses the staging buffer: otherwise
    // the end marker would overtake the last bytes of the body.
    return body.Put(request->report) && body.Put("\r\n*--> Email from <--*\r\n") &&
           body.Put(request->emailFrom) && body.Put("\r\n\r\n") && body.Put(request->notes) &&
           body.Flush() && SendText(request, "\r\n.\r\n");
}

// The next recipient of the list: leading blanks skipped, up to ';' or the end.
const char* NextRecipient(const char* cursor, char* out, uint32_t capacity) {
    while (*cursor == ' ') ++cursor;
    // "a;b" yields "a" and returns a cursor at "b"; the next call yields "b" and returns the end
    // of the string. A name too long for the buffer is cut, but the cursor still passes all of it.
    uint32_t n = 0;
    for (; *cursor && *cursor != ';'; ++cursor)
        if (n + 1 < capacity) out[n++] = *cursor;
    out[n] = 0;
    return *cursor == ';' ? cursor + 1 : cursor;
}

bool Matches(const char* line, const char* pattern) {
    for (; *pattern; ++pattern, ++line)
        if (!*line || (*pattern != '?' && *pattern != *line)) return false;
    return true;
}

// A final reply ("4xx " or "5xx "): the relay refused, and waiting on would only
// run into the deadline.
bool IsRefusal(const char* line) {
    // The tests run left to right and stop at the terminator, so a half-received "45" is not read
    // past its end.
    return (line[0] == '4' || line[0] == '5') && line[1] >= '0' && line[1] <= '9' &&
           line[2] >= '0' && line[2] <= '9' && line[3] == ' ';
}

// At most `used` bytes may be dropped. The terminator is written again because the matching
// functions read the buffer as a string.
void Drop(EdSmtpReader* reader, uint32_t bytes) {
    std::memmove(reader->buffer, reader->buffer + bytes, reader->used - bytes);
    reader->used -= bytes;
    reader->buffer[reader->used] = 0;
}

// Pairs with the release store made once the connection stands.
int32_t Socket(const EdMailRequest* request) { return __atomic_load_n(&request->socket, __ATOMIC_ACQUIRE); }

}  // namespace

void EdSetMailRelay(const char* relay) {
    // Lowered during the copy, so a check made meanwhile yields the default relay. Null leaves it
    // lowered, which restores the default.
    g_relaySet.store(false);
    Copy(g_relay, relay, sizeof g_relay);
    g_relaySet.store(relay != nullptr);
}

const char* EdGetMailRelay() { return g_relaySet.load() ? g_relay : kDefaultRelay; }

void EdSetReplyAddress(const char16_t* address) {
    g_replySet.store(false);
    if (!address) return;
    StrToUtf8(g_replyAddress, address, sizeof g_replyAddress);
    g_replySet.store(true);
}

void EdSetReplyAddressUtf8(const char* address) {
    g_replySet.store(false);
    if (!address) return;
    StrCopyA(g_replyAddress, address, sizeof g_replyAddress);
    g_replySet.store(true);
}

const char* EdGetReplyAddressUtf8() { return g_replySet.load() ? g_replyAddress : ""; }

void EdSmtpSetPortMapForTest(EdSmtpPortMap map) { g_portMap.store(map); }

EdMailRequest* EdBuildMailRequest(const char* caption, const char* relay, const char* kind,
                                  const char* file, int32_t line, const char* notes,
                                  uint32_t capacity, char* text, bool includeReply) {
    const uintptr_t end = reinterpret_cast<uintptr_t>(text) + capacity;
    // Rounds down to a multiple of 8, so a start ending in hex D moves to 8. The caller's capacity
    // must leave room for the request; report text that reaches this area is overwritten.
    auto* request = reinterpret_cast<EdMailRequest*>((end - sizeof(EdMailRequest)) & ~uintptr_t(7));
    // Ends the report just before the request, so sending it as a string cannot run on into the
    // request's fields.
    reinterpret_cast<char*>(request)[-1] = 0;
    std::memset(request, 0, sizeof *request);
    request->report = text;
    request->socket = -1;
    request->cancel = -1;
    request->result = -1;
    // One deadline covers the whole conversation, counted from here and not from each step.
    request->deadlineMs = EdOsMonotonicMs() + EdMailDeadlineMs;

    // The file label is cut to its bare name.
    const char* label = file ? file : "";
    for (const char* p = label; *p; ++p)
        if (*p == '\\' || *p == '/') label = p + 1;

    Copy(request->host, relay, sizeof request->host);
    request->port = 25;
    if (char* colon = strchr(request->host, ':')) {
        *colon = 0;
        // "host:6112" is split into "host" and 6112; without a colon the port stays 25.
        request->port = StrToUIntA(colon + 1, nullptr, 0);
    }
    Copy(request->emailFrom, includeReply && g_replySet.load() ? g_replyAddress : kNullSender,
         sizeof request->emailFrom);
    const bool haveNotes = notes && *notes;
    StrPrintfA(request->subject, sizeof request->subject, "Error:%s %s (%s:%u)%s", kind ? kind : "",
               caption ? caption : "", label, uint32_t(line), haveNotes ? " (notes)" : "");
    OneLine(request->subject);
    // The heading takes 13 bytes, the closing line break 2 and the terminator 1, so 1536 bytes of
    // notes need 1552 of the field's 1554.
    if (haveNotes) StrPrintfA(request->notes, sizeof request->notes, "User notes:\r\n%s\r\n", notes);
    return request;
}

EdMailRequest* EdSendBugReport(const char* caption, const char* relay, const char* kind,
                               const char* file, int32_t line, const char* notes,
                               uint32_t capacity, char* text, bool runHere, bool includeReply) {
    EdMailRequest* request =
        EdBuildMailRequest(caption, relay, kind, file, line, notes, capacity, text, includeReply);
    if (runHere) {
        EdSmtpThread(request);
        EdOsMailClose(Socket(request));
        return nullptr;
    }
    request->cancel = EdOsMailCancelCreate();
    if (request->cancel < 0 || !EdOsMailStartThread(request, &request->thread)) {
        // No thread will ever store a result, so failure is recorded here; otherwise a caller
        // polling the request would see it running forever.
        request->result = 1;
        return request;
    }
    // Tells EdMailEnd that there is a thread to cancel and join.
    request->threadStarted = true;
    return request;
}

bool EdSmtpSend(EdMailRequest* request, const char* data, uint32_t bytes) {
    // An empty piece counts as sent without reaching the OS.
    return !bytes || EdOsMailSend(Socket(request), data, bytes);
}

bool EdSmtpReadReply(EdMailRequest* request, EdSmtpReader* reader, const char* pattern) {
    for (;;) {
        // Whole lines first: the rest of the last matched one, then lines that do not match.
        while (char* lf = static_cast<char*>(memchr(reader->buffer, '\n', reader->used))) {
            if (!reader->skipLine) {
                // Leaves the line in the buffer for the match below, which consumes the pattern.
                if (Matches(reader->buffer, pattern)) break;
                if (IsRefusal(reader->buffer)) return false;
            }
            reader->skipLine = false;
            Drop(reader, uint32_t(lf - reader->buffer) + 1);
        }
        if (!reader->skipLine && Matches(reader->buffer, pattern)) {
            Drop(reader, StrLenA(pattern));
            // Only the pattern was consumed: for "250 ok" the "ok" is still there, or yet to
            // arrive, and must not be taken for the start of a new reply.
            reader->skipLine = true;
            return true;
        }
        if (reader->skipLine) Drop(reader, reader->used);  // no line feed yet: all of it goes
        // Catches a refusal whose line feed has not arrived yet, as its first four characters are
        // enough.
        if (!reader->skipLine && IsRefusal(reader->buffer)) return false;
        // 1460 bytes without a line feed or a match: there is no room left to receive more.
        if (reader->used >= EdSmtpReplyBytes - 1) return false;
        const int32_t n = EdOsMailRecv(Socket(request), reader->buffer + reader->used,
                                       EdSmtpReplyBytes - 1 - reader->used, request->deadlineMs,
                                       request->cancel);
        if (n <= 0) return false;
        reader->used += uint32_t(n);
        reader->buffer[reader->used] = 0;
    }
}

uint32_t EdSmtpThread(EdMailRequest* request) {
    uint32_t state = 0;
    bool accepted = false;
    uint32_t addresses[16];
    const uint32_t count = EdOsMailResolve(request->host, addresses, 16);
    int32_t s = -1;
    const EdSmtpPortMap map = g_portMap.load();
    const uint32_t port = map ? map(request->port) : request->port;
    // Tries the resolved addresses in turn until one connects, all under the same deadline.
    for (uint32_t i = 0; i < count && s < 0; ++i) {
        s = EdOsMailSocket();
        if (s < 0) break;
        if (!EdOsMailConnect(s, addresses[i], port, request->deadlineMs, request->cancel)) {
            EdOsMailClose(s);
            s = -1;
        }
    }
    if (s >= 0) {
        // Published before the first send, because EdSmtpSend and EdSmtpReadReply take the socket
        // from the request.
        __atomic_store_n(&request->socket, s, __ATOMIC_RELEASE);
        const char first = 0x08;
        // Tests the request's own port and not the mapped one, so a port map does not change what
        // is sent.
        bool ok = request->port == 25 || EdSmtpSend(request, &first, 1);
        EdSmtpReader reader;
        reader.used = 0;
        reader.skipLine = false;
        reader.buffer[0] = 0;
        const char* recipients = kRecipients;
        char recipient[128];
        while (ok && EdSmtpReadReply(request, &reader, state == 4 ? "354 " : "2?? ")) {
            // State 5 means the message has gone out, so a 2xx read in that state is the relay's
            // acceptance. The state never leaves 5, so a later reply cannot undo it.
            accepted = state == 5;
            switch (state) {
            case 0: ok = SendText(request, "helo ", kHeloDomain, "\r\n"); state = 1; break;
            case 1: ok = SendText(request, "mail from:<", kNullSender, ">\r\n"); state = 2; break;
            case 2:
                recipients = NextRecipient(recipients, recipient, sizeof recipient);
                ok = SendText(request, "rcpt to:<", recipient, ">\r\n");
                // Stays in state 2 while recipients remain, so each gets its own command and must
                // be accepted before the next.
                state = *recipients ? 2 : 3;
                break;
            case 3: ok = SendText(request, "data\r\n"); state = 4; break;
            case 4:
                ok = SendMessage(request);
                if (ok) state = 5;
                break;
            default: ok = SendText(request, "quit\r\n"); break;
            }
        }
        // Only shut down here. The number stays in the request, and EdSendBugReport or EdMailEnd
        // closes it.
        EdOsMailShutdown(s);
    }
    // Sent once the relay answered the message with 2xx; how the talk ends after that
    // does not matter. A connection closed before that answer is a failure.
    const uint32_t result = accepted ? 0 : 1;
    // Stored last, with release order; EdMailResult reads it with acquire.
    __atomic_store_n(&request->result, int32_t(result), __ATOMIC_RELEASE);
    return result;
}

int32_t EdMailResult(const EdMailRequest* request) {
    return request ? __atomic_load_n(&request->result, __ATOMIC_ACQUIRE) : 1;
}

void EdMailEnd(EdMailRequest* request) {
    if (!request) return;
    if (request->threadStarted) {
        // The cancel signal ends any wait of the sender at once.
        EdOsMailCancel(request->cancel);
        // The join comes before the closes below, so the sender cannot be left using a handle that
        // is already closed.
        EdOsMailJoin(request->thread);
        request->threadStarted = false;
    }
    // Swapping in -1 takes the socket out of the request, so a second call will not close the same
    // number again.
    EdOsMailClose(__atomic_exchange_n(&request->socket, -1, __ATOMIC_ACQ_REL));
    EdOsMailClose(request->cancel);
    request->cancel = -1;
}
