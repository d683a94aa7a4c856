// The chat filter: normalisation, the trie's layout, and masking at each level with
// each kind of word ending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time/rand.h"

#include "text/chatfilter/chatfilter.h"

namespace {

// Checks the chat filter from its parts up to its whole behaviour. Each character is first
// normalised, then matched against a trie stored as a flat node array, and matched spans are
// overwritten with dashes in the original text. A table of cases fixes the expected masks, and a
// slow, direct version of the same rule serves as the reference for random texts. Filter works on
// its own copy, since the filter edits a terminated string in place.
std::u16string Filter(std::u16string text, uint32_t level) {
    ChatFilterApply(text.data(), level);
    return text;
}

TEST(ChatFilter, NormalisationTable) {
    struct Case {
        char16_t in, out;
    };
    // Many entries sit on the edge of a range, such as 0xBF and 0xC0, or 0x2670 and 0x2671, so a
    // bound that is off by one is caught. Katakana maps to hiragana by subtracting 0x60: 0x30A1
    // becomes 0x3041.
    const Case cases[] = {
        {u'A', u'a'},     {u'z', u'z'},      {u'0', u'0'},      {u'9', u'9'},      {0xFF21, u'a'},  // full-width A
        {0xFF41, u'a'},   {0xFF10, u'0'},    {0xFF01, u' '},    {0xFF5E, u' '},    {0xFF5F, 0xFF5F},
        {u'!', u' '},     {u'/', u' '},      {u':', u' '},      {u'@', u' '},      {u'[', u' '},
        {u'`', u' '},     {u'{', u' '},      {0xBF, u' '},      {0xC0, 0xC0},      {0xE9, 0xE9},
        {0x1F, 0x1F},     {0x3000, u' '},    {0x301F, u' '},    {0x3020, 0x3020},  {0x2010, u' '},
        {0x2670, u' '},   {0x2671, 0x2671},  {0xFF61, u' '},    {0xFF65, u' '},    {0x30A1, 0x3041},
        {0x30F6, 0x3096}, {0x30F7, 0x30F7},  {0xFF66, 0x3092},  {0xFF71, 0x3042},  {0xFF9F, 0x309C},
        {0xFF9E, 0x309B}, {0x3042, 0x3042},  {0xAC00, 0xAC00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(ChatFilterNormalizeChar(c.in)), static_cast<uint32_t>(c.out))
            << std::hex << static_cast<uint32_t>(c.in);
    }
    char16_t out[16];
    ChatFilterNormalize(out, u"Ｈｉ, ジョン!");
    // Normalising is one to one: the comma and the space give two spaces, which are not merged.
    // Positions in the result therefore still match the original text, and masking depends on
    // that.
    EXPECT_EQ(std::u16string(out), u"hi  じょん ");
}

TEST(ChatFilter, TrieLayout) {
    uint32_t count = 0, root = 0;
    const ChatFilterNode* nodes = ChatFilterGetNodes(&count, &root);
    ASSERT_GT(root, 0u);
    ASSERT_GT(count, root);
    // The roots fill indices 0 to root - 1, so the first child block must start at root. From
    // there this holds the index where the next block is due.
    uint32_t reached = root;
    // Siblings are strictly ascending, which also rules out duplicates.
    for (uint32_t i = 0; i + 1 < root; ++i) EXPECT_LT(nodes[i].ch, nodes[i + 1].ch);
    for (uint32_t i = 0; i < count; ++i) {
        const ChatFilterNode& n = nodes[i];
        if (n.childCount == 0) {
            EXPECT_TRUE(n.action[0] || n.action[1] || n.action[2]) << i;  // a leaf ends a word
            continue;
        }
        EXPECT_EQ(n.firstChild, reached) << i;  // breadth first, children consecutive
        for (uint32_t k = n.firstChild; k + 1 < n.firstChild + n.childCount; ++k) EXPECT_LT(nodes[k].ch, nodes[k + 1].ch);
        reached += n.childCount;
    }
    // With each block starting where the last one ended, reaching the count means that no node is
    // left over or shared.
    EXPECT_EQ(reached, count);
}

// Levels 1 to 3 pick one of a word's three actions, where 0 means no match: crap with 0/3/2 passes
// at level 1, is masked at the start of a word at level 2 and anywhere at level 3. Levels 0 and 4
// leave the text alone.
struct MaskCase {
    const char16_t* text;
    uint32_t level;
    const char16_t* want;
};

// Words of the list: idiot(s) 2/2/2, stupid 1/1/1, crap 0/3/2, crappy 0/3/3,
// ass 0/4/4, hell 0/0/4, darn 0/0/1, ばか 1/1/2, dunderheadedness 2/2/2.
const MaskCase kMaskCases[] = {
    {u"you idiot", 0, u"you idiot"},
    {u"you idiot", 4, u"you idiot"},
    {u"you idiot", 1, u"you -----"},
    {u"You IDIOT!", 1, u"You -----!"},
    {u"ｉｄｉｏｔ", 2, u"-----"},
    {u"ＩＤＩＯＴ？", 3, u"-----？"},
    {u"バカ", 1, u"--"},
    {u"ばか", 1, u"--"},
    {u"ba ka バ カ", 1, u"ba ka バ カ"},   // action 1 refuses a span with a space
    {u"バ カ", 3, u"- -"},                 // action 2 ignores spaces
    {u"i d,i.o t", 1, u"- -,-.- -"},       // punctuation inside the span stays
    {u"s t u p i d", 1, u"s t u p i d"},
    {u"idiots", 1, u"------"},             // the longer match wins
    {u"idiotsx", 1, u"------x"},
    {u"xidiotx", 1, u"x-----x"},
    {u"crap", 1, u"crap"},
    {u"crap", 2, u"----"},
    {u"scrap", 2, u"scrap"},               // action 3 needs the start of a word
    {u"scrap", 3, u"s----"},
    {u"crappy day", 2, u"------ day"},
    {u"crapola", 2, u"----ola"},
    {u"ass", 2, u"---"},
    {u"class", 2, u"class"},
    {u"assassin", 2, u"assassin"},         // action 4 needs a space or the end after
    {u"ass.", 2, u"---."},
    {u"an ass here", 2, u"an --- here"},
    {u"hello hell", 3, u"hello ----"},
    {u"hell", 2, u"hell"},
    {u"darnation", 3, u"----ation"},
    {u"stupididiot", 1, u"-----------"},   // overlapping matches are masked independently
    {u"a dunderheadedness", 1, u"a ----------------"},  // needs 17 slots at the end of the text
    {u"dunderheadedness!", 1, u"----------------!"},
    {u"dunderheadednes", 1, u"dunderheadednes"},
    {u"", 1, u""},
};

class ChatFilterMask : public testing::TestWithParam<MaskCase> {};

TEST_P(ChatFilterMask, Masks) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(Filter(c.text, c.level), std::u16string(c.want));
}

