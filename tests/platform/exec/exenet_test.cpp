// Address records: parsing dotted text with ports, the text forms, ports in network
// order, and a seeded mutation loop over parsing.
#include "platform/exec/exenet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/fatal.h"

namespace {

// Widens each char to one UTF-16 unit without decoding, which is right for the plain ASCII texts
// used here.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Text(const ExeNetAddr& addr, uint32_t style) {
    char16_t buffer[32];
    ExeAddrToString(&addr, buffer, 32, style);
    std::string text;
    for (const char16_t* p = buffer; *p; ++p) text += static_cast<char>(*p);
    return text;
}

// Compares the whole record byte for byte, so the bytes after the address count too, not just
// family, port and address.
bool IsZero(const ExeNetAddr& addr) {
    const ExeNetAddr zero{};
    return std::memcmp(&addr, &zero, sizeof addr) == 0;
}

// For a row with ok false the bytes and the port are never compared; such a row expects a zeroed
// record instead.
struct ParseCase {
    const char* text;
    bool ok;
    uint8_t bytes[4];  // the address as it lies in memory
    uint32_t port;
};

// Default port 80 throughout.
const ParseCase kCases[] = {
    {"10.0.0.1:6112", true, {10, 0, 0, 1}, 6112},
    {"10.0.0.1", true, {10, 0, 0, 1}, 80},
    {"10", true, {10, 0, 0, 0}, 80},
    {"0x0A.1.2.3", true, {10, 1, 2, 3}, 80},
    {"1.2.3.4.5", false, {}, 0},
    {"1.2.3.4:0", false, {}, 0},
    {"0.0.0.0", false, {}, 0},
    {" \t127.0.0.1:0x1770", true, {127, 0, 0, 1}, 6000},
    {"010.1.1.1", true, {8, 1, 1, 1}, 80},      // leading 0: octal
    {"192.168", true, {192, 168, 0, 0}, 80},
    {"1.2.3.4 trailing", true, {1, 2, 3, 4}, 80},  // white space ends the address
    {"1.2.3.4 :99", true, {1, 2, 3, 4}, 80},       // and the port only follows a ':' at once
    {"1.2.3.4:65535", true, {1, 2, 3, 4}, 65535},
    {"1.2.3.4:65536", false, {}, 0},
    {"1.2.3.4:", false, {}, 0},
    {"1.2.3.4:-1", false, {}, 0},
    {"256.1.1.1", false, {}, 0},
    {"1.2.3.4x", false, {}, 0},
    {"1..2", false, {}, 0},
    {"1.", false, {}, 0},
    {".1.2.3", false, {}, 0},
    {"08.1.1.1", false, {}, 0},  // 8 is no octal digit
    {"+1.2.3.4", false, {}, 0},
    {"", false, {}, 0},
    {"99999999999999999999.1.1.1", false, {}, 0},
    {"localhost", false, {}, 0},
};

class AddrParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AddrParse, ReadsTheDottedForm) {
    const ParseCase& c = GetParam();
    ExeNetAddr addr;
    // The fill makes a parse that leaves part of the record unwritten show up, both in the zero
    // check after a failure and in the tail check after a success.
    std::memset(&addr, 0xCC, sizeof addr);
    const std::u16string text = Wide(c.text);
    ASSERT_EQ(ExeAddrParse(&addr, text.c_str(), 80), c.ok ? 1u : 0u);
    if (!c.ok) {
        EXPECT_TRUE(IsZero(addr));
        return;
    }
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&addr);
    EXPECT_EQ(raw[0] | raw[1] << 8, 2);                   // family, little-endian u16
    // Port 6112 is 0x17E0, so it lies as 0x17 then 0xE0, and 0x17 << 8 | 0xE0 gives 6112 again on
    // any host.
    EXPECT_EQ(raw[2] << 8 | raw[3], int(c.port));          // port, network order
    EXPECT_EQ(std::memcmp(raw + 4, c.bytes, 4), 0);        // address, network order
    for (int i = 8; i < 24; ++i) EXPECT_EQ(raw[i], 0) << i;
    EXPECT_EQ(ExeAddrGetPort(&addr), c.port);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddrParse, testing::ValuesIn(kCases));

