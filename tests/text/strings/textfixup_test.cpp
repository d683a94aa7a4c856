// Language fix-ups: one table of (language, feminine flag, decoded text, display
// text) cases per rule family, the unknown-tag log, and a mutation loop.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/strings/textfixup.h"
#include "text/text/text_support.h"

namespace {

using texttest::Narrow;

// The decoded form: one literal run.
std::u16string AsRun(const std::u16string& s) { return u"\x03" + s + u"\x01"; }

// The returned string is built from a pointer, so it ends at the first zero unit; the check on the
// last element proves that a terminator was written at all.
std::u16string Fix(const std::u16string& decoded, TextLanguage language, uint32_t female = 0) {
    TArray<char16_t> out;
    TextFixup::Apply(decoded.c_str(), language, female, &out);
    EXPECT_FALSE(out.Empty());
    EXPECT_EQ(*out.Last(), 0);
    return std::u16string(out.Data());
}

// One row of a case table. The text is held without run words, which the test adds through AsRun,
// and both pointers refer to string literals, so copying a row into the test parameters is cheap
// and leaves nothing dangling.
struct FixupCase {
    TextLanguage language;
    uint32_t female;
    const char16_t* text;
    const char16_t* shown;
};

class TextFixupTest : public texttest::TextTest, public testing::WithParamInterface<FixupCase> {};

// The first comparison goes through Narrow and attaches the source text to a failure; the second
// compares the 16-bit units exactly. The empty log matters as much as the text: a tag the language
// does not know is shown as written and logged, so a row with a misspelled tag cannot pass.
TEST_P(TextFixupTest, Shows) {
    const FixupCase& c = GetParam();
    EXPECT_EQ(Narrow(Fix(AsRun(c.text), c.language, c.female)), Narrow(c.shown)) << Narrow(c.text);
    EXPECT_EQ(Fix(AsRun(c.text), c.language, c.female), c.shown);
    EXPECT_TRUE(texttest::LoggedLines().empty());
}

// An article is chosen by what follows it: "8 swords" takes "an" because eight starts with a vowel
// sound, and with nothing after it the undecided "a(n)" is shown. [u] and [proper] remove the
// article together with its space. [plur] and [sing] set the number that a later [s] or quoted
// plural obeys. [nosep] covers only the number directly behind it: in "[nosep] 1[sep]234" the
// space breaks the link and the comma stays.
const FixupCase kEnglish[] = {
    {0, 0, u"[an] apple", u"an apple"},
    {0, 0, u"[an] 8 swords", u"an 8 swords"},
    {0, 0, u"[an] sword", u"a sword"},
    {0, 0, u"[An] Orange", u"an Orange"},
    {0, 0, u"take [an]", u"take a(n)"},
    {0, 0, u"[an] [u]water", u"water"},
    {0, 0, u"Talk to [the] [proper]Bob.", u"Talk to Bob."},
    {0, 0, u"[the] sword", u"the sword"},
    {0, 0, u"3[plur] sword[s]", u"3 swords"},
    {0, 0, u"1[sing] sword[s]", u"1 sword"},
    // A barrier ends the scans: the name and the number beyond it are not seen.
    {0, 0, u"[the] [b][proper]Bob", u"the Bob"},
    {0, 0, u"3[plur] [b]sword[s]", u"3 sword"},
    {0, 0, u"2[plur] mouse[\"mice\"]", u"2 mice"},
    {0, 0, u"1[sing] mouse[pl:\"mice\"]", u"1 mouse"},
    {0, 0, u"2[plur] mouse[pl:\"mice\"]", u"2 mice"},
    {0, 0, u"1[sep]234[sep]567[plur]", u"1,234,567"},
    {0, 0, u"[nosep]1[sep]234[sep]567[plur]", u"1234567"},
    {0, 0, u"[nosep] 1[sep]234[plur]", u" 1,234"},
    {0, 0, u"his[f:\"her\"] sword", u"his sword"},
    {0, 1, u"his[f:\"her\"] sword", u"her sword"},
    {0, 0, u"[gqdyoqc]his[f:\"her\"]", u"her"},   // a tag forcing the feminine forms
    {0, 1, u"[5lce86]his[f:\"her\"]", u"his"},    // and one forcing the plain forms
    {0, 0, u"a[null]b [lbracket]x[rbracket]", u"ab [x]"},
    {0, 0, u"\\[an\\] \\\\", u"[an] \\"},
    {0, 0, u"<c=red>[an] item</c>", u"<c=red>an item</c>"},
    {1, 0, u"[an] apple", u"an apple"},  // found again under language 0
};
INSTANTIATE_TEST_SUITE_P(English, TextFixupTest, testing::ValuesIn(kEnglish));

// A vowel decides before gender does, so "[le] ami" gives "l'ami" without any gender tag, while
// "[le] chat" with none shows both forms. [proper] turns the indefinite article into the definite
// one. [al] replaces an ending instead of adding one: "cheval" loses its last letter and gains
// "ux". Thousands are grouped with a dot, not a comma.
const FixupCase kFrench[] = {
    {2, 0, u"[le] ami", u"l'ami"},
    {2, 0, u"[le] [f]maison", u"la maison"},
    {2, 0, u"[le] [m]chat", u"le chat"},
    {2, 0, u"[le] chat", u"le(la) chat"},
    {2, 0, u"[le] [p]chats", u"les chats"},
    {2, 0, u"[le] [u]eau", u"eau"},
    {2, 0, u"[un] [f]nom", u"une nom"},
    {2, 0, u"[un] [m]chat", u"un chat"},
    {2, 0, u"[un] chat", u"un(e) chat"},
    {2, 0, u"[un] [pf]chattes", u"des chattes"},
    {2, 0, u"[un] [proper][f]Marie", u"la Marie"},
    {2, 0, u"2[plur] chat[s] 2[plur] jeu[x]", u"2 chats 2 jeux"},
    {2, 0, u"2[plur] cheval[al]", u"2 chevaux"},
    {2, 0, u"1[sing] cheval[al]", u"1 cheval"},
    {2, 0, u"1[sep]000[plur]", u"1.000"},
};
INSTANTIATE_TEST_SUITE_P(French, TextFixupTest, testing::ValuesIn(kFrench));

// The article tag carries the case and the tags after it the gender and number, so [dem] becomes
// "den" before [p] and "der" before [f]. A missing gender counts as neuter, and the indefinite
// article vanishes in the plural. In "[der] 3[plur] Hunde" the plural comes from the number, which
// stands between article and noun. With two articles in one text, each takes the gender that
// follows it.
const FixupCase kGerman[] = {
    {3, 0, u"[dem] [p]Leuten", u"den Leuten"},
    {3, 0, u"[einen] [f]Frau", u"eine Frau"},
    {3, 0, u"[ein] [pm]Schwerter", u"Schwerter"},
    {3, 0, u"[der] [m]Hund", u"der Hund"},
    {3, 0, u"[der] [n]Haus", u"das Haus"},
    {3, 0, u"[der] Ding", u"das Ding"},
    {3, 0, u"[des] [f]Frau", u"der Frau"},
    {3, 0, u"[den] [pf]Frauen", u"die Frauen"},
    {3, 0, u"[einem] [f]Frau", u"einer Frau"},
    {3, 0, u"[eines] [m]Mannes", u"eines Mannes"},
    {3, 0, u"[ein] [proper][m]Rhein", u"der Rhein"},
    {3, 0, u"[der] [u]Wasser", u"Wasser"},
    {3, 0, u"[der] 3[plur] Hunde", u"die 3 Hunde"},
    {3, 0, u"[der] [m]Hund [dem] [f]Katze", u"der Hund der Katze"},
    {3, 0, u"2[plur] Schwert[er] 2[plur] Frau[en] 2[plur] Tag[e]", u"2 Schwerter 2 Frauen 2 Tage"},
    {3, 0, u"1[sing] Schwert[er]", u"1 Schwert"},
    {3, 0, u"1[sep]234[sep]567[plur]", u"1.234.567"},
    {3, 0, u"[nosep]1[sep]234[sep]567[plur]", u"1234567"},
};
INSTANTIATE_TEST_SUITE_P(German, TextFixupTest, testing::ValuesIn(kGerman));

// The form depends on the first letters of the noun: z, st, gn and i before a vowel take "lo", a
// plain vowel elides, and a missing gender counts as masculine. An article with nothing after it
// shows as nothing, unlike the English "a(n)". Plural tags replace the last letter, so amico[hi]
// becomes "amichi", and [_] only removes it, giving "libr". In the singular the word is left
// whole.
const FixupCase kItalian[] = {
    {4, 0, u"[il] zaino", u"lo zaino"},
    {4, 0, u"[il] studente", u"lo studente"},
    {4, 0, u"[il] amico", u"l'amico"},
    {4, 0, u"[il] [pm]amici", u"gli amici"},
    {4, 0, u"[il] [m]libro", u"il libro"},
    {4, 0, u"[il] [f]casa", u"la casa"},
    {4, 0, u"[il] [pf]case", u"le case"},
    {4, 0, u"[il] iena", u"lo iena"},
    {4, 0, u"[il] gnomo", u"lo gnomo"},
    {4, 0, u"[un] [f]amica", u"un'amica"},
    {4, 0, u"[un] zaino", u"uno zaino"},
    {4, 0, u"[un] [pm]libri", u"dei libri"},
    {4, 0, u"[un] [pm]zaini", u"degli zaini"},
    {4, 0, u"[un] [proper][m]Po", u"il Po"},
    {4, 0, u"vedi [il]", u"vedi "},
    {4, 0, u"[il] [u]acqua", u"acqua"},
    {4, 0, u"2[plur] libro[i] 2[plur] casa[e] 2[plur] amico[hi]", u"2 libri 2 case 2 amichi"},
    {4, 0, u"2[plur] libro[_] 1[sing] libro[i]", u"2 libr 1 libro"},
};
INSTANTIATE_TEST_SUITE_P(Italian, TextFixupTest, testing::ValuesIn(kItalian));

// A missing gender counts as masculine here too, and [proper] again changes the indefinite article
// into the definite one.
const FixupCase kSpanish[] = {
    {5, 0, u"[el] [f]casa", u"la casa"},
    {5, 0, u"[el] [pf]casas", u"las casas"},
    {5, 0, u"[el] libro", u"el libro"},
    {5, 0, u"[un] [pm]libros", u"unos libros"},
    {5, 0, u"[un] [f]casa", u"una casa"},
    {5, 0, u"[un] [proper][m]Juan", u"el Juan"},
    {5, 0, u"2[plur] libro[s] 2[plur] flor[es]", u"2 libros 2 flores"},
};
INSTANTIATE_TEST_SUITE_P(Spanish, TextFixupTest, testing::ValuesIn(kSpanish));

// The particle depends on whether the syllable before it ends in a consonant. Syllables start at
// U+AC00 in groups of 28, the first of each group being open: U+B098 is 1176 places in, a multiple
// of 28, so it is open, while U+AC80 is 128 in, remainder 16, so it is closed. After a Latin
// letter, or with nothing before it, both forms are shown.
const FixupCase kKorean[] = {
    {1, 0, u"\xAC80[이가]", u"\xAC80이"},
    {1, 0, u"\xB098[이가]", u"\xB098가"},
    {1, 0, u"A[이가]", u"A이(가)"},
    {1, 0, u"[이가]", u"이(가)"},
    {1, 0, u"\xB098[은는] \xAC80[을를] \xB098[과와]", u"\xB098는 \xAC80을 \xB098와"},
    {1, 0, u"3[으로로] 2[으로로] x[으로로]", u"3으로 2로 x(으)로"},
    // Every digit: read 영 일 이 삼 사 오 육 칠 팔 구, a consonant ends 0, 1, 3, 6, 7 and 8.
    {1, 0, u"0[이가] 1[이가] 2[이가] 3[이가] 4[이가] 5[이가] 6[이가] 7[이가] 8[이가] 9[이가]",
     u"0이 1이 2가 3이 4가 5가 6이 7이 8이 9가"},
    {1, 0, u"1[sep]000[plur]", u"1,000"},
};
INSTANTIATE_TEST_SUITE_P(Korean, TextFixupTest, testing::ValuesIn(kKorean));

using TextFixupLog = texttest::TextTest;

TEST_F(TextFixupLog, UnknownTagIsLoggedAndShownAsWritten) {
    struct Case {
        TextLanguage language;
        const char16_t* text;
        const char16_t* shown;
        const char* logged;
    };
    const Case cases[] = {
        {0, u"a [zz] b", u"a [zz] b", "Invalid text fixup [zz] hash 1965351547 language 0 position 1"},
        {0, u"x[]", u"x[]", "Invalid text fixup [] hash 0 language 0 position 0"},
        // An attached-only tag where it stands alone.
        {3, u"[s]", u"[s]", "Invalid text fixup [s] hash 866511554 language 3 position 1"},
        // Only the first 15 characters of the tag reach the log.
        {2, u"[abcdefghijklmnopq]", u"[abcdefghijklmnopq]",
         "Invalid text fixup [abcdefghijklmn hash 1698448951 language 2 position 1"},
    };
    for (const Case& c : cases) {
        // Lines pile up across the cases of one test, and the checks below index from the first
        // line.
        texttest::LoggedLines().clear();
        EXPECT_EQ(Fix(AsRun(c.text), c.language), c.shown);
        // One unknown tag logs two lines. This has to be an ASSERT, since the lines are indexed
        // next.
        ASSERT_EQ(texttest::LoggedLines().size(), 2u);
        EXPECT_EQ(Narrow(texttest::LoggedLines()[0]), c.logged);
        // Sixteen characters are exactly the fixed words and the opening quote; how the text
        // itself is quoted is left open.
        EXPECT_EQ(texttest::LoggedLines()[1].substr(0, 16), u"in text string \"");
    }
}

TEST_F(TextFixupLog, JoinedRunsLoseTheirRunWords) {
    // Two strings joined by word 2, each a literal run, as decoding leaves them.
    const std::u16string decoded = u"\x03" u"3[plur] sword[s]" u"\x01\x02\x03" u" and [an] axe" u"\x01";
    // The plural and the article work inside their own runs, and the words 1, 2 and 3 that frame
    // and join the runs are gone from the result.
    EXPECT_EQ(Fix(decoded, 0), u"3 swords and an axe");
    // A backslash at the end of a run escapes nothing.
    EXPECT_EQ(Fix(u"\x03" u"a\\" u"\x01\x02\x03" u"b" u"\x01", 0), u"ab");
}

// A hostile text of many tags: the backward scans are kept as running answers, so
// this stays linear (quadratic scans would take seconds here).
TEST_F(TextFixupLog, TextOfManyTagsIsWrittenInOnePass) {
    std::u16string text = u"2[plur] sword";
    for (int i = 0; i < 40000; ++i) text += u"[s]";
    text += u" 1";
    for (int i = 0; i < 40000; ++i) text += u"[sep]";
    text += u" \xAC80";
    for (int i = 0; i < 40000; ++i) text += u"[이가]";
    // Language 1 lets one text use all three scans: the Korean particles are its own, and [s] and
    // [sep] are found under language 0.
    const std::u16string shown = Fix(AsRun(text), 1);
    // The sum follows the text: "2 ", "sword", one s per [s], " 1", one separator per [sep], a
    // space with the syllable, and one particle per tag.
    EXPECT_EQ(shown.size(), 2 + 5 + 40000 + 2 + 40000 + 2 + 40000u);
    EXPECT_EQ(shown.substr(0, 10), u"2 swordsss");
    // The particle written here is itself an open syllable, so a scan that looked at the output
    // would alternate between the two forms. Repeating the same one shows that every tag is judged
    // by the syllable U+AC80 before them.
    EXPECT_EQ(shown.substr(shown.size() - 2), u"이이");
}

TEST_F(TextFixupLog, MutatedTextsNeverBreakTheWriter) {
    static const char16_t* const kPieces[] = {
        u"[", u"]", u"<", u">", u"\\", u"\"", u" ", u"a", u"8", u"Z", u"\xAC80", u"\xE9", u"[an]", u"[the]",
        u"[s]", u"[plur]", u"[sing]", u"[p]", u"[pm]", u"[f]", u"[m]", u"[u]", u"[proper]", u"[sep]",
        u"[nosep]", u"[b]", u"[f:\"", u"[pl:\"", u"[\"", u"[le]", u"[il]", u"[un]", u"[der]", u"[ein]",
        u"[al]", u"[_]", u"[hi]", u"[이가]", u"[으로로]", u"\x01", u"\x02", u"\x03", u"[gqdyoqc]"};
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 rng(18);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        // Up to 11 pieces are joined without AsRun, so run words may be missing, doubled or
        // unbalanced, quotes and brackets may stay open, and the text may be empty.
        for (int n = rng() % 12; n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
        const TextLanguage language = rng() % 7;
        TArray<char16_t> out;
        // The draw covers languages 0 to 5 and, in place of 6, the number 17, which has no case
        // table above.
        TextFixup::Apply(text.c_str(), language == 6 ? 17 : language, rng() % 2, &out);
        ASSERT_FALSE(out.Empty());
        ASSERT_EQ(*out.Last(), 0);
        // Everything before the terminator must be 10 or higher, so none of the run words 1, 2 and
        // 3 may leak into the shown text.
        for (uint32_t i = 0; i + 1 < out.Count(); ++i) ASSERT_GE(out[i], 10) << Narrow(text);
    }
    texttest::LoggedLines().clear();
}

}  // namespace
