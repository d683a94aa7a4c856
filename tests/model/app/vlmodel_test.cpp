// The model tool as the maintainer runs it: sample models, summaries of files and of
// archive ids, and the loader's refusals as exit status and text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/fmt/mdlfmt.h"
#include "model/write/mdlwrite.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "support/tempdir.h"

namespace {

// The status is the exit code, or -1 when the command could not be started or did not exit
// normally, so no expected code matches a crash. The text is what the command wrote, stdout and
// stderr together.
struct ToolRun {
    int status;
    std::string out;
};

// The command goes through the shell, so a space in a path splits it into two arguments. The added
// 2>&1 is what lets the tests find error text in the output.
ToolRun Run(const std::string& command) {
    ToolRun r{-1, {}};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) r.out.append(buffer, n);
    // The loop above has read to end of file by now, so the child is not cut off in the middle of
    // its output. The exit code may be taken from the status only after WIFEXITED; a child ended
    // by a signal keeps -1.
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

ToolRun Tool(const std::string& args) { return Run(std::string(VLMODEL_PATH) + " " + args); }
ToolRun Archiver(const std::string& args) { return Run(std::string(VLARCHIVE_PATH) + " " + args); }

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

TEST(VlModelTest, SamplesAndSummaries) {
    TempDir dir;
    ASSERT_EQ(Tool("sample " + dir.path).status, 0);
    const ToolRun minimal = Tool("info " + dir.Native("minimal.mdl"));
    EXPECT_EQ(minimal.status, 0);
    // The whole text is compared here, so a new, renamed or reordered summary line breaks this
    // test; the arm below pins two lines alone.
    EXPECT_EQ(minimal.out, "version 38\ngeosets 1\nmaterials 1\nbones 1\nsequences 1\nanimated no\n");
    const ToolRun arm = Tool("info " + dir.Native("arm.mdl"));
    EXPECT_EQ(arm.status, 0);
    EXPECT_NE(arm.out.find("bones 3\n"), std::string::npos);
    EXPECT_NE(arm.out.find("animated yes\n"), std::string::npos);
    // The samples are the writer's, byte for byte.
    const std::vector<uint8_t> bytes = MdlWriteModel(MdlSampleMinimal());
    EXPECT_EQ(ReadWholeFile(dir.Native("minimal.mdl")), std::string(bytes.begin(), bytes.end()));
}

TEST(VlModelTest, RefusedFilesExitOneWithTheCode) {
    TempDir dir;
    // With each byte 0xFF, every 32-bit field of this 84-byte chunk reads as 2^32 - 1. The chunk
    // file around it is well formed, so the refusal with code 6 comes from the contents of the
    // chunk.
    std::vector<uint8_t> header(84, 0xFF);
    Write(dir.Native("ff.mdl"), MdlWriteChunkFile(2, {{MdlChunkGeometry, header}}));
    MdlDescGeometry many;
    std::vector<uint8_t> claim = MdlWriteGeometry(many);
    // 1000 is 0x3E8, so byte 68 becomes 0xE8 and byte 69 becomes 0x03, low byte first. The rest is
    // still the description of an empty geometry, so nothing in the chunk backs the claim, and the
    // load ends with code 14 instead of 6.
    claim[68] = 1000 & 0xFF, claim[69] = 1000 >> 8;
    Write(dir.Native("many.mdl"), MdlWriteChunkFile(2, {{MdlChunkGeometry, claim}}));
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {{"ff.mdl", "load failed (6)\n"}, {"many.mdl", "load failed (14)\n"}};
    for (const Case& c : cases) {
        const ToolRun r = Tool("info " + dir.Native(c.file));
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
    EXPECT_EQ(Tool("info " + dir.Native("absent.mdl")).status, 1);
    // An unknown command exits with 2, which keeps wrong usage apart from the 1 of a model that
    // could not be loaded.
    EXPECT_EQ(Tool("frobnicate").status, 2);
}

TEST(VlModelTest, ArchiveIdsReadTheRebuiltStream) {
    TempDir dir;
    const std::string path = dir.Native("content.dat");
    uint32_t error = 0;
    // Copying char by char into UTF-16 is right for ASCII paths only; other UTF-8 bytes would each
    // become a separate wrong character.
    HArchive archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FileFlagWrite, &error, nullptr);
    ASSERT_NE(archive, nullptr) << error;
    const std::vector<uint8_t> bytes = MdlWriteModel(MdlSampleArm());
    HFile file = FileOpenInArchive(archive, 0x3456, MDL_STREAM_BLOATED_MODEL, FileFlagWrite | FileFlagWaitWrite, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
    // The file handle is closed before its archive, and the wait below ends before the tool
    // starts, because the tool is another process that opens the same path.
    HandleClose(file);
    HandleClose(archive);
    // Only this archive: the loader tests keep the run's own archive open.
    ExeFileWaitClosed(std::u16string(path.begin(), path.end()).c_str());
    const ToolRun r = Tool("info " + path + " 0x3456");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("bones 3\n"), std::string::npos) << r.out;
    // The neighbouring id was never stored, so the failure shows that the tool looks up the id it
    // is given and does not take whatever model the archive holds.
    EXPECT_EQ(Tool("info " + path + " 0x3457").status, 1);
}

// The maintainer's way: the shipped sample stored as id 5, expanded by the tool, then
// summarised from its rebuilt stream; the archive then holds streams 2 and 11.
TEST(VlModelTest, BloatExpandsAStoredSource) {
    TempDir dir;
    ASSERT_EQ(Tool("sample " + dir.path).status, 0);
    const std::string archive = dir.Native("content.dat");
    ASSERT_EQ(Archiver("create " + archive).status, 0);
    ASSERT_EQ(Archiver("add " + archive + " 5:0 " + dir.Native("arm-source.mdl")).status, 0);
    const ToolRun bloat = Tool("bloat " + archive + " 5");
    EXPECT_EQ(bloat.status, 0) << bloat.out;
    EXPECT_EQ(bloat.out, "bloated\n");
    const ToolRun info = Tool("info " + archive + " 5");
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("bones 3\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("sequences 1\n"), std::string::npos) << info.out;
    const ToolRun list = Archiver("list " + archive);
    ASSERT_EQ(list.status, 0);
    std::vector<uint32_t> streams;
    std::istringstream lines(list.out);
    std::string line;
    std::getline(lines, line);  // the column heads
    while (std::getline(lines, line)) {
        uint32_t id = 0, last = 0, stream = 0;
        if (std::sscanf(line.c_str(), "%u %u %u", &id, &last, &stream) == 3 && id == 5) streams.push_back(stream);
    }
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(streams, (std::vector<uint32_t>{0, 2, 11})) << list.out;
    EXPECT_EQ(Tool("bloat " + archive + " 6").status, 1);
}

}  // namespace
