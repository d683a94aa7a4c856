// Start-up on the main thread: the steps each switch leaves out (exit before the
// installation texts and the archive, diag alone), the frame period, the sound
// output's first match, the territory fix-up, and the start-up record the context
// receives (switches before preferences, the password taken once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/diag/eddialog.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "client/pref/pref.h"
#include "client/pref/preftest.h"
#include "platform/event/evt.h"
#include "platform/os/osstr.h"
#include "text/text/text.h"

namespace {

// Fakes stand in for the process operations of start-up: those that mark a step append its name to
// g_steps, so a test can compare the order of a whole start-up with a list. Some also keep what
// they were handed (the report path, the start-up record, the territory) or return the answer a
// test has set. The fixture installs the table of fakes, and Start fills the switch store from a
// command line before it runs MainStartClient. The globals outlive a test, so SetUp clears the
// records, and tests that loop over cases clear them again where needed.
std::vector<std::string> g_steps;
std::u16string g_diagPath;
StartupConfig g_context{};
uint32_t g_installAnswer = 1, g_instanceAnswer = 1;
int32_t g_territory = 0;
std::vector<uint32_t> g_territorySet;

void Prepare() { g_steps.push_back("prepare"); }
void InstallTexts() { g_steps.push_back("install texts"); }
// The loop condition both writes and tests each unit, so the copy ends with the first zero
// written, or after `units` units.
void UserDataDir(char16_t* out, uint32_t units) {
    g_steps.push_back("user data");
    const char16_t dir[] = u"/tmp/velmora-user/";
    for (uint32_t i = 0; i < units; ++i)
        if (!(out[i] = i < std::size(dir) ? dir[i] : 0)) break;
}
void Diag(const char16_t* path) {
    g_steps.push_back("diag");
    g_diagPath = path;
}
// An answer of 0 makes start-up quit right after this step; SingleInstance works the same way at
// its own step.
uint32_t CheckInstall() {
    g_steps.push_back("check install");
    return g_installAnswer;
}
uint32_t SingleInstance() {
    g_steps.push_back("archive");
    return g_instanceAnswer;
}
void NetworkSettings() { g_steps.push_back("network"); }
void LoadPrefs() { g_steps.push_back("preferences"); }
// Copies the record, because the tests read it after MainStartClient has returned.
void CreateContext(const StartupConfig* config) {
    g_steps.push_back("context");
    g_context = *config;
}
// The territory calls add no step, so the expected step lists hold whatever territory an earlier
// test left in g_territory.
int32_t GetTerritory() { return g_territory; }
void SetTerritory(uint32_t t) { g_territorySet.push_back(t); }
void Quit() { g_steps.push_back("quit"); }

// The entries are matched by position. Several share a signature, such as CheckInstall and
// SingleInstance, so two swapped entries would still compile and only the step lists would show
// it.
const MainProcessOps kOps = {&Prepare,       &InstallTexts, &UserDataDir, &Diag,         &CheckInstall,
                             &NetworkSettings, &SingleInstance, &LoadPrefs,   &CreateContext, &GetTerritory, &SetTerritory,
                             &Quit};

class MainTest : public PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        g_steps.clear();
        g_diagPath.clear();
        g_context = {};
        g_installAnswer = g_instanceAnswer = 1;
        g_territorySet.clear();
        MainSetProcessOps(&kOps);
    }
    // The client stops while the fakes are still installed. Some tests have already stopped it and
    // others never start it, so the stop has to work without a running client. The base fixture,
    // set up first, goes last.
    void TearDown() override {
        MainStopClient();
        MainResetForTest();
        MainSetProcessOps(nullptr);
        EvtSetFramePeriod(0);
        ParamReset();
        PrefTest::TearDown();
    }
    // The reset comes first so that no switch of an earlier command line survives into this one.
    void Start(const char16_t* commandLine) {
        ParamReset();
        ParamInitFromText(commandLine);
        MainStartClient();
    }
};

using Steps = std::vector<std::string>;

