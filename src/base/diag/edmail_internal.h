// Inside the bug-report mail: the steps of the conversation and the OS side of its
// sockets and thread, shared with the tests.
#pragma once
#include <cstdint>

#include "base/diag/edmail.h"

constexpr uint32_t EdSmtpReplyBytes = 1461;  // 1460 usable, zero-terminated

struct EdSmtpReader {
    char buffer[EdSmtpReplyBytes];
    uint32_t used;
    bool skipLine;  // the rest of the last matched line is dropped at the next read
};

// Builds the request at the end of the report's text area (rounded to 8 bytes) and
// ends the mailed report just before it.
EdMailRequest* EdBuildMailRequest(const char* caption, const char* relay, const char* kind,
                                  const char* file, int32_t line, const char* notes,
                                  uint32_t capacity, char* text, bool includeReply);
// Reads up to a line starting with the pattern ('?' matches any character) and consumes
// the pattern; false when the connection ends, fails, the buffer fills without such a
// line, the deadline passes, or the relay gives a final 4xx/5xx refusal.
bool EdSmtpReadReply(EdMailRequest* request, EdSmtpReader* reader, const char* pattern);
// Sends bytes as they are; false on failure.
bool EdSmtpSend(EdMailRequest* request, const char* data, uint32_t bytes);

// The port the conversation connects to in place of the relay's (tests reach the
// fake relay on a loopback port while the request still says 25).
using EdSmtpPortMap = uint32_t (*)(uint32_t port);
void EdSmtpSetPortMapForTest(EdSmtpPortMap map);

// OS side. Addresses are IPv4 in network order; waits end at the deadline (monotonic ms).
uint32_t EdOsMailResolve(const char* host, uint32_t* addresses, uint32_t capacity);
int32_t EdOsMailSocket();
// Waits end at the deadline or when cancel (-1 for none) is signalled.
bool EdOsMailConnect(int32_t socket, uint32_t address, uint32_t port, uint64_t deadlineMs,
                     int32_t cancel);
bool EdOsMailSend(int32_t socket, const void* data, uint32_t bytes);
// Bytes received, 0 when the peer closed, -1 on error or at the deadline.
int32_t EdOsMailRecv(int32_t socket, void* data, uint32_t capacity, uint64_t deadlineMs,
                     int32_t cancel);
int32_t EdOsMailCancelCreate();
void EdOsMailCancel(int32_t cancel);
void EdOsMailShutdown(int32_t socket);
void EdOsMailClose(int32_t socket);
bool EdOsMailStartThread(EdMailRequest* request, uint64_t* thread);
void EdOsMailJoin(uint64_t thread);
