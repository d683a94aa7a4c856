// The small catalogues: heroes, tournaments, observer lists, guild prices, account
// features, promotions, feats, countries, states, credits and tabard pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal.h"
#include "text/catalog/constcatalog.h"
#include "text/catalog/constregion.h"
#include "text/text/text.h"

namespace {

using V = std::vector<uint32_t>;

TEST(ConstCatalog, Heroes) {
    // Row 0 is a filler with no price and no file. Its text 100270 is also what the observer
    // categories and account features below give for values without a text of their own.
    const HeroRow* h0 = ConstGetHero(0);
    EXPECT_EQ((V{h0->id, h0->price, h0->file, h0->name, h0->text2, h0->text3}), (V{0, 0, 0, 100270, 100270, 100270}));
    const HeroRow* h1 = ConstGetHero(1);
    EXPECT_EQ((V{h1->id, h1->price, h1->file, h1->name, h1->text2, h1->text3}), (V{1, 3000, 157942, 46817, 48891, 56411}));
    // Starts at 1 because row 0 differs in price and file. A price of 3000 is the rule and the
    // tests inside the loop list the exceptions; 37 is the last row, so 38 is the first fatal
    // index.
    for (uint32_t i = 1; i < 38; ++i) {
        uint32_t price = 3000;
        if (i == 2 || i == 3 || i == 4 || i == 10 || i == 12 || i == 15 || i == 36) price = 6000;
        if (i == 16) price = 999999;
        if (i == 17) price = 7777;
        if (i == 37) price = 10000;
        EXPECT_EQ(ConstGetHero(i)->price, price) << i;
        EXPECT_EQ(ConstGetHero(i)->file, 157942u);
        EXPECT_EQ(ConstGetHero(i)->id, i);
    }
    EXPECT_FATAL(ConstGetHero(38), "");
}

TEST(ConstCatalog, TournamentTexts) {
    // Texts 0 and 1 stand alone, while the ids checked at 2 and 31 lie on one run: 81892 + 29 =
    // 81921.
    EXPECT_EQ(ConstGetTournamentText(0), 59135u);
    EXPECT_EQ(ConstGetTournamentText(1), 75506u);
    EXPECT_EQ(ConstGetTournamentText(2), 81892u);
    EXPECT_EQ(ConstGetTournamentText(31), 81921u);
    EXPECT_FATAL(ConstGetTournamentText(32), "");
    // The last entry repeats the one before it: the seventh pass sends status 1000 in place of 6,
    // and this unlisted status gets the same text as status 5.
    const uint32_t texts[] = {73504, 73499, 73500, 73501, 73497, 73496, 73496};
    for (uint32_t status = 0; status < 7; ++status) {
        const std::u16string got = ConstFormatTournamentStatus({12, status == 6 ? 1000u : status, 7});
        const std::u16string want = TextEncodeStringArgs(texts[status], TextParamNum1, 12, TextParamNum2, 7);
        EXPECT_EQ(got, want) << status;
    }
    // The strings compared above were owned copies and are already gone, so nothing in the test
    // still needs the text buffers.
    TextReleaseBuffers();
}

TEST(ConstCatalog, Observer) {
    V texts;
    for (uint32_t i = 0; i < 10; ++i) texts.push_back(ConstGetObserveText(i));
    EXPECT_EQ(texts, (V{2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104}));
    // An observer text index past the table is fatal, unlike an unknown category, which gets a
    // fallback text below.
    EXPECT_FATAL(ConstGetObserveText(10), "");
    V categories;
    // Categories count from 1. Their ids run evenly only from 1 to 13 (2684 to 2696); after 34457
    // come two runs that count down, 59961 to 59957 and 59966 to 59962, so the whole list is
    // spelled out.
    for (uint32_t c = 1; c <= 24; ++c) categories.push_back(ConstGetObserveCategoryText(c));
    EXPECT_EQ(categories, (V{2684, 2685, 2686, 2687, 2688, 2689, 2690, 2691, 2692, 2693, 2694, 2695, 2696, 34457,
                             59961, 59960, 59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962}));
    EXPECT_EQ(ConstGetObserveCategoryText(100), 2697u);
    EXPECT_EQ(ConstGetObserveCategoryText(101), 2698u);
    EXPECT_EQ(ConstGetObserveCategoryText(102), 31743u);
    // These values sit just outside the two accepted ranges, 1 to 24 and 100 to 102, along with
    // the largest uint32_t.
    for (uint32_t c : {0u, 25u, 99u, 103u, 0xFFFFFFFFu}) EXPECT_EQ(ConstGetObserveCategoryText(c), 100270u) << c;
}

TEST(ConstCatalog, GuildPricesAndAccountFeatures) {
    V prices;
    for (int32_t i = 0; i < 15; ++i) {
        // The second output starts at 9 so that the check for 0 proves the call writes it.
        uint32_t price = 0, zero = 9;
        ConstGetGuildPrice(i, &price, &zero);
        prices.push_back(price);
        EXPECT_EQ(zero, 0u);
    }
    EXPECT_EQ(prices, (V{1000, 10000, 100000, 50000, 100000, 100000, 25000, 50000, 100000, 10000, 25000, 10000,
                         10000, 10000, 10000}));
    uint32_t price, zero;
    EXPECT_FATAL(ConstGetGuildPrice(15, &price, &zero), "");

    // Some features share a text: 2 with 44, and 3 with 45. The ids do not follow the feature
    // order either, as 4 gives 2077 and 5 gives 2076. Features 0, 6 and 130 are accepted but have
    // no text of their own; 131 is the first fatal one.
    struct Case {
        uint32_t feature, text;
    } cases[] = {{1, 2073}, {2, 2074}, {44, 2074}, {3, 2075}, {45, 2075}, {4, 2077}, {5, 2076},
                 {36, 78987}, {0, 100270}, {6, 100270}, {130, 100270}};
    for (const Case& c : cases) EXPECT_EQ(ConstGetAccountFeatureName(c.feature), c.text) << c.feature;
    EXPECT_FATAL(ConstGetAccountFeatureName(131), "");
}

TEST(ConstCatalog, Promotions) {
    // Each row holds the title, number and body given when the code passed along does not override
    // them. Several rows repeat on purpose of the check: 0, 3 and 4 are alike, so a row cannot be
    // found back from its values.
    const uint32_t rows[10][3] = {{91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491},
                                  {91, 164429, 73491},    {91, 164429, 73491},    {92, 164431, 73491},
                                  {51763, 205456, 73491}, {57877, 326477, 73491}, {82798, 257830, 73491},
                                  {82798, 257830, 73491}};
    for (uint32_t r = 0; r < 10; ++r) {
        EXPECT_EQ(ConstPromoTitle(r, 0), rows[r][0]);
        EXPECT_EQ(ConstPromoNumber(r), rows[r][1]);
        EXPECT_EQ(ConstPromoBody(r, 80), rows[r][2]);
    }
    // The code can replace a row's own text: row 3 has title 91 and body 73491, but code 79 gives
    // 82764 and 82766. Codes 81 and 82 replace the body as well, while code 80 in the loop above
    // leaves it alone.
    EXPECT_EQ(ConstPromoTitle(3, 79), 82764u);
    EXPECT_EQ(ConstPromoBody(3, 79), 82766u);
    EXPECT_EQ(ConstPromoBody(3, 81), 88083u);
    EXPECT_EQ(ConstPromoBody(3, 82), 88082u);
    EXPECT_FATAL(ConstPromoTitle(10, 0), "");
    EXPECT_FATAL(ConstPromoNumber(10), "");
    // Code 78 has a text of its own, and 79 and 97 share one. Their neighbours 77 and 98 get the
    // general text 81955, which pins both edges.
    EXPECT_EQ(ConstPromoCodeText(78), 82404u);
    EXPECT_EQ(ConstPromoCodeText(79), 82405u);
    EXPECT_EQ(ConstPromoCodeText(97), 82405u);
    EXPECT_EQ(ConstPromoCodeText(98), 81955u);
    EXPECT_EQ(ConstPromoCodeText(77), 81955u);
    EXPECT_EQ(ConstPromoCodeTitle(78), 82799u);
    EXPECT_EQ(ConstPromoCodeTitle(79), 81953u);
    EXPECT_EQ(ConstPromoCodeSubtitle(78), 82800u);
    EXPECT_EQ(ConstPromoCodeSubtitle(0), 81954u);
    // Code 83 gives 0 and not a fallback text, so a caller has to expect an answer without an id.
    EXPECT_EQ((V{ConstPromoExtraText(79), ConstPromoExtraText(80), ConstPromoExtraText(81), ConstPromoExtraText(82),
                 ConstPromoExtraText(83)}),
              (V{345011, 344388, 359267, 359265, 0}));
}

TEST(ConstCatalog, Feats) {
    // The columns are id, value, text and points. Rows 9 and 10 differ only in their id, so value
    // and text do not identify a feat.
    const uint32_t rows[13][4] = {{0, 3, 100270, 10},    {1, 272, 32475, 50},  {2, 230, 32476, 50},
                                  {3, 273, 32474, 50},   {4, 234, 32477, 50},  {5, 274, 32473, 50},
                                  {6, 545, 40966, 50},   {7, 554, 40968, 50},  {8, 555, 40970, 50},
                                  {9, 467, 58567, 100},  {10, 467, 58567, 100}, {11, 37, 62388, 50},
                                  {12, 868, 97484, 100}};
    for (uint32_t i = 0; i < 13; ++i) {
        const FeatRow* f = ConstGetFeat(i);
        EXPECT_EQ((V{f->id, f->value, f->text, f->points}), (V{rows[i][0], rows[i][1], rows[i][2], rows[i][3]}));
    }
    EXPECT_FATAL(ConstGetFeat(13), "");
}

TEST(ConstRegion, CountriesAndStates) {
    EXPECT_EQ(std::u16string(ConstGetCountryCode(0)), u"AF");
    EXPECT_EQ(std::u16string(ConstGetCountryCode(84)), u"US");
    // AN stands in two rows, 129 and 155, so a country code does not lead back to a single row.
    EXPECT_EQ(std::u16string(ConstGetCountryCode(129)), u"AN");
    EXPECT_EQ(std::u16string(ConstGetCountryCode(155)), u"AN");
    EXPECT_EQ(std::u16string(ConstGetCountryCode(195)), u"ZW");
    // The rows picked lie at the ends of runs and around jumps in the text ids. Rows 0 to 58 fit
    // 203 + row (58 gives 261), row 59 skips one id to 263, and row 88 leaps to 33913.
    struct Name {
        uint32_t row, text;
    } names[] = {{0, 203},    {58, 261},    {59, 263},    {87, 291},    {88, 33913}, {97, 33930},
                 {99, 33934}, {108, 35592}, {127, 35611}, {128, 36239}, {129, 36598}, {131, 36602},
                 {133, 37004}, {134, 37139}, {136, 38652}, {137, 38934}, {146, 38943}, {147, 40158},
                 {195, 40206}};
    for (const Name& n : names) EXPECT_EQ(*ConstGetCountryName(n.row), n.text) << n.row;
    // Past the last country, row 195, both lookups answer null and are not fatal, so the name
    // pointer must be checked before it is read.
    for (uint32_t i : {196u, 1000u}) {
        EXPECT_EQ(ConstGetCountryCode(i), nullptr);
        EXPECT_EQ(ConstGetCountryName(i), nullptr);
    }
    EXPECT_EQ(std::u16string(ConstGetStateCode(0)), u"AL");
    EXPECT_EQ(std::u16string(ConstGetStateCode(59)), u"AP");
    // Row 60 is the last state; its name id still fits 40400 + row.
    EXPECT_EQ(std::u16string(ConstGetStateCode(60)), u"Ot");
    EXPECT_EQ(*ConstGetStateName(0), 40400u);
    EXPECT_EQ(*ConstGetStateName(60), 40460u);
    EXPECT_EQ(ConstGetStateCode(61), nullptr);
    EXPECT_EQ(ConstGetStateName(61), nullptr);
}

TEST(ConstRegion, CreditsByCategory) {
    // Categories 1 and 5 have no credits, so for them the first call already answers null.
    struct Expect {
        uint32_t category, count;
    } expect[] = {{1, 0}, {2, 41}, {3, 85}, {4, 83}, {5, 0}};
    for (const Expect& e : expect) {
        uint32_t position = 0, count = 0;
        // The caller holds the cursor: it starts at 0, and each call continues from where the last
        // one left it. It is not rewound at the end, so a second walk needs a fresh 0.
        while (const CreditRow* row = ConstNextCredit(e.category, &position)) {
            EXPECT_EQ(row->category, e.category);
            ++count;
        }
        EXPECT_EQ(count, e.count) << e.category;
        EXPECT_EQ(ConstNextCredit(e.category, &position), nullptr);  // stays at the end
    }
}

TEST(ConstRegion, TabardPictures) {
    EXPECT_EQ(ConstTabardEmblemCount(), 174u);
    EXPECT_EQ(ConstGetEmblemFileId(0), 64335u);
    // Valid emblems are 0 to 173. An index beyond them is not fatal but gets the file of emblem 0,
    // and shape 9 below likewise gets the first file of shape 0.
    EXPECT_EQ(ConstGetEmblemFileId(174), 64335u);
    EXPECT_EQ(ConstGetEmblemFileId(1000), 64335u);
    EXPECT_GT(ConstGetEmblemFileId(173), 64335u);
    EXPECT_EQ(ConstTabardShapeCount(), 9u);
    EXPECT_EQ(ConstGetTabardShape(0).file1, 90043u);
    EXPECT_EQ(ConstGetTabardShape(0).file2, 170907u);
    EXPECT_EQ(ConstGetTabardShape(8).file1, 91638u);
    EXPECT_EQ(ConstGetTabardShape(8).file2, 170923u);
    EXPECT_EQ(ConstGetTabardShape(9).file1, 90043u);
    EXPECT_EQ(ConstTabardPatternCount(), 32u);
    EXPECT_EQ(ConstGetTabardPattern(2), 65794u);
    EXPECT_EQ(ConstGetTabardPattern(31), 91648u);
    EXPECT_EQ(ConstGetTabardPattern(32), 64405u);
}

}  // namespace
