/*
 * Checks the reader of binary crash dumps against bytes laid out by hand and against dumps that
 * the program writes of itself. The hand-made dump fixes the format field by field, and the damage
 * tests change single fields of it or cut it short. The written dump goes through a temporary
 * file, is read back, and also serves as the seed for random damage. A parsed view points into the
 * bytes it was given, so those bytes must stay alive and unchanged while the view is in use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/diag/edminidump.h"
#include "base/diag/edreport_internal.h"
#include "base/core/str.h"

namespace {

// Appends each value in the given number of bytes, lowest byte first, whatever the machine's own
// order: {0x1234, 2} gives 34 12.
std::vector<uint8_t> LeFields(std::initializer_list<std::pair<uint64_t, int>> fields) {
    std::vector<uint8_t> out;
    for (auto [value, width] : fields)
        for (int i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

// One thread record: id 0x1234, name "Main", rip 0xABC, no frames, 8 stack bytes.
std::vector<uint8_t> HandWrittenDump() {
    // The header is 32 bytes: magic at 0, version at 4, its own size at 6, kind at 8, code at 12,
    // fault address at 16, process id at 24 and the record count at 28. The damage cases rely on
    // these offsets.
    std::vector<uint8_t> d = LeFields({{EdDumpMagic, 4}, {1, 2}, {32, 2}, {2, 4}, {0xC0000005, 4},
                                    {0x10, 8}, {77, 4}, {2, 4}});
    // A record starts with its type and payload size. The fixed part of a thread takes 216 bytes:
    // id 8, name 32, registers 144, segments 12, three counts and flags 12, stack address 8. The 8
    // stack bytes come on top.
    auto rec = LeFields({{1, 4}, {216 + 8, 4}, {0x1234, 8}, {'M', 2}, {'a', 2}, {'i', 2}, {'n', 2}});
    d.insert(d.end(), rec.begin(), rec.end());
    d.resize(d.size() + 24, 0);  // the rest of the name
    for (int r = 0; r < 18; ++r) {
        auto reg = LeFields({{r == 16 ? 0xABC : uint64_t(r), 8}});
        d.insert(d.end(), reg.begin(), reg.end());
    }
    auto tail = LeFields({{0x33, 2}, {0x2b, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {3, 4}, {0, 4}, {8, 4},
                       {0x7000, 8}, {0x1122334455667788ull, 8}});
    d.insert(d.end(), tail.begin(), tail.end());
    // The payload size says 3, yet 5 zero bytes follow: payloads are padded to a multiple of 8 and
    // the padding is not counted.
    auto text = LeFields({{3, 4}, {3, 4}, {'a', 1}, {'b', 1}, {'c', 1}, {0, 5}});
    d.insert(d.end(), text.begin(), text.end());
    return d;
}

TEST(EdMiniDump, ReadsAHandWrittenDump) {
    const std::vector<uint8_t> d = HandWrittenDump();
    auto view = std::make_unique<EdDumpView>();
    const char* error = nullptr;
    ASSERT_TRUE(EdDumpParse(d.data(), d.size(), view.get(), &error)) << error;
    EXPECT_EQ(view->header.kind, 2u);
    EXPECT_EQ(view->header.code, 0xC0000005u);
    EXPECT_EQ(view->header.faultAddress, 0x10u);
    EXPECT_EQ(view->header.processId, 77u);
    ASSERT_EQ(view->threadCount, 1u);
    const EdDumpThreadView& t = view->threads[0];
    EXPECT_EQ(t.tid, 0x1234u);
    EXPECT_EQ(std::u16string(t.name), u"Main");
    EXPECT_EQ(t.regs[16], 0xABCu);
    EXPECT_EQ(t.segments[0], 0x33);
    EXPECT_EQ(t.flags, 3u);
    EXPECT_EQ(t.stackAddress, 0x7000u);
    ASSERT_EQ(t.stackBytes, 8u);
    // The stack value was stored lowest byte first, so 0x1122334455667788 begins with 0x88.
    EXPECT_EQ(t.stack[0], 0x88);
    EXPECT_EQ(std::string(view->report, view->reportBytes), "abc");
}

TEST(EdMiniDump, RefusesDamagedDumps) {
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int width;
        const char* error;
    };
    // Each case overwrites one field, and the message shows which check caught it. The thread
    // payload starts at 40, after the file header and the record header, so its frame count is at
    // 40 + 200 and its stack size at 40 + 204. Claiming 16 stack bytes would need a payload of 232
    // where the record says 224.
    const Case cases[] = {
        {"magic", 0, 0x12345678, 4, "not a crash dump"},
        {"version", 4, 2, 2, "unknown version"},
        {"record count", 28, 3, 4, "short record header"},
        {"thread payload too long", 36, 0x7FFFFFF0, 4, "record past the end"},
        {"thread payload too short", 36, 100, 4, "short thread record"},
        {"frame count", 32 + 8 + 200, 101, 4, "too many frames"},
        {"stack bytes", 32 + 8 + 204, 16, 4, "thread record size"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = HandWrittenDump();
        for (int i = 0; i < c.width; ++i) d[c.at + i] = uint8_t(c.value >> (8 * i));
        auto view = std::make_unique<EdDumpView>();
        const char* error = nullptr;
        EXPECT_FALSE(EdDumpParse(d.data(), d.size(), view.get(), &error)) << c.name;
        EXPECT_STREQ(error, c.error) << c.name;
    }
    auto view = std::make_unique<EdDumpView>();
    const std::vector<uint8_t> d = HandWrittenDump();
    // No shorter length may pass, from zero up to a dump that lacks only its last padding byte.
    // The null error pointer shows that a caller may do without the message.
    for (size_t cut = 0; cut < d.size(); ++cut)
        EXPECT_FALSE(EdDumpParse(d.data(), cut, view.get(), nullptr)) << cut;
}

// Fills the first thread slot with the calling thread's name, id, registers and trace, as a dump
// of a stopped thread would need, and writes the dump through the report. The file is read into
// memory and removed before the bytes are returned.
std::vector<uint8_t> WriteOwnDump(const char* path) {
    EdReportBuffer* report = EdOpenLog();
    StrCopyA(report->dumpPath, path, sizeof report->dumpPath);
    EdThreadState* t = &report->threads[0];
    memset(t, 0, sizeof *t);
    StrCopy(t->name, u"Self", 16);
    t->tid = EdOsThreadId();
    EdOsCaptureRegs(&t->regs);
    EdOsTrace(&t->trace, 0);
    t->captured = true;
    // Set by hand because the slot was filled directly; it tells the writer how many slots to use.
    report->threadCount = 1;
    EdPrintf(report, "report text\r\n");
    EXPECT_TRUE(EdWriteMiniDump(report, nullptr, EdKindDeadlock));
    EdCloseLog(report);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::remove(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(EdMiniDump, WrittenDumpReadsBack) {
    const std::vector<uint8_t> d = WriteOwnDump("/tmp/vl_dump_roundtrip.dmp");
    auto view = std::make_unique<EdDumpView>();
    const char* error = nullptr;
    ASSERT_TRUE(EdDumpParse(d.data(), d.size(), view.get(), &error)) << error;
    EXPECT_EQ(view->header.kind, uint32_t(EdKindDeadlock));
    ASSERT_EQ(view->threadCount, 1u);
    EXPECT_EQ(view->threads[0].tid, EdOsThreadId());
    EXPECT_EQ(std::u16string(view->threads[0].name), u"Self");
    EXPECT_GT(view->threads[0].frameCount, 1u);
    EXPECT_GE(view->threads[0].stackBytes, 512u);
    EXPECT_NE(std::string(view->modules, view->modulesBytes).find("base_tests"), std::string::npos);
    EXPECT_EQ(std::string(view->report, view->reportBytes), "report text\r\n");
}

TEST(EdMiniDump, ReaderSurvivesMutatedDumps) {
    const std::vector<uint8_t> seed = WriteOwnDump("/tmp/vl_dump_fuzz.dmp");
    std::mt19937 random(1123);
    auto view = std::make_unique<EdDumpView>();
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> d = seed;
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits && !d.empty(); ++e) {
            // Edits favour the headers, where sizes live.
            const size_t at = random() % 2 ? random() % 300 : random() % d.size();
            // An earlier cut may have left the dump shorter than 300 bytes, so the position can
            // lie past its end.
            if (at >= d.size()) continue;
            if (random() % 4 == 0) d.resize(at);
            else d[at] = uint8_t(random());
        }
        // Refusing a damaged dump is a good outcome; one that is accepted must keep every range
        // checked below inside the bytes.
        if (!EdDumpParse(d.data(), d.size(), view.get(), nullptr)) continue;
        const uint8_t* end = d.data() + d.size();
        // The count may be larger than the number of threads the view has room for, so both limits
        // are needed.
        for (uint32_t i = 0; i < view->threadCount && i < EdDumpViewThreads; ++i) {
            const EdDumpThreadView& t = view->threads[i];
            ASSERT_LE(t.frameCount, EdDumpMaxFrames);
            ASSERT_LE(t.stack + t.stackBytes, end);
        }
        // Null when the damaged dump has no module text, in which case there is no range to check.
        if (view->modules) {
            ASSERT_LE(reinterpret_cast<const uint8_t*>(view->modules) + view->modulesBytes, end);
        }
    }
}

}  // namespace
