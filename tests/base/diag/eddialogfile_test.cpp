// The crash dialog's request file and helper: what the failing process hands over, the
// reader's bounds, and the stderr fallback when no helper shows the dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/core/edassert.h"
#include "base/diag/eddialog.h"
#include "base/diag/edmail.h"
#include "base/diag/edreport_internal.h"
#include "support/tempdir.h"

namespace {

// Hands the request to a helper script that keeps a copy and answers `code`.
std::string HandOver(const TempDir& dir, int code) {
    const std::string script = dir.path + "/helper.sh";
    WriteWholeFile(script, "#!/bin/sh\ncp \"$1\" \"" + dir.path + "/copy.dlg\"\nexit " + std::to_string(code) + "\n");
    chmod(script.c_str(), 0700);
    EdSetCrashHelper(script.c_str());
    EdSetReportDirectory(dir.path.c_str());
    EdSetMailRelay("relay.example:6112");
    EdSetReplyAddressUtf8("player@example.net");
    EdSetDialogText(8, "Abbrechen:%u");
    EdReportBuffer* report = EdOpenLog();
    EdPrintf(report, "*--> Crash <--*\r\nAssertion: x\r\n");
    const uint32_t rowsStart = report->used;
    EdPrintf(report, "eax-32 0000 secret row\r\n");
    report->memoryRanges[0][0] = rowsStart;
    report->memoryRanges[0][1] = report->used;
    report->memoryRangeCount = 1;
    EdPrintf(report, "tail\r\n");
    EdDialogParams params{};
    params.kind = "Assertion";
    params.file = "x.cpp";
    params.line = 7;
    params.capacity = EdReportTextBytes;
    params.text = report->text;
    params.caption = "Velmora";
    params.report = report;
    EdCrashDialog(&params);
    EdCloseLog(report);
    EdSetCrashHelper(nullptr);
    EdSetMailRelay(nullptr);
    EdSetReplyAddressUtf8(nullptr);
    EdSetDialogText(8, "Cancel send:%u");
    return ReadWholeFile(dir.path + "/copy.dlg");
}

TEST(EdDialogFile, TheHelperReadsWhatTheFailingProcessWrote) {
    TempDir dir;
    const std::string bytes = HandOver(dir, 0);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("VLCD\x01\0\0\0", 8));
    EXPECT_EQ(access((dir.path + "/Crash.dlg").c_str(), F_OK), -1);  // removed after the helper

    EdDialogRequest request;
    ASSERT_TRUE(EdReadDialogRequest((dir.path + "/copy.dlg").c_str(), &request));
    EXPECT_EQ(request.line, 7);
    EXPECT_STREQ(request.kind, "Assertion");
    EXPECT_STREQ(request.file, "x.cpp");
    EXPECT_STREQ(request.caption, "Velmora");
    EXPECT_STREQ(request.relay, "relay.example:6112");
    EXPECT_STREQ(request.reply, "player@example.net");
    EXPECT_STREQ(request.texts[0], "&Send report to Corvaine");
    EXPECT_STREQ(request.texts[8], "Abbrechen:%u");
    // The memory rows stay in the log; the helper never sees them.
    EXPECT_STREQ(request.report, "*--> Crash <--*\r\nAssertion: x\r\ntail\r\n");

    EdDialogParams params;
    EdApplyDialogRequest(request, &params);
    EXPECT_STREQ(EdGetMailRelay(), "relay.example:6112");
    EXPECT_STREQ(EdGetReplyAddressUtf8(), "player@example.net");
    EXPECT_STREQ(EdGetDialogText(8), "Abbrechen:%u");
    EXPECT_EQ(params.text, request.report);
    EXPECT_EQ(params.capacity, EdReportTextBytes);
    EdSetMailRelay(nullptr);
    EdSetReplyAddressUtf8(nullptr);
    EdSetDialogText(8, "Cancel send:%u");
}

TEST(EdDialogFile, ReaderRefusesShortAndDamagedFiles) {
    TempDir dir;
    const std::string bytes = HandOver(dir, 0);
    const std::string path = dir.path + "/m.dlg";
    // Every cut through the header, then a stride through the strings and the text.
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 64 ? 1 : 7) {
        WriteWholeFile(path, bytes.substr(0, cut));
        EdDialogRequest request;
        EXPECT_FALSE(EdReadDialogRequest(path.c_str(), &request)) << cut;
    }
    WriteWholeFile(path, bytes + "x");
    EdDialogRequest trailing;
    EXPECT_FALSE(EdReadDialogRequest(path.c_str(), &trailing));
    // Seeded mutations: any outcome but a read outside the file's bytes.
    std::mt19937 rng(2913);
    for (int round = 0; round < 60; ++round) {
        std::string m = bytes;
        for (int flips = 1 + int(rng() % 4); flips > 0; --flips) m[rng() % m.size()] = char(rng());
        WriteWholeFile(path, m);
        EdDialogRequest request;
        EdReadDialogRequest(path.c_str(), &request);
    }
    EdDialogRequest missing;
    EXPECT_FALSE(EdReadDialogRequest((dir.path + "/none.dlg").c_str(), &missing));
}

TEST(EdDialogFileDeathTest, WithoutAShownDialogTheReportGoesToStderr) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // A helper that finds no display, and one that cannot be started.
    for (const char* helper : {"/bin/false", "/nonexistent/VelmoraCrash"}) {
        EXPECT_EXIT(
            {
                EdSetReportDirectory(dir.path.c_str());
                EdSetCrashHelper(helper);
                EdAssert("no dialog here", "eddialogfile_test.cpp", 3);
            },
            ::testing::ExitedWithCode(1), "Assertion: no dialog here");
    }
}

}  // namespace
