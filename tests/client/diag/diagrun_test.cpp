// The worker's whole run against a scripted command runner and plain loopback
// listeners: the report's exact header, headings and timing lines, the connect-test
// lines, the web request, the route trace, the report file's line ends, the dialog's
// messages, and cancelling during the connect test. Also the system's runner on
// real programs (never through a shell).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "base/core/product.h"
#include "client/diag/diag.h"
#include "client/diag/diag_internal.h"
#include "platform/exec/exe_test_util.h"
#include "client/diag/diagtest.h"
#include "peer/msgpeer.h"

namespace {

// Runs the diagnostic worker to its end on the test thread and compares what it leaves behind: the
// report text, the messages posted to the sink and the file on disk. The fixture wires a scripted
// runner, a recording sink and a stepping clock into one setup, so the expected report can be
// written out literally, timing lines included. A test fills in rows and ports before DiagRunTests
// and reads the results once it has returned. The last three tests leave the fixture out and start
// real programs through DiagSystemRunner.
constexpr char kRule[] = "==============================================================================";

// The heading brings its own leading line end, so after a timing line that already ends in a blank
// line the report shows two blank lines before the rule.
std::string Heading(const std::string& text) {
    return std::string("\n") + kRule + "\n= " + text + "\n" + kRule + "\n";
}

// Copies the text first, so the string is built from a snapshot that lives until the return.
// Data() may be null for an empty text, and std::string must not be given a null pointer, hence
// the empty literal.
std::string Text(const DiagText& text) {
    const TArray<char> copy = text.Copy();
    return std::string(copy.Data() ? copy.Data() : "", copy.Count());
}

// Opened in binary so that carriage returns survive on every platform. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each call is 1.25 s later.
uint32_t SteppingClock() {
    // The counter is shared by the tests of this program and is not reset, so expectations may
    // rest on differences alone. A row timed with one reading at its start and one at its end, say
    // 2500 and 3750, reports 1.25 seconds; an extra reading in between would make it 2.50.
    static std::atomic<uint32_t> now{0};
    return now.fetch_add(1250);
}

class DiagRunTest : public testing::Test {
protected:
    void SetUp() override {
        setup_.runner = &runner_;
        setup_.sink = &sink_;
        setup_.nowMs = &SteppingClock;
        // These facts give the fixed lines after the report's title: "Linux version: 5.0", "Build
        // 2195" and "Service Pack 4".
        setup_.facts = DiagSystemFacts{"Linux", DiagPlatformNt, 5, 0, 2195, "Service Pack 4"};
        const std::u16string path = folder_.Wide("NetworkDiag.log");
        // The copy adds no terminator, so the path ends properly only if the rest of the array is
        // already zero.
        std::copy(path.begin(), path.end(), setup_.reportPath);
        // A row whose target list holds nothing but the null end runs no command: "true" does not
        // show up among the runner's lines in the cancel test. Tests overwrite just the rows they
        // need.
        for (uint32_t i = 0; i < DiagRowCount; ++i) setup_.rows[i] = DiagRow{i, "true", {nullptr}};
    }