// Each row gives the two answers and the full list of steps. -exit wins over -diag, and an answer
// of 0 ends start-up at its check: install 0 stops before "network", instance 0 stops after
// "archive". Only the last row reaches the context, and it has no "quit".
TEST_F(MainTest, EachSwitchEndsStartUpAtItsStep) {
    struct Case {
        const char16_t* line;
        uint32_t install, instance;
        Steps steps;
    } cases[] = {
        {u"-exit", 1, 1, {"prepare", "quit"}},
        {u"-diag", 1, 1, {"prepare", "install texts", "user data", "diag", "quit"}},
        {u"-diag -exit", 1, 1, {"prepare", "quit"}},
        {u"", 0, 1, {"prepare", "install texts", "user data", "check install", "quit"}},
        {u"", 1, 0, {"prepare", "install texts", "user data", "check install", "network", "archive", "quit"}},
        {u"",
         1,
         1,
         {"prepare", "install texts", "user data", "check install", "network", "archive", "preferences",
          "context"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
        g_steps.clear();
        g_installAnswer = c.install;
        g_instanceAnswer = c.instance;
        Start(c.line);
        EXPECT_EQ(g_steps, c.steps);
        // Stopping and resetting here lets the next case run start-up again from its first step.
        MainStopClient();
        MainResetForTest();
    }
}

// The expected path is the folder written by the fake UserDataDir, which already ends in a slash,
// followed by the file name.
TEST_F(MainTest, DiagnosticReportLandsInTheUserDataFolder) {
    Start(u"-diag");
    EXPECT_EQ(g_diagPath, u"/tmp/velmora-user/NetworkDiag.log");
}

TEST_F(MainTest, FrameRateCapBecomesTheFramePeriod) {
    struct Case {
        const char16_t* line;
        uint32_t ms;
    } cases[] = {{u"-fps=30", 34}, {u"-fps=1000", 1}, {u"-fps=60", 17},
                 // Without a cap the game would run its frames back to back on a core.
                 {u"", 17}, {u"-fps=0", 17}};
    for (const Case& c : cases) {
        Start(c.line);
        EXPECT_EQ(EvtGetFramePeriod(), c.ms) << c.ms;
        MainStopClient();
        MainResetForTest();
    }
}

// With two switches given, one decides alone: -nosound beats -dsound, and -sndasio beats
// -sndwinmm. The option is part of the choice, since both of those last two select MainSoundFmod
// and differ only in it.
TEST_F(MainTest, SoundOutputTakesTheFirstMatchingSwitch) {
    struct Case {
        const char16_t* line;
        MainSoundChoice want;
    } cases[] = {
        {u"-nosound -dsound", {MainSoundNone, 0}},
        {u"-mute -dsound", {MainSoundSilent, 0}},
        {u"-dsound -sndasio", {MainSoundDirect, 0}},
        {u"-sndasio -sndwinmm", {MainSoundFmod, 0x30027BEA}},
        {u"-sndwinmm", {MainSoundFmod, 0x30311CD0}},
        {u"-sndfastbuf", {MainSoundAuto, 0x636FFF0F}},
        {u"", {MainSoundAuto, 0}},
    };
    for (const Case& c : cases) {
        // Filling the switch store is enough here; the choice is made without starting the client.
        ParamReset();
        ParamInitFromText(c.line);
        const MainSoundChoice got = MainChooseSound();
        EXPECT_EQ(got.output, c.want.output);
        EXPECT_EQ(got.option, c.want.option);
    }
}

TEST_F(MainTest, StoredTerritoryOutsideZeroToSixTakesThePreference) {
    // 4 is none of the stored values below, so a 4 that gets set can only come from the
    // preference. 0 and 6 are the ends of the accepted range, -1 and 7 their nearest neighbours
    // outside.
    PrefSetValue(PrefValueTerritory, 4);
    for (int32_t stored : {-1, 7, 0, 3, 6}) {
        g_territorySet.clear();
        g_territory = stored;
        MainCheckTerritory();
        if (stored < 0 || stored > 6)
            EXPECT_EQ(g_territorySet, std::vector<uint32_t>{4}) << stored;
        else
            EXPECT_TRUE(g_territorySet.empty()) << stored;
    }
}

// The first start has a preference and a switch for the character name, so the switch wins, while
// the email has only its preference. The second start turns this round, and its empty password
// shows that nothing is carried over from the first.
TEST_F(MainTest, StartupRecordTakesSwitchesBeforePreferencesAndThePasswordOnce) {
    PrefSetString(PrefStringEmail, u"pref@example.org");
    PrefSetString(PrefStringSecurityCharacterName, u"Pref Name");
    PrefSetValue(PrefValueVolMusic, 7);
    Start(u"-password=hunter2 \"-character=Switch Name\"");
    // Without the context step g_context would still be the empty record from SetUp, and the
    // checks below would mean nothing.
    ASSERT_EQ(g_steps.back(), "context");
    EXPECT_EQ(std::u16string(g_context.email), u"pref@example.org");
    EXPECT_EQ(std::u16string(g_context.characterName), u"Switch Name");
    EXPECT_EQ(std::u16string(g_context.password), u"hunter2");
    EXPECT_EQ(g_context.volMusic, 7u);
    EXPECT_EQ(g_context.startFlags, 0u);
    EXPECT_EQ(ParamGetString(ParamPassword)[0], 0);  // the switch store keeps no copy
    MainStopClient();

    Start(u"-email=switch@example.org");
    EXPECT_EQ(std::u16string(g_context.email), u"switch@example.org");
    EXPECT_EQ(std::u16string(g_context.characterName), u"Pref Name");
    EXPECT_EQ(g_context.password[0], 0);
}

// The crash dialog's texts as start-up hands them over: the locale's code page and the
// text language choose the column, and the drawn dialog reads them as UTF-8, so a
// Korean, Russian, Polish or French player sees whole characters, never mojibake.
TEST_F(MainTest, CrashTextsFollowTheLocaleAndDecodeWhole) {
    const struct {
        const char* locale;
        TextLanguage language;
        const char16_t* dontSend;  // slot 1
        const char16_t* failed;    // slot 7
    } cases[] = {
        {"ko_KR.UTF-8", 1, u"보내지 않음", u"오류가 발생하여 전자 메일을 Corvaine에 보내지 못했습니다!"},
        {"ru_RU.UTF-8", 10, u"Не отправлять", u"Из-за ошибки не удалось отправить письмо в Corvaine!"},
        {"pl_PL.UTF-8", 9, u"Nie wysyłaj", u"Z powodu błędu nie udało się wysłać wiadomości e-mail do Corvaine!"},
        {"fr_FR.UTF-8", 2, u"Ne pas envoyer", u"Une erreur a empêché l'envoi de votre e-mail à Corvaine !"},
        // Russian settings on a Western code page cannot show Cyrillic: English.
        {"fr_FR.UTF-8", 10, u"Don't send", u"An error prevented your email from being sent to Corvaine!"},
    };
    const char* saved = getenv("LC_ALL");
    // A copy is needed because setenv may invalidate the string getenv returned. `saved` itself is
    // later only tested for null, to tell an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    // The checks in this loop do not end the test on failure, so the restoring code after it still
    // runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.language));
        setenv("LC_ALL", c.locale, 1);
        TextSetLanguage(c.language);
        // Locale and language must both be set before this call, which picks the column from the
        // two together.
        MainSetCrashTexts();
        for (const auto& [slot, expected] : {std::pair{1u, c.dontSend}, std::pair{7u, c.failed}}) {
            char16_t shown[512];
            OsCodePageToWide(shown, EdGetDialogText(slot), 512, OsCodePageUtf8);
            EXPECT_EQ(std::u16string(shown), expected) << slot;
        }
    }
    TextSetLanguage(0);
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
    // Runs after language and locale are back, so the dialog does not keep the texts of the last
    // case.
    MainSetCrashTexts();
}

}  // namespace
