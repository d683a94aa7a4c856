/*
 * Checks how facts about a machine become the 92-byte system record, and the small rules used on
 * the way: feature bits, megabytes, DirectX generation, clock speed and the drive table. Most
 * tests start from one invented machine or from literal input, so their results do not depend on
 * the computer they run on. The last test asks the real machine and can therefore check only loose
 * bounds. The fake clocks keep their state in globals, which a test must reset before it relies on
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "base/core/str.h"
#include "platform/os/ossysinfo.h"
#include "platform/os/ossysinfo_internal.h"
#include "support/fatal.h"

namespace {

int g_clockCalls = 0;
// Returns 2993, which is 0x0BB1 and shows up in the record as the bytes B1 0B. The call count
// shows whether the builder measured the clock at all.
uint32_t FakeClock() {
    ++g_clockCalls;
    return 2993;
}

// The values are picked so that cutting, rounding and masking show in the result: 0x108 processors
// become 8, and 1023.6 MB become 1024. Tests change single fields of the returned copy.
OsSystemFacts IntelMachine() {
    OsSystemFacts f{};
    f.hasCpuid = true;
    memcpy(f.vendor, "GenuineIntel", 12);
    f.maxLeaf = 0x16;
    f.leaf1Eax = 0x000906EA;
    f.leaf1Ecx = 0x00000081;  // SSE3 (bit 0), EIST (bit 7)
    f.leaf1Edx = 0x178BFBFF;
    f.maxExtLeaf = 0x80000008;
    f.extEdx = 0x80000000;  // bit 31: counts only for AuthenticAMD
    f.processors = 0x108;   // the low byte is sent
    f.osMajor = 6;
    f.osMinor = 1;
    f.memoryBytes = uint64_t(1023.6 * 1048576);
    f.state = OsStateConnectionNotAsked | OsStateDvd;
    f.adapterDevice = 0x1C82;
    f.driverVersion = 0x00170010;
    f.adapterVendor = 0x10DE;
    f.videoMemoryBytes = 4096ull << 20;
    f.directX = 0x9020;
    f.measureClockMhz = &FakeClock;
    return f;
}

TEST(OsSystemInfo, RecordBytesFollowTheLayout) {
    OsSetSoundDeviceInfo("Primary Sound Driver with a long name", "Speakers (High Def)", 2, 3, 1);
    OsSystemInfo info;
    // The fill pattern makes a byte the builder fails to write differ from the expected zeros.
    memset(&info, 0xAB, sizeof(info));
    g_clockCalls = 0;
    OsBuildSystemInfo(IntelMachine(), &info);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&info);
    // Little-endian 16-bit fields: version 3, size 92, processors 8, features 0x03DE, clock 2993,
    // and the low half of the signature, 0x06EA out of 0x000906EA.
    const uint8_t head[] = {3, 0, 92, 0, 0x08, 0, 0xDE, 0x03, 0xB1, 0x0B, 0xEA, 0x06};
    EXPECT_EQ(memcmp(b, head, sizeof(head)), 0);
    EXPECT_EQ(memcmp(b + 12, "GenuineIntel", 12), 0);
    // After the system version 6.1 come 1024 MB of memory (00 04) and the state bits. Only the low
    // half of the driver version 0x00170010 is expected, as 0x10, and the video memory is sent as
    // 4096 MB, the bytes 00 10.
    const uint8_t middle[] = {6, 1, 0x00, 0x04, 0x06, 0, 0, 0, 0x82, 0x1C, 0, 0, 0x10, 0, 0, 0,
                              0xDE, 0x10, 0, 0, 0x00, 0x10, 0x20, 0x90};
    EXPECT_EQ(memcmp(b + 24, middle, sizeof(middle)), 0);
    // The first text keeps 23 characters and the second 15, so each field still ends in a
    // terminator.
    EXPECT_STREQ(info.soundText1, "Primary Sound Driver wi");
    EXPECT_STREQ(info.soundText2, "Speakers (High ");
    // 3 << 12 is 0x3000, with 2 it is 0x3002, shifted by four 0x30020, and the low 1 makes
    // 0x30021.
    const uint8_t word[] = {0x21, 0x00, 0x03, 0x00};  // 1 | (2 | 3 << 12) << 4
    EXPECT_EQ(memcmp(b + 88, word, 4), 0);
    EXPECT_EQ(g_clockCalls, 1);
    // The device info is set apart from the record and outlives this test, so it is emptied for
    // the tests that follow.
    OsSetSoundDeviceInfo("", "", 0, 0, 0);
}

TEST(OsSystemInfo, FeatureBits) {
    OsSystemFacts f = IntelMachine();
    // EDX bits 4 (TSC), 15, 23, 25, 26, 28 (not 18) and ECX bits 0, 7.
    EXPECT_EQ(OsCpuFeatureBits(f), 0x3DE);
    memcpy(f.vendor, "AuthenticAMD", 12);
    // The same extended bit 31 adds feature bit 0 once the vendor is AMD, so 0x3DE becomes 0x3DF.
    EXPECT_EQ(OsCpuFeatureBits(f), 0x3DF);
    f.maxExtLeaf = 0x80000000;  // no extended leaf: its bit is not read
    EXPECT_EQ(OsCpuFeatureBits(f), 0x3DE);
    // EDX bit 18 is the one the machine lacked; it adds 0x20, giving 0x3FE.
    f.leaf1Edx |= 1u << 18;
    EXPECT_EQ(OsCpuFeatureBits(f), 0x3FE);
    f.leaf1Edx = 1u << 4;
    f.leaf1Ecx = 0;
    EXPECT_EQ(OsCpuFeatureBits(f), OsFeatureTsc);
    // The time-stamp bit is still set in leaf1Edx, but with a highest leaf of 0 that leaf does not
    // exist and must be ignored.
    f.maxLeaf = 0;
    EXPECT_EQ(OsCpuFeatureBits(f), 0);
    f.hasCpuid = false;
    EXPECT_EQ(OsCpuFeatureBits(f), 0);
}

TEST(OsSystemInfo, MachineEdgeCases) {
    OsSystemFacts f = IntelMachine();
    f.leaf1Edx &= ~(1u << 4);  // no time-stamp counter: the clock is not measured
    g_clockCalls = 0;
    // The record is not cleared here, so the zeros expected below have to be written by the
    // builder.
    OsSystemInfo info;
    OsBuildSystemInfo(f, &info);
    EXPECT_EQ(info.clockMhz, 0);
    EXPECT_EQ(g_clockCalls, 0);

    f.hasCpuid = false;
    OsBuildSystemInfo(f, &info);
    EXPECT_EQ(info.signature, 0);
    EXPECT_EQ(info.features, 0);
    EXPECT_EQ(memcmp(info.vendor, "\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0);

    EXPECT_EQ(OsMegabytes(uint64_t(1023.6 * 1048576)), 1024);
    // Megabytes round to the nearest: 524288 bytes are exactly half of one and round up, one byte
    // less rounds down.
    EXPECT_EQ(OsMegabytes(524287), 0);
    EXPECT_EQ(OsMegabytes(524288), 1);
    // 128 GB are 131072 MB, which would wrap to 0 in 16 bits.
    EXPECT_EQ(OsMegabytes(128ull << 30), 0xFFFF);  // saturates instead of wrapping
}

TEST(OsSystemInfo, DirectXGeneration) {
    const OsFileVersion none{};
    auto v = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return OsFileVersion{true, a, b, c, d}; };
    // The first version decides alone when it is 5.3. The second separates 0x8161 from 0x8120 by
    // its build, with 901 on one side and 900 on the other.
    EXPECT_EQ(OsDirectXCode(v(5, 3, 0, 0), none, none), 0x9020);
    EXPECT_EQ(OsDirectXCode(none, v(4, 8, 1, 901), none), 0x8161);
    EXPECT_EQ(OsDirectXCode(none, v(4, 9, 0, 0), none), 0x8161);
    EXPECT_EQ(OsDirectXCode(none, v(5, 1, 2600, 901), none), 0x8161);
    EXPECT_EQ(OsDirectXCode(none, v(4, 8, 1, 900), none), 0x8120);
    EXPECT_EQ(OsDirectXCode(none, v(5, 1, 2600, 881), none), 0x8120);
    EXPECT_EQ(OsDirectXCode(none, v(6, 0, 0, 0), none), 0);  // the major version must match
    // Build 880 is too old for the second version to count, so the third one decides.
    EXPECT_EQ(OsDirectXCode(none, v(4, 8, 1, 880), v(4, 8, 0, 400)), 0x8020);
    EXPECT_EQ(OsDirectXCode(none, none, v(5, 1, 2258, 400)), 0x8020);
    EXPECT_EQ(OsDirectXCode(none, none, v(5, 1, 2258, 399)), 0);
    EXPECT_EQ(OsDirectXCode(none, none, none), 0);
}

uint32_t g_ms = 0;
uint64_t g_counter = 0;
uint32_t FakeMs() { return g_ms++ / 4; }  // a tick every fourth reading
// Time moves only when it is read: two neighbouring readings differ by 250,000,000 counts, so an
// additional reading between start and end would raise the measured speed.
uint64_t FakeCounter() { return g_counter += 250000000; }

TEST(OsSystemInfo, ClockMeasurement) {
    g_ms = 1;
    g_counter = 0;
    // 250,000,000 counts over the 100 ms waited: 2500 MHz.
    EXPECT_EQ(OsMeasureClockMhz(&FakeCounter, &FakeMs), 2500u);
}

TEST(OsSystemInfo, DriveTable) {
    const char kTable[] =
        "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\t\tsr1\tsr0\n"
        "Can read DVD:\t\t0\t1\nCan write DVD-R:\t0\t0\n";
    // One capable drive is enough: sr1 cannot read DVDs but sr0 can.
    EXPECT_EQ(OsDriveStateFromCdromInfo(kTable, strlen(kTable)), OsStateDvd);
    const char kNoDvd[] = "drive name:\t\tsr0\nCan read DVD:\t\t0\n";
    EXPECT_EQ(OsDriveStateFromCdromInfo(kNoDvd, strlen(kNoDvd)), 0u);
    // An empty table means nothing is known about the drives, which differs from the 0 of a table
    // whose drive lacks DVD.
    EXPECT_EQ(OsDriveStateFromCdromInfo("", 0), OsStateDrivesNotAsked);
    // Mutated tables never read past their length.
    std::mt19937 random(31);
    for (int round = 0; round < 3000; ++round) {
        std::string text(kTable);
        for (int i = 0; i < 4; ++i) text[random() % text.size()] = char(random());
        // The cut is shorter than the text and can be 0, so the table may end inside a name or a
        // number.
        const size_t cut = random() % text.size();
        const uint32_t state = OsDriveStateFromCdromInfo(text.data(), cut);
        EXPECT_TRUE(state == 0 || state == OsStateDvd || state == OsStateDrivesNotAsked);
    }
}

TEST(OsSystemInfo, ThisMachine) {
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.version, 3);
    EXPECT_EQ(info.size, 92);
    EXPECT_GT(info.processors, 0);
    EXPECT_GT(info.memoryMb, 0);
    EXPECT_TRUE(info.state & OsStateConnectionNotAsked);
    EXPECT_FALSE(info.state & OsStateModem);
    // Without a time-stamp counter the clock stays 0, so the speed is checked only when the
    // feature is reported.
    if (info.features & OsFeatureTsc) {
        EXPECT_GT(info.clockMhz, 100);
    }
    char vendor[12];
    uint32_t signature;
    OsGetCpuVendor(vendor, &signature);
    EXPECT_EQ(memcmp(vendor, info.vendor, 12), 0);
    EXPECT_EQ(signature, info.signature);

    EXPECT_GT(OsGetDiskFreeSpace(u"/tmp"), 0u);
    EXPECT_EQ(OsGetDiskFreeSpace(u"/no/such/folder"), 0u);
    char16_t name[257];
    OsGetUserName(257, name);
    EXPECT_GT(StrLen(name), 0u);
    char16_t computer[16];
    OsGetComputerName(16, computer);
    EXPECT_GT(StrLen(computer), 0u);
    // Sixteen elements leave room for 15 characters and the terminator, however long the host name
    // is.
    EXPECT_LE(StrLen(computer), 15u);
}

}  // namespace
