// Installation actions: the scope rule of applying a list and rolling it back, with
// actions that record; and the real list installed and uninstalled in a temporary home.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "platform/drawwin/osmsgbox.h"
#include "platform/install/inaction.h"
#include "platform/install/install.h"
#include "platform/update/osupdate.h"
#include "support/tempdir.h"

namespace {

// Checks how a list of installation actions is applied, kept or undone, first with recording
// actions and then with the real list on a temporary home. Commit builds a list of fakes, runs
// InCommit on it and returns the calls in order. InstallTest redirects the environment before the
// install code is set up, so registry, menu and game files land under one temporary folder. Both
// halves share g_log, which holds action calls in the first and message boxes in the second, so
// each clears it before use.
std::vector<std::string> g_log;

// Revert logs whether or not Apply worked, which lets the tests see that a failed action is itself
// reverted. The name is kept as a pointer, so it has to outlive the action; the tests pass
// literals.
class Fake : public InAction {
public:
    Fake(const char* name, uint32_t flags, bool works) : InAction(flags), name_(name), works_(works) {}
    bool Apply() override {
        g_log.push_back(std::string("apply ") + name_);
        return works_;
    }
    void Revert() override { g_log.push_back(std::string("revert ") + name_); }

private:
    const char* name_;
    bool works_;
};

struct Step {
    const char* name;
    uint32_t flags;
    bool works;
};

std::vector<std::string> Commit(const std::vector<Step>& steps, bool* result) {
    g_log.clear();
    InActionList list;
    for (const Step& s : steps) list.LinkTail(new Fake(s.name, s.flags, s.works));
    *result = InCommit(&list);
    // The list must come back empty both when the actions are kept and when they are rolled back.
    EXPECT_TRUE(list.Empty());
    return g_log;
}

constexpr uint32_t A = InActionAllUsers, U = InActionCurrentUser, O = InActionOptional;

TEST(InCommit, EverythingAppliedIsKept) {
    bool ok = false;
    // The success of "lm" settles the scope on all users, so "cu" is passed over without a call,
    // while "dir" and "x" carry no scope and run regardless.
    EXPECT_EQ(Commit({{"dir", 0, true}, {"lm", A, true}, {"cu", U, true}, {"x", 0, true}}, &ok),
              (std::vector<std::string>{"apply dir", "apply lm", "apply x"}));
    EXPECT_TRUE(ok);
}

TEST(InCommit, FailedAllUsersActionSwitchesToTheCurrentUser) {
    bool ok = false;
    // "maker lm" fails while no scope is settled yet, which switches to the current user instead
    // of stopping. From there "path lm" and "menu lm" are skipped, and the unscoped "file" still
    // runs. The failed action is not reverted, as the log holds no revert line.
    EXPECT_EQ(Commit({{"dir", 0, true}, {"maker lm", A, false}, {"maker cu", U, true}, {"path lm", A, true},
                      {"path cu", U, true}, {"menu lm", A | O, true}, {"file", 0, true}},
                     &ok),
              (std::vector<std::string>{"apply dir", "apply maker lm", "apply maker cu", "apply path cu",
                                        "apply file"}));
    EXPECT_TRUE(ok);
    // A failed current-user action first chooses all users the same way.
    EXPECT_EQ(Commit({{"cu", U, false}, {"lm", A, true}, {"cu2", U, true}}, &ok),
              (std::vector<std::string>{"apply cu", "apply lm"}));
    EXPECT_TRUE(ok);
}

TEST(InCommit, AStopRollsBackInReverseWithinTheScope) {
    bool ok = true;
    // "opt" may fail without stopping the list, but "file" is not optional, so "after" is never
    // tried. Undoing starts with the failed action itself and includes the failed optional one;
    // "cu" is left out because its scope was never applied.
    EXPECT_EQ(Commit({{"dir", 0, true}, {"lm", A, true}, {"cu", U, true}, {"opt", O, false}, {"file", 0, false},
                      {"after", 0, true}},
                     &ok),
              (std::vector<std::string>{"apply dir", "apply lm", "apply opt", "apply file", "revert file",
                                        "revert opt", "revert lm", "revert dir"}));
    EXPECT_FALSE(ok);
    // Once the scope is chosen, a failed scoped action that is not optional stops it.
    EXPECT_EQ(Commit({{"lm", A, true}, {"lm2", A, false}}, &ok),
              (std::vector<std::string>{"apply lm", "apply lm2", "revert lm2", "revert lm"}));
    EXPECT_FALSE(ok);
}

// A temporary home for the registry, the menus and the game.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = getenv(name);
            // The value is copied because setenv may invalidate the pointer from getenv. The flag
            // tells an unset variable from an empty one, so TearDown can unset the former.
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        // The machine's menu entries are expected under the first folder of this list, which keeps
        // them inside the temporary home.
        setenv("XDG_DATA_DIRS", (root_ + "/share:/usr/share").c_str(), 1);
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        // Setting the texts a second time is a fatal error, so any earlier set has to be dropped
        // first.
        InResetForTest();
        // The order is the text index: the first entry is the title that also names keys and menu
        // folders, the last the message shown after removal. The array is static, so its address
        // stays valid after SetUp returns.
        static const char* const texts[InTextCount] = {
            "Velmora", "", "", "", "", "", "OK", "Cancel", "Games", "Web site", "Support",
            "https://example.net", "https://example.net/support", "%u %u", "Velmora has been removed."};
        InInstallInit(texts, OsGuid{});
        OsSetMessageBoxProc([](OsWindow, const char* text, const char* caption) {
            g_log.push_back(std::string(caption) + ": " + text);
        });
        g_log.clear();
    }
    void TearDown() override {
        OsSetMessageBoxProc(nullptr);
        InResetForTest();
        for (const Saved& s : saved_) {
            if (s.had) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }
    // Widens byte by byte, which is right for ASCII paths only.
    std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    // A file that cannot be opened reads as an empty string, so a comparison with expected content
    // fails instead of crashing.
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    // A key that cannot be opened gives the empty string, which the tests take as "nothing there".
    std::u16string Value(OsRegKey root, const char16_t* key, const char16_t* name) {
        OsRegKey k = OsRegOpenKey(root, key, OsRegRead);
        char16_t value[512] = u"";
        if (k) OsRegReadString(k, name, 512, value);
        OsRegCloseKey(k);
        return value;
    }
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
    TempDir temp_;
    std::string root_;
};

