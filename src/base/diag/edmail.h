// Bug-report mail: the report, with the player's notes, sent over a plain SMTP
// conversation with the maker's relay, on a thread of its own so the dialog can count
// down. No heap: the request is carved from the end of the report's own text area and
// lives until the dialog has ended the sender. Settings are made at start-up.
#pragma once
#include <cstdint>

constexpr uint32_t EdMailDeadlineMs = 60000;

// The request, as the conversation reads it; the fields after `notes` are the sender
// thread's own.
struct EdMailRequest {
    const char* report;
    uint32_t port;
    char host[128];
    char emailFrom[128];
    char subject[512];
    char notes[1554];
    uint64_t deadlineMs;     // monotonic; past it every wait ends in failure
    int32_t socket;          // -1 until connected
    int32_t cancel;          // signalled to cut a sender thread off
    int32_t result;          // -1 running, then the exit code: 0 sent, 1 failed
    uint64_t thread;         // the OS thread running the conversation
    bool threadStarted;
};

// The relay ("host:port", or a bare host for port 25); the default is the maker's.
void EdSetMailRelay(const char* relay);
const char* EdGetMailRelay();
// The player's address for the "Email from" section, once the account is known.
void EdSetReplyAddress(const char16_t* address);
// The same in UTF-8 (null clears it); the address set, empty when none is.
void EdSetReplyAddressUtf8(const char* address);
const char* EdGetReplyAddressUtf8();

// Builds the request in the report's buffer. Unless runHere is set, starts the
// conversation on a new thread and returns the request to poll; run here, it returns
// null when done.
EdMailRequest* EdSendBugReport(const char* caption, const char* relay, const char* kind,
                               const char* file, int32_t line, const char* notes,
                               uint32_t capacity, char* text, bool runHere, bool includeReply);
// The conversation: 0 when the relay accepted the mail, 1 on any failure.
uint32_t EdSmtpThread(EdMailRequest* request);
// -1 while the sender runs, then its exit code.
int32_t EdMailResult(const EdMailRequest* request);
// Cuts a running sender off (its socket is shut down) and waits for its end.
void EdMailEnd(EdMailRequest* request);
