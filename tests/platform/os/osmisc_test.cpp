/*
 * Checks host name building, bit scans, interlocked calls, the lock, GUID creation and the
 * floating-point precision setting. Most checks compare a call with a known answer, while the lock
 * and a counter are worked on by several threads at once. The network name and the precision are
 * settings that outlast a call, so the tests that change them set them back before they end.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/osdns.h"
#include "platform/os/osproc.h"
#include "support/fatal.h"

namespace {

using U16 = std::u16string;

struct HostCase {
    const char16_t* prefix;
    uint32_t number;
    uint32_t sub;
    uint32_t flags;
    uint32_t size;
    const char16_t* want;
};

TEST(DnsMakeHostName, PrefixNumbersAndDomain) {
    // A sub number of 1 is left out of the name, while 0 and 3 are written. The size counts the
    // terminator: 6 leaves five characters, "P2.co".
    const HostCase cases[] = {
        {u"P", 2, 1, 0, 64, u"P2.corvaine.net"},
        {u"P", 2, 3, 0, 64, u"P2.3.corvaine.net"},
        {u"P", 2, 1, DnsFullyQualified, 64, u"P2.corvaine.net."},
        {u"Auth", 12, 345, 0, 64, u"Auth12.34.corvaine.net"},  // three characters with the dot
        {u"File", 1, 0, 0, 64, u"File1.0.corvaine.net"},
        {u"P", 2, 1, 0, 6, u"P2.co"},
    };
    for (const HostCase& c : cases) {
        char16_t out[64];
        DnsMakeHostName(0, c.prefix, c.number, c.sub, c.size, out, c.flags);
        EXPECT_EQ(U16(out), U16(c.want));
    }
    char16_t out[64];
    DnsSetNetwork("test", "lan");
    DnsMakeHostName(0, u"Game", 7, 1, 64, out, 0);
    EXPECT_EQ(U16(out), u"Game7.test.lan");
    // The table above expects this domain, also when the test is repeated in the same process.
    DnsSetNetwork("corvaine", "net");
    EXPECT_FATAL(DnsMakeHostName(1, u"P", 1, 1, 64, out, 0), nullptr);
}

TEST(OsProc, BitScansAndExchanges) {
    const struct {
        uint32_t value, high, low;
    } cases[] = {{1, 0, 0}, {0x80000000, 31, 31}, {0x00F0, 7, 4}, {0xFFFFFFFF, 31, 0}};
    // Bits are numbered from 0, so 0x00F0 has 7 as its highest and 4 as its lowest.
    for (const auto& c : cases) {
        EXPECT_EQ(BitScanHigh(c.value), c.high);
        EXPECT_EQ(BitScanLow(c.value), c.low);
    }
    volatile int32_t word = 5;
    // Both calls return the value from before: 5, then the 8 that 5 + 3 left.
    EXPECT_EQ(OsInterlockedExchangeAdd(&word, 3), 5);
    EXPECT_EQ(OsInterlockedExchange(&word, -1), 8);
    EXPECT_EQ(word, -1);

    volatile int32_t counter = 0;
    OsLock lock;
    OsLockInit(&lock);
    int32_t guarded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                OsInterlockedExchangeAdd(&counter, 1);
                OsLockEnter(&lock);
                OsLockEnter(&lock);  // the holder may enter again
                // A plain increment, kept whole by the lock alone. If two threads got in together,
                // updates could be lost and the total fall short of 4 * 10000.
                ++guarded;
                OsLockLeave(&lock);
                OsLockLeave(&lock);
            }
        });
    }
    for (auto& t : threads) t.join();
    OsLockDestroy(&lock);
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(guarded, 40000);
}

TEST(OsProc, GuidsAreRandomVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        OsGuid guid;
        ASSERT_TRUE(OsCreateGuid(&guid));
        // The top four bits of data3 hold the version, the top two bits of data4[0] the variant,
        // which must be binary 10.
        EXPECT_EQ(guid.data3 >> 12, 4);
        EXPECT_EQ(guid.data4[0] & 0xC0, 0x80);
        seen.insert(std::string(reinterpret_cast<const char*>(&guid), sizeof(guid)));
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(OsProc, FpuPrecision) {
    const uint32_t current = OsFpuGetPrecision();
    EXPECT_EQ(OsFpuSetPrecision(current), current);  // the same setting changes nothing
    EXPECT_EQ(OsFpuGetPrecision(), current);
    EXPECT_EQ(OsFpuSetPrecision(0x200), current);  // 53-bit
    EXPECT_EQ(OsFpuGetPrecision(), 0x200u);
    // Each set returns the setting it replaced, so this call restores the old one and shows that
    // 0x200 was in force.
    EXPECT_EQ(OsFpuSetPrecision(current), 0x200u);
    EXPECT_EQ(OsFpuGetPrecision(), current);
}

}  // namespace
