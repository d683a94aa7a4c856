// The crash dialog end to end: a child process fails a check, its report starts the
// helper, whose scripted user sends the report to a loopback relay or closes the
// dialog.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/core/edassert.h"
#include "base/diag/eddialog.h"
#include "base/diag/edmail.h"
#include "base/diag/edreport.h"
#include "support/fakerelay.h"
#include "support/tempdir.h"

namespace {

const std::vector<std::string> kAccepting = {
    "220 relay ready\r\n", "250 hello\r\n", "250 sender ok\r\n", "250 recipient ok\r\n",
    "354 go ahead\r\n", "250 queued\r\n", "221 bye\r\n"};

// Runs a child that fails a check with the helper playing `script`; its exit code.
int CrashChild(const TempDir& dir, const char* script, const char* notes, uint16_t relayPort) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("VL_CRASHDLG_SCRIPT", script, 1);
        setenv("VL_CRASHDLG_NOTES", notes, 1);
        setenv("VL_CRASHDLG_RESULT", (dir.path + "/result.txt").c_str(), 1);
        EdSetReportDirectory(dir.path.c_str());
        EdSetCrashHelper(VL_CRASHDIALOG_HELPER);
        EdSetMailRelay(("127.0.0.1:" + std::to_string(relayPort)).c_str());
        EdAssert("the dialog test fails here", "crashdlg_test.cpp", 42);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CrashDialog, SendDeliversTheReportWithTheNotes) {
    TempDir dir;
    FakeRelay relay({kAccepting});
    EXPECT_EQ(CrashChild(dir, "send", "it broke when I jumped", relay.port()), 1);
    const std::string result = ReadWholeFile(dir.path + "/result.txt");
    // The dialog as first shown, drawn with DejaVu Sans by FreeType.
    EXPECT_NE(result.find("hash 610b8d3e4c06839a\n"), std::string::npos) << result;
    EXPECT_NE(result.find("box\n"), std::string::npos) << result;  // "sent" was shown
    EXPECT_NE(result.find("closed\n"), std::string::npos) << result;
    const std::string mail = relay.Received();
    EXPECT_EQ(mail[0], '\x08');  // not port 25: the relay's leading byte
    EXPECT_NE(mail.find("Subject: Error:Assertion "), std::string::npos);
    EXPECT_NE(mail.find("(crashdlg_test.cpp:42) (notes)\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Assertion: the dialog test fails here\r\n"), std::string::npos);
    EXPECT_NE(mail.find("User notes:\r\nit broke when I jumped\r\n"), std::string::npos);
    // The request file is gone; the log keeps the report.
    EXPECT_EQ(access((dir.path + "/Crash.dlg").c_str(), F_OK), -1);
    EXPECT_NE(ReadWholeFile(dir.path + "/Corvaine.log").find("the dialog test fails here"), std::string::npos);
}

// Notes typed in any script reach the mail as the player typed them, in UTF-8.
TEST(CrashDialog, NotesInOtherScriptsArriveWhole) {
    TempDir dir;
    FakeRelay relay({kAccepting});
    const char* notes = "점프 중 멈춤 сбой";  // one text event holds 31 bytes
    EXPECT_EQ(CrashChild(dir, "send", notes, relay.port()), 1);
    const std::string mail = relay.Received();
    EXPECT_NE(mail.find(std::string("User notes:\r\n") + notes + "\r\n"), std::string::npos) << mail;
    EXPECT_EQ(mail.find("User notes:\r\n?"), std::string::npos);
}

TEST(CrashDialog, ClosingSendsNothing) {
    TempDir dir;
    // A listener nobody should reach.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t len = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    ASSERT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(CrashChild(dir, "close", "", ntohs(at.sin_port)), 1);
    const std::string result = ReadWholeFile(dir.path + "/result.txt");
    EXPECT_NE(result.find("hash "), std::string::npos) << result;
    EXPECT_EQ(result.find("box\n"), std::string::npos) << result;
    EXPECT_NE(result.find("closed\n"), std::string::npos) << result;
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    close(listener);
}

}  // namespace
