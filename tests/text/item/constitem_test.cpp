// Item tables: categories, books, recipes, preview equipment and dyes; the packed
// and dyed item colours; the store catalogue and its groups; the PvP rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "support/fatal.h"
#include "support/loglines.h"
#include "text/item/constitem.h"
#include "text/item/constitemcolor.h"
#include "text/item/constitempvp.h"
#include "text/item/conststore.h"
#include "text/item/itemmod.h"

namespace {

using V = std::vector<uint32_t>;

// Pins down the static item data through its accessors, probing table limits with the first index
// past the end and comparing rows with values stated here. Colours go through
// ConstItemColorResolve, which reads a packed colour or, under ItemFlagDyed, a list of dye numbers
// plus a material, and fills a TintRecord that ExpectTint compares field by field. The store tests
// separate a row's id from its place in the display order, and the PvP tests check rules that hold
// from row 1 on, since row 0 is the empty row.
TEST(ConstItem, TablesAndBounds) {
    EXPECT_NE(ConstGetItemType(40), nullptr);
    EXPECT_FATAL(ConstGetItemType(41), "");
    for (int32_t i = 0; i < 41; ++i) {
        const ItemTypeRow* row = ConstGetItemType(i);
        EXPECT_LE(row->flags, 3u);
        // Flag bit 2 overrides the sort value: such a type reports 41, the number of types.
        EXPECT_EQ(ConstItemTypeBagPosition(i), (row->flags & 2) ? 41u : row->sort);
    }
    for (int32_t i = 0; i < 33; ++i) {
        const BookRow* book = ConstGetBook(i);
        EXPECT_LE(book->kind, 4u);
        EXPECT_LE(book->begin, book->end);
    }
    EXPECT_FATAL(ConstGetBook(33), "");
    const ItemRow* last = ConstGetItemRow(1512);
    ASSERT_GE(last->materialCount, 1u);
    // Reads the final entry through the count, so a count that ran past the row's materials would
    // show up here.
    EXPECT_GE(last->materials[last->materialCount - 1].amount, 1u);
    EXPECT_FATAL(ConstGetItemRow(1513), "");

    uint32_t second = 99;
    std::set<uint32_t> models;
    for (uint32_t s = 1; s <= 5; ++s)
        for (uint32_t p = 0; p <= 10; ++p)
            for (uint32_t j = 0; j <= 5; ++j) models.insert(ConstGetPreviewEquipment(s, p, j, &second));
    EXPECT_EQ(models.size(), 330u);  // every (set, piece, profession) reaches its own entry
    // Sets are numbered from 1 while pieces and professions start at 0, so set 0 is as fatal as
    // set 6.
    EXPECT_FATAL(ConstGetPreviewEquipment(0, 0, 0, &second), "");
    EXPECT_FATAL(ConstGetPreviewEquipment(6, 0, 0, &second), "");
    EXPECT_FATAL(ConstGetPreviewEquipment(1, 11, 0, &second), "");
    EXPECT_FATAL(ConstGetPreviewEquipment(1, 0, 6, &second), "");
}

TEST(ConstItem, Dyes) {
    V names;
    for (int32_t d = 0; d < 14; ++d) names.push_back(ConstGetDyeName(d));
    EXPECT_EQ(names, (V{2156, 2157, 2158, 2159, 2160, 2161, 2162, 2163, 2164, 2165, 2166, 53231, 53649, 92318}));
    EXPECT_FATAL(ConstGetDyeName(14), "");
    V preview;
    for (uint32_t i = 0; i < 8; ++i) preview.push_back(*ConstGetPreviewDye(i));
    EXPECT_EQ(preview, (V{9, 2, 3, 4, 5, 6, 7, 8}));
    // Past the eight preview dyes the result is null, not a fatal error as for dye names, so
    // callers have to test the pointer.
    EXPECT_EQ(ConstGetPreviewDye(8), nullptr);
    EXPECT_EQ(ConstGetPreviewDye(1000), nullptr);
    EXPECT_NE(ConstGetDyeRecord(13, 49), nullptr);
    EXPECT_FATAL(ConstGetDyeRecord(14, 0), "");
    EXPECT_FATAL(ConstGetDyeRecord(0, 50), "");
}

void ExpectTint(const TintRecord& t, TintRecord want, float lightnessTolerance = 1e-5f) {
    EXPECT_NEAR(t.offset, want.offset, 1e-5);
    EXPECT_NEAR(t.scale, want.scale, 1e-5);
    EXPECT_NEAR(t.hue, want.hue, 1e-5);
    EXPECT_NEAR(t.saturation, want.saturation, 1e-5);
    EXPECT_NEAR(t.lightness, want.lightness, lightnessTolerance);
}

TEST(ConstItemColor, PackedColour) {
    TintRecord t;
    ASSERT_TRUE(ConstItemColorResolve(57400, 0, 0, &t));
    ExpectTint(t, {0, 1, 0, 0.99987f, 1});
    // The neutral colour is slightly off 1 because saturation moves in steps of 2.214 / 31, and
    // step 14 gives 0.99987.
    EXPECT_NEAR(t.saturation, 14 * 2.214 / 31, 1e-6);
    ASSERT_TRUE(ConstItemColorResolve(0xFFFF, 0, 0, &t));  // every field at its high end
    ExpectTint(t, {0, 1.25f, 6.2831855f, 2.214f, 1.3f});
    ASSERT_TRUE(ConstItemColorResolve(0, 0, 0, &t));  // and at its low end
    ExpectTint(t, {-0.25f, 0.5f, 0, 0, 1});
    EXPECT_TRUE(ConstItemColorIsDefault(57400, 0));
    EXPECT_FALSE(ConstItemColorIsDefault(0, 0));
    // The default depends on the flag: undyed it is 57400, dyed it is 0, a value with no dye in
    // it. The same number therefore means different things with and without ItemFlagDyed.
    EXPECT_TRUE(ConstItemColorIsDefault(0, ItemFlagDyed));
    EXPECT_FALSE(ConstItemColorIsDefault(57400, ItemFlagDyed));
}

TEST(ConstItemColor, Dyes) {
    TintRecord single, expect;
    ASSERT_TRUE(ConstItemColorResolve(3, ItemFlagDyed, 7, &single));
    ConstTintFromColorRecord(*ConstGetDyeRecord(3, 7), &expect);
    ExpectTint(single, expect);

    // Dyes 1 and 2 of material 1, worked out by hand from their records (115 66 22 40 126
    // and 115 63 40 44 112): mean colour 204 161 43 (BGR), mixed record 115 74 31 48 124.
    TintRecord mixed;
    ASSERT_TRUE(ConstItemColorResolve(0x21, ItemFlagDyed, 1, &mixed));
    // From the mixed record: offset (115 - 128) / 255, scale 74 / 64, hue 31 / 256 of a full turn,
    // saturation 48 / 64 and lightness 124 / 128. The wider lightness tolerance admits one record
    // step, 1 / 128 or about 0.0078.
    ExpectTint(mixed, {-13 * 0.003921569f, 1.15625f, 31 * 2 * 3.1415927f / 256, 0.75f, 0.96875f}, 0.008f);

    // Each hex digit of the value is one dye. Their order does not matter (0x12), digits 14 and 15
    // are skipped (0xEF21), and so are zeros between dyes (0x2001). Materials 50, 60 and 1000,
    // outside the 50 dye records, give the tint of material 1.
    struct Same {
        uint32_t value, material;
    } same[] = {{0x21, 60}, {0x12, 1}, {0xEF21, 1}, {0x2001, 50}, {0x21, 1000}};
    for (const Same& s : same) {
        TintRecord t;
        ASSERT_TRUE(ConstItemColorResolve(s.value, ItemFlagDyed, s.material, &t)) << std::hex << s.value;
        ExpectTint(t, mixed);
    }
}

TEST(ConstItemColor, RefusedDyeValuesAreLogged) {
    // A value needs one to four digits from 1 to 13. The first five hold none, and the last two
    // hold five; in 0x11111 the repeated dye counts each time.
    const uint32_t refused[] = {0, 14, 15, 0xEE, 0xFE0, 0x12345, 0x11111};
    for (uint32_t value : refused) {
        LogLines log(2);
        // Filled with 9s so that the neutral tint checked below must have been written by the
        // refusing call.
        TintRecord t{9, 9, 9, 9, 9};
        EXPECT_FALSE(ConstItemColorResolve(value, ItemFlagDyed, 0, &t)) << value;
        ExpectTint(t, {0, 1, 0, 1, 1});
        EXPECT_EQ(log.Count("ConstItemColorResolve: dye value"), 1) << value;
    }
    TintRecord t;
    EXPECT_TRUE(ConstItemColorResolve(0xE1234, ItemFlagDyed, 0, &t));  // four dyes and an ignored 14
}

TEST(ConstItemColor, RandomValuesNeverFail) {
    std::mt19937 rng(26);
    for (int round = 0; round < 20000; ++round) {
        TintRecord t;
        // Odd rounds use all 32 bits, which brings in values with more than four digits; even
        // rounds stay within 16 bits. Materials up to 63 also pass the end of the dye records.
        const uint32_t value = (round & 1) ? rng() : rng() & 0xFFFF;
        const bool ok = ConstItemColorResolve(value, rng() & ItemFlagDyed, rng() % 64, &t);
        EXPECT_TRUE(std::isfinite(t.offset) && std::isfinite(t.hue) && std::isfinite(t.lightness));
        if (!ok) {
            EXPECT_EQ(t.scale, 1.0f);
        }
    }
}

TEST(ConstStore, GroupsInTheirGivenOrder) {
    ASSERT_EQ(ConstStoreGroupCount(), 2u);
    EXPECT_EQ(ConstGetStoreGroup(0).first, 0u);
    EXPECT_EQ(ConstGetStoreGroup(0).last, 35u);
    EXPECT_EQ(ConstGetStoreGroup(1).first, 36u);
    EXPECT_EQ(ConstGetStoreGroup(1).last, 99u);
    EXPECT_FATAL(ConstGetStoreGroup(2), "");
    V order;
    for (uint32_t i = 0; i < 100; ++i) order.push_back(ConstGetStoreRowInOrder(i)->id);
    V want = {33};
    for (uint32_t i = 1; i <= 18; ++i) want.push_back(i);
    for (uint32_t i : {43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35, 29, 30, 38, 39, 40, 41,
                       21, 28, 27, 26, 25, 24, 37, 49, 23})
        want.push_back(i);
    for (uint32_t i = 51; i <= 62; ++i) want.push_back(i);
    for (uint32_t i : {22, 42, 20, 19, 50}) want.push_back(i);
    for (uint32_t i = 68; i <= 99; ++i) want.push_back(i);
    EXPECT_EQ(order, want);
    // first and last are inclusive positions in the display order, not row ids. Position 35 holds
    // id 35 and closes group 0, position 36 holds id 29 and opens group 1, while id 36 sits at
    // position 23 in group 0.
    for (uint32_t g = 0; g < 2; ++g)
        for (uint32_t p = ConstGetStoreGroup(g).first; p <= ConstGetStoreGroup(g).last; ++p)
            EXPECT_EQ(ConstGetStoreRowInOrder(p)->group, g) << p;
    for (uint32_t i = 0; i < 100; ++i) {
        const StoreRow* row = ConstGetStoreRow(i);
        EXPECT_EQ(row->id, i);
        EXPECT_EQ(row->zero, 0);
        EXPECT_LE(row->edition, 6u);
        EXPECT_LE(row->value, 3u);
    }
    EXPECT_FATAL(ConstGetStoreRow(100), "");
    EXPECT_FATAL(ConstGetStoreRowInOrder(100), "");
}

TEST(ConstStore, Edition) {
    EXPECT_EQ(ConstStoreEdition(2, 2), 3u);
    EXPECT_EQ(ConstStoreEdition(2, 3), 5u);
    EXPECT_EQ(ConstStoreEdition(2, 4), 4u);
    EXPECT_EQ(ConstStoreEdition(2, 5), 6u);
    // With a first argument of 2, second arguments 2 to 5 select 3, 5, 4 and 6, which is not
    // ascending; 0 and 8 fall back to 2. First arguments 0 and 1 give 1.
    EXPECT_EQ(ConstStoreEdition(2, 0), 2u);
    EXPECT_EQ(ConstStoreEdition(2, 8), 2u);
    EXPECT_EQ(ConstStoreEdition(0, 2), 1u);
    EXPECT_EQ(ConstStoreEdition(1, 3), 1u);
}

TEST(ConstItemPvp, Rows) {
    const PvpItemRow* empty = ConstGetPvpItem(0);
    EXPECT_EQ(empty->file, 0u);
    EXPECT_EQ(empty->name, 100270u);
    EXPECT_EQ(empty->kind, 46u);
    EXPECT_EQ(empty->modifierCount, 0u);
    EXPECT_EQ(empty->modifiers[0], ItemModNotAModifier);
    EXPECT_EQ(ConstGetPvpUpgrade(0)->modifierCount, 0u);
    EXPECT_EQ(ConstGetPvpUpgrade(0)->upgrade, 0u);
    EXPECT_FATAL(ConstGetPvpItem(340), "");
    EXPECT_FATAL(ConstGetPvpUpgrade(390), "");

    for (uint32_t i = 1; i < ConstPvpItemCount; ++i) {
        const PvpItemRow* row = ConstGetPvpItem(i);
        EXPECT_LE(row->kind, 46u);
        EXPECT_LE(row->subkind, 33u);
        EXPECT_GE(row->profession, 1u);
        EXPECT_LE(row->profession, 11u);
        EXPECT_LE(row->modifierCount, 6u);
        // The entry after the last modifier is an end mark, so a list can be walked without its
        // count. Six modifiers therefore need a seventh slot.
        EXPECT_EQ(row->modifiers[row->modifierCount], ItemModNotAModifier) << i;
    }
    std::set<uint32_t> ids;
    for (uint32_t i = 1; i < ConstPvpUpgradeCount; ++i) {
        const PvpUpgradeRow* row = ConstGetPvpUpgrade(i);
        EXPECT_GE(row->upgrade, 10009u);
        EXPECT_LE(row->upgrade, 90001u);
        ids.insert(row->upgrade);
        EXPECT_LE(row->modifierCount, 5u);
        EXPECT_LE(row->value2, 2u);
        for (uint32_t w = 0; w < row->modifierCount; ++w) EXPECT_TRUE(ItemModIsSound(row->modifiers[w]));
        EXPECT_EQ(row->modifiers[row->modifierCount], ItemModNotAModifier) << i;
    }
    EXPECT_EQ(ids.size(), ConstPvpUpgradeCount - 1);
}

}  // namespace
