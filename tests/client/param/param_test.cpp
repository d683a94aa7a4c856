// Command-line switches: the switch table as the parser receives it, command lines
// with a response file filling their slots, the 259-character bound, slots without
// a switch, fatal out-of-range reads, and the password taken once and wiped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "base/diag/edmail.h"
#include "base/diag/edmail_internal.h"
#include "base/diag/edreport_internal.h"
#include "base/diag/edreport_os.h"
#include "base/file/memfiles.h"
#include "base/data/cmdredact.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "client/pref/preftest.h"
#include "platform/update/osupdate.h"
#include "support/fakerelay.h"
#include "support/fatal.h"

namespace {

class ParamTest : public ::testing::Test {
protected:
    void TearDown() override { ParamReset(); }
    MemFiles files;
};

TEST_F(ParamTest, TableHoldsEverySwitchOnceWithItsKindAndSlot) {
    const CmdOption* table = ParamSwitchTable();
    uint32_t flags = 0, strings = 0, numbers = 0;
    bool used[49] = {};
    for (uint32_t i = 0; i < ParamSwitchCount; ++i) {
        const CmdOption& row = table[i];
        ASSERT_LT(row.id, 49u);
        EXPECT_FALSE(used[row.id]) << "slot " << row.id << " named twice";
        used[row.id] = true;
        // Only the password's value is secret.
        EXPECT_EQ((row.flags & CmdFlagSecret) != 0, row.id == ParamPassword) << row.id;
        switch (row.flags & ~CmdFlagSecret) {
            case 0: EXPECT_LT(row.id, 34u); ++flags; break;
            case 0x300: EXPECT_TRUE(row.id >= 34 && row.id <= 45); ++strings; break;
            case 0x400: EXPECT_TRUE(row.id >= 46 && row.id <= 48); ++numbers; break;
            default: ADD_FAILURE() << "kind word " << row.flags;
        }
    }
    EXPECT_EQ(flags, 24u);
    EXPECT_EQ(strings, 7u);
    EXPECT_EQ(numbers, 2u);
    // The slots that no switch names.
    for (uint32_t slot : {0u, 2u, 7u, 10u, 11u, 13u, 14u, 20u, 27u, 28u, 34u, 39u, 41u, 42u, 45u, 48u}) {
        EXPECT_FALSE(used[slot]) << slot;
    }
    EXPECT_EQ(std::u16string(table[0].name), u"authsrv");
    EXPECT_EQ(std::u16string(table[ParamSwitchCount - 1].name), u"windowed");
}

TEST_F(ParamTest, CommandLineWithResponseFileFillsTheRightSlots) {
    files.Put(u"more.txt", MemFiles::Utf16Le(u"-email=a@b.example /nosound -port:6113"));
    ParamInitFromText(u"-fps=30 /windowed -character:X @more.txt");
    EXPECT_EQ(ParamGetNumber(ParamFps), 30u);
    EXPECT_EQ(ParamGetFlag(ParamWindowed), 1u);
    EXPECT_EQ(std::u16string(ParamGetString(ParamCharacter)), u"X");
    EXPECT_EQ(std::u16string(ParamGetString(ParamEmail)), u"a@b.example");
    EXPECT_EQ(ParamGetFlag(ParamNoSound), 1u);
    EXPECT_EQ(ParamGetNumber(ParamPort), 6113u);
    // Everything else stays 0 or empty.
    for (uint32_t i = 0; i < ParamFlagCount; ++i) {
        if (i != ParamWindowed && i != ParamNoSound) {
            EXPECT_EQ(ParamGetFlag(i), 0u) << i;
        }
    }
    EXPECT_EQ(ParamGetNumber(48), 0u);
    EXPECT_EQ(ParamGetString(41)[0], 0);
    EXPECT_EQ(ParamGetString(ParamAuthSrv)[0], 0);
}

TEST_F(ParamTest, LongTextIsCutTo259Characters) {
    const std::u16string email(300, u'e');
    ParamInitFromText((u"-email=" + email).c_str());
    EXPECT_EQ(std::u16string(ParamGetString(ParamEmail)), email.substr(0, 259));
}

TEST_F(ParamTest, ReadsOutsideTheirKindAreFatal) {
    ParamInitFromText(u"");
    EXPECT_FATAL(ParamGetFlag(34), "Switch flag index out of range");
    EXPECT_FATAL(ParamSetFlag(34, 1), "Switch flag index out of range");
    EXPECT_FATAL(ParamGetString(33), "Switch text index out of range");
    EXPECT_FATAL(ParamGetString(46), "Switch text index out of range");
    EXPECT_FATAL(ParamGetNumber(45), "Switch number index out of range");
    EXPECT_FATAL(ParamGetNumber(49), "Switch number index out of range");
}

TEST_F(ParamTest, SetFlagChangesOnlyThatSlotAndInitRunsOnce) {
    ParamInitFromText(u"-fqdn");
    EXPECT_EQ(ParamSetFlag(ParamOldAuth, 1), 1u);
    EXPECT_EQ(ParamGetFlag(ParamOldAuth), 1u);
    ParamInit();  // already filled: the process's own command line is not read
    EXPECT_EQ(ParamGetFlag(ParamFqdn), 1u);
    EXPECT_EQ(ParamGetFlag(ParamOldAuth), 1u);
}

TEST_F(ParamTest, PasswordIsTakenOnceAndNeverLogged) {
    LogLines log;
    ParamInitFromText(u"-password=hunter2secret -pasword=otherSecret");
    char16_t taken[256];
    ParamTakePassword(taken, 256);
    EXPECT_EQ(std::u16string(taken), u"hunter2secret");
    EXPECT_EQ(ParamGetString(ParamPassword)[0], 0);
    ParamTakePassword(taken, 256);
    EXPECT_EQ(taken[0], 0);
    // The mistyped switch is reported by its name only.
    const std::vector<std::string> lines = log.Take();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("pasword") != std::string::npos; }));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

