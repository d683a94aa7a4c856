// Every maintainer tool against the mistakes a new user makes: no arguments, --help,
// missing, folder, empty, garbage, truncated and over-size (a 2 GiB sparse file)
// inputs, outputs on a full disk, a read-only folder, a size limit and a standard
// output that refuses its bytes. A refusal is one line on standard error naming the
// tool, a non-zero exit by the tool itself, and the folder exactly as it was: nothing
// created, nothing changed.
//
// The full disk and the read-only folder are small tmpfs mounts made in a user and
// mount namespace (unshare -Urm), which needs no privileges where the kernel allows
// such namespaces. Where it does not, the full disk is played by a file size limit
// (ulimit -f, a real refusal by the kernel) and the read-only folder by a folder
// without write permission, unless the tests run as root, whom that cannot stop:
// those rows are then skipped and named.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// How a row's command meets the disk.
enum class Disk {
    Plain,      // the fixture folder as it is
    Full,       // a tmpfs whose every block is taken
    NearlyFull, // a tmpfs with 32 KiB left: room for a copy of the archive, not for more
    ReadOnly,   // a tmpfs mounted read-only
    SizeLimit,  // ulimit -f 8: files may not grow past 8 KiB
    NoGrowth,   // ulimit -f 0: no file may grow at all (a full disk without a mount)
    StdoutFull  // the standard output is /dev/full
};

struct Row {
    const char* tool;    // a key of Tools()
    const char* plays;   // what the row plays
    std::string args;    // run in the working folder; {H} is the folder of the huge file
    Disk disk;
    bool ok;             // success (exit 0, the fragment on stdout) or a refusal
    const char* says;    // on stdout for success, on stderr for a refusal
    const char* creates = "";  // a success's output file
};

struct Tool {
    const char* key;
    std::string command;
};