    FakeRunner runner_;
    RecordingSink sink_;
    DiagSetup setup_;
    DiagSignals signals_;
    DiagText report_;
    TempFolder folder_;
};

TEST_F(DiagRunTest, WholeReport) {
    LoopbackListener open(LoopbackListener::AcceptClose);
    // The body opens with a capital tag and closes with a small one, and the report must get the
    // text between the two without the tags or the status line.
    LoopbackListener web(LoopbackListener::Web,
                         "HTTP/1.1 200 OK\r\n\r\n<html><head></head><BODY>Current IP Address: 10.1.2.3</body></html>");
    const uint16_t refused = PeerRefusingPort();
    setup_.ports[0] = open.Port();
    setup_.ports[1] = refused;
    setup_.webPort = web.Port();
    // One empty target runs the command once with no further word. The empty word still leaves its
    // separating blank in the report, hence the two blanks before the closing arrow below, while
    // the runner's script key has none.
    setup_.rows[0] = DiagRow{0, "ip address show", {"", nullptr}};
    setup_.rows[1] = DiagRow{1, "ss -t -u -n", {"", nullptr}};
    setup_.rows[2] = DiagRow{2, "A", {"127.0.0.1", nullptr}};
    // The second target is not a valid host name because of its empty label, so its lookup fails
    // and the report must go on to the next row.
    setup_.rows[3] = DiagRow{3, "T", {"127.0.0.1", "a..b", nullptr}};
    setup_.rows[4] = DiagRow{4, "R", {"127.0.0.1", nullptr}};
    setup_.rows[5] = DiagRow{5, "P", {"", nullptr}};
    runner_.script["ip address show"] = {"1: lo: <LOOPBACK,UP>\n", 0, DiagExecEnded};
    runner_.script["ss -t -u -n"] = {"Netid State\n", 2, DiagExecEnded};
    runner_.script["mtr --report --report-cycles 3 127.0.0.1"] = {"HOST: here\n", 0, DiagExecEnded};
    runner_.script["glxinfo -B"] = {"OpenGL renderer string: llvmpipe\n", 0, DiagExecEnded};

    DiagRunTests(&setup_, &signals_, &report_);
    const std::string text = Text(report_);

    char header[128];
    snprintf(header, sizeof header, "Corvaine diagnostic utility [%u]\n\n", ProductBuildId);
    std::string expected = header;
    expected += "Linux version: 5.0\nBuild 2195\nService Pack 4\n\n";
    expected += Heading("Gathering adapter settings");
    expected += "*--> ip address show  <--*\n1: lo: <LOOPBACK,UP>\n";
    expected += "Completed in 1.25 seconds\n\n";
    expected += Heading("Detecting network connections");
    // The exit code message has no line end of its own, so the timing line follows directly on the
    // same line.
    expected += "*--> ss -t -u -n  <--*\nNetid State\n'ss -t -u -n ' exit code 2";
    expected += "Completed in 1.25 seconds\n\n";
    expected += Heading("Discovering external address");
    expected += "Current IP Address: 10.1.2.3\n\n";
    expected += "Completed in 1.25 seconds\n\n";
    expected += Heading("Checking server connectivity");
    expected += "127.0.0.1\n";
    // Everything up to the first target's name has a fixed order and is compared as a prefix; the
    // assertion stops here because the offsets below depend on it.
    ASSERT_EQ(text.substr(0, expected.size()), expected) << text;

    // The connect lines come as the sockets answer: compare them as a set.
    std::string rest = text.substr(expected.size());
    // The first blank line ends the connect lines. The part up to blank + 1 keeps the last line's
    // own line end, and the fixed tail starts at blank + 2, behind the blank line.
    const size_t blank = rest.find("\n\n");
    ASSERT_NE(blank, std::string::npos) << rest;
    std::vector<std::string> lines;
    std::stringstream connects(rest.substr(0, blank + 1));
    for (std::string line; std::getline(connects, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    char ok[64], failed[64];
    // The address is right-aligned in 20 columns: with a five-digit port it has 15 characters and
    // gets 5 blanks in front.
    snprintf(ok, sizeof ok, "%20s - connect succeeded", ("127.0.0.1:" + std::to_string(open.Port())).c_str());
    snprintf(failed, sizeof failed, "%20s - connect failed", ("127.0.0.1:" + std::to_string(refused)).c_str());
    std::vector<std::string> want = {ok, failed};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);

    std::string tail = "a..b - address lookup failed\n";
    tail += "Completed in 1.25 seconds\n\n";
    tail += Heading("Tracing network paths");
    tail += "*--> mtr --report --report-cycles 3 127.0.0.1 <--*\nHOST: here\n";
    tail += "Completed in 1.25 seconds\n\n";
    tail += Heading("Running DirectX diagnostic");
    tail += "*--> glxinfo -B <--*\nOpenGL renderer string: llvmpipe\n";
    tail += "Completed in 1.25 seconds\n\n";
    tail += Heading("Result");
    tail += "Test complete\n<EOF>\n";
    EXPECT_EQ(rest.substr(blank + 2), tail);

    // The request as the Part's web service sees it.
    char request[128];
    snprintf(request, sizeof request, "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", "127.0.0.1");
    EXPECT_EQ(web.Request(), request);

    // A row posts its index with 0 when it starts and with 1 when it is done, strictly in row
    // order, and the finished button message comes last.
    std::vector<Posted> want_posts;
    for (uint32_t i = 0; i < DiagRowCount; ++i) {
        want_posts.push_back({DiagMsgStatus, i, 0});
        want_posts.push_back({DiagMsgStatus, i, 1});
    }
    want_posts.push_back({DiagMsgButton, DiagStateFinished, 0});
    EXPECT_EQ(sink_.All(), want_posts);

    // The file must hold the same text as the report in memory, passed through DiagReportBytes,
    // which turns line ends into CR LF.
    const TArray<char> bytes = DiagReportBytes(text.data(), uint32_t(text.size()));
    const std::string file = ReadFile(folder_.Native("NetworkDiag.log"));
    EXPECT_EQ(file, std::string(bytes.Data(), bytes.Count()));
    // 22 is the length of this ending: 13 characters, CR LF, 5 characters, CR LF. The cancelled
    // ending has the same length.
    EXPECT_EQ(file.substr(file.size() - 22), "Test complete\r\n<EOF>\r\n");
}

TEST_F(DiagRunTest, WebAnswerWithoutBodyAndRefusedWebServer) {
    LoopbackListener web(LoopbackListener::Web, "HTTP/1.1 404 Not Found\r\n\r\nnothing here");
    setup_.webPort = web.Port();
    setup_.rows[2] = DiagRow{2, "A", {"127.0.0.1", nullptr}};
    DiagRunTests(&setup_, &signals_, &report_);
    EXPECT_NE(Text(report_).find(Heading("Discovering external address") + "Invalid http response\nCompleted in"),
              std::string::npos)
        << Text(report_);

    // The second run gets a fresh text and fresh signals, so nothing from the first run can
    // satisfy its expectation.
    DiagText second;
    DiagSignals signals;
    setup_.webPort = PeerRefusingPort();
    DiagRunTests(&setup_, &signals, &second);
    EXPECT_NE(Text(second).find("Connect failed\nCompleted in"), std::string::npos) << Text(second);
}

TEST_F(DiagRunTest, CancelDuringTheConnectTest) {
    // The server takes the connection and keeps it; the user cancels once it did.
    LoopbackListener held(LoopbackListener::Hold, {}, [this] { signals_.Cancel(); });
    setup_.ports[0] = held.Port();
    setup_.ports[1] = PeerRefusingPort();
    setup_.rows[0] = DiagRow{0, "ip address show", {"", nullptr}};
    // The same target twice: if the worker went on after the cancel, the address would stand in
    // the report a second time.
    setup_.rows[3] = DiagRow{3, "T", {"127.0.0.1", "127.0.0.1", nullptr}};
    setup_.rows[4] = DiagRow{4, "R", {"127.0.0.1", nullptr}};

    DiagRunTests(&setup_, &signals_, &report_);
    const std::string text = Text(report_);
    const std::string end = Heading("Result") + "Test canceled\n<EOF>\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    // The row is marked complete, no further target or row runs.
    EXPECT_EQ(text.find("Tracing network paths"), std::string::npos);
    // First and last occurrence coincide, so the target's line was not repeated.
    EXPECT_EQ(text.find("127.0.0.1\n"), text.rfind("127.0.0.1\n"));
    const std::vector<Posted> posts = sink_.All();
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[posts.size() - 2], (Posted{DiagMsgStatus, 3, 1}));
    // A cancelled run closes with the end message in place of the finished button.
    EXPECT_EQ(posts.back(), (Posted{DiagMsgEnd, 0, 0}));
    EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{"ip address show"}));

    // The dialog as it would see it: cancelled, then ended by the worker, no report.
    DiagDialogModel model;
    EXPECT_TRUE(model.Command());
    for (const Posted& p : posts) model.Apply(p.message, p.a, p.b);
    EXPECT_EQ(model.result, 0);

    const std::string file = ReadFile(folder_.Native("NetworkDiag.log"));
    EXPECT_EQ(file.substr(file.size() - 22), "Test canceled\r\n<EOF>\r\n");
}

