// The diagnostic's rules apart from the network: the operating-system kind and the
// route-trace table, the reader's hand-over, the report's line ends, the web answer's
// body, the child-process lines of the report and the dialog's states.
#include "client/diag/diag.h"

#include <gtest/gtest.h>

#include <string>

#include "client/diag/diag_internal.h"
#include "client/diag/diagnet_internal.h"
#include "client/diag/diagtest.h"

namespace {

// Tables of inputs and expected answers drive the diagnostic's plain functions, and a scripted
// FakeRunner takes the place of real child processes when report lines are checked. Report text is
// gathered in a DiagText, which this helper copies into a std::string by its count, turning an
// empty text with no data pointer into "". The dialog is tested as a model alone: messages go in
// through Apply, button presses through Command, and the tests read the state and result that
// follow.
std::string Text(const DiagText& text) {
    const TArray<char> copy = text.Copy();
    return std::string(copy.Data() ? copy.Data() : "", copy.Count());
}

TEST(DiagTableTest, OsKindPicksTheRouteCommand) {
    struct Case {
        uint32_t platform, major, minor, kind;
        const char* command;
    };
    // Kinds 0 and 1 share one command and 5.0 stands alone as kind 2. From 5.1 upwards the kind
    // stays 3, and so it does for a platform that is neither of the two named ones.
    const Case cases[] = {
        {DiagPlatform9x, 4, 10, 0, "traceroute -w 1"},
        {DiagPlatformNt, 4, 0, 1, "traceroute -w 1"},
        {DiagPlatformNt, 5, 0, 2, "mtr --report --report-cycles 3"},
        {DiagPlatformNt, 5, 1, 3, "mtr --report --report-cycles 3 -4"},
        {DiagPlatformNt, 6, 0, 3, "mtr --report --report-cycles 3 -4"},
        {DiagPlatformOther, 6, 1, 3, "mtr --report --report-cycles 3 -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
        EXPECT_EQ(DiagOsKind(c.platform, c.major, c.minor), c.kind);
        EXPECT_STREQ(DiagRouteCommand(c.kind), c.command);
    }
    // Kind 3 is the last one, so 4 has no command and gives null instead of reading past the
    // table.
    EXPECT_EQ(DiagRouteCommand(4), nullptr);
}

TEST(DiagTableTest, RowsAndLabels) {
    DiagRow rows[DiagRowCount];
    DiagDefaultRows(rows);
    const char* expected[DiagRowCount] = {"Gathering adapter settings",   "Detecting network connections",
                                          "Discovering external address", "Checking server connectivity",
                                          "Tracing network paths",        "Running DirectX diagnostic"};
    for (uint32_t i = 0; i < DiagRowCount; ++i) {
        // Each row carries its own index, which must equal its place in the array.
        EXPECT_EQ(rows[i].row, i);
        EXPECT_STREQ(DiagRowLabel(i), expected[i]);
    }
    EXPECT_STREQ(rows[3].command, "T");
    // The three maker's hosts, built in the network's domain.
    for (uint32_t t = 0; t < 3; ++t) EXPECT_NE(rows[3].targets[t], nullptr);
    // The null after the third host ends the list.
    EXPECT_EQ(rows[3].targets[3], nullptr);
    EXPECT_STREQ(DiagLogFileName(), "NetworkDiag.log");
}

TEST(DiagTextTest, ReaderHandsOverWholeLines) {
    struct Case {
        std::string buffer;
        // The capacity of the buffer, not the bytes in it. When both are equal no more can be
        // read, so waiting for a line end would stall the reader.
        uint32_t size;
        bool atEnd;
        // Bytes to hand over from the front; the rest stays for the next read. The first case
        // holds 11 bytes and gives 8, keeping "thr".
        uint32_t give;
    };
    const Case cases[] = {
        {"one\ntwo\nthr", 64, false, 8},  // up to the last line end
        {"partial", 64, false, 0},        // kept for the next read
        {"partial", 7, false, 7},         // a full buffer without a line end goes whole
        {"tail", 64, true, 4},            // the pipe's end hands over the rest
        {"", 64, true, 0},
        {"\n", 64, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagReaderSplit(c.buffer.data(), uint32_t(c.buffer.size()), c.size, c.atEnd), c.give) << c.buffer;
}

TEST(DiagTextTest, ReportFileHasCrLfAndNoNulOrCr) {
    const char text[] = "a\r\nb\0c\n\nTest canceled\n<EOF>\n";
    // The length is passed explicitly because of the NUL inside the text: strlen would stop after
    // "b". The minus one leaves out only the literal's own terminator.
    const TArray<char> bytes = DiagReportBytes(text, sizeof text - 1);
    // The old CR is dropped and every line feed gets a new one, so "a\r\n" comes out with a single
    // CR, not two.
    EXPECT_EQ(std::string(bytes.Data(), bytes.Count()), "a\r\nbc\r\n\r\nTest canceled\r\n<EOF>\r\n");
}

TEST(DiagTextTest, WebAnswerBody) {
    struct Case {
        std::string answer;
        bool found;
        std::string body;
    };
    // The tags match in any letter case, and the closing one counts only after the opening one. An
    // empty body is still found: "<body></body>" gives start 6 and count 0.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n<html><BODY>Current IP Address: 10.0.0.1</Body></html>", true,
         "Current IP Address: 10.0.0.1"},
        {"<body></body>", true, ""},
        {"HTTP/1.1 200 OK\r\n\r\nno page", false, ""},
        {"<body>never closed", false, ""},
        {"</body> before <body>", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        uint32_t start = 0, count = 0;
        ASSERT_EQ(DiagBodyOf(c.answer.data(), uint32_t(c.answer.size()), &start, &count), c.found) << c.answer;
        // Start and count are compared only on success; nothing is expected of them when no body
        // is found.
        if (c.found) {
            EXPECT_EQ(c.answer.substr(start, count), c.body);
        }
    }
}

TEST(DiagExecTest, CommandLinesOfTheReport) {
    // The script is keyed by the words joined with single blanks, so "ss -t -u -n " with its
    // trailing blank finds the entry without one, while the report keeps the line as given.
    FakeRunner runner;
    runner.script["ss -t -u -n"] = {"State Recv-Q\n", 2, DiagExecEnded};
    runner.script["ip address show"] = {"1: lo\n", 0, DiagExecEnded};
    runner.script["gone"] = {"", 0, DiagExecWaitFailed};
    runner.script["broken"] = {"", 0, DiagExecSetupFailed};
    DiagSignals signals;
    DiagText out;
    // The empty target leaves a blank at the end of the line; it is no word.
    DiagExecCommand(&runner, "ss -t -u -n ", &out, &signals);
    // An exit code other than 0 adds a closing line; the next case ends with 0 and adds none.
    EXPECT_EQ(Text(out), "*--> ss -t -u -n  <--*\nState Recv-Q\n'ss -t -u -n ' exit code 2");
    DiagText ok, gone, broken;
    DiagExecCommand(&runner, "ip address show ", &ok, &signals);
    EXPECT_EQ(Text(ok), "*--> ip address show  <--*\n1: lo\n");
    DiagExecCommand(&runner, "gone", &gone, &signals);
    EXPECT_EQ(Text(gone), "*--> gone <--*\n'gone' failed to end\n");
    DiagExecCommand(&runner, "broken", &broken, &signals);
    // rfind with position 0 is a starts-with test, leaving any text after the first two lines
    // open.
    EXPECT_EQ(Text(broken).rfind("*--> broken <--*\nExec() failed 2\n", 0), 0u) << Text(broken);
    EXPECT_EQ(runner.Lines(), (std::vector<std::string>{"ss -t -u -n", "ip address show", "gone", "broken"}));
}

TEST(DiagExecTest, SplitKeepsWordsAsTheyStand) {
    // A writable array, since the splitter takes the line as char* and the words it returns are
    // read back from argv.
    char line[] = "  mtr --report ; rm -rf $HOME  ";
    const char* argv[8];
    // Six words: mtr, --report, ;, rm, -rf and $HOME. The semicolon and the variable stay ordinary
    // words, as no shell reads them.
    ASSERT_EQ(DiagSplitCommand(line, argv, 8), 6u);
    EXPECT_STREQ(argv[2], ";");
    EXPECT_STREQ(argv[5], "$HOME");
    EXPECT_EQ(argv[6], nullptr);
    char many[] = "a b c d";
    const char* few[3];
    // The closing null takes one of the three places, so two words fit and "c" and "d" are
    // dropped.
    EXPECT_EQ(DiagSplitCommand(many, few, 3), 2u);
    EXPECT_EQ(few[2], nullptr);
}

TEST(DiagDialogTest, ButtonStates) {
    DiagDialogModel running;
    EXPECT_STREQ(running.ButtonText(), "&Cancel");
    EXPECT_TRUE(running.ButtonEnabled());
    running.Apply(DiagMsgStatus, 3, 0);
    EXPECT_STREQ(running.status[3], "Testing...");
    // Cancelling: the caller sets the cancel event; the worker then ends the dialog.
    EXPECT_TRUE(running.Command());
    EXPECT_STREQ(running.ButtonText(), "Canceling");
    EXPECT_FALSE(running.ButtonEnabled());
    EXPECT_FALSE(running.Command());
    running.Apply(DiagMsgStatus, 3, 1);
    EXPECT_STREQ(running.status[3], "Complete");
    // A completed row does not end the dialog: the result stays Open until the end message arrives
    // with its value.
    EXPECT_EQ(running.result, DiagDialogModel::Open);
    running.Apply(DiagMsgEnd, 0, 0);
    EXPECT_EQ(running.result, 0);

    DiagDialogModel finished;
    finished.Apply(DiagMsgButton, DiagStateFinished, 0);
    EXPECT_STREQ(finished.ButtonText(), "&View results");
    EXPECT_TRUE(finished.ButtonEnabled());
    EXPECT_FALSE(finished.Command());
    EXPECT_EQ(finished.result, 1);  // the report is opened
    // Out-of-range words from the queue change nothing.
    DiagDialogModel odd;
    // DiagRowCount is one past the last row, so accepting it would write outside the status array.
    odd.Apply(DiagMsgStatus, DiagRowCount, 1);
    odd.Apply(DiagMsgButton, 7, 0);
    EXPECT_EQ(odd.state, DiagStateRunning);
}

}  // namespace