// Turns each table row into a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, ChatFilterMask, testing::ValuesIn(kMaskCases));

TEST(ChatFilter, HostileTextStaysInBounds) {
    // Long runs of word prefixes and every unit class; the filter only ever writes '-'.
    std::u16string text;
    // The + 1 keeps the unit from being 0, which would end the text early and leave the rest
    // unfiltered.
    for (uint32_t i = 0; i < 5000; ++i) text += static_cast<char16_t>((i * 7919u) % 0xFFFF + 1);
    // The first piece stops one letter short of a word, and the long one breaks off at its last
    // letter right before a real match.
    for (uint32_t i = 0; i < 200; ++i) text += u"idio dunderheadednesidiot";
    for (uint32_t level = 1; level <= 3; ++level) {
        const std::u16string out = Filter(text, level);
        ASSERT_EQ(out.size(), text.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out[i] == text[i] || out[i] == u'-');
    }
}

// The rule read straight: from every non-space position walk the trie over the
// following non-space units, keep the longest accepted end, and mask that span.
std::u16string Reference(const std::u16string& text, uint32_t level) {
    // Also keeps action[level - 1] below within its three entries.
    if (level == 0 || level > 3) return text;
    uint32_t count = 0, root = 0;
    const ChatFilterNode* nodes = ChatFilterGetNodes(&count, &root);
    std::u16string norm(text.size(), 0);
    for (size_t i = 0; i < text.size(); ++i) norm[i] = ChatFilterNormalizeChar(text[i]);
    // Reads 0 past the end, so the end of the text can count as the end of a word.
    auto at = [&](size_t i) { return i < norm.size() ? norm[i] : char16_t(0); };
    std::u16string out = text;
    for (size_t start = 0; start < norm.size(); ++start) {
        if (norm[start] == u' ') continue;
        // Tested on the normalised text, so punctuation before a word starts it just as a space
        // does.
        const bool wordStart = start == 0 || norm[start - 1] == u' ';
        // The children to search next; at first these are the roots.
        uint32_t first = 0, n = root;
        size_t end = 0;
        bool spaced = false;
        for (size_t pos = start; pos < norm.size(); ++pos) {
            // Spaces do not advance the trie; they are only remembered, because every action
            // except 2 refuses a span containing one.
            if (norm[pos] == u' ') {
                spaced = true;
                continue;
            }
            const ChatFilterNode* found = nullptr;
            for (uint32_t k = first; k < first + n; ++k) {
                if (nodes[k].ch == norm[pos]) found = &nodes[k];
            }
            if (!found) break;
            first = found->firstChild;
            n = found->childCount;
            const uint8_t action = found->action[level - 1];
            const bool whole = at(pos + 1) == u' ' || at(pos + 1) == 0;
            if (action == 2 || (action == 1 && !spaced) || (action == 3 && !spaced && wordStart) ||
                (action == 4 && !spaced && wordStart && whole)) {
                // The walk goes on after a match, so a longer word replaces a shorter one: in
                // "idiotsx" the end moves from 5 to 6, and then x has no child and stops the walk.
                end = pos + 1;
            }
        }
        // An end of 0 means no match, and the loop does nothing. Matching reads the normalised
        // copy and never the masked output, so one mask cannot hide an overlapping word.
        for (size_t i = start; i < end; ++i) {
            if (norm[i] != u' ') out[i] = u'-';
        }
    }
    return out;
}