TEST_F(ParamTest, HelpWordsAreKnownAndOthersAreNot) {
    struct Case {
        const char* argument;
        bool help;
    } cases[] = {{"-help", true}, {"--help", true}, {"-h", true}, {"/?", true}, {"-HELP", true}, {"/help", true},
                 {"-helpme", false}, {"-hh", false}, {"help=1", false}, {"-email=help", false}, {"", false},
                 {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(ParamIsHelpSwitch(c.argument), c.help) << (c.argument ? c.argument : "null");
}

// The list names each switch a player uses, spelt as the switch table spells it.
TEST_F(ParamTest, HelpListsThePlayersSwitchesFromTheTable) {
    const std::string help = ParamHelpText();
    for (const char* form : {"-email=address", "-password=text", "-character=name", "-authsrv=host[:port]",
                             "-windowed", "-fps=N", "-nosound", "-mute", "-repair", "-diag", "-exit", "-help"}) {
        const std::string name = std::string(form).substr(1, std::string(form).find('=') - 1);
        const CmdOption* table = ParamSwitchTable();
        const bool inTable = name == "help" || std::any_of(table, table + ParamSwitchCount, [&](const CmdOption& o) {
                                 return std::u16string(o.name) == std::u16string(name.begin(), name.end());
                             });
        EXPECT_TRUE(inTable) << name;
        EXPECT_NE(help.find("\n  " + std::string(form) + " "), std::string::npos) << form;
    }
    // Switches the game's launcher passes, not the player, stay out of the list.
    for (const char* hidden : {"-portaldll", "-dx8", "-uninstall"}) EXPECT_EQ(help.find(hidden), std::string::npos);
}

// An unknown switch names itself and the way to the list, once and without its value.
TEST_F(ParamTest, UnknownSwitchTellsThePlayer) {
    struct Case {
        const char16_t* line;
        const char* said;
    } cases[] = {
        {u"-windowd", "Unknown switch -windowd: run with -help for the list of switches"},
        {u"-pasword=otherSecret", "Unknown switch -pasword: run with -help for the list of switches"},
        {u"-fps=fast", "Switch -fps has a value it cannot take: run with -help for the list of switches"},
        {u"stray", "Unexpected word stray: switches start with -; run with -help for the list"},
    };
    for (const Case& c : cases) {
        LogLines said(1);
        ParamInitFromText(c.line);
        EXPECT_EQ(said.Take(), std::vector<std::string>{c.said});
    }
}

// A program start that fails with the player's password among the switches it passes
// on: the log line, the crash report's error logs and the mailed report show the
// switch but never its value.
std::vector<std::string> g_passedOn;
const OsPatchHost kFailingStart = {
    [](char16_t* out, uint32_t size) { StrCopy(out, u"/opt/velmora/Velmora", size); },
    [](TArray<TArray<char>>* out) {
        for (const std::string& a : g_passedOn) {
            TArray<char> copy;
            for (char c : a) copy.Add(c);
            copy.Add(0);
            out->Add(std::move(copy));
        }
    },
    [](const char*, const char* const*) { return false; },
};
uint32_t g_relayPort = 0;

TEST_F(ParamTest, AFailedStartShowsNoPasswordInTheLogTheReportOrTheMail) {
    // The capture start-up holds keeps the lines for the report's error logs.
    LogReader* held = LogCaptureOpen(0);
    LogLines log(2);
    ParamInitFromText(u"-email=player@velmora.test -password=hunter2secret");
    g_passedOn = {"-email=player@velmora.test", "-password=hunter2secret", "-Password", "hunter2secret"};
    OsPatchSetHost(&kFailingStart);
    EXPECT_FALSE(OsPatchLaunch(u"/opt/velmora/Velmora.tmp", true));
    OsPatchSetHost(nullptr);

    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("CreateProcess(\"/opt/velmora/Velmora.tmp\" -email=player@velmora.test "
                             "-password=*** -Password *** -image) failed [",
                             0),
              0u)
        << lines[0];

    EdReportBuffer* report = EdOpenLog();
    ASSERT_NE(report, nullptr);
    EdWriteErrorLogs(report);
    const std::string reportText(report->text, report->used);
    EdCloseLog(report);
    LogCaptureClose(held);
    EXPECT_NE(reportText.find("-password=***"), std::string::npos) << reportText;

    FakeRelay relay({{"220 relay ready\r\n", "250 hello\r\n", "250 sender ok\r\n", "250 recipient ok\r\n",
                      "354 go ahead\r\n", "250 queued\r\n", "221 bye\r\n"}});
    g_relayPort = relay.port();
    EdSmtpSetPortMapForTest([](uint32_t) { return g_relayPort; });
    std::vector<char> area(EdReportTextBytes + 1, 0);
    std::copy(reportText.begin(), reportText.end(), area.begin());
    EdMailRequest* request = EdBuildMailRequest("Velmora", "127.0.0.1", "Assertion", "main.cpp", 1, "notes",
                                                EdReportTextBytes, area.data(), false);
    request->deadlineMs = EdOsMonotonicMs() + 10000;
    EXPECT_EQ(EdSmtpThread(request), 0u);
    EdMailEnd(request);
    EdSmtpSetPortMapForTest(nullptr);
    const std::string mail = relay.Received();
    EXPECT_NE(mail.find("-password=***"), std::string::npos);

    for (const std::string* text : {&lines[0], &reportText, &mail})
        EXPECT_EQ(text->find("hunter2"), std::string::npos) << *text;
}

}  // namespace
