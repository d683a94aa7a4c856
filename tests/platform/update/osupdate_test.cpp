// Self-update in a temporary folder, the process played by a host that records the
// programs it would start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "platform/os/osfile.h"
#include "platform/update/osupdate.h"
#include "support/fatal.h"
#include "support/tempdir.h"

namespace {

// Stands in for the running process. The tests set the program path and arguments that the update
// code sees and read back each start it asked for, one list of arguments per start.
struct FakeProcess {
    std::u16string program;
    std::vector<std::string> arguments;
    std::vector<std::vector<std::string>> started;
    bool spawnWorks = true;
};
// The host functions take no context argument, so they reach the current test's process through
// this pointer. It has to be set before the update code calls them.
FakeProcess* g_process;

void ProgramPath(char16_t* out, uint32_t size) { StrCopy(out, g_process->program.c_str(), size); }
void Arguments(TArray<TArray<char>>* out) {
    for (const std::string& a : g_process->arguments) {
        TArray<char> copy;
        for (char c : a) copy.Add(c);
        // The array holds raw characters, so the terminator has to be added by hand.
        copy.Add(0);
        out->Add(std::move(copy));
    }
}
// The argument list ends with a null pointer. The start is recorded even when it is made to fail,
// so a test can see attempts as well as successes.
bool Spawn(const char*, const char* const* argv) {
    std::vector<std::string> line;
    for (; *argv; ++argv) line.push_back(*argv);
    g_process->started.push_back(line);
    return g_process->spawnWorks;
}
const OsPatchHost kHost = {&ProgramPath, &Arguments, &Spawn};

// Each byte becomes one UTF-16 unit, which is right only for ASCII paths.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class OsPatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path;
        const char* old = getenv("XDG_RUNTIME_DIR");
        // Remembers whether the variable existed, because an unset variable and an empty one must
        // be restored differently.
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        g_process = &process_;
        process_.program = U(dir_ + "/Velmora");
        process_.arguments = {"-fps", "60"};
        OsPatchSetHost(&kHost);
    }
    void TearDown() override {
        // The release comes first, while the host is still in place and the temporary folder still
        // exists.
        OsPatchRelease();
        OsPatchSetHost(nullptr);
        if (hadOld_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }
    std::string File(const std::string& name) { return dir_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, so tests that must tell the two apart ask Exists as
    // well.
    std::string Read(const std::string& name) {
        std::ifstream in(File(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Exists(const std::string& name) { return access(File(name).c_str(), F_OK) == 0; }

    TempDir temp_;

    std::string dir_, old_;
    bool hadOld_ = false;
    FakeProcess process_;
};

// One object plays three processes in turn: the old program, the temporary copy and the new
// program. Changing process_.program switches the role, and OsPatchRelease marks the end of the
// role before it.
TEST_F(OsPatchTest, HandOverRunsThroughTheCopyToTheProgram) {
    Write("Velmora", "old program");
    // The running program writes the copy and starts it, checking its archive.
    OsPatchRun("new program", 11, U(File("Velmora")).c_str(), true);
    OsPatchRelease();
    EXPECT_EQ(Read("Velmora.tmp"), "new program");
    ASSERT_EQ(process_.started.size(), 1u);
    // The final true adds -image after the program's own arguments; the second start below goes
    // without it.
    EXPECT_EQ(process_.started[0], (std::vector<std::string>{File("Velmora.tmp"), "-fps", "60", "-image"}));

    // The copy writes itself over the program's name and starts it.
    process_.program = U(File("Velmora.tmp"));
    // Zero tells the caller that another program has taken over, while 1 lets it carry on as the
    // program itself.
    EXPECT_EQ(OsPatchCheck(), 0u);
    OsPatchRelease();
    EXPECT_EQ(Read("Velmora"), "new program");
    ASSERT_EQ(process_.started.size(), 2u);
    EXPECT_EQ(process_.started[1], (std::vector<std::string>{File("Velmora"), "-fps", "60"}));

    // The program empties the copy and deletes numbered leftovers up to the first gap.
    process_.program = U(File("Velmora"));
    Write("Velmora.000", "a");
    Write("Velmora.001", "b");
    Write("Velmora.003", "d");
    EXPECT_EQ(OsPatchCheck(), 1u);
    // The copy is cut to nothing but not deleted, so both its existence and its length are
    // checked.
    EXPECT_TRUE(Exists("Velmora.tmp"));
    EXPECT_EQ(Read("Velmora.tmp"), "");
    EXPECT_FALSE(Exists("Velmora.000"));
    EXPECT_FALSE(Exists("Velmora.001"));
    // Number 002 is missing, so the search ends there and 003 is never reached.
    EXPECT_TRUE(Exists("Velmora.003"));
    EXPECT_EQ(process_.started.size(), 2u);
}

// Programs here have no extension: a dotted name is the program itself, never an
// update copy that would write itself beside itself and start that.
TEST_F(OsPatchTest, OnlyAnUpdateCopyHandsOver) {
    // The plain name has to come last: during the first two rounds no file called Velmora exists,
    // so reading it gives an empty string unless the check wrote one.
    for (const char* name : {"Velmora.bin", "Velmora.AppImage", "Velmora"}) {
        SCOPED_TRACE(name);
        Write(name, "program");
        process_.program = U(File(name));
        EXPECT_EQ(OsPatchCheck(), 1u);
        EXPECT_TRUE(process_.started.empty());
        EXPECT_EQ(Read("Velmora"), std::string(name) == "Velmora" ? "program" : "") << "nothing written over";
    }
    // The extension is matched without regard to case, so .TMP hands over just as .tmp does.
    Write("Velmora.TMP", "update");
    process_.program = U(File("Velmora.TMP"));
    EXPECT_EQ(OsPatchCheck(), 0u);
    EXPECT_EQ(Read("Velmora"), "update");
}

TEST_F(OsPatchTest, LockedCopyMovesAsideToTheFirstNumber) {
    Write("Velmora.tmp", "running copy");
    Write("Velmora.000", "stale");
    // The running copy holds its file without sharing.
    const int held = OsCreateFile(U(File("Velmora.tmp")).c_str(), OsAccessRead, 0, OsOpenExisting);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(OsPatch(U(File("Velmora.tmp")).c_str(), "fresh", 5, 0));
    OsCloseFile(held);
    EXPECT_EQ(Read("Velmora.tmp"), "fresh");
    // The first number is reused: the stale 000 is replaced by the file that was moved aside, and
    // the old contents survive there.
    EXPECT_EQ(Read("Velmora.000"), "running copy");
}

TEST_F(OsPatchTest, WritesInPiecesAndSetsTheEnd) {
    // The old file is 50000 bytes longer than the image, so the comparison fails unless the end is
    // moved back to 150000.
    Write("big", std::string(200000, 'x'));
    std::string image(150000, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = char(i * 7);
    EXPECT_TRUE(OsPatch(U(File("big")).c_str(), image.data(), uint32_t(image.size()), 0));
    EXPECT_EQ(Read("big"), image);
    // A null image is allowed when its size is 0 and leaves an empty file.
    EXPECT_TRUE(OsPatch(U(File("big")).c_str(), nullptr, 0, 0));
    EXPECT_EQ(Read("big"), "");
    TArray<uint8_t> back;
    // Reading an empty file succeeds with a count of 0, so emptiness is not reported as a failure.
    EXPECT_TRUE(OsPatchReadFile(U(File("big")).c_str(), &back));
    EXPECT_EQ(back.Count(), 0u);
}

TEST_F(OsPatchTest, WithoutArgumentsOnlyThePathIsStarted) {
    // The path is passed as the first argument in any case, so the started lists are never empty.
    process_.arguments.clear();
    Write("Velmora", "x");
    EXPECT_TRUE(OsPatchLaunch(U(File("Velmora")).c_str(), false));
    EXPECT_TRUE(OsPatchLaunch(U(File("Velmora")).c_str(), true));
    EXPECT_EQ(process_.started[0], (std::vector<std::string>{File("Velmora")}));
    EXPECT_EQ(process_.started[1], (std::vector<std::string>{File("Velmora"), "-image"}));
}

TEST_F(OsPatchTest, UnwritableOrUnstartableCopiesStopTheUpdate) {
    // A file system that takes no new files, even from the administrator.
    EXPECT_FATAL(OsPatchRun("x", 1, u"/sys/kernel/notes", false), nullptr);
    try {
        // The catcher turns the fatal check into an exception, so the message can be examined in
        // parts: its fixed beginning and the name of the copy.
        ScopedFatalCatcher catcher;
        OsPatchRun("x", 1, u"/sys/kernel/notes", false);
    } catch (const EdAssertFailure& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("Unable to write patch file '", 0), 0u) << failure.what();
        EXPECT_NE(std::string(failure.what()).find("notes.tmp'"), std::string::npos) << failure.what();
    }
    // Ends the failed run before the next one begins in the same process.
    OsPatchRelease();
    Write("Velmora", "x");
    process_.spawnWorks = false;
    try {
        ScopedFatalCatcher catcher;
        OsPatchRun("new", 3, U(File("Velmora")).c_str(), false);
        // Reached only when the run returns normally, which would mean that a failed start went
        // unnoticed.
        ADD_FAILURE() << "no fatal check";
    } catch (const EdAssertFailure& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("Unable to execute patch file '", 0), 0u) << failure.what();
    }
    // The copy is written before it is started, so it stays on disk when the start fails.
    EXPECT_EQ(Read("Velmora.tmp"), "new");
}

}  // namespace
