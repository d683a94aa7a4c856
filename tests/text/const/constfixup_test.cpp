// The fix-up tag table: every named row's hash is the hash of the name the string
// files write, the table is sorted, and the lookup's language and position rules.
#include <gtest/gtest.h>

#include <string>

#include "base/core/str.h"
#include "text/const/constfixup.h"

namespace {

uint32_t Hash(const std::u16string& name) { return StrHashI(name.c_str(), uint32_t(name.size())); }

// Tag names as the string files write them; quoted forms are looked up by the
// characters up to their first quotation mark. The form-forcing rows have no name:
// the two test names here are merely strings with those hashes.
struct Named {
    const char16_t* name;
    uint32_t hash;
};
const Named kNames[] = {
    {u"m", FixupTag::M}, {u"proper", FixupTag::Proper}, {u"u", FixupTag::U}, {u"e", FixupTag::E},
    {u"einem", FixupTag::Einem}, {u"pn", FixupTag::Pn}, {u"pf", FixupTag::Pf}, {u"den", FixupTag::Den},
    {u"an", FixupTag::An}, {u"nosep", FixupTag::NoSep}, {u"s", FixupTag::S}, {u"_", FixupTag::Drop},
    {u"f", FixupTag::F}, {u"rbracket", FixupTag::RBracket}, {u"en", FixupTag::En}, {u"un", FixupTag::Un},
    {u"plur", FixupTag::Plur}, {u"a", FixupTag::A}, {u"eines", FixupTag::Eines}, {u"el", FixupTag::El},
    {u"lbracket", FixupTag::LBracket}, {u"hi", FixupTag::Hi}, {u"i", FixupTag::I}, {u"er", FixupTag::Er},
    {u"sep", FixupTag::Sep}, {u"der", FixupTag::Der}, {u"f:\"", FixupTag::FeminineForm},
    {u"des", FixupTag::Des}, {u"einen", FixupTag::Einen}, {u"null", FixupTag::Null}, {u"n", FixupTag::N},
    {u"sing", FixupTag::Sing}, {u"le", FixupTag::Le}, {u"p", FixupTag::P}, {u"es", FixupTag::Es},
    {u"ein", FixupTag::Ein}, {u"the", FixupTag::The}, {u"al", FixupTag::Al}, {u"pm", FixupTag::Pm},
    {u"dem", FixupTag::Dem}, {u"il", FixupTag::Il}, {u"\"", FixupTag::PluralForm}, {u"b", FixupTag::Barrier},
    {u"pl:\"", FixupTag::PlForm}, {u"x", FixupTag::X},
    {u"이가", FixupTag::KoSubject}, {u"은는", FixupTag::KoTopic}, {u"을를", FixupTag::KoObject},
    {u"과와", FixupTag::KoAndWith}, {u"으로로", FixupTag::KoDirection},
    {u"5lce86", FixupTag::ForcePlain}, {u"gqdyoqc", FixupTag::ForceFeminine},
};

TEST(ConstFixup, NamesHashToTheirRows) {
    for (const Named& n : kNames) {
        EXPECT_EQ(Hash(n.name), n.hash) << std::string(n.name, n.name + 1);
        EXPECT_NE(ConstFindFixupException(n.hash, FixupLanguageAny, FixupEither), nullptr);
    }
}

TEST(ConstFixup, TableIsSortedWithTheGivenFirstRows) {
    const FixupRow* rows = ConstGetFixupRows();
    for (uint32_t i = 1; i < ConstFixupRowCount; ++i) EXPECT_LE(rows[i - 1].hash, rows[i].hash);
    const FixupRow first[] = {{18, 4, 0x0477E01A, 1}, {18, 4, 0x0B81B762, 1}, {18, 4, 0x0C5AEFEC, 1},
                              {18, 4, 0x0EE05402, 1}, {4, 3, 0x0EE05432, 0}, {3, 3, 0x0EE05432, 0}};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].language, first[i].language);
        EXPECT_EQ(rows[i].kind, first[i].kind);
        EXPECT_EQ(rows[i].hash, first[i].hash);
        EXPECT_EQ(rows[i].position, first[i].position);
    }
    EXPECT_EQ(rows[ConstFixupRowCount - 1].hash, 0xF86832CCu);
}

struct LookupCase {
    uint32_t hash;
    uint32_t language;
    uint32_t position;
    int expectLanguage;  // -1: not found
    int expectKind;
};

const LookupCase kLookups[] = {
    // [einem] exists only for German: not for French, but for a caller passing any.
    {FixupTag::Einem, 2, FixupEither, -1, 0},
    {FixupTag::Einem, 18, FixupEither, 3, 5},
    {FixupTag::Einem, 3, FixupAttached, 3, 5},
    // [s]: the first row of the hash whose language matches.
    {FixupTag::S, 2, FixupAttached, 2, 3},
    {FixupTag::S, 0, FixupAttached, 0, 3},
    {FixupTag::S, 0, FixupStandalone, -1, 0},
    {FixupTag::S, 1, FixupAttached, -1, 0},
    // [n]: the German ending when attached, the neuter property when standalone.
    {FixupTag::N, 3, FixupAttached, 3, 3},
    {FixupTag::N, 3, FixupStandalone, 18, 4},
    {FixupTag::N, 0, FixupAttached, -1, 0},
    // Position 2 from the caller matches rows of every position.
    {FixupTag::M, 0, FixupEither, 18, 4},
    {FixupTag::E, 3, FixupEither, 3, 3},
    // Hashes absent from the table, below, between and above its rows.
    {0, 0, FixupEither, -1, 0},
    {0x0477E01B, 18, FixupEither, -1, 0},
    {0xFFFFFFFF, 18, FixupEither, -1, 0},
};

TEST(ConstFixup, LookupMatchesLanguageAndPosition) {
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hash << " lang " << std::dec << c.language << " pos "
                                        << c.position);
        const FixupRow* row = ConstFindFixupException(c.hash, c.language, c.position);
        if (c.expectLanguage < 0) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->hash, c.hash);
        EXPECT_EQ(int(row->language), c.expectLanguage);
        EXPECT_EQ(int(row->kind), c.expectKind);
    }
}

}  // namespace
