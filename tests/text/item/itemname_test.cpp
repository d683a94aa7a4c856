// Item kinds, upgrade fitting, the amount text and the item-name builder: names,
// header and trailer lines, modifier groups, refusals of outside words, and a seeded
// loop of random modifier lists.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "support/loglines.h"
#include "text/char/constattrib.h"
#include "text/item/itemkind.h"
#include "text/item/itemmod.h"
#include "text/item/itemname.h"
#include "text/text/text.h"

namespace {

using U16 = std::u16string;

// Exercises the item kind table and ItemNameBuild, which turns a base name, flags, quantities and
// a list of modifier words into encoded name, singular and description texts. Word and Part pack
// those words: the id from bit 20, a ten-bit value from bit 8 and a low byte, with a mark on the
// last word of a group. Build runs the builder and copies its output, and the tests compare it
// with text assembled by the same encoder, so they check text ids and arguments, not displayed
// wording. Encoded text lives in shared buffers that are released after use.
constexpr uint32_t Word(uint32_t id, uint32_t v = 0, uint32_t q = 0, bool end = true) {
    return (id << 20) | (end ? ItemModGroupEnd : 0) | ((v & 0x3FF) << 8) | (q & 0xFF);
}
// Name parts use id 7 with the number shifted left by one and the low bit telling suffix from
// prefix: Part(5, true) carries 5 * 2 + 1 = 11. Large numbers run on into the bits that Word uses
// for its value.
constexpr uint32_t Part(uint32_t number, bool suffix, bool type = false) {
    return (7u << 20) | ItemModGroupEnd | (type ? ItemModSign : 0) | (number << 1) | (suffix ? 1 : 0);
}

const char16_t* Seg(uint32_t id) { return TextEncodeString(id); }

class ItemName : public ::testing::Test {
protected:
    ItemName() { ItemNameInit(&builder_); }
    // base_ and every text a test encodes come from the encoder, so the buffers are released only
    // once the test body is done.
    ~ItemName() override { TextReleaseBuffers(); }

    struct Result {
        U16 name, singular, description;
        bool hasDescription;
        uint32_t refused;
    };
    // Supplies base_ when the test gave no base name, then copies the texts into strings so the
    // result does not depend on the encoder's buffers. Name and singular must come back non-null;
    // the description may be null, which hasDescription keeps apart from an empty text.
    Result Build(ItemNameInput in) {
        if (!in.baseName) in.baseName = base_;
        const char16_t *name = nullptr, *singular = nullptr, *description = nullptr;
        const uint32_t refused = ItemNameBuild(&builder_, in, &name, &singular, &description);
        return {name, singular, description ? U16(description) : U16(), description != nullptr, refused};
    }
    static ItemNameInput Input(uint32_t kind = 3, std::vector<uint32_t>* words = nullptr) {
        ItemNameInput in{};
        in.quantity = 1;
        in.kind = kind;
        // Only the count and data pointer of this moment are stored. The vector has to outlive
        // Build, and a test that refills it needs a new Input because both may have changed.
        if (words) {
            in.modifierCount = static_cast<uint32_t>(words->size());
            in.modifiers = words->data();
        }
        return in;
    }

