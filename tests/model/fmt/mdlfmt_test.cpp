// The stored-code translations, against the tables of the file format.
#include <gtest/gtest.h>

#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"

namespace {

TEST(ModelFormatTest, TexOpsAndSortOrders) {
    // The index is the stored code, so 2 becomes 4 and 12 becomes 6. Codes 0 and 13 both give 0,
    // and so does 255, which lies outside the table.
    const uint32_t ops[14] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0};
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(MdlTranslateTexOp(i), ops[i]) << i;
    EXPECT_EQ(MdlTranslateTexOp(255), 0u);
    // Stored 5, 6 and 7 merge into order 5, and 8 and 9 into 11, so the result does not tell which
    // code was stored.
    const uint32_t orders[12] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0};
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(MdlTranslateSortOrder(i), orders[i]) << i;
        EXPECT_EQ(MdlTranslateSortOrder(i | 0x80), orders[i]) << i;  // bit 7 ignored
    }
}

// Stored 0x4 and 0x8 turn into 0x8 and 0x20, stored 0x800 and 0x1000 into 0x10 and 0x40. In these
// rows such a bit lasts only beside exactly one of 0x1 and 0x2, and that one only beside it.
TEST(ModelFormatTest, StageFlags) {
    struct Case {
        uint32_t stored, result;
    } cases[] = {
        {0x1 | 0x4, 0x1 | 0x8},
        {0x2 | 0x8, 0x2 | 0x20},
        {0x1 | 0x4 | 0x8, 0},             // 0x8 and 0x20 cancel, then 0x1 has no partner
        {0x4 | 0x8, 0},                   // neither 0x8 nor 0x20
        {0x1 | 0x2 | 0x4, 0},             // 0x1 and 0x2 cancel, so 0x8 goes
        {0x1 | 0x800 | 0x1000, 0},        // 0x10 and 0x40 cancel
        {0x2 | 0x1000, 0x2 | 0x40},
        {0x10 | 0x20 | 0x40 | 0x80, 0x200000 | 0x40000 | 0x800 | 0x80},
        {0x100 | 0x200 | 0x400, 0x700},
        {0x2000 | 0x4000 | 0x8000 | 0x10000, 0x4000 | 0x8000 | 0x20000 | 0x80000},
    };
    for (const Case& c : cases) EXPECT_EQ(MdlTranslateStageFlags(c.stored), c.result) << std::hex << c.stored;
}

TEST(ModelFormatTest, SlotsShapesAndMaterialFlags) {
    struct Case {
        uint32_t stored, texByte, result;
    } slots[] = {{0, 0, 6},    {1, 0, 0},    {4, 0, 3},       {5, 0, 6},  {5, 0x80, 4},
                 {6, 0, 5},    {7, 0, 6},    {31, 0x80, 6},   {0x21, 0, 0x20}, {0x25, 0, 0x26}};
    // Bit 0x20 passes through next to the translated low bits: 0x25 is code 5, giving 6, plus
    // 0x20. The byte 0x80 moves code 5 from 6 to 4 but leaves 31 at 6.
    for (const Case& c : slots) EXPECT_EQ(MdlTranslateSlot(c.stored, c.texByte), c.result) << c.stored;
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(MdlTranslateShape(i), i < 4 ? i : 0);

    // Bits 0x2 and 0x4 are not independent: their single results OR to 0xA0000, while 0x6 yields
    // 0xE0000, so 0x40000 needs both.
    struct Flags {
        uint32_t stored, flags, sub;
    } flags[] = {{0x1, 0x80, 0},          {0x2, 0x20000, 0x2}, {0x4, 0x80000, 0},
                 {0x6, 0xE0000, 0x2},     {0x8, 0x40, 0},      {0x10, 0, 0x4},
                 {0x20, 0, 0x8}};
    for (const Flags& f : flags) {
        uint32_t a = 0, b = 0;
        MdlTranslateMaterialFlags(f.stored, &a, &b);
        EXPECT_EQ(a, f.flags) << f.stored;
        EXPECT_EQ(b, f.sub) << f.stored;
    }
}

TEST(ModelFormatTest, DisplayNames) {
    char16_t out[260];
    MdlDisplayName(u"a/b.mdl", out);
    EXPECT_EQ(std::u16string(out), u"a/b.mdl");
    char16_t id[3];
    FileIdToName(0x1234, id);
    MdlDisplayName(id, out);
    EXPECT_EQ(std::u16string(out), u"0x001234");
}

}  // namespace