TEST_F(InstallTest, TheListInstallsForAllUsersWhenItCan) {
    const std::string target = root_ + "/games/Velmora/Velmora";
    InActionList list;
    // The size 5 is the length of "image" without its terminator.
    InBuildActions(&list, U16(target).c_str(), U16(target).c_str(), "image", 5);
    ASSERT_TRUE(InCommit(&list));
    EXPECT_EQ(Read(target), "image");
    EXPECT_EQ(Value(OsRegLocalMachine(), InGetProductKey(), u"Path"), U16(target));
    // Once an all-users action has worked, the current user's actions are skipped, so the path is
    // recorded under the machine root alone.
    EXPECT_EQ(Value(OsRegCurrentUser(), InGetProductKey(), u"Path"), u"");
    EXPECT_EQ(Value(OsRegLocalMachine(), u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora",
                    u"UninstallString"),
              U16("\"" + target + "\" -uninstall"));
    const std::string entry = Read(root_ + "/share/applications/Velmora/Velmora.desktop");
    EXPECT_NE(entry.find("Exec=\"" + target + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(Read(root_ + "/share/applications/Velmora/Web site.desktop").find("URL=https://example.net\n"),
              std::string::npos);
    // The current user's menu and desktop are the other scope's.
    EXPECT_FALSE(Exists(root_ + "/data/applications/Velmora/Velmora.desktop"));
    EXPECT_FALSE(Exists(root_ + "/Desktop/Velmora.desktop"));
}

TEST_F(InstallTest, UninstallRevertsOnlyTheScopeItFinds) {
    const std::string dir = root_ + "/games/Velmora";
    const std::string target = dir + "/Velmora";
    InActionList list;
    InBuildActions(&list, U16(target).c_str(), U16(target).c_str(), "image", 5);
    ASSERT_TRUE(InCommit(&list));
    // As if installed for the current user only: "Path" moves to the user's key, and
    // the user's menu entry exists beside the machine's.
    OsRegKey machine = OsRegOpenKey(OsRegLocalMachine(), InGetProductKey(), OsRegAllAccess);
    // Only "Path" is removed. The machine's uninstall entry and menu files remain, so the checks
    // below can show that they are left alone.
    OsRegDeleteValue(machine, u"Path");
    OsRegCloseKey(machine);
    OsRegKey user = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OsRegAllAccess);
    OsRegWriteString(user, u"Path", U16(target).c_str());
    OsRegCloseKey(user);
    // Empty files are enough here, since only their presence is checked. Three names in the folder
    // are the program's own, and notes.log is the one that must survive.
    std::system(("mkdir -p " + root_ + "/data/applications/Velmora && touch '" + root_ +
                 "/data/applications/Velmora/Velmora.desktop' '" + dir + "/Corvaine.log' '" + dir +
                 "/Velmora.dat' '" + dir + "/Velmora.tmp' '" + dir + "/notes.log'")
                    .c_str());

    InUninstall();
    EXPECT_FALSE(Exists(target));
    // The program's own files go; a log of the user's stays, and with it the folder.
    for (const char* gone : {"/Corvaine.log", "/Velmora.dat", "/Velmora.tmp"}) EXPECT_FALSE(Exists(dir + gone)) << gone;
    EXPECT_TRUE(Exists(dir + "/notes.log"));
    EXPECT_FALSE(Exists(root_ + "/data/applications/Velmora/Velmora.desktop"));
    EXPECT_EQ(Value(OsRegCurrentUser(), InGetProductKey(), u"Path"), u"");
    // The machine's entries belong to the other scope and stay.
    EXPECT_TRUE(Exists(root_ + "/share/applications/Velmora/Velmora.desktop"));
    EXPECT_EQ(Value(OsRegLocalMachine(), u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora",
                    u"DisplayName"),
              u"Velmora");
    EXPECT_EQ(g_log, (std::vector<std::string>{"Velmora: Velmora has been removed."}));
}

TEST_F(InstallTest, UninstallFoundUnderBothRootsRevertsBothScopes) {
    const std::string target = root_ + "/games/Velmora/Velmora";
    InActionList list;
    InBuildActions(&list, U16(target).c_str(), U16(target).c_str(), "image", 5);
    ASSERT_TRUE(InCommit(&list));
    // With the machine's "Path" still in place, this second one makes the installation show up
    // under both roots.
    OsRegKey user = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OsRegAllAccess);
    OsRegWriteString(user, u"Path", U16(target).c_str());
    OsRegCloseKey(user);
    InUninstall();
    // The skip rule with both bits would spare every scoped action; both scopes go.
    EXPECT_EQ(Value(OsRegLocalMachine(), InGetProductKey(), u"Path"), u"");
    EXPECT_EQ(Value(OsRegCurrentUser(), InGetProductKey(), u"Path"), u"");
    EXPECT_FALSE(Exists(root_ + "/share/applications/Velmora/Velmora.desktop"));
    EXPECT_FALSE(Exists(target));
}