    ItemNameBuilder builder_;
    const char16_t* base_ = TextEncodeString(5000);
};

TEST(ItemKind, Table) {
    // The bit is 1 shifted by the position, so position 4 gives 16 and position 8 gives 256.
    // Position 9 has no bit and yields 0.
    struct Case {
        uint32_t kind, position, name, bit;
    } cases[] = {{0, 2, 37284, 4},     {1, 0, 100270, 1},  {3, 9, 100270, 0}, {16, 4, 37308, 16},
                 {22, 0, 37314, 1},    {44, 7, 89031, 128}, {45, 8, 89032, 256}, {43, 9, 69414, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ItemKindPosition(c.kind), c.position) << c.kind;
        EXPECT_EQ(ItemKindName(c.kind), c.name) << c.kind;
        EXPECT_EQ(ItemKindBit(c.kind), c.bit) << c.kind;
    }
    EXPECT_EQ(ItemKindGet(22)->value, 869u);
    EXPECT_EQ(ItemKindGet(31)->flags, 0x1080000u);
    // Kinds past the table are treated as position 9 with no bit, but asking for their name is
    // fatal, so a caller with an unchecked kind must test it first.
    for (uint32_t kind : {46u, 47u, 1000u}) {
        EXPECT_EQ(ItemKindPosition(kind), 9u);
        EXPECT_EQ(ItemKindBit(kind), 0u);
    }
    EXPECT_FATAL(ItemKindName(46), "");
}

// Every row of the item kind table as given: position, generic name, flags, value.
TEST(ItemKind, EveryRowAsGiven) {
    const ItemKindRow rows[ItemKindCount] = {
        {2, 37284, 0x2, 0},  // 0
        {0, 100270, 0, 1024},  // 1
        {0, 37285, 0x2000000, 489},  // 2
        {9, 100270, 0, 0},  // 3
        {5, 37287, 0x2, 386},  // 4
        {0, 37288, 0x2200000, 489},  // 5
        {0, 100270, 0x800, 1024},  // 6
        {2, 37289, 0x2, 386},  // 7
        {9, 37290, 0x1000000, 0},  // 8
        {9, 37291, 0x1080000, 0},  // 9
        {9, 37292, 0x1080000, 0},  // 10
        {9, 37293, 0x80000, 0},  // 11
        {1, 37294, 0, 849},  // 12
        {6, 37295, 0x2, 386},  // 13
        {9, 100270, 0, 0},  // 14
        {0, 37297, 0x2200000, 489},  // 15
        {4, 37308, 0x2, 386},  // 16
        {9, 37309, 0, 0},  // 17
        {9, 37310, 0x1080000, 0},  // 18
        {3, 37311, 0x2, 386},  // 19
        {9, 37312, 0x80000, 0},  // 20
        {9, 37313, 0, 0},  // 21
        {0, 37314, 0x2000000, 869},  // 22
        {9, 100270, 0, 0},  // 23
        {1, 37316, 0, 849},  // 24
        {2, 100270, 0, 1024},  // 25
        {0, 37317, 0x2200000, 485},  // 26
        {0, 37318, 0x2000000, 489},  // 27
        {0, 37319, 0, 1024},  // 28
        {9, 37320, 0x1000000, 0},  // 29
        {9, 37322, 0x80000, 0},  // 30
        {9, 37379, 0x1080000, 0},  // 31
        {0, 37380, 0x2200000, 489},  // 32
        {9, 100270, 0x1000000, 0},  // 33
        {9, 37381, 0x1000000, 0},  // 34
        {0, 37382, 0x2200000, 489},  // 35
        {0, 37383, 0x2000000, 489},  // 36
        {9, 37395, 0, 1024},  // 37
        {9, 37384, 0, 1024},  // 38
        {9, 37403, 0, 1024},  // 39
        {9, 37397, 0, 1024},  // 40
        {9, 56061, 0, 1024},  // 41
        {0, 57908, 0, 1024},  // 42
        {9, 69414, 0x1000000, 0},  // 43
        {7, 89031, 0x2, 2},  // 44
        {8, 89032, 0x2, 2},  // 45
    };
    for (uint32_t kind = 0; kind < ItemKindCount; ++kind) {
        const ItemKindRow* row = ItemKindGet(kind);
        ASSERT_NE(row, nullptr) << kind;
        EXPECT_EQ(row->position, rows[kind].position) << kind;
        EXPECT_EQ(row->name, rows[kind].name) << kind;
        EXPECT_EQ(row->flags, rows[kind].flags) << kind;
        EXPECT_EQ(row->value, rows[kind].value) << kind;
    }
}

TEST(ItemKind, MatchesCodeAndUpgrades) {
    // A code matches either by being equal to the kind or through a flag it selects. Kind 1 has no
    // flags, so code 0 fails on it, and kind 46 lies outside the table and simply does not match.
    EXPECT_EQ(ItemKindMatchesCode(5, 5), 1u);
    EXPECT_EQ(ItemKindMatchesCode(0, 4), 1u);   // code 0 selects flag bit 1, which kind 4 has
    EXPECT_EQ(ItemKindMatchesCode(0, 1), 0u);
    EXPECT_EQ(ItemKindMatchesCode(40, 4), 0u);
    EXPECT_EQ(ItemKindMatchesCode(12, 4), 0u);  // no bit for other codes
    EXPECT_EQ(ItemKindMatchesCode(0, 46), 0u);
    // No kind of the table carries the kind flags 0x40, 0x80 or 0x100 the upgrades test.
    for (uint32_t kind = 0; kind <= 46; ++kind)
        for (uint32_t upgrade : {0x10000u, 0x100000u, 0x4000000u, 0x110000u, 0u})
            EXPECT_FALSE(ItemUpgradeFits(upgrade, kind, 0x8000000 | 0x400, false)) << kind << ' ' << upgrade;
}

TEST(ItemKind, TextTables) {
    EXPECT_EQ(ConstGetItemNamePart(0), 100270u);
    EXPECT_NE(ConstGetItemNamePart(1), 100270u);
    // 100270 is the id that stands for no text. The first and last name parts both hold it, so a
    // valid index does not guarantee a visible part.
    EXPECT_EQ(ConstGetItemNamePart(548), 100270u);
    EXPECT_FATAL(ConstGetItemNamePart(549), "");
    EXPECT_NE(ConstGetItemLineText(353), 100270u);
    EXPECT_FATAL(ConstGetItemLineText(354), "");
}

TEST(ItemKind, FormatAmount) {
    // The amount splits into thousands and remainder: 2500 gives 2 and 500, and the flag picks
    // text 2500 or 2501, ids unrelated to the amount. A zero remainder drops the second number,
    // and amounts below 1000 use text 2498 with the plain number.
    EXPECT_EQ(U16(ItemFormatAmount(2500, true)), U16(TextEncodeStringArgs(2500, TextParamNum1, 2, TextParamNum2, 500)));
    EXPECT_EQ(U16(ItemFormatAmount(2500, false)), U16(TextEncodeStringArgs(2501, TextParamNum1, 2, TextParamNum2, 500)));
    EXPECT_EQ(U16(ItemFormatAmount(3000, true)), U16(TextEncodeStringArgs(2499, TextParamNum1, 3)));
    EXPECT_EQ(U16(ItemFormatAmount(999, false)), U16(TextEncodeStringArgs(2498, TextParamNum1, 999)));
    EXPECT_EQ(U16(ItemFormatAmount(0, true)), U16(TextEncodeStringArgs(2498, TextParamNum1, 0)));
    EXPECT_EQ(U16(ItemFormatAmount(1000, true)), U16(TextEncodeStringArgs(2499, TextParamNum1, 1)));
    TextReleaseBuffers();
}

TEST_F(ItemName, EmptyListGivesTheBaseName) {
    Result r = Build(Input());
    EXPECT_EQ(r.name, U16(base_));
    EXPECT_EQ(r.singular, U16(base_));
    EXPECT_FALSE(r.hasDescription);
    ItemNameInput colored = Input();
    colored.buildFlags = ItemBuildColorName;
    r = Build(colored);
    // Colouring wraps the name in another text but adds no description line.
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2365, TextParamSeg1, base_)));
    EXPECT_FALSE(r.hasDescription);
}