TEST_F(DiagRunTest, UnwritableReportIsSkippedQuietly) {
    const std::u16string path = u"/proc/velmora-no-such-place/NetworkDiag.log";
    // Clears the whole array first, since a shorter path copied over the temporary folder's path
    // would keep the old tail. Nothing can be created under /proc, whatever the user's rights, so
    // opening the report must fail.
    std::fill(std::begin(setup_.reportPath), std::end(setup_.reportPath), u'\0');
    std::copy(path.begin(), path.end(), setup_.reportPath);
    DiagRunTests(&setup_, &signals_, &report_);
    EXPECT_EQ(sink_.All().back(), (Posted{DiagMsgButton, DiagStateFinished, 0}));
}

// The system's runner on real programs.
TEST(DiagSystemRunnerTest, OutputExitCodesAndMissingPrograms) {
    struct Case {
        const char* line;
        std::string expected;  // the whole text, or its start when `prefix`
        bool prefix;
    };
    // The first case passes a backslash and an n as two characters: the title shows them raw, and
    // printf itself turns them into a line end. A missing program is reported with exit code 127,
    // as shells do. The text after "ls:" varies with the system, so just the start is compared; it
    // also proves that error output is collected.
    const Case cases[] = {
        {"printf one\\ntwo", "*--> printf one\\ntwo <--*\none\ntwo", false},
        // Words reach the program as they are: no shell expands or chains them.
        {"echo $HOME ; true", "*--> echo $HOME ; true <--*\n$HOME ; true\n", false},
        {"velmora-no-such-command --x", "*--> velmora-no-such-command --x <--*\n'velmora-no-such-command --x' exit code 127",
         false},
        {"ls /velmora-no-such-folder", "*--> ls /velmora-no-such-folder <--*\nls:", true},
    };
    for (const Case& c : cases) {
        DiagText out;
        DiagSignals signals;
        DiagExecCommand(DiagSystemRunner(), c.line, &out, &signals);
        const std::string text = Text(out);
        if (c.prefix) {
            // rfind with position 0 tries that position alone, which makes it a "starts with"
            // test.
            EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.expected);
        }
    }
    // The prefix comparison above cannot see the last line, so the command runs again and the end
    // of its text is checked.
    DiagText out;
    DiagSignals signals;
    DiagExecCommand(DiagSystemRunner(), "ls /velmora-no-such-folder", &out, &signals);
    const std::string text = Text(out);
    const std::string end = "'ls /velmora-no-such-folder' exit code 2";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
}

TEST(DiagSystemRunnerTest, CancelStopsTheProcess) {
    DiagSignals signals;
    // Cancelled before the start, so the runner has to notice the signal by itself; otherwise the
    // test would sit through the whole minute.
    signals.Cancel();
    DiagText out;
    const char* argv[] = {"sleep", "60", nullptr};
    const DiagExecResult result = DiagSystemRunner()->Run(argv, &out, &signals);
    EXPECT_EQ(result.status, DiagExecCanceled);
    EXPECT_EQ(result.exitCode, 1);
}

TEST(DiagSystemRunnerTest, LongOutputWithoutLineEndsArrivesWhole) {
    DiagText out;
    DiagSignals signals;
    // 20000 bytes of one line: the reader hands over full buffers, then the rest.
    const std::string word(20000, 'x');
    const char* argv[] = {"printf", word.c_str(), nullptr};
    const DiagExecResult result = DiagSystemRunner()->Run(argv, &out, &signals);
    EXPECT_EQ(result.status, DiagExecEnded);
    EXPECT_EQ(Text(out), word);
}

}  // namespace
