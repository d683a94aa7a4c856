// The maintainer tools on bad and odd input: each answers --help on stdout, and every
// folder, empty, truncated or bit-flipped input ends with a message and a non-zero
// exit, never a crash and never a partial output file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ui/pregame/uifontranges.h"

namespace {

namespace fs = std::filesystem;

// Holds copies of both streams, so an earlier run stays readable after the next one overwrites the
// capture files.
struct ToolRun {
    int status;  // exit code, or -1 when a signal ended the tool
    std::string out, err;
};

// Runs `tool args` with stdout and stderr captured apart.
ToolRun RunTool(const std::string& tool, const std::string& args, const fs::path& scratch) {
    // The same two capture files are reused by each run in a scratch folder. The command line goes
    // through the shell unquoted, so tool, args and paths must hold no spaces or shell characters
    // beyond the intended separators.
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    const std::string command = tool + " " + args + " >" + out.string() + " 2>" + err.string();
    // system() returns a wait status, not the exit code: on Linux an exit code of 2 arrives here
    // as 512. The macros on the next line unpack it.
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, {}};
    std::ifstream o(out, std::ios::binary), e(err, std::ios::binary);
    run.out.assign(std::istreambuf_iterator<char>(o), {});
    run.err.assign(std::istreambuf_iterator<char>(e), {});
    return run;
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty also asks fs::exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are flushed
// before a tool is started on the file.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Gives each test a fresh directory that holds its inputs, the tool's outputs and the captured
// streams, so no test sees files of another.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vl_tools_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A crash report of a tool would land here, where the test can see it.
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    }
    // The files go away even when a test fails, which is why the checks print the captured stderr
    // in their messages.
    void TearDown() override { fs::remove_all(dir_); }

    // A refusal: a non-zero exit by the tool itself, a message naming the tool, no crash.
    void ExpectRefused(const ToolRun& run, const std::string& what) {
        // Greater than zero rules out two outcomes at once: 0, where the bad input was accepted,
        // and -1, where a signal ended the tool.
        EXPECT_GT(run.status, 0) << what << "\n" << run.err;
        // Only a colon is looked for, as in "tool: reason". Tests that care about the reason
        // search for its text themselves.
        EXPECT_NE(run.err.find(':'), std::string::npos) << what << ": no message";
        // A tool that reports its own crash and then exits with an ordinary non-zero code would
        // pass the status check, so the report's text is searched for as well.
        EXPECT_EQ(run.err.find("Crash report"), std::string::npos) << what << "\n" << run.err;
    }

    fs::path dir_;
};

TEST_F(ToolsTest, EveryToolAnswersHelpOnStdout) {
    for (const char* tool : {VLARCHIVE_PATH, VLSTRINGS_PATH, CRASHDUMP_PATH, FONTGEN_PATH}) {
        const ToolRun run = RunTool(tool, "--help", dir_);
        EXPECT_EQ(run.status, 0) << tool;
        EXPECT_NE(run.out.find("usage:"), std::string::npos) << tool;
        // Help is an answer and not an error, so even with exit code 0 nothing may appear on
        // stderr.
        EXPECT_TRUE(run.err.empty()) << tool << ": " << run.err;
    }
}