TEST_F(ItemName, QuantityForms) {
    ItemNameInput in = Input();
    in.quantity = 5;
    Result r = Build(in);
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2357, TextParamNum1, 5, TextParamSeg1, base_)));
    EXPECT_EQ(r.singular, U16(base_));
    // Kind 20 counts its plural quantity.
    in.kind = 20;
    in.pluralQuantity = 7;
    r = Build(in);
    // The count shown is the 7 of pluralQuantity, although quantity is still 5 from the case
    // above.
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2357, TextParamNum1, 7, TextParamSeg1, base_)));
}

TEST_F(ItemName, PrefixAndSuffixParts) {
    std::vector<uint32_t> words = {Part(1, false), Part(2, true)};
    const char16_t* prefix = Seg(ConstGetItemNamePart(1));
    const char16_t* suffix = Seg(ConstGetItemNamePart(2));
    Result r = Build(Input(3, &words));
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2353, TextParamSeg1, base_, TextParamSeg2, prefix, TextParamSeg3, suffix)));
    ItemNameInput in = Input(3, &words);
    in.quantity = 2;
    r = Build(in);
    // A quantity above 1 selects a text that takes the count as well; base, prefix and suffix keep
    // their segments.
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2359, TextParamNum1, 2, TextParamSeg1, base_, TextParamSeg2, prefix,
                                               TextParamSeg3, suffix)));
    // Each kind of part is taken once.
    words = {Part(3, true), Part(2, true)};
    r = Build(Input(3, &words));
    // Of the two suffixes the first in the list wins, so part 2 is dropped.
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2355, TextParamSeg1, base_, TextParamSeg2, Seg(ConstGetItemNamePart(3)))));
    // With the no-parts build flag the part and the word after it are ignored.
    words = {Part(1, false, false) & ~ItemModGroupEnd, Word(555, 0, 4)};
    in = Input(3, &words);
    // Clearing the end mark puts word 555 in the part's group. That word normally writes a
    // description line, so the missing description below shows it was skipped along with the part.
    in.buildFlags = ItemBuildNoParts;
    r = Build(in);
    EXPECT_EQ(r.name, U16(base_));
    EXPECT_FALSE(r.hasDescription);
    // A type part on kind 8 names the item.
    words = {Part(4, false, true)};
    r = Build(Input(8, &words));
    // The part's text is the only segment here: the base name does not appear.
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(56261, TextParamSeg1, Seg(ConstGetItemNamePart(4)))));
}