// The running program, as the self-update sees it, and what it starts.
std::u16string g_running;
std::vector<std::string> g_started;
// Plays the running program: it reports g_running as its path, adds nothing to the list it is
// given, and records a start request as successful without starting a process.
const OsPatchHost kRunningHost = {
    [](char16_t* out, uint32_t size) { StrCopy(out, g_running.c_str(), size); },
    [](TArray<TArray<char>>*) {},
    [](const char* program, const char* const*) {
        g_started.push_back(program);
        return true;
    }};

TEST_F(InstallTest, InstallingOverTheRunningProgramWritesTheCopyBesideIt) {
    const std::string target = root_ + "/games/Velmora/Velmora";
    // The program must already exist as a file to count as installed over. The echo ends it with a
    // newline, hence "running\n" below.
    std::system(("mkdir -p " + root_ + "/games/Velmora && echo running > " + target).c_str());
    g_running = U16(target);
    g_started.clear();
    OsPatchSetHost(&kRunningHost);
    // The target equals the path the host reports as running, so the image goes to a ".tmp" file
    // beside it and that copy is started. The running file keeps its content, and the registry
    // names the final path, not the temporary one.
    EXPECT_EQ(InInstallTo("new image", 9, U16(target).c_str(), true), 1u);
    OsPatchRelease();
    OsPatchSetHost(nullptr);
    EXPECT_EQ(Read(target), "running\n");
    EXPECT_EQ(Read(target + ".tmp"), "new image");
    EXPECT_EQ(g_started, (std::vector<std::string>{target + ".tmp"}));
    EXPECT_EQ(Value(OsRegLocalMachine(), InGetProductKey(), u"Path"), U16(target));
}

}  // namespace