TEST(ChatFilter, SeededMutationsAgreeWithTheRule) {
    const std::u16string pieces[] = {u"idiot", u"IDIOTS", u"crap", u"crappy", u"ass", u"hell", u"darn", u"stupid",
                                     u"ばか", u"バカ", u"ﾊﾞｶ", u"ｉｄｉｏｔ", u"dunderheadedness", u"идиот", u"crétin",
                                     u" ", u"  ", u".", u"!", u"x", u"s", u"\u3000", u"\u30FC", u"\uFF0E"};
    LcgGen gen;
    LcgSeed(&gen, 28);
    for (uint32_t round = 0; round < 1500; ++round) {
        std::u16string text;
        const uint32_t parts = LcgNext(&gen) % 12;
        for (uint32_t i = 0; i < parts; ++i) {
            std::u16string piece = pieces[LcgNext(&gen) % std::size(pieces)];
            if (!piece.empty() && LcgNext(&gen) % 4 == 0) {  // mutate one unit
                // A unit of 0 would stop the filter at that point while the reference goes on to
                // the full size, so it is never produced.
                piece[LcgNext(&gen) % piece.size()] = static_cast<char16_t>(LcgNext(&gen) % 0xFFFF + 1);
            }
            text += piece;
        }
        // Includes 0 and 4, where both sides must return the text unchanged.
        for (uint32_t level = 0; level <= 4; ++level) {
            ASSERT_EQ(Filter(text, level), Reference(text, level)) << round << " level " << level;
        }
    }
}

}  // namespace