TEST_F(ItemName, ElementSuffixAfterAnElementQualifier) {
    // 8 names the element; 548 right after a suffix mark makes the element's suffix the suffix.
    std::vector<uint32_t> words = {Word(8, 4, 0, false), Part(5, true) & ~ItemModGroupEnd, Word(548)};
    // The end marks are cleared on the first two words, so all three form one group and the
    // element named by word 8 is still known when 548 is reached. Element 4 gives suffix text
    // 2405, which replaces the text of part 5.
    Result r = Build(Input(3, &words));
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2355, TextParamSeg1, base_, TextParamSeg2, Seg(2405))));
    // Without a suffix mark just before it, 548 leaves the suffix alone.
    words = {Word(8, 4, 0, false), Word(548)};
    r = Build(Input(3, &words));
    EXPECT_EQ(r.name, U16(base_));
}

TEST_F(ItemName, OnlyTheLastRequirementOfAnIdIsWritten) {
    std::vector<uint32_t> words = {Word(556, 5), Word(556, 7)};
    Result r = Build(Input(3, &words));
    ASSERT_TRUE(r.hasDescription);
    // Both words end their own group, yet the 5 leaves no line behind: the later word with the
    // same id supplies the number.
    EXPECT_EQ(r.description, U16(TextEncodeStringArgs(2438, TextParamSeg1, Seg(2373), TextParamNum1, 7)));
}

TEST_F(ItemName, QualifiersJoinTheirGroupsLine) {
    // Attribute qualifier, then a property line in the same group.
    std::vector<uint32_t> words = {Word(1, 3, 2, false), Word(3, 0, 0, false), Word(555, 0, 9)};
    Result r = Build(Input(3, &words));
    // The first word carries attribute 3 in its value and 2 in its low byte, and both reach the
    // qualifier text. The expected text is built from the inside out: the qualifier is finished
    // first, then attached to the property line as its segment.
    const char16_t* qualifier = TextEncodeStringArgs(2473, TextParamSeg1, Seg(ConstGetAttributeName(3)), TextParamNum1, 2);
    qualifier = TextAppendString(TextAppendString(qualifier, 2475), 2477);
    const char16_t* want = TextEncodeStringArgs(2466, TextParamNum1, 9);
    want = TextAppendStringArgs(want, 2472, TextParamSeg1, qualifier);
    EXPECT_EQ(r.description, U16(want));
}