// A default of 0 is refused when the text has to fall back on it. A port in the text takes its
// place, so the second call succeeds.
TEST(AddrParse, DefaultPortOfZeroFails) {
    ExeNetAddr addr;
    EXPECT_EQ(ExeAddrParse(&addr, u"1.2.3.4", 0), 0u);
    EXPECT_EQ(ExeAddrParse(&addr, u"1.2.3.4:7", 0), 1u);
}

TEST(AddrText, StylesPortsAndEquality) {
    ExeNetAddr addr;
    ASSERT_EQ(ExeAddrParse(&addr, u"127.0.0.1:6112", 80), 1u);
    EXPECT_EQ(Text(addr, ExeAddrStyleAddress), "127.0.0.1");
    EXPECT_EQ(Text(addr, ExeAddrStylePort), "127.0.0.1:6112");

    ExeAddrSetPort(443, &addr);
    EXPECT_EQ(ExeAddrGetPort(&addr), 443u);
    // 443 is 0x01BB and the high byte lies first in memory.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&addr)[2], 0x01);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&addr)[3], 0xBB);
    EXPECT_EQ(Text(addr, ExeAddrStylePort), "127.0.0.1:443");

    ExeNetAddr other;
    // The port comes from the default here and from ExeAddrSetPort in addr; the two records must
    // still compare equal.
    ASSERT_EQ(ExeAddrParse(&other, u"127.0.0.1", 443), 1u);
    EXPECT_TRUE(ExeAddrEqual(&addr, &other));
    ExeAddrSetPort(444, &other);
    EXPECT_FALSE(ExeAddrEqual(&addr, &other));

    // Text that does not fit is cut, never overflowed.
    char16_t small[6];
    ExeAddrToString(&addr, small, 6, ExeAddrStylePort);
    EXPECT_EQ(std::u16string(small), u"127.0");
}

TEST(AddrText, MisuseIsFatal) {
    ExeNetAddr addr{};
    char16_t buffer[32];
    EXPECT_FATAL(ExeAddrToString(&addr, nullptr, 32, 0), "ExeAddrToString without a buffer");
    // The buffer is valid in this call, so the style value 2 is the sole cause of the fatal error.
    EXPECT_FATAL(ExeAddrToString(&addr, buffer, 32, 2), "ExeAddrToString style");
}

// Mutated addresses: a failure leaves the record zeroed, a success formats to text that
// parses back to the same record.
TEST(AddrFuzz, ParsedAddressesReadBackTheSame) {
    const char alphabet[] = "0123456789.:xXaF \t-+";
    const char* seeds[] = {"10.0.0.1:6112", "0x7f.0.0.1", "1.2.3.4", "255.255.255.255:65535", "010.0x10.3"};
    // A fixed seed gives the same texts on every run, so a failing text printed by SCOPED_TRACE
    // comes up again.
    std::mt19937 rng(2105);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[rng() % 5];
        for (int edits = 1 + int(rng() % 3); edits > 0; --edits) {
            // The position may equal the size: an insert then appends, while an erase or a
            // replacement does nothing. Empty text gets position 0.
            const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
                case 0: text.insert(text.begin() + at, c); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = c; break;
            }
        }
        SCOPED_TRACE(text);
        ExeNetAddr addr;
        std::memset(&addr, 0xAB, sizeof addr);
        // The default port runs from 1 to 65535, so no failure here is owed to a default of 0.
        if (!ExeAddrParse(&addr, Wide(text).c_str(), 1 + rng() % 65535)) {
            ASSERT_TRUE(IsZero(addr));
            continue;
        }
        ++parsed;
        ASSERT_NE(addr.address, 0u);
        ASSERT_NE(ExeAddrGetPort(&addr), 0u);
        ExeNetAddr again;
        // The formatted text carries its own port, so the default of 9 must not come through; if
        // it did, the records would differ.
        ASSERT_EQ(ExeAddrParse(&again, Wide(Text(addr, ExeAddrStylePort)).c_str(), 9), 1u);
        ASSERT_TRUE(ExeAddrEqual(&addr, &again));
    }
    // Guards against an empty test: if nearly every mutation were refused, the read-back checks
    // above would hardly run.
    EXPECT_GT(parsed, 1000);
}

}  // namespace
