// Key names: the printable path through the layout, the numbered groups and the
// range checks; the default key map as given.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "platform/input/oswindow.h"
#include "support/fatal.h"
#include "text/keys/constkey.h"
#include "text/text/text.h"

namespace {

std::vector<char16_t> KeyWords(const char16_t* text) {
    std::vector<char16_t> w;
    for (; *text; ++text) w.push_back(*text);
    return w;
}

std::vector<char16_t> Encoded(TextStringId id) { return KeyWords(TextEncodeString(id)); }
std::vector<char16_t> Encoded(TextStringId id, uint32_t n1) {
    return KeyWords(TextEncodeStringArgs(id, TextParamNum1, n1));
}
std::vector<char16_t> Encoded(TextStringId id, uint32_t n1, uint32_t n2) {
    return KeyWords(TextEncodeStringArgs(id, TextParamNum1, n1, TextParamNum2, n2));
}
std::vector<char16_t> Char(char16_t c) {
    const char16_t s[2] = {c, 0};
    return KeyWords(TextEncodeStringArgs(ConstKeyCharText, TextParamStr1, s));
}

// A layout double: a character for every scan code the test lists.
std::map<uint32_t, uint32_t> g_layout;
OsWindowOps MakeOps() {
    OsWindowOps ops = OsInputWindowOps();
    ops.scanToChar = [](uint32_t scan) {
        auto it = g_layout.find(scan);
        return it == g_layout.end() ? 0u : it->second;
    };
    return ops;
}

class ConstKeyTest : public testing::Test {
protected:
    void SetUp() override {
        g_layout.clear();
        ops_ = MakeOps();
        OsInputSetWindowOps(&ops_);
    }
    void TearDown() override {
        OsInputSetWindowOps(nullptr);
        TextReleaseBuffers();
    }
    OsWindowOps ops_{};
};

TEST_F(ConstKeyTest, DefaultKeyMapAsGiven) {
    const uint32_t* map = ConstGetDefaultKeyMap();
    const std::pair<uint32_t, uint32_t> bound[] = {
        {0, 137},   {1, 148},   {2, 208},   {3, 160},   {4, 147},   {9, 175},   {10, 158},  {13, 149},
        {14, 195},  {15, 192},  {16, 174},  {17, 161},  {18, 190},  {20, 136},  {21, 128},  {22, 149},
        {28, 172},  {29, 162},  {30, 163},  {31, 173},  {32, 129},  {33, 130},  {34, 131},  {35, 132},
        {36, 178},  {37, 179},  {38, 180},  {39, 181},  {40, 184},  {41, 228},  {42, 141},  {43, 135},
        {49, 164},  {50, 165},  {51, 166},  {52, 167},  {53, 168},  {54, 169},  {55, 170},  {56, 171},
        {65, 162},  {66, 194},  {67, 147},  {68, 163},  {69, 146},  {70, 160},  {71, 186},  {72, 138},
        {73, 139},  {74, 218},  {75, 143},  {76, 142},  {77, 140},  {78, 185},  {79, 189},  {80, 191},
        {81, 145},  {82, 183},  {83, 172},  {84, 159},  {85, 182},  {86, 188},  {87, 173},  {88, 177},
        {89, 253},  {90, 144},  {105, 136}, {113, 187}, {115, 187},
    };
    std::vector<uint32_t> want(ConstKeyCount, 0);
    for (uint32_t k = 0; k < ConstKeyCount; ++k) want[k] = k;  // keys keep their own code...
    for (uint32_t k : {44, 45, 46, 47, 58, 59, 60, 61, 62, 63, 64, 107, 108, 109, 112, 114}) want[k] = 116;
    for (const auto& [key, action] : bound) want[key] = action;
    EXPECT_EQ(std::vector<uint32_t>(map, map + ConstKeyCount), want);
}

TEST_F(ConstKeyTest, PrintableKeysAreNamedByTheLayout) {
    g_layout[0x1E] = 'A';  // the scan code of key 65 on the US layout
    EXPECT_EQ(KeyWords(ConstGetKeyName(65)), Char(u'A'));
    g_layout[0x1E] = 'Q';  // another layout types another character there
    EXPECT_EQ(KeyWords(ConstGetKeyName(65)), Char(u'Q'));
    g_layout[0x1E] = 0x800000B4;  // a dead key: its character
    EXPECT_EQ(KeyWords(ConstGetKeyName(65)), Char(u'\u00B4'));
    g_layout[0x1E] = 32;  // blank, control characters and DEL take the text id
    EXPECT_EQ(KeyWords(ConstGetKeyName(65)), Encoded(99654));
    g_layout[0x1E] = 127;
    EXPECT_EQ(KeyWords(ConstGetKeyName(65)), Encoded(99654));
    // Keypad keys never take the printable path, whatever the layout types.
    for (uint32_t scan = 1; scan < 0x200; ++scan) g_layout[scan] = '7';
    for (uint32_t code = 91; code <= 106; ++code) {
        EXPECT_NE(KeyWords(ConstGetKeyName(code)), Char(u'7')) << code;
    }
    EXPECT_EQ(KeyWords(ConstGetKeyName(98)), Encoded(99684, 3));
}

// The texts of our own rows (keytext.csv, actiontext.csv): one id per numbered group,
// its name and description for actions.
struct ConstKeyGroupTexts {
    uint32_t first, last, name, description;
};
constexpr ConstKeyGroupTexts kConstKeyGroupTexts[] = {
    {32, 43, 99632, 0},         {95, 104, 99684, 0},        {107, 111, 99687, 0},       {129, 132, 99695, 99696},
    {150, 157, 99731, 99732},   {198, 201, 99731, 99732},   {164, 171, 99745, 99746},   {180, 181, 99763, 99764},
    {229, 252, 99851, 99852},
};
const ConstKeyGroupTexts& ConstKeyGroupOf(uint32_t code) {
    for (const ConstKeyGroupTexts& g : kConstKeyGroupTexts)
        if (code >= g.first && code <= g.last) return g;
    ADD_FAILURE() << "no group for " << code;
    return kConstKeyGroupTexts[0];
}

TEST_F(ConstKeyTest, NumberedGroups) {
    struct Case {
        uint32_t code, n1, n2;
    };
    const Case cases[] = {
        {32, 1, 0},   {43, 12, 0},  {95, 0, 0},   {104, 9, 0},  {107, 1, 0},  {111, 5, 0},  {129, 1, 0},
        {132, 4, 0},  {150, 1, 0},  {157, 8, 0},  {164, 1, 0},  {171, 8, 0},  {180, 1, 0},  {181, 2, 0},
        {198, 9, 0},  {201, 12, 0}, {229, 1, 1},  {236, 8, 1},  {237, 1, 2},  {244, 8, 2},  {245, 1, 3},
        {252, 8, 3},
    };
    for (const Case& c : cases) {
        const ConstKeyGroupTexts& g = ConstKeyGroupOf(c.code);
        const auto want = [&](uint32_t id) { return c.n2 ? Encoded(id, c.n1, c.n2) : Encoded(id, c.n1); };
        EXPECT_EQ(KeyWords(ConstGetKeyName(c.code)), want(g.name)) << c.code;
        if (c.code >= ConstActionFirst) {
            EXPECT_EQ(KeyWords(ConstGetActionDescription(c.code)), want(g.description)) << c.code;
        }
    }
    const std::pair<uint32_t, uint32_t> plain[] = {{0, 99600},   {20, 99620},  {116, 99692}, {128, 99693},
                                                   {133, 99697}, {197, 99795}, {202, 99797}, {228, 99849},
                                                   {253, 99853}, {261, 99869}};
    for (const auto& [code, id] : plain) EXPECT_EQ(KeyWords(ConstGetKeyName(code)), Encoded(id)) << code;
}

// Every key and action the key map can hold has a name of its own row, and every action
// a description: no row is left without a text (100270).
TEST_F(ConstKeyTest, EveryKeyAndActionHasAText) {
    for (uint32_t scan = 0; scan < 0x200; ++scan) g_layout[scan] = 0;  // no printable path
    const std::vector<char16_t> none = Encoded(100270);
    for (uint32_t code = 0; code < ConstKeyCount; ++code) EXPECT_NE(KeyWords(ConstGetKeyName(code)), none) << code;
    for (uint32_t code = ConstActionFirst; code <= ConstActionLast; ++code) {
        EXPECT_NE(KeyWords(ConstGetKeyName(code)), none) << code;
        EXPECT_NE(KeyWords(ConstGetActionDescription(code)), none) << code;
    }
}

TEST_F(ConstKeyTest, CodesOutsideTheRangesAreFatal) {
    for (uint32_t code : {117u, 127u, 262u, 0xFFFFFFFFu}) EXPECT_FATAL(ConstGetKeyName(code), "");
    for (uint32_t code : {0u, 116u, 127u, 262u}) EXPECT_FATAL(ConstGetActionDescription(code), "");
}

}  // namespace
