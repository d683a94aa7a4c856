// The language table: the order offered from the system language, which indices
// the interface accepts, the choice rule and the name text ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/lang/lang.h"
#include "platform/os/osurl.h"
#include "support/fatal.h"

namespace {

// Checks the language functions against fixed expected values, from the offered order through the
// choice rule to the text ids and tags. The order builder writes into a caller's array, which the
// helper copies into a vector so whole orders compare at once. LangGetCount and LangGetId are read
// after LangOrderInit has set up the list. The locale test changes LC_ALL for the process and puts
// it back at the end.
std::vector<uint32_t> Order(int32_t system) {
    uint32_t out[LangCount];
    LangOrderBuild(system, out);
    return std::vector<uint32_t>(out, out + LangCount);
}

TEST(Lang, TheSystemLanguageComesFirstAndTheRestKeepTheTableOrder) {
    // Index 3 moves to the front and the others close the gap; 17 follows 10 because 11 to 16 are
    // not in the table.
    EXPECT_EQ(Order(3), (std::vector<uint32_t>{3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 17}));
    EXPECT_EQ(Order(17), (std::vector<uint32_t>{17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const std::vector<uint32_t> table = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
    for (int32_t unknown : {11, 16, 18, -1, 1000}) EXPECT_EQ(Order(unknown), table) << unknown;
    for (int32_t system = -1; system < 20; ++system) {
        // Sorting removes the order, so a lost or doubled index shows up for known and unknown
        // systems alike.
        std::vector<uint32_t> sorted = Order(system);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, table) << "each index once, system " << system;
    }
    LangOrderInit(8);
    EXPECT_EQ(LangGetCount(), 12u);
    EXPECT_EQ(LangGetId(0), 8u);
    EXPECT_EQ(LangGetId(11), 17u);
    // Twelve entries make 11 the last position; 12 is fatal rather than answered with a default.
    EXPECT_FATAL(LangGetId(12), "LangGetId: position past the list");
}

TEST(Lang, OnlyTheAcceptedLanguagesAreChosen) {
    for (uint32_t index = 0; index < 20; ++index)
        EXPECT_EQ(LangIsValid(index), index <= 5 || index == 7) << index;
    // The first argument wins if accepted, then the second, then 0.
    EXPECT_EQ(LangChooseFor(6, 8), 0u) << "neither 6 nor 8 is accepted";
    EXPECT_EQ(LangChooseFor(6, 2), 2u);
    EXPECT_EQ(LangChooseFor(4, 2), 4u);
    EXPECT_EQ(LangChooseFor(18, -1), 0u);
    // The result depends on the machine's locale, so only its validity is checked.
    EXPECT_TRUE(LangIsValid(LangChoose(6)));
}

// The system language as the platform reads it from the locale.
TEST(Lang, ChooseFollowsTheUsersLocale) {
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* locale;
        int32_t system;
        uint32_t chosen;
    };
    // Japanese maps to 8, which is not accepted, so the choice falls to 0.
    for (const Case& c : {Case{"ja_JP.UTF-8", 8, 0}, Case{"fr_FR.UTF-8", 2, 2}}) {
        setenv("LC_ALL", c.locale, 1);
        ASSERT_EQ(OsGetUserLanguage(), c.system) << c.locale;
        EXPECT_EQ(LangChoose(6), c.chosen) << c.locale;
    }
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST(Lang, NameTextIdsAndTags) {
    struct Case {
        uint32_t index, name, alt;
        const char* tag;
    };
    // Indices 11 and 18 share the fallback text 100270; 17 has its own texts but no tag.
    const Case cases[] = {{0, 2563, 57796, "en"},      {6, 2569, 57802, "zh-Hant"}, {8, 57795, 57804, "ja"},
                          {10, 58781, 58782, "ru"},    {17, 2572, 57806, nullptr},  {11, 100270, 100270, nullptr},
                          {18, 100270, 100270, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(LangGetNameTextId(c.index), c.name) << c.index;
        EXPECT_EQ(LangGetAltNameTextId(c.index), c.alt) << c.index;
        if (c.tag) EXPECT_STREQ(LangGetTag(c.index), c.tag);
        else EXPECT_EQ(LangGetTag(c.index), nullptr);
    }
}

}  // namespace
