// Keyword tables: the first listed of words sharing the hashed prefix wins, lookups
// fold ASCII case, and the slot count keeps the table at most half full.
#include <gtest/gtest.h>

#include <string>

#include "base/data/tokentable.h"
#include "support/fatal.h"

namespace {

struct MatchCase {
    std::vector<TokenRow> rows;
    const char16_t* text;
    int32_t value;       // -1: no match
    const char16_t* rest;  // the cursor afterwards
};

TEST(TokenTable, MatchTakesTheFirstListedWordThatBeginsTheText) {
    const MatchCase cases[] = {
        {{{u"if", 1}, {u"ifdef", 2}}, u"ifdef x", 1, u"def x"},
        {{{u"ifdef", 2}, {u"if", 1}}, u"ifdef x", 2, u" x"},
        {{{u"ifdef", 2}, {u"if", 1}}, u"IFDEFINED", 2, u"INED"},  // no boundary needed
        {{{u"ifdef", 2}, {u"else", 3}}, u"ifd", -1, u"ifd"},       // a word longer than the text
        {{{u"color", 4}, {u"=", 5}}, u"=red", 5, u"red"},
        {{{u"color", 4}, {u"=", 5}}, u"cOLORs", 4, u"s"},
        {{{u"color", 4}, {u"=", 5}}, u"", -1, u""},
        {{{u"a", 1}, {u"a", 2}}, u"ab", 1, u"b"},  // duplicates: the earlier wins
    };
    for (const MatchCase& c : cases) {
        TokenTable table;
        TokenTableBuild(&table, uint32_t(c.rows.size()), c.rows.data());
        const char16_t* cursor = c.text;
        // 99 is neither a listed value nor the -1 of a miss, so the value check below also proves
        // that a failed match writes -1 instead of leaving the caller's variable alone.
        int32_t value = 99;
        EXPECT_EQ(TokenTableMatch(&table, &cursor, &value), c.value >= 0 ? 1 : 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(std::u16string(cursor), c.rest);
    }
}

TEST(TokenTable, FindNeedsTheWholeStringAndIgnoresCase) {
    const TokenRow rows[] = {{u"if", 1}, {u"ifdef", 2}, {u"endif", 3}};
    TokenTable table;
    TokenTableBuild(&table, 3, rows);
    // "ifd" shares its first two letters with two rows but equals neither, and "ifdefs" runs one
    // letter past a row, so both miss; "i" and the empty string are shorter than the shortest
    // word.
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"IF", 1}, {u"ifDef", 2}, {u"endif", 3}, {u"i", -1}, {u"ifd", -1}, {u"ifdefs", -1}, {u"", -1},
    };
    for (const auto& [text, want] : cases) {
        int32_t value = 99;
        EXPECT_EQ(TokenTableFind(&table, text, &value), want >= 0 ? 1 : 0);
        EXPECT_EQ(value, want);
    }
}

TEST(TokenTable, SlotsAreTwiceTheWordsRoundedUpToAPowerOfTwo) {
    const TokenRow rows[] = {{u"one", 1}, {u"two", 2}, {u"three", 3}, {u"four", 4}, {u"five", 5}};
    // Twice the words, then up to a power of two: 3 words need 6 slots and get 8, 5 need 10 and
    // get 16, while 4 need exactly 8 and stay there.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 8}, {5, 16}};
    for (const auto& [words, slots] : cases) {
        TokenTable table;
        TokenTableBuild(&table, words, rows);
        EXPECT_EQ(table.slots.Count(), slots);
        EXPECT_EQ(table.mask, slots - 1);
        // The first row has three letters and no row is shorter, so the shortest word gives 3 for
        // each of these word counts.
        EXPECT_EQ(table.prefixLength, 3u);
        for (uint32_t i = 0; i < words; ++i) {
            int32_t value;
            EXPECT_TRUE(TokenTableFind(&table, rows[i].text, &value));
            EXPECT_EQ(value, rows[i].value);
        }
    }
}

TEST(TokenTable, EmptyTablesAndEmptyWordsAreMisuse) {
    TokenTable table;
    // The first row is valid, so a count of 2 makes the build reach the empty word in the second.
    // A count of 0 is refused even though rows are passed.
    const TokenRow rows[] = {{u"x", 1}, {u"", 2}};
    EXPECT_FATAL(TokenTableBuild(&table, 0, rows), nullptr);
    EXPECT_FATAL(TokenTableBuild(&table, 2, rows), nullptr);
}

}  // namespace
