/*
 * Tests the memory layer: allocation, resizing, byte routines, system status, and the fatal exits
 * taken when a request is too big or memory runs out. Ordinary checks run in the test process,
 * while the death tests let a child process end and then examine its exit code, its stderr text or
 * the log it wrote.
 */
#include <gtest/gtest.h>

#include <new>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "base/diag/edreport.h"
#include "base/core/mem.h"
#include "support/fatal.h"

TEST(Mem, ZeroSizeGivesDistinctUsableBlocks) {
    void* a = MEM_ALLOC(0, 0);
    void* b = MEM_ALLOC(0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    MemFree(a);
    MemFree(b);
    MemFree(nullptr);
}

TEST(Mem, ReallocOfNullZeroFills) {
    auto* p = static_cast<uint8_t*>(MEM_REALLOC(nullptr, 300, MemFlagZeroFill));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
    EXPECT_GE(MemSize(p), 300u);
    MemFree(p);
}

TEST(Mem, InPlaceReallocKeepsAddressOrFailsUntouched) {
    auto* p = static_cast<uint8_t*>(MEM_ALLOC(24, 0));
    memset(p, 0xAB, 24);
    // MemSize may report more than the 24 bytes asked for, so growing to that figure must succeed
    // in place.
    const uint32_t usable = MemSize(p);
    EXPECT_EQ(MEM_REALLOC(p, usable, MemFlagInPlace), p);
    // The null result is not stored in p, because a failed in-place resize leaves the old block
    // owned by the caller.
    EXPECT_EQ(MEM_REALLOC(p, usable + 4096, MemFlagInPlace), nullptr);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(p[i], 0xAB);
    p = static_cast<uint8_t*>(MEM_REALLOC(p, 100000, 0));
    for (int i = 0; i < 24; ++i) ASSERT_EQ(p[i], 0xAB);
    MemFree(p);
}

TEST(Mem, ByteRoutines) {
    const uint8_t hi = 0x80, lo = 0x7F;
    // Bytes compare as unsigned: 0x80 is 128 and beats 127, where signed chars would make it -128.
    EXPECT_EQ(MemCmp(&hi, &lo, 1), 1);
    EXPECT_EQ(MemCmp(&lo, &hi, 1), -1);
    EXPECT_EQ(MemCmp(&lo, &hi, 0), 0);
    uint8_t buf[11];
    MemFill(buf, 0x1234, sizeof buf);
    for (uint8_t b : buf) EXPECT_EQ(b, 0x34);
    MemZero(buf, 7);
    EXPECT_EQ(buf[6], 0);
    EXPECT_EQ(buf[7], 0x34);
    char s[8] = "abcdef";
    // Source and target overlap by four bytes; a plain forward copy would smear the first a over
    // the rest.
    EXPECT_EQ(MemMove(s + 1, s, 5), 5u);
    EXPECT_STREQ(s, "aabcde");
    uint8_t* d = static_cast<uint8_t*>(MEM_DUP(buf, sizeof buf, 0));
    EXPECT_EQ(MemCmp(d, buf, sizeof buf), 0);
    MemFree(d);
}

TEST(Mem, SystemStatusIsPlausible) {
    MemSystemStatus s{};
    MemGetSystemStatus(&s);
    EXPECT_GT(s.totalPhysMb, 0u);
    EXPECT_LE(s.availPhysMb, s.totalPhysMb);
    EXPECT_LE(s.memoryLoad, 100u);
}

TEST(Mem, OversizeRequestIsFatalBeforeAllocating) {
    EXPECT_FATAL(MemAlloc(0x7FFFFFFF, 0, "caller.cpp", 7), "");
    void* p = MEM_ALLOC(8, 0);
    EXPECT_FATAL(MemRealloc(p, 0xFFFFFFFF, 0, "caller.cpp", 8), "");
    // The block survives the refused resize and still has to be freed.
    MemFree(p);
}

using MemDeathTest = ::testing::Test;

TEST_F(MemDeathTest, FatalPathsEndWithExitCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The oversize message names ExeHeapCliRelease with some number in place of the caller's file
    // and line; the out-of-memory one gives caller.cpp(42).
    EXPECT_EXIT(MemAlloc(0x7FFFFFFF, 0, "caller.cpp", 7), ::testing::ExitedWithCode(1),
                "Assertion: \r\nExeHeapCliRelease\\([0-9]+\\)");
    EXPECT_EXIT(MemOutOfMemory("caller.cpp", 42), ::testing::ExitedWithCode(1),
                "Assertion: Out of memory\r\ncaller.cpp\\(42\\)");
    // A plain new that finds no memory calls the new-handler: the same path.
    ASSERT_NE(std::get_new_handler(), nullptr);
    EXPECT_EXIT(std::get_new_handler()(), ::testing::ExitedWithCode(1), "Assertion: Out of memory\r\noperator new");
}

TEST_F(MemDeathTest, AssertionIsAppendedToTheLog) {
    // Forked, not re-executed: the child must see the folder made here.
    GTEST_FLAG_SET(death_test_style, "fast");
    // mkdtemp rewrites the X characters in place, so this must be a writable array.
    char dir[] = "/tmp/vl_report_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    EXPECT_EXIT({
        EdSetReportDirectory(dir);
        EdWriteSection("Notes", "line one\nline two");
        EdAssert(nullptr, nullptr, 12);
    }, ::testing::ExitedWithCode(1), "");
    std::ifstream log(std::string(dir) + "/Corvaine.log", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    const std::string report = text.str();
    // rfind with position 0 matches only at the very start, making this a prefix test.
    EXPECT_EQ(report.rfind("*--> Crash <--*\r\nAssertion: \r\nEdError(12)\r\nApp: Vl.exe\r\n", 0), 0u);
    const std::string notes = "*--> Notes <--*\r\nline one line two\r\n";
    ASSERT_GE(report.size(), notes.size());
    // The section text ends the report, with its line feed turned into a space.
    EXPECT_EQ(report.substr(report.size() - notes.size()), notes);
    std::remove((std::string(dir) + "/Crash.dmp").c_str());
    std::remove((std::string(dir) + "/Corvaine.log").c_str());
    // rmdir takes only an empty folder, so the files go first.
    rmdir(dir);
}