TEST_F(ToolsTest, ArchiveToolRefusesWhatIsNoArchiveAndSaysWhy) {
    const fs::path text = dir_ / "text.txt", empty = dir_ / "empty.dat", archive = dir_ / "a.dat";
    WriteFile(text, "hello\n");
    WriteFile(empty, "");
    // This archive is valid but has no streams. The add and extract cases below can therefore only
    // be refused for their other argument.
    ASSERT_EQ(RunTool(VLARCHIVE_PATH, "create " + archive.string(), dir_).status, 0);

    struct Case {
        std::string args, message;
    };
    // create is tried on a real archive and on a plain text file: both must be refused because the
    // path exists, whatever it contains.
    const Case cases[] = {
        {"list " + dir_.string(), "it is a folder"},
        {"list " + text.string(), "not a data archive"},
        {"list " + (dir_ / "missing.dat").string(), "no such file"},
        {"create " + archive.string(), "already exists"},
        {"create " + text.string(), "already exists"},
        {"add " + archive.string() + " 5 " + dir_.string(), "it is a folder"},
        {"add " + archive.string() + " 5 " + (dir_ / "missing").string(), "cannot read"},
        {"add " + archive.string() + " --list " + dir_.string(), "is a folder"},
        {"add " + archive.string() + " --dir " + text.string(), "is not a folder"},
        {"extract " + archive.string() + " 9 " + (dir_ / "out").string(), "no stream 9"},
        {"frobnicate " + archive.string(), "unknown command"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(VLARCHIVE_PATH, c.args, dir_);
        ExpectRefused(run, c.args);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    }
    EXPECT_EQ(ReadFile(text), "hello\n");  // create refused: the file is untouched
    // Stream 9 was never added, so the failed extract must not have left its output file behind,
    // not even an empty one.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(ToolsTest, ArchiveToolAddsAFolderAndAList) {
    const fs::path archive = dir_ / "a.dat", content = dir_ / "content";
    fs::create_directory(content);
    // The file name carries the id: 7.txt becomes stream 7, and 8:2.bin becomes id 8, stream 2.
    WriteFile(content / "7.txt", "seven");
    WriteFile(content / "8:2.bin", "eight, stream two");
    // The list mixes a comment, a blank line and a double space, all of which must be accepted.
    // RunTool does not change the working directory, so content/7.txt is found only if paths are
    // taken relative to the list file.
    WriteFile(dir_ / "list.txt", "# id file\n12 content/7.txt\n\n13:1  content/8:2.bin\n");
    ASSERT_EQ(RunTool(VLARCHIVE_PATH, "create " + archive.string(), dir_).status, 0);
    ASSERT_EQ(RunTool(VLARCHIVE_PATH, "add " + archive.string() + " --dir " + content.string(), dir_).status, 0);
    ASSERT_EQ(RunTool(VLARCHIVE_PATH, "add " + archive.string() + " --list " + (dir_ / "list.txt").string(), dir_)
                  .status,
              0);
    // One extract call takes several pairs of id and output path. Ids 7 and 8:2 came from the
    // folder, 12 and 13:1 from the list, so this also shows that the second add kept the first
    // one's streams.
    const ToolRun extract = RunTool(VLARCHIVE_PATH,
                                "extract " + archive.string() + " 7 " + (dir_ / "o7").string() + " 8:2 " +
                                    (dir_ / "o8").string() + " 12 " + (dir_ / "o12").string() + " 13:1 " +
                                    (dir_ / "o13").string(),
                                dir_);
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(ReadFile(dir_ / "o7"), "seven");
    EXPECT_EQ(ReadFile(dir_ / "o8"), "eight, stream two");
    EXPECT_EQ(ReadFile(dir_ / "o12"), "seven");
    EXPECT_EQ(ReadFile(dir_ / "o13"), "eight, stream two");

    // The same folder was accepted above, so this one name is the only possible cause of the
    // refusal.
    WriteFile(content / "notes.txt", "not an id");
    const ToolRun badName = RunTool(VLARCHIVE_PATH, "add " + archive.string() + " --dir " + content.string(), dir_);
    ExpectRefused(badName, "folder with a file not named by id");
    WriteFile(dir_ / "bad.txt", "12\n");
    const ToolRun badList = RunTool(VLARCHIVE_PATH, "add " + archive.string() + " --list " + (dir_ / "bad.txt").string(),
                                dir_);
    ExpectRefused(badList, "list line without a file");
    EXPECT_NE(badList.err.find("line 1"), std::string::npos) << badList.err;
}

// Damage anywhere in an archive: every command either works or refuses with a message;
// an extract that fails leaves no file behind.
TEST_F(ToolsTest, ArchiveToolSurvivesDamagedArchives) {
    const fs::path archive = dir_ / "a.dat", input = dir_ / "in.bin";
    std::string noise(6000, 0);
    std::mt19937 rng(5);
    for (char& c : noise) c = char(rng() % 16);  // compressible, so a flip breaks expansion
    WriteFile(input, noise);
    ASSERT_EQ(RunTool(VLARCHIVE_PATH, "create " + archive.string(), dir_).status, 0);
    ASSERT_EQ(RunTool(VLARCHIVE_PATH, "add " + archive.string() + " 3 " + input.string(), dir_).status, 0);
    // Each round damages a new copy of these bytes, so damage does not pile up from round to
    // round.
    const std::string good = ReadFile(archive);

    const fs::path out = dir_ / "out.bin";
    bool sawDamage = false;
    // Rounds 0, 3, 6 and 9 truncate and the other eight flip bits. The flip count is 1 + round %
    // 4, so round 7 makes four flips and round 8 makes one.
    for (int round = 0; round < 12; ++round) {
        std::string bytes = good;
        // The new length lies between 0 and size - 1, so at least one byte is lost and an empty
        // file is possible.
        if (round % 3 == 0) bytes.resize(rng() % bytes.size());  // truncated
        else
            for (int flips = 0; flips < 1 + round % 4; ++flips) bytes[rng() % bytes.size()] ^= char(1 << (rng() % 8));
        WriteFile(archive, bytes);
        // An output left by an earlier successful round would otherwise look like a partial file
        // from this one.
        fs::remove(out);
        const ToolRun run = RunTool(VLARCHIVE_PATH, "extract " + archive.string() + " 3 " + out.string(), dir_);
        ASSERT_GE(run.status, 0) << "round " << round << ": ended by a signal\n" << run.err;
        EXPECT_EQ(run.err.find("Crash report"), std::string::npos) << run.err;
        if (run.status == 0) {
            // A flip may land where extraction does not depend on it, so success is allowed, but
            // only with the complete original content. Wrong bytes with exit code 0 fail here.
            EXPECT_EQ(ReadFile(out), noise) << "round " << round;
        } else {
            EXPECT_FALSE(fs::exists(out)) << "round " << round << ": a partial file was left";
            EXPECT_FALSE(run.err.empty());
            // Damage may be refused with other words, so the phrase is required once over all
            // rounds and not in each.
            sawDamage |= run.err.find("is damaged") != std::string::npos;
        }
        for (const char* command : {"list", "check"}) {
            const ToolRun other = RunTool(VLARCHIVE_PATH, std::string(command) + " " + archive.string(), dir_);
            EXPECT_GE(other.status, 0) << command << " round " << round;
            EXPECT_EQ(other.err.find("Crash report"), std::string::npos) << other.err;
        }
    }
    EXPECT_TRUE(sawDamage);
}

TEST_F(ToolsTest, StringToolRefusesFoldersAndTextThatIsNotUtf8) {
    const fs::path out = dir_ / "strings.bin";
    struct Case {
        std::string list;  // empty: the folder itself
        std::string message;
    };
    // The bad bytes are a lead byte without its continuation, an overlong form, an encoded
    // surrogate (ED A0 80 would be U+D800) and a three-byte character cut off by the end of the
    // file. The first list has a good line, so the reported number must be 2.
    const Case cases[] = {
        {"", "is a folder"},
        {"fine\n\xC3\x28 broken\n", "line 2 is not UTF-8"},
        {"\xE0\x80\x80 overlong\n", "line 1 is not UTF-8"},
        {"\xED\xA0\x80 surrogate\n", "line 1 is not UTF-8"},
        {"cut \xE2\x82", "line 1 is not UTF-8"},
    };
    for (const Case& c : cases) {
        std::string listPath = dir_.string();
        if (!c.list.empty()) {
            listPath = (dir_ / "list.txt").string();
            WriteFile(listPath, c.list);
        }
        const ToolRun run = RunTool(VLSTRINGS_PATH, "16 " + listPath + " " + out.string(), dir_);
        ExpectRefused(run, c.message);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
    // Two-byte and three-byte characters are accepted with the same arguments as above, which
    // shows that the refusals came from the list's content.
    WriteFile(dir_ / "list.txt", "caf\xC3\xA9\n\xE2\x82\xAC\n");
    EXPECT_EQ(RunTool(VLSTRINGS_PATH, "16 " + (dir_ / "list.txt").string() + " " + out.string(), dir_).status, 0);
}

TEST_F(ToolsTest, DumpReaderRefusesWhatIsNoDump) {
    const fs::path empty = dir_ / "empty.dmp", noise = dir_ / "noise.dmp";
    WriteFile(empty, "");
    std::string bytes(4096, 0);
    std::mt19937 rng(9);
    for (char& c : bytes) c = char(rng());
    WriteFile(noise, bytes);
    const std::string cases[] = {dir_.string(), empty.string(), noise.string(), (dir_ / "missing.dmp").string(),
                                 "--bogus " + empty.string(), empty.string() + " " + noise.string()};
    for (const std::string& args : cases) ExpectRefused(RunTool(CRASHDUMP_PATH, args, dir_), args);
}

// The font writer checks every stream it writes by decoding it again; its range file
// of the built-in codes is byte for byte the checked-in built-in font.
TEST_F(ToolsTest, FontWriterRangeEqualsTheBuiltInFontAndRefusesBadArguments) {
    const fs::path range = dir_ / "ascii.fnt";
    const ToolRun run = RunTool(FONTGEN_PATH, "range 33 127 " + range.string(), dir_);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string inc = ReadFile(FONTGEN_BUILTIN_INC);
    std::string builtin;
    // The search starts at the first brace so that hex text before the array is not taken as data.
    // Each 0x plus two digits gives one byte, and stepping by 4 moves past it: 0x1F adds the value
    // 31.
    for (size_t at = inc.find('{'); (at = inc.find("0x", at)) != std::string::npos; at += 4)
        builtin += char(std::stoi(inc.substr(at + 2, 2), nullptr, 16));
    EXPECT_EQ(ReadFile(range), builtin);
    // The interface's range files: one per range, its glyph streams checked as written.
    const fs::path scripts = dir_ / "scripts";
    fs::create_directories(scripts);
    const ToolRun all = RunTool(FONTGEN_PATH, "scripts " + scripts.string(), dir_);
    ASSERT_EQ(all.status, 0) << all.err;
    // Both ends of a range are included, so 100 to 109 needs at least 10 bytes, one per character.
    // A missing file reads as empty and fails too.
    for (const UiFontRangeFile& r : UiFontRangeFiles)
        EXPECT_GE(ReadFile(scripts / (std::to_string(r.fileId) + ".bin")).size(), r.last - r.first + 1) << r.fileId;
    const std::vector<std::string> bad = {"scripts", "scripts " + (dir_ / "no" / "such").string(), "range 0 5 " + range.string(), "range 9 9 " + range.string(), "bogus x",
                                   "--pixels 1 builtin " + range.string(), "--font /nonexistent builtin x",
                                   "range 33 40 " + (dir_ / "no" / "such").string()};
    for (const std::string& args : bad) ExpectRefused(RunTool(FONTGEN_PATH, args, dir_), args);
}

}  // namespace
