/*
 * Checks how a crash report is mailed, from building the request to the dialog's send state,
 * against a scripted relay on the local machine. The direct tests build a request in the tail of a
 * report's text area, run the conversation on the calling thread and then end the request; the
 * dialog tests start a send and poll it with ticks. A process-wide port map leads each connection
 * to the fake relay, whatever port the relay text names. The relay, reply address and dialog texts
 * are process-wide as well, so a test that changes them puts them back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/diag/eddialog.h"
#include "base/diag/edmail.h"
#include "base/diag/edmail_internal.h"
#include "base/diag/edreport_internal.h"
#include "support/fakerelay.h"

namespace {

// Atomic because a send started by the dialog may look the port up from another thread than the
// one that set it.
std::atomic<uint32_t> g_relayPort{0};
// The asked port is ignored, so a test can name 25 or 6112, which changes what the client sends,
// and still reach the port the fake relay really has.
uint32_t ToFakeRelay(uint32_t) { return g_relayPort.load(); }

// Maps every port the conversation asks for to the fake relay's, for the test's life.
struct RelayRoute {
    explicit RelayRoute(uint16_t port) {
        // Stored before the map is installed, so that a lookup through the map finds this relay's
        // port and not an older one.
        g_relayPort.store(port);
        EdSmtpSetPortMapForTest(&ToFakeRelay);
    }
    ~RelayRoute() { EdSmtpSetPortMapForTest(nullptr); }
};

const std::vector<std::string> kAccepting = {
    "220 relay ready\r\n", "250 hello\r\n", "250 sender ok\r\n", "250 recipient ok\r\n",
    "354 go ahead\r\n", "250 queued\r\n", "221 bye\r\n"};

// A report text area with a request carved from its end, as the dialog has it.
struct ReportText {
    // Zero-filled with one byte to spare, so the copied text is terminated without writing a
    // terminator. The text must fit the area, as the copy has no bound of its own.
    std::vector<char> area = std::vector<char>(EdReportTextBytes + 1, 0);
    explicit ReportText(const std::string& text) { memcpy(area.data(), text.data(), text.size()); }
    char* data() { return area.data(); }
};

// Runs one whole conversation and returns its result: 0 once the relay has taken the message, 1
// when it has not. The report is copied into a fresh area each time because the request is built
// inside it.
uint32_t Converse(FakeRelay& relay, const char* relayText, const std::string& report,
                  const char* notes = "") {
    // Declared first and so destroyed last: the map stays in place until the request has ended.
    RelayRoute route(relay.port());
    ReportText text(report);
    EdMailRequest* request = EdBuildMailRequest("Vl", relayText, "Assertion", "dir\\file.cpp", 12,
                                                notes, EdReportTextBytes, text.data(), false);
    // Ten seconds from now on the monotonic clock, so a stalled conversation ends as a failed
    // result and not as a hanging test.
    request->deadlineMs = EdOsMonotonicMs() + 10000;
    const uint32_t result = EdSmtpThread(request);
    EdMailEnd(request);
    return result;
}

TEST(EdMail, RequestFromRelayTextAndReportArguments) {
    struct Case {
        const char* relay;
        const char* host;
        uint32_t port;
    };
    // Without a colon the port is 25. The number may be decimal or hexadecimal, 0x17f0 being 6128,
    // and a colon with nothing after it gives 0, not the default.
    const Case cases[] = {
        {"relay.example", "relay.example", 25},
        {"relay.example:6112", "relay.example", 6112},
        {"relay.example:0x17f0", "relay.example", 0x17f0},
        {"relay.example:", "relay.example", 0},
    };
    for (const Case& c : cases) {
        ReportText text("report");
        EdMailRequest* r = EdBuildMailRequest("Vl", c.relay, "Exception", "a\\b\\c.cpp", 7, "",
                                              EdReportTextBytes, text.data(), false);
        EXPECT_STREQ(r->host, c.host);
        EXPECT_EQ(r->port, c.port) << c.relay;
        // The request is a struct laid over a character buffer, so its start must be aligned for
        // its widest fields whatever the length of the strings.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 8, 0u);
        // The struct must end within the text bytes, and the zero just in front of it keeps the
        // report text that precedes it terminated.
        EXPECT_LE(reinterpret_cast<char*>(r + 1), text.data() + EdReportTextBytes);
        EXPECT_EQ(reinterpret_cast<char*>(r)[-1], 0);
        EXPECT_STREQ(r->subject, "Error:Exception Vl (c.cpp:7)");
        EXPECT_STREQ(r->notes, "");
        EXPECT_EQ(r->report, text.data());
    }
    ReportText text("report");
    // The carriage return and the line feed each become a space, hence the two spaces before
    // "Bcc:". A line break kept in the subject would start a mail header of its own.
    EdMailRequest* r = EdBuildMailRequest("Vl\r\nBcc: x", "h", "Assertion", "/src/x.cpp", 3, "it broke",
                                          EdReportTextBytes, text.data(), false);
    EXPECT_STREQ(r->subject, "Error:Assertion Vl  Bcc: x (x.cpp:3) (notes)");
    EXPECT_STREQ(r->notes, "User notes:\r\nit broke\r\n");
}

// Each build reuses the same area, so a request is checked before the next one is built over it.
// The set address is used only when the last argument is true; otherwise the default sender
// stands.
TEST(EdMail, ReplyAddressOnlyWhenSetAndChosen) {
    ReportText text("");
    EdSetReplyAddress(nullptr);
    EXPECT_STREQ(EdBuildMailRequest("Vl", "h", "k", "f", 1, "", EdReportTextBytes, text.data(), true)->emailFrom,
                 "nobody@corvaine.net");
    EdSetReplyAddress(u"player@example.com");
    EXPECT_STREQ(EdBuildMailRequest("Vl", "h", "k", "f", 1, "", EdReportTextBytes, text.data(), false)->emailFrom,
                 "nobody@corvaine.net");
    EXPECT_STREQ(EdBuildMailRequest("Vl", "h", "k", "f", 1, "", EdReportTextBytes, text.data(), true)->emailFrom,
                 "player@example.com");
    EdSetReplyAddress(nullptr);
}

TEST(EdMail, WholeConversationOnTheRelayPortSendsTheLeadingByte) {
    FakeRelay relay({kAccepting});
    EXPECT_EQ(Converse(relay, "127.0.0.1:6112", ".first line\r\nmiddle\r\n..two\n.bare\r\nend", ".note"), 0u);
    const std::string sent = relay.Received();
    // A line that begins with a dot gets a second one, since a lone dot ends the message: ".first"
    // becomes "..first" and "..two" becomes "...two". The very start of the report and the start
    // of the notes count as line starts, and so does the text after a bare line feed, which is
    // itself sent unchanged.
    const std::string expected =
        "\x08"
        "helo corvaine.net\r\n"
        "mail from:<nobody@corvaine.net>\r\n"
        "rcpt to:<bugs@corvaine.net>\r\n"
        "data\r\n"
        "From: nobody@corvaine.net <nobody@corvaine.net>\r\n"
        "To: bugs@corvaine.net\r\n"
        "Subject: Error:Assertion Vl (file.cpp:12) (notes)\r\n"
        "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n"
        "..first line\r\nmiddle\r\n...two\n..bare\r\nend"
        "\r\n*--> Email from <--*\r\nnobody@corvaine.net\r\n\r\n"
        "User notes:\r\n..note\r\n"
        "\r\n.\r\n"
        "quit\r\n";
    // Only the beginning is compared, so bytes the relay may record after the quit line do not
    // matter.
    EXPECT_EQ(sent.substr(0, expected.size()), expected);
}

TEST(EdMail, PortTwentyFiveSendsNoLeadingByte) {
    FakeRelay relay({kAccepting});
    EXPECT_EQ(Converse(relay, "127.0.0.1", "report"), 0u);
    // A search that may match only at position 0 is a test for the beginning: the greeting command
    // is the first thing sent.
    EXPECT_EQ(relay.Received().rfind("helo corvaine.net\r\n", 0), 0u);
}

TEST(EdMail, MultiLineGreetingIsReadToItsLastLine) {
    FakeRelay::Script script{kAccepting};
    // A hyphen after the code says more lines follow; only "220 ready", with a space there, ends
    // the greeting.
    script.replies[0] = "220-relay.example\r\n220-no spam\r\n220 ready\r\n";
    // Holding back the rest of the greeting catches a client that takes the first 220 line for the
    // whole reply and starts to talk.
    script.holdGreetingTail = true;
    FakeRelay relay(script);
    EXPECT_EQ(Converse(relay, "127.0.0.1:6112", "report"), 0u);
    EXPECT_FALSE(relay.spokeEarly());
    EXPECT_EQ(relay.Received().rfind("\x08helo ", 0), 0u);
}

// What counts is the relay's 250 after the message text. Once it has arrived, a connection closed
// without the closing 221 is still a success, and a line that fits no reply, such as "junk", is
// passed over. A connection lost before it is a failure, even though the text was already sent.
TEST(EdMail, EndingsOfTheConversation) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool keepOpen;
        uint32_t result;
        // Whether the conversation got as far as the data command, which is sent only after the
        // recipient was accepted.
        bool sawData;
    };
    const Case cases[] = {
        // The relay refuses the recipient and waits for more: the attempt fails at once.
        {"refused recipient", {"220 hi\r\n", "250 a\r\n", "250 b\r\n", "550 no such user\r\n"}, true, 1, false},
        {"refused sender", {"220 hi\r\n", "250 a\r\n", "451-try\r\n451 later\r\n"}, true, 1, false},
        {"closed after greeting", {"220 hi\r\n"}, false, 1, false},
        {"closed without taking the message",
         {"220 hi\r\n", "250 a\r\n", "250 b\r\n", "250 c\r\n", "354 go\r\n"}, false, 1, true},
        {"closed after accepting", {"220 hi\r\n", "250 a\r\n", "250 b\r\n", "250 c\r\n", "354 go\r\n", "250 ok\r\n"},
         false, 0, true},
        {"unmatched lines then acceptance",
         {"220 hi\r\n", "250 a\r\n", "250 b\r\n", "250 c\r\n", "354 go\r\n", "junk\r\n250 ok\r\n", "221 bye\r\n"},
         false, 0, true},
    };
    for (const Case& c : cases) {
        FakeRelay relay({c.replies, c.keepOpen});
        EXPECT_EQ(Converse(relay, "127.0.0.1:6112", "report"), c.result) << c.name;
        EXPECT_EQ(relay.Received().find("data\r\n") != std::string::npos, c.sawData) << c.name;
    }
}

TEST(EdMail, NoRelayListeningFails) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname below tells which.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t len = sizeof at;
    getsockname(probe, reinterpret_cast<sockaddr*>(&at), &len);
    close(probe);  // nothing listens on this port now
    // The map works with ports in host order, while the socket address holds network order.
    RelayRoute route(ntohs(at.sin_port));
    ReportText text("r");
    EdMailRequest* r = EdBuildMailRequest("Vl", "127.0.0.1:6112", "k", "f", 1, "", EdReportTextBytes, text.data(), false);
    EXPECT_EQ(EdSmtpThread(r), 1u);
    EdMailEnd(r);
}

TEST(EdMail, ReplyReaderSurvivesArbitraryRelayBytes) {
    // A fixed seed makes each run try the same inputs, so a failing round can be repeated.
    std::mt19937 random(15);
    const char* patterns[] = {"2?? ", "354 "};
    // Two multi-line or paired replies, a refusal, and 1500 bytes without any line end, which
    // tests the limit of the reader's buffer.
    const std::string seeds[] = {"220-a\r\n220 b\r\n", "250 ok\r\n354 go\r\n", "550 no\r\n", std::string(1500, 'x')};
    for (int round = 0; round < 400; ++round) {
        std::string bytes = seeds[round % 4];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which is valid for an insertion at the end; the
            // other two edits need an existing byte and check for it.
            const size_t at = random() % (bytes.size() + 1);
            switch (random() % 3) {
            case 0: bytes.insert(at, 1, char(random())); break;
            case 1: if (at < bytes.size()) bytes[at] = "\r\n 2?5-"[random() % 7]; break;
            default: if (at < bytes.size()) bytes.erase(at, 1 + random() % 4); break;
            }
        }
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ::send(pair[1], bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // With the writing end closed, the reader meets the end of the stream after the last byte
        // instead of waiting for the deadline.
        close(pair[1]);
        EdMailRequest request{};
        request.socket = pair[0];
        request.cancel = -1;
        request.deadlineMs = EdOsMonotonicMs() + 5000;
        EdSmtpReader reader{};
        int reads = 0;
        while (EdSmtpReadReply(&request, &reader, patterns[random() % 2])) {
            ASSERT_LT(reader.used, EdSmtpReplyBytes);
            // The longest input is 1500 bytes plus 8 insertions. A reader that uses up at least
            // one byte for each reply stays below 2000, so reaching it means the reader no longer
            // advances.
            ASSERT_LT(++reads, 2000);
        }
        close(pair[0]);
    }
}

// The dialog's send flow against the relay: one attempt, countdown, sent or failed.
struct DialogFixture {
    EdReportBuffer* report = EdOpenLog();
    EdDialogParams params{};
    DialogFixture() {
        // Captures the calling thread and dumps it, so that the report holds real stack memory
        // rows for the send to leave out.
        EdThreadState* t = &report->threads[0];
        memset(t, 0, sizeof *t);
        EdOsCaptureRegs(&t->regs);
        t->captured = true;
        EdWriteHeader(report, "Crash");
        EdDumpThread(report, t, true);
        params.kind = "Assertion";
        params.file = "x.cpp";
        params.line = 9;
        params.capacity = EdReportTextBytes;
        // The dialog works on the report's own buffer, not on a copy.
        params.text = report->text;
        params.caption = "Vl";
        params.report = report;
    }
    ~DialogFixture() {
        // The dialog goes first: its text and the mail request lie in the report buffer, which
        // must outlive them.
        EdDialogDestroy(&params);
        EdCloseLog(report);
    }
    // Ticks every 5 ms of real time, the dialog's clock starting at `start`.
    EdSendState Run(uint64_t start, std::string* button) {
        char text[64] = "";
        // Each tick passes the same start time, so the countdown stands still and the dialog's own
        // deadline cannot pass. Only the sender's outcome ends the loop early; 2000 rounds of 5 ms
        // cap it at about ten seconds.
        for (int i = 0; i < 2000 && params.state == EdSendSending; ++i) {
            if (EdDialogTick(&params, start, text, sizeof text)) *button = text;
            usleep(5000);
        }
        return params.state;
    }
};

TEST(EdMailDialog, SendsOnceWithoutMemoryRows) {
    FakeRelay relay({kAccepting});
    RelayRoute route(relay.port());
    EdSetMailRelay("127.0.0.1:6112");
    DialogFixture dialog;
    // Makes sure the local report has a memory row right below the stack title; without one, the
    // check for an empty section further down would prove nothing.
    ASSERT_NE(std::string(dialog.report->text).find("Stack <--*\r\n0"), std::string::npos);
    ASSERT_TRUE(EdDialogStartSend(&dialog.params, "notes", 1000));
    // A send is already running, so a second start is refused and its notes are dropped.
    EXPECT_FALSE(EdDialogStartSend(&dialog.params, "again", 1000));
    std::string button;
    EXPECT_EQ(dialog.Run(1000, &button), EdSendSent);
    EXPECT_EQ(button, "Cancel send:60");
    const std::string sent = relay.Received();
    // The title is followed at once by an empty line: the section is still sent, its rows are not.
    EXPECT_NE(sent.find("*--> Stack <--*\r\n\r\n"), std::string::npos);
    EXPECT_NE(sent.find("User notes:\r\nnotes\r\n"), std::string::npos);
    EXPECT_NE(sent.find("Subject: Error:Assertion Vl (x.cpp:9) (notes)\r\n"), std::string::npos);
    EdSetMailRelay(nullptr);
}

TEST(EdMailDialog, RefusalOrDeadlineFailsTheSend) {
    {
        FakeRelay relay({{"554 go away\r\n"}, true});
        RelayRoute route(relay.port());
        EdSetMailRelay("127.0.0.1:6112");
        DialogFixture dialog;
        ASSERT_TRUE(EdDialogStartSend(&dialog.params, "", 0));
        std::string button;
        EXPECT_EQ(dialog.Run(0, &button), EdSendFailed);
    }
    {
        // A relay that never answers: the dialog's deadline ends the send, and closing the
        // dialog cuts the sender off at once.
        FakeRelay relay({{}, true});
        RelayRoute route(relay.port());
        EdSetMailRelay("127.0.0.1:6112");
        DialogFixture dialog;
        ASSERT_TRUE(EdDialogStartSend(&dialog.params, "", 0));
        char text[64];
        // Of the 60 seconds 58.5 are left, and the countdown shows whole seconds rounded down, so
        // 58.
        EdDialogTick(&dialog.params, 1500, text, sizeof text);
        EXPECT_STREQ(text, "Cancel send:58");
        EXPECT_EQ(dialog.params.state, EdSendSending);
        // The send began at time 0, so this tick falls exactly on the deadline, which already
        // counts as expired.
        EdDialogTick(&dialog.params, EdMailDeadlineMs, text, sizeof text);
        EXPECT_STREQ(text, "Cancel send:0");
        EXPECT_EQ(dialog.params.state, EdSendFailed);
    }
    EdSetMailRelay(nullptr);
}

TEST(EdMailDialog, TextsAreReplacedAndTheCountdownIsNoFormat) {
    EXPECT_STREQ(EdGetDialogText(0), "&Send report to Corvaine");
    // Index 10 lies beyond the texts: reading it gives an empty string and setting it does
    // nothing.
    EXPECT_STREQ(EdGetDialogText(10), "");
    EdSetDialogText(10, "ignored");
    // Only %u is replaced. The %s and %n must come out as typed, since a text handled as a format
    // would read arguments that were never passed.
    EdSetDialogText(8, "%s%n Abbrechen:%u s");
    DialogFixture dialog;
    // The state and deadline are set by hand, so the countdown can be drawn without a relay or a
    // sender; 5000 ms left show as 5.
    dialog.params.state = EdSendSending;
    dialog.params.deadlineMs = 5000;
    char text[64];
    EdDialogTick(&dialog.params, 0, text, sizeof text);
    EXPECT_STREQ(text, "%s%n Abbrechen:5 s");
    // No sender was ever started, so the sending state is withdrawn before the fixture is
    // destroyed.
    dialog.params.state = EdSendFailed;
    EdSetDialogText(8, "Cancel send:%u");
}

}  // namespace