TEST_F(ItemName, HeaderAndTrailerLines) {
    ItemNameInput in = Input(0);
    in.buildFlags = ItemBuildColorName;
    in.itemFlags = 0x800000;
    Result r = Build(in);
    // The rarity-coloured line resolves to kind 3 and marks the name's markup.
    EXPECT_EQ(r.description, U16(TextEncodeStringArgs(2364, TextParamSeg1, Seg(2453))));
    // Text 2367 replaces the 2365 that plain colouring gives in the empty-list test, so the item
    // flag changes the name as well as the description.
    EXPECT_EQ(r.name, U16(TextEncodeStringArgs(2367, TextParamSeg1, base_)));

    in = Input(0);
    in.buildFlags = ItemBuildPlural | ItemBuildKindLine;
    in.itemFlags = 0x1;
    in.quantity = 1000;
    in.pluralQuantity = 3;
    r = Build(in);
    const char16_t* kindLine = Seg(2461);
    // The amount is that of 1000 * 3 = 3000, which has no remainder and so takes the thousands
    // text with 3. Text 2 stands between the kind line and the amount line.
    const char16_t* amount = TextEncodeStringArgs(2442, TextParamSeg1, Seg(2393), TextParamSeg2,
                                                  TextEncodeStringArgs(2499, TextParamNum1, 3));
    EXPECT_EQ(r.description, U16(TextConcat(TextAppendString(kindLine, 2), amount)));

    // Kind 17 writes its kind line and walks no modifiers.
    std::vector<uint32_t> words = {Word(555, 0, 1)};
    in = Input(17, &words);
    in.buildFlags = ItemBuildKindLine;
    r = Build(in);
    // Word 555 would add a property line for other kinds such as 3; here the kind line has to be
    // the whole description.
    EXPECT_EQ(r.description, U16(Seg(2461)));
}

TEST_F(ItemName, OutsideWordsOutOfRangeAreRefusedAndLogged) {
    struct Case {
        uint32_t word;
        const char* what;
    } cases[] = {
        {Word(1, 51, 2), "attribute 51"},      {Word(14, 1023, 2), "attribute 1023"},
        {Word(589, 14), "dye 14"},             {Word(8, 12), "element 12"},
        {Word(600, 0x3FF, 0x0F), "skill beyond the table"}, {Part(549, false), "name part 549"},
        {Word(633, 60, 1), "requirement attribute 60"},
    };
    // A bad word must not stop the build: it is counted, logged once and skipped, leaving the base
    // name and no description. The builder has to check ranges before its lookups, because the
    // tables are fatal on such indexes, as with name part 549 and dye 14.
    for (const Case& c : cases) {
        LogLines log(2);
        std::vector<uint32_t> words = {c.word};
        Result r = Build(Input(3, &words));
        EXPECT_EQ(r.refused, 1u) << c.what;
        EXPECT_FALSE(r.hasDescription) << c.what;
        EXPECT_EQ(r.name, U16(base_)) << c.what;
        EXPECT_EQ(log.Count("ItemNameBuild: modifier"), 1) << c.what;
    }
}

TEST_F(ItemName, RandomModifierListsNeverFail) {
    std::mt19937 rng(26);
    // An id has ten bits, so a purely random word would hit one of these 33 ids only about 3 times
    // in 100. Half of the words are forced onto them.
    const uint32_t interesting[] = {1, 3, 5, 6, 7, 8, 11, 14, 546, 548, 555, 556, 570, 573, 577, 578, 579, 584,
                                    587, 589, 595, 600, 603, 620, 622, 624, 625, 627, 632, 633, 634, 641, 649};
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint32_t> words(rng() % 9);
        for (uint32_t& w : words) {
            w = rng();
            // The mask clears just the id in bits 20 to 29; the two top bits and the value bits
            // stay random.
            if (rng() % 2) w = (w & 0xC00FFFFF) | (interesting[rng() % std::size(interesting)] << 20);
        }
        // Kinds 46 and 47 lie outside the kind table, where a name lookup is fatal, so the builder
        // must cope with them. Empty word lists occur too.
        ItemNameInput in = Input(rng() % 48, &words);
        in.buildFlags = rng() & 0x7FF;
        in.itemFlags = rng();
        in.quantity = rng() % 4;
        in.pluralQuantity = rng() % 3;
        in.showValue = rng() % 2;
        in.interpolation = rng() % 21;
        // Nothing is compared: the test passes if every build returns with a usable name and
        // singular.
        Build(in);
        TextReleaseBuffers();
        // The release also covers the base name, so it is encoded again before the next round
        // reads it.
        base_ = TextEncodeString(5000);
    }
}

}  // namespace
