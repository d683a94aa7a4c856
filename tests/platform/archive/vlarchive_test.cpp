// The archive tool end to end: create, add three files, list them with sizes,
// extract them byte for byte, and find and repair a damaged stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "platform/file/file_test_util.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun Tool(const std::string& args) {
    const std::string command = std::string(VLARCHIVE_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (!pipe) return run;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(VlArchive, CreatesAddsListsExtractsAndFindsDamage) {
    TempFolder folder;
    const std::string archive = folder.Native("content.dat");
    std::string noise(7000, 0);
    std::mt19937 rng(11);
    for (char& c : noise) c = char(rng());
    const std::string files[3] = {noise, std::string(20000, 'w'), "short text\n"};
    const char* ids[3] = {"1", "4097", "70000:2"};
    for (int i = 0; i < 3; ++i) WriteWholeFile(folder.Native("in" + std::to_string(i)), files[i]);

    ASSERT_EQ(Tool("create " + archive).status, 0);
    std::string add = "add " + archive;
    for (int i = 0; i < 3; ++i) add += std::string(" ") + ids[i] + " " + folder.Native("in" + std::to_string(i));
    ASSERT_EQ(Tool(add).status, 0) << Tool(add).out;

    const ToolRun list = Tool("list " + archive);
    ASSERT_EQ(list.status, 0);
    // id, last id, stream, size, stored size, position
    std::istringstream lines(list.out);
    std::string header;
    std::getline(lines, header);
    struct Row {
        uint32_t id, last, stream, size, stored;
        long long position;
    };
    std::vector<Row> rows;
    Row r;
    while (lines >> r.id >> r.last >> r.stream >> r.size >> r.stored >> r.position) rows.push_back(r);
    ASSERT_EQ(rows.size(), 3u) << list.out;
    EXPECT_EQ(rows[0].id, 1u);
    EXPECT_EQ(rows[0].size, 7000u);
    EXPECT_EQ(rows[1].id, 4097u);
    EXPECT_EQ(rows[1].size, 20000u);
    EXPECT_LT(rows[1].stored, 1000u);  // compressed
    EXPECT_EQ(rows[2].id, 70000u);
    EXPECT_EQ(rows[2].stream, 2u);
    EXPECT_EQ(rows[2].size, 11u);

    std::string extract = "extract " + archive;
    for (int i = 0; i < 3; ++i) extract += std::string(" ") + ids[i] + " " + folder.Native("out" + std::to_string(i));
    ASSERT_EQ(Tool(extract).status, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadWholeFile(folder.Native("out" + std::to_string(i))), files[i]) << i;

    const ToolRun clean = Tool("check " + archive);
    EXPECT_EQ(clean.status, 0);
    EXPECT_NE(clean.out.find("0 damaged streams"), std::string::npos);

    std::string bytes = ReadWholeFile(archive);
    bytes[rows[0].position + 100] ^= 0x01;
    WriteWholeFile(archive, bytes);
    const ToolRun damaged = Tool("check " + archive);
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("damaged: id 1 stream 0"), std::string::npos) << damaged.out;

    EXPECT_EQ(Tool("repair " + archive).status, 0);
    EXPECT_EQ(Tool("check " + archive).status, 0);
    const ToolRun after = Tool("list " + archive);
    EXPECT_EQ(after.out.find("\n1 "), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("4097"), std::string::npos);
    EXPECT_NE(Tool("add " + archive + " 0 " + folder.Native("in0")).status, 0);  // id 0 is no id
}

}  // namespace

namespace {

// The table copies in the file (at block starts, by their magic) and the generation
// of the one the header names.
struct VlArchiveTables {
    uint32_t copies = 0, generation = 0;
};
VlArchiveTables VlArchiveTablesOf(const std::string& bytes) {
    VlArchiveTables tables;
    for (size_t at = 0; at + 8 <= bytes.size(); at += 512)
        if (bytes.compare(at, 4, "Mft\x1a") == 0) ++tables.copies;
    uint64_t position = 0;
    if (bytes.size() >= 0x18) std::memcpy(&position, &bytes[0x10], 8);
    if (position + 8 <= bytes.size()) std::memcpy(&tables.generation, &bytes[position + 4], 4);
    return tables;
}

}  // namespace

// A command that stores or deletes several items writes the table once, at its end:
// the same command on the same files lays out the same archive however fast the disk
// confirms its writes, and the table an earlier command wrote stays where a copy cut
// short finds it.
TEST(VlArchive, ACommandOfManyItemsWritesOneTable) {
    TempFolder folder;
    const std::string archive = folder.Native("many.dat");
    std::string add = "add " + archive;
    for (int i = 0; i < 6; ++i) {
        WriteWholeFile(folder.Native("in" + std::to_string(i)), std::string(300 + i, char('a' + i)));
        add += " " + std::to_string(10 + i) + " " + folder.Native("in" + std::to_string(i));
    }
    ASSERT_EQ(Tool("create " + archive).status, 0);
    const VlArchiveTables created = VlArchiveTablesOf(ReadWholeFile(archive));
    EXPECT_EQ(created.copies, 1u);
    ASSERT_EQ(Tool(add).status, 0);
    const std::string added = ReadWholeFile(archive);
    const VlArchiveTables afterAdd = VlArchiveTablesOf(added);
    EXPECT_EQ(afterAdd.copies, 2u);
    EXPECT_EQ(afterAdd.generation, created.generation + 1);

    // Cut just past the creation's table: the header's table lies beyond the end, and
    // the recovery opens the older, empty one.
    WriteWholeFile(folder.Native("cut.dat"), added.substr(0, 1000));
    const ToolRun cut = Tool("check " + folder.Native("cut.dat"));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("its table lies past the end"), std::string::npos) << cut.out;

    ASSERT_EQ(Tool("delete " + archive + " 10 12 14").status, 0);
    EXPECT_EQ(VlArchiveTablesOf(ReadWholeFile(archive)).generation, created.generation + 2);
    const ToolRun list = Tool("list " + archive);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out.find("\n10 "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\n11 "), std::string::npos) << list.out;
}