// The interpreter itself: a version manager's shim in front of it costs more than
// the tool's whole run.
std::string Python() {
    static const std::string path = [] {
        std::string found;
        if (std::FILE* pipe = popen(VL_PYTHON " -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
            char line[4096];
            if (std::fgets(line, sizeof line, pipe)) found = line;
            pclose(pipe);
        }
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
        return found.empty() ? std::string(VL_PYTHON) : found;
    }();
    return path;
}

const std::vector<Tool>& Tools() {
    static const std::vector<Tool> tools = {
        {"vlarchive", VLARCHIVE_PATH},
        {"vlstrings", VLSTRINGS_PATH},
        {"crashdump", CRASHDUMP_PATH},
        {"splashimg", SPLASHIMG_PATH},
        {"constgen", Python() + " " + VL_SOURCE_DIR + "/tools/constgen.py"},
        {"bench", std::string(VL_SOURCE_DIR) + "/tools/bench"},
        {"fuzz", std::string(VL_SOURCE_DIR) + "/tools/fuzz"},
    };
    return tools;
}

std::string CommandOf(const char* key) {
    for (const Tool& tool : Tools())
        if (std::strcmp(tool.key, key) == 0) return tool.command;
    ADD_FAILURE() << "no tool " << key;
    return "false";
}

struct Outcome {
    int status = -1;  // the tool's exit status; 128 + n for a signal
    std::string out, err, before, after;
    bool staged = false;  // the folder, mount and limits were set up
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

class ToolMistakesTest : public ::testing::Test {
protected:
    // The fixtures are made once: a small archive, its cut copies, lists, dumps and a
    // constant table, and apart from them (never copied into a small mount) the huge file.
    static void SetUpTestSuite() {
        root_ = new TempDir;
        const std::string fixtures = root_->Native("fixtures"), huge = root_->Native("huge");
        fs::create_directories(fixtures + "/folder");
        fs::create_directories(huge);
        std::mt19937 rng(128);
        std::string noise(200 * 1024, 0);
        for (char& c : noise) c = char(rng());
        WriteWholeFile(fixtures + "/r.bin", noise);
        WriteWholeFile(fixtures + "/garbage", noise.substr(0, 4096));
        WriteWholeFile(fixtures + "/empty", "");
        WriteWholeFile(fixtures + "/zeros", std::string(1024, '\0'));
        WriteWholeFile(fixtures + "/h.txt", "hello, archive");
        WriteWholeFile(fixtures + "/list.txt", "one\ntwo\n");
        WriteWholeFile(fixtures + "/cut.txt", "fine\ncut \xE2\x82");
        std::string longLines;
        for (int i = 0; i < 4; ++i) longLines += std::string(4000, char('w' + i)) + "\n";
        WriteWholeFile(fixtures + "/long.txt", longLines);
        WriteWholeFile(fixtures + "/old.bin", "the previous output");
        WriteWholeFile(fixtures + "/old.inc", "// the previous output\n");

        const std::string archive = fixtures + "/a.dat";
        const std::string make = std::string(VLARCHIVE_PATH) + " create " + archive + " && " + VLARCHIVE_PATH +
                                 " add " + archive + " 5 " + fixtures + "/h.txt 6 " + fixtures + "/list.txt 7 " +
                                 fixtures + "/h.txt >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const std::string bytes = ReadWholeFile(archive);
        WriteWholeFile(fixtures + "/half.dat", bytes.substr(0, bytes.size() / 2));
        WriteWholeFile(fixtures + "/k1000.dat", bytes.substr(0, 1000));

        // A dump: the header and one module-map record; its cut copy ends inside the record.
        std::string dump(32, '\0');
        const uint32_t magic = 0x44434C56, kind = 1, records = 1, type = 2;
        const uint16_t version = 1, headerBytes = 32;
        const std::string maps = "00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/velmora\n";
        std::memcpy(&dump[0], &magic, 4);
        std::memcpy(&dump[4], &version, 2);
        std::memcpy(&dump[6], &headerBytes, 2);
        std::memcpy(&dump[8], &kind, 4);
        std::memcpy(&dump[28], &records, 4);
        std::string record(8, '\0');
        const uint32_t payload = uint32_t(maps.size());
        std::memcpy(&record[0], &type, 4);
        std::memcpy(&record[4], &payload, 4);
        record += maps;
        record.resize((record.size() + 7) / 8 * 8, '\0');
        WriteWholeFile(fixtures + "/dump.dmp", dump + record);
        WriteWholeFile(fixtures + "/cut.dmp", dump + record.substr(0, 20));

        // A constant table of 400 rows (some 20 KiB of output) and its cut shape.
        const std::string shape =
            "{\"type\": \"Row\", \"array\": \"kRows\", \"rows\": 400,\n"
            " \"fields\": [{\"name\": \"value\", \"type\": \"u32\"}, {\"name\": \"weight\", \"type\": \"f32\"}]}\n";
        std::string rows = "row,value,weight,given\n";
        for (int i = 0; i < 400; ++i) rows += std::to_string(i) + "," + std::to_string(i * 7) + ",0.5,\n";
        WriteWholeFile(fixtures + "/t.json", shape);
        WriteWholeFile(fixtures + "/t.csv", rows);
        WriteWholeFile(fixtures + "/cut.json", shape.substr(0, shape.size() / 2));
        WriteWholeFile(fixtures + "/cut.csv", rows);

        // Over the limit of every tool, and sparse: nothing is written, nothing may be read.
        WriteWholeFile(huge + "/big", "");
        ASSERT_EQ(truncate((huge + "/big").c_str(), (2ll << 30) + 1), 0);

        namespaces_ = std::system("unshare -Urm true >/dev/null 2>&1") == 0;
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }

    // Runs the row in its own copy of the fixtures (on a mount of its own for the disk
    // rows) and takes the folder's listing and checksums before and after the command.
    // Any thread.
    static Outcome Play(const Row& row, Disk disk) {
        TempDir scratch;
        const std::string fixtures = root_->Native("fixtures");
        const std::string work = scratch.Native("work");
        fs::create_directories(work);
        const std::string snap =
            "snap() { ls -A; cksum -- * .[!.]* 2>/dev/null; true; }\n";
        const std::string run = CommandOf(row.tool) + " " + Replace(row.args, "{H}", root_->Native("huge"));
        const std::string out = Quote(scratch.Native("out")), err = Quote(scratch.Native("err")),
                          status = Quote(scratch.Native("status"));
        std::string command;
        if (disk == Disk::SizeLimit || disk == Disk::NoGrowth) {
            // The limit binds every file the tool writes, so its messages leave by pipes.
            const char* blocks = disk == Disk::NoGrowth ? "0" : "8";
            command = std::string("( ( ulimit -f ") + blocks + "; exec " + run + " ) 2>&1 >&3 3>&- | cat >" + err +
                      "; echo ${PIPESTATUS[0]} >" + status + " ) 3>&1 | cat >" + out;
        } else {
            command = run + (disk == Disk::StdoutFull ? " >/dev/full" : " >" + out) + " 2>" + err + "\necho $? >" +
                      status;
        }
        std::string script = "set -u\n" + snap + "W=" + Quote(work) + "\n";
        const bool mounted =
            namespaces_ && (disk == Disk::Full || disk == Disk::NearlyFull || disk == Disk::ReadOnly);
        if (mounted)
            script += "mount -t tmpfs -o size=512k tmpfs \"$W\" || exit 90\n";
        script += "cp -a " + Quote(fixtures) + "/. \"$W\"/ || exit 91\ncd \"$W\"\n";
        if (disk == Disk::Full) script += "head -c 64M /dev/zero >.fill 2>/dev/null\n";
        if (disk == Disk::NearlyFull)
            script += "head -c $(( $(df --output=avail -B1 . | tail -n 1) - 32768 )) /dev/zero >.fill || exit 93\n";
        if (disk == Disk::ReadOnly)
            script += namespaces_ ? "mount -o remount,ro \"$W\" || exit 92\n" : "chmod a-w \"$W\"\n";
        script += "snap >" + Quote(scratch.Native("before")) + "\n" + command + "\nsnap >" +
                  Quote(scratch.Native("after")) + "\n";
        if (disk == Disk::ReadOnly && !namespaces_) script += "chmod u+w \"$W\"\n";
        WriteWholeFile(scratch.Native("play.sh"), script);
        const std::string shell =
            (mounted ? "unshare -Urm bash " : "bash ") + Quote(scratch.Native("play.sh"));
        const int shellStatus = std::system(shell.c_str());
        Outcome outcome;
        outcome.staged = WIFEXITED(shellStatus) && WEXITSTATUS(shellStatus) < 90;
        const std::string code = ReadWholeFile(scratch.Native("status"));
        outcome.status = code.empty() ? -1 : std::stoi(code);
        outcome.out = ReadWholeFile(scratch.Native("out"));
        outcome.err = ReadWholeFile(scratch.Native("err"));
        outcome.before = ReadWholeFile(scratch.Native("before"));
        outcome.after = ReadWholeFile(scratch.Native("after"));
        return outcome;
    }

    static TempDir* root_;
    static bool namespaces_;
};

TempDir* ToolMistakesTest::root_ = nullptr;
bool ToolMistakesTest::namespaces_ = false;

const char kLimit[] = "an archive stream holds at most 2147418112 bytes";

const Row kRows[] = {
    // vlarchive
    {"vlarchive", "no arguments", "", Disk::Plain, false, "no command given"},
    {"vlarchive", "--help", "--help", Disk::Plain, true, "usage: vlarchive"},
    {"vlarchive", "missing", "list missing.dat", Disk::Plain, false, "cannot open missing.dat: no such file"},
    {"vlarchive", "folder", "list folder", Disk::Plain, false, "cannot open folder: it is a folder"},
    {"vlarchive", "empty", "list empty", Disk::Plain, false, "cannot open empty: not a data archive"},
    {"vlarchive", "garbage", "check garbage", Disk::Plain, false, "cannot open garbage: not a data archive"},
    {"vlarchive", "truncated to half", "check half.dat", Disk::Plain, false, "half.dat is cut short"},
    {"vlarchive", "truncated to 1000 bytes", "check k1000.dat", Disk::Plain, false,
     "its table lies past the end, so every stream it listed is lost"},
    {"vlarchive", "truncated, listed", "list half.dat", Disk::Plain, false, "half.dat is cut short"},
    {"vlarchive", "over-size input", "add new.dat 9 {H}/big", Disk::Plain, false, kLimit},
    {"vlarchive", "over-size into an archive", "add a.dat 9 h.txt 10 {H}/big", Disk::Plain, false, kLimit},
    {"vlarchive", "missing input", "add a.dat 9 nothing.bin", Disk::Plain, false, "cannot read nothing.bin"},
    {"vlarchive", "full disk, existing", "add a.dat 9 r.bin", Disk::Full, false,
     "cannot write a.dat: the disk is full"},
    {"vlarchive", "full disk while storing", "add a.dat 9 r.bin", Disk::NearlyFull, false,
     "cannot write a.dat: the disk is full (no space left on device); the archive was left as it was"},
    {"vlarchive", "full disk, new", "add new.dat 9 h.txt", Disk::Full, false,
     "cannot write new.dat: the disk is full (no space left on device); no archive was made"},
    {"vlarchive", "full disk, create", "create c.dat", Disk::Full, false, "cannot write c.dat: the disk is full"},
    {"vlarchive", "full disk, extract", "extract a.dat 6 out.bin", Disk::Full, false,
     "cannot write out.bin: the disk is full"},
    {"vlarchive", "size limit, existing", "add a.dat 9 r.bin", Disk::SizeLimit, false,
     "cannot write a.dat: the file size limit was reached (ulimit -f); the archive was left as it was"},
    {"vlarchive", "size limit, new", "add new.dat 9 r.bin", Disk::SizeLimit, false,
     "cannot write new.dat: the file size limit was reached (ulimit -f); no archive was made"},
    {"vlarchive", "read-only folder", "add a.dat 9 h.txt", Disk::ReadOnly, false, "cannot write a.dat: "},
    {"vlarchive", "read-only, create", "create c.dat", Disk::ReadOnly, false, "cannot write c.dat: "},
    {"vlarchive", "stdout full", "list a.dat", Disk::StdoutFull, false, "cannot write the standard output"},
    {"vlarchive", "an archive that works", "add a.dat 9 r.bin", Disk::Plain, true, "1 file stored", "a.dat"},
    // vlstrings
    {"vlstrings", "no arguments", "", Disk::Plain, false, "usage: vlstrings"},
    {"vlstrings", "--help", "--help", Disk::Plain, true, "usage: vlstrings"},
    {"vlstrings", "missing", "16 missing.txt out.bin", Disk::Plain, false, "cannot read missing.txt: no such file"},
    {"vlstrings", "folder", "16 folder out.bin", Disk::Plain, false, "folder is a folder"},
    {"vlstrings", "empty", "16 empty out.bin", Disk::Plain, true, "", "out.bin"},
    {"vlstrings", "garbage", "16 garbage out.bin", Disk::Plain, false, "garbage line"},
    {"vlstrings", "NUL bytes", "16 zeros out.bin", Disk::Plain, false, "holds a NUL byte"},
    {"vlstrings", "truncated", "16 cut.txt out.bin", Disk::Plain, false, "cut.txt line 2 is not UTF-8"},
    {"vlstrings", "over-size", "16 {H}/big out.bin", Disk::Plain, false, "it is 2147483649 bytes, more than"},
    {"vlstrings", "output a folder", "16 list.txt folder", Disk::Plain, false, "cannot write folder: it is a folder"},
    {"vlstrings", "output a device", "16 list.txt /dev/full", Disk::Plain, false, "not a regular file"},
    {"vlstrings", "full disk", "16 list.txt old.bin", Disk::Full, false, "cannot write old.bin: the disk is full"},
    {"vlstrings", "size limit", "16 long.txt old.bin", Disk::SizeLimit, false,
     "cannot write old.bin: the file size limit"},
    {"vlstrings", "read-only folder", "16 list.txt old.bin", Disk::ReadOnly, false, "cannot write old.bin: "},
    {"vlstrings", "stdout full", "--help", Disk::StdoutFull, false, "cannot write the standard output"},
    // crashdump
    {"crashdump", "no arguments", "", Disk::Plain, false, "usage: crashdump"},
    {"crashdump", "--help", "--help", Disk::Plain, true, "usage: crashdump"},
    {"crashdump", "missing", "missing.dmp", Disk::Plain, false, "cannot read missing.dmp: no such file"},
    {"crashdump", "folder", "folder", Disk::Plain, false, "cannot read folder: it is a folder"},
    {"crashdump", "empty", "empty", Disk::Plain, false, "empty is no crash dump"},
    {"crashdump", "garbage", "garbage", Disk::Plain, false, "garbage is no crash dump"},
    {"crashdump", "truncated", "cut.dmp", Disk::Plain, false, "cut.dmp is no crash dump"},
    {"crashdump", "over-size", "{H}/big", Disk::Plain, false, "it is 2147483649 bytes, more than"},
    {"crashdump", "a dump that works", "dump.dmp", Disk::Plain, true, "1 modules"},
    {"crashdump", "stdout full", "dump.dmp", Disk::StdoutFull, false, "cannot write the standard output"},
    // splashimg: it reads nothing, so only its output can go wrong
    {"splashimg", "no arguments", "", Disk::Plain, false, "usage: splashimg"},
    {"splashimg", "--help", "--help", Disk::Plain, true, "usage: splashimg"},
    {"splashimg", "unknown option", "--bogus", Disk::Plain, false, "unknown option --bogus"},
    {"splashimg", "output a folder", "folder", Disk::Plain, false, "cannot write folder: it is a folder"},
    {"splashimg", "missing folder", "nowhere/x.inc", Disk::Plain, false, "cannot write nowhere/x.inc: no such file"},
    {"splashimg", "output a device", "/dev/full", Disk::Plain, false, "not a regular file"},
    {"splashimg", "full disk", "old.inc", Disk::Full, false, "cannot write old.inc: the disk is full"},
    {"splashimg", "size limit", "old.inc", Disk::SizeLimit, false, "cannot write old.inc: the file size limit"},
    {"splashimg", "read-only folder", "old.inc", Disk::ReadOnly, false, "cannot write old.inc: "},
    {"splashimg", "stdout full", "--help", Disk::StdoutFull, false, "cannot write the standard output"},
    // constgen.py
    {"constgen", "no arguments", "", Disk::Plain, false, "usage: constgen.py"},
    {"constgen", "--help", "--help", Disk::Plain, true, "usage: constgen.py"},
    {"constgen", "missing", "missing.json out.inc", Disk::Plain, false, "cannot read missing.json: no such file"},
    {"constgen", "folder", "folder out.inc", Disk::Plain, false, "cannot read folder: it is a folder"},
    {"constgen", "empty", "empty out.inc", Disk::Plain, false, "empty: not a JSON shape"},
    {"constgen", "garbage", "garbage out.inc", Disk::Plain, false, "garbage: holds a NUL byte"},
    {"constgen", "truncated", "cut.json out.inc", Disk::Plain, false, "cut.json: not a JSON shape"},
    {"constgen", "over-size", "{H}/big out.inc", Disk::Plain, false, "it is 2147483649 bytes, more than"},
    {"constgen", "output a folder", "t.json folder", Disk::Plain, false, "cannot write folder: it is a folder"},
    {"constgen", "output a device", "t.json /dev/full", Disk::Plain, false, "not a regular file"},
    {"constgen", "full disk", "t.json old.inc", Disk::Full, false, "cannot write old.inc: the disk is full"},
    {"constgen", "size limit", "t.json old.inc", Disk::SizeLimit, false, "cannot write old.inc: the file size limit"},
    {"constgen", "read-only folder", "t.json old.inc", Disk::ReadOnly, false, "cannot write old.inc: "},
    {"constgen", "stdout full", "--help", Disk::StdoutFull, false, "cannot write the standard output"},
    {"constgen", "a table that works", "t.json out.inc", Disk::Plain, true, "", "out.inc"},
    // tools/bench and tools/fuzz take names, not files; a bad name costs no build.
    {"bench", "--help", "--help", Disk::Plain, true, "usage: tools/bench"},
    {"bench", "unknown benchmark", "bench_nothing", Disk::Plain, false, "no benchmark bench_nothing"},
    {"bench", "unknown option", "--bogus", Disk::Plain, false, "unknown option --bogus"},
    {"fuzz", "no arguments", "", Disk::Plain, false, "usage: tools/fuzz"},
    {"fuzz", "--help", "--help", Disk::Plain, true, "usage: tools/fuzz"},
    {"fuzz", "unknown target", "nothing", Disk::Plain, false, "no fuzz target nothing"},
};

TEST_F(ToolMistakesTest, EveryToolAnswersEveryMistakeInOneLineAndLeavesTheFolderAsItWas) {
    // Each row as this machine can play it.
    struct Plan {
        bool play = true;
        Disk disk;
        std::string says;
    };
    constexpr size_t kCount = sizeof kRows / sizeof kRows[0];
    std::vector<Plan> plan(kCount);
    for (size_t i = 0; i < kCount; ++i) {
        plan[i].disk = kRows[i].disk;
        plan[i].says = kRows[i].says;
        if ((plan[i].disk == Disk::Full || plan[i].disk == Disk::NearlyFull) && !namespaces_) {
            // Without a mount of its own, a size limit refuses the growth instead.
            plan[i].disk = plan[i].disk == Disk::Full ? Disk::NoGrowth : Disk::SizeLimit;
            plan[i].says = Replace(plan[i].says, "the disk is full (no space left on device)",
                                   "the file size limit was reached (ulimit -f)");
            plan[i].says = Replace(plan[i].says, "the disk is full", "the file size limit was reached");
        }
        plan[i].play = !(plan[i].disk == Disk::ReadOnly && !namespaces_ && geteuid() == 0);
    }
    // The rows are independent (each in its own folder): a few run at once.
    std::vector<Outcome> outcomes(kCount);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < kCount;)
                if (plan[i].play) outcomes[i] = Play(kRows[i], plan[i].disk);
        });
    for (std::thread& worker : workers) worker.join();

    std::vector<std::string> skipped;
    for (const Row& row : kRows) {
        const size_t index = size_t(&row - kRows);
        const std::string what = std::string(row.tool) + ", " + row.plays + ": " + row.args;
        if (!plan[index].play) {
            skipped.push_back(what);
            continue;
        }
        const std::string& says = plan[index].says;
        const Outcome& o = outcomes[index];
        EXPECT_TRUE(o.staged) << what << ": the stage failed";
        EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << what << "\n" << o.err;
        EXPECT_EQ(o.err.find("Crash report"), std::string::npos) << what << "\n" << o.err;
        EXPECT_EQ(o.err.find("Traceback"), std::string::npos) << what << "\n" << o.err;
        if (row.ok) {
            EXPECT_EQ(o.status, 0) << what << "\n" << o.err;
            EXPECT_NE(o.out.find(says), std::string::npos) << what << "\n" << o.out;
            EXPECT_TRUE(o.err.empty()) << what << "\n" << o.err;
            if (*row.creates) EXPECT_NE(o.after.find(std::string(row.creates) + "\n"), std::string::npos) << what;
            else EXPECT_EQ(o.after, o.before) << what;
            continue;
        }
        EXPECT_GT(o.status, 0) << what << "\n" << o.err;
        EXPECT_LT(o.status, 128) << what << ": ended by a signal\n" << o.err;
        const std::string prefix = std::string(row.tool) + ": ";
        EXPECT_EQ(o.err.compare(0, prefix.size(), prefix), 0) << what << "\n" << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what << ": one line\n" << o.err;
        EXPECT_NE(o.err.find(says), std::string::npos) << what << "\nwanted: " << says << "\n" << o.err;
        EXPECT_EQ(o.after, o.before) << what << ": the folder changed";
    }
    for (const std::string& row : skipped)
        std::printf("skipped (root without mount namespaces cannot be refused a write): %s\n", row.c_str());
}

// The recovery rule opens an archive cut short; check and list still tell the loss,
// and repair keeps what remains, after which the archive checks clean.
TEST_F(ToolMistakesTest, ArchiveCutShortIsToldByCheckAndKeptByRepair) {
    TempDir scratch;
    const std::string cut = scratch.Native("half.dat");
    fs::copy_file(root_->Native("fixtures/half.dat"), cut);
    const std::string tool = VLARCHIVE_PATH;
    const auto run = [&](const std::string& args) {
        const int status = std::system((tool + " " + args + " >" + scratch.Native("out") + " 2>" +
                                        scratch.Native("err")).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("check " + cut), 1);
    EXPECT_NE(ReadWholeFile(scratch.Native("err")).find("cut short"), std::string::npos)
        << ReadWholeFile(scratch.Native("err"));
    EXPECT_EQ(run("repair " + cut), 0);
    EXPECT_NE(ReadWholeFile(scratch.Native("out")).find("the archive keeps what remains"), std::string::npos)
        << ReadWholeFile(scratch.Native("out"));
    EXPECT_EQ(run("check " + cut), 0) << ReadWholeFile(scratch.Native("err"));
}

}  // namespace
