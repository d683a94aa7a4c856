// The constant-table generator: a good list becomes named initialisers with its
// marks; every kind of bad list stops it with the file and line of the mistake.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the generator with the given arguments; returns its exit status and what it
// wrote to stderr. posix_spawn rather than system(): forking a sanitized process is slow.
int RunGenerator(const std::vector<std::string>& args, const std::string& errFile, std::string* messages) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 2 in the child only; the test's own stderr is untouched.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = {const_cast<char*>(VL_PYTHON), const_cast<char*>(VL_CONSTGEN)};
    // The pointers refer to the strings in args, which must stay unchanged until the spawn call
    // has returned. The list must end with a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    // Waiting for the child's end guarantees that the message file is complete before it is read.
    // If the spawn fails, status keeps its -1.
    if (posix_spawn(&pid, VL_PYTHON, &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream e;
    e << std::ifstream(errFile).rdbuf();
    *messages = e.str();
    // A child ended by a signal gives -1, which cannot be mistaken for an exit status, since those
    // run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test its own temporary directory. Files are recorded in written_, and TearDown
// deletes exactly those; rmdir fails on a directory that is not empty, so a test must also add the
// names of files the generator creates.
class ConstGen : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/constgen.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& name : written_) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    std::string Write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the generator starts.
        std::ofstream(dir_ + "/" + name) << text;
        written_.push_back(name);
        return dir_ + "/" + name;
    }
    // A table of three rows named `name`, with the given CSV lines after the comment.
    std::string Table(const std::string& name, const std::string& csv) {
        // The list and its description share a name and a directory. Only the JSON path is
        // returned and passed on, and the generator finds the CSV from it.
        Write(name + ".csv", csv);
        return Write(name + ".json", R"({"type": "Row", "array": "kRows", "rows": 3, "fields": [
            {"name": "id", "equals_row": true}, {"name": "a", "max": 9, "default": 5},
            {"name": "f", "type": "f32"}, {"name": "k", "type": "u8", "values": [1, 2], "default": 1},
            {"name": "h", "hex": true}]})");
    }

    std::string dir_;
    std::vector<std::string> written_;
};

const char kHeader[] = "# comment\nrow,id,a,f,k,h,given\n";

TEST_F(ConstGen, GoodListBecomesNamedInitialisersWithMarks) {
    // The last column marks the given fields: * covers the whole row, a|k names two, and empty
    // means none. Empty cells in row 1 take the default, 5 for a and 1 for k, or zero where the
    // field has none.
    const std::string shape = Table("t", std::string(kHeader) + "0,0,1,0.75,2,0x10,*\n1,1,,,,,\n2,2,9,-1.5,1,255,a|k\n");
    // Recorded before the run, so the files are removed even if an assertion ends the test early.
    written_.push_back("t.inc");
    written_.push_back("err");
    std::string messages;
    ASSERT_EQ(RunGenerator({shape, dir_ + "/t.inc"}, dir_ + "/err", &messages), 0) << messages;
    std::stringstream o;
    o << std::ifstream(dir_ + "/t.inc").rdbuf();
    const std::string output = o.str();
    EXPECT_NE(output.find("constexpr Row kRows[3] = {"), std::string::npos);
    EXPECT_NE(output.find("{.id = 0, .a = 1, .f = 0.75f, .k = 2, .h = 0x10},  // 0: given"), std::string::npos)
        << output;
    EXPECT_NE(output.find("{.id = 1, .a = 5, .f = 0.0f, .k = 1, .h = 0x0},  // 1: ours"), std::string::npos)
        << output;
    EXPECT_NE(output.find("// 2: given: a k; the rest ours"), std::string::npos) << output;
}

// Each case breaks one rule of the shape written by Table. Messages carry the line of the bad row,
// except for too few rows, where no single line is at fault.
TEST_F(ConstGen, BadListsStopWithTheirLine) {
    const struct {
        const char* what;
        std::string rows;
        std::string message;
    } cases[] = {
        {"above the bound", "0,0,10,0,1,0,\n1,1,,,,,\n2,2,,,,,\n", ".csv:3: field 'a' value 10 is above"},
        {"not an allowed value", "0,0,1,0,3,0,\n1,1,,,,,\n2,2,,,,,\n", ".csv:3: field 'k' value 3 is not one of"},
        {"too wide for u8", "0,0,1,0,1,0,\n1,1,,,256,,\n2,2,,,,,\n", ".csv:4: field 'k' value 256"},
        {"not a number", "0,0,x,0,1,0,\n1,1,,,,,\n2,2,,,,,\n", ".csv:3: field 'a': 'x' is not a number"},
        {"id not the row", "0,0,,,,,\n1,2,,,,,\n2,2,,,,,\n", ".csv:4: field 'id' must equal the row"},
        {"gap in the rows", "0,0,,,,,\n2,2,,,,,\n", ".csv:4: row 2 where row 1 belongs"},
        {"too few rows", "0,0,,,,,\n1,1,,,,,\n", ".csv: 2 rows, the table has 3"},
        {"unknown given field", "0,0,,,,,b\n1,1,,,,,\n2,2,,,,,\n", ".csv:3: 'given' names unknown field 'b'"},
        {"missing cell", "0,0,,,,\n1,1,,,,,\n2,2,,,,,\n", ".csv:3: 6 cells, the header has 7"},
        {"given value left empty", "0,0,,,,,a\n1,1,,,,,\n2,2,,,,,\n", ".csv:3: given field 'a' is empty"},
        {"not finite", "0,0,,inf,,,\n1,1,,,,,\n2,2,,,,,\n", ".csv:3: field 'f': 'inf' is not a number"},
    };
    // One run checks every table (a Python start is slow on a busy machine).
    std::vector<std::string> args = {"--check"};
    for (size_t i = 0; i < std::size(cases); ++i) args.push_back(Table("t" + std::to_string(i), kHeader + cases[i].rows));
    // Columns h and k are swapped here: the header must follow the field order of the JSON, not
    // merely contain the same names.
    args.push_back(Table("header", "row,id,a,f,h,k,given\n0,0,,,,,\n1,1,,,,,\n2,2,,,,,\n"));
    written_.push_back("err");
    std::string messages;
    // One bad table is enough for status 1, yet the checks below need a message for each table, so
    // the generator has to go on after a failure.
    EXPECT_EQ(RunGenerator(args, dir_ + "/err", &messages), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The slash before the name and the .csv after it keep t1 from matching a message about
        // t10.
        EXPECT_NE(messages.find("/t" + std::to_string(i) + cases[i].message), std::string::npos)
            << cases[i].what << "\n" << messages;
    }
    EXPECT_NE(messages.find("the header must be row,id,a,f,k,h,given"), std::string::npos) << messages;
}

}  // namespace
