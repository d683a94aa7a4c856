/*
 * Drives the chunk readers over small byte arrays and the writer into a growing array, checking
 * result, cursor and length together. In the raw and bloated forms a header is one tag byte and a
 * four-byte little-endian length; otherwise it is the tag byte alone. The reader cases sit in one
 * table and share one loop, while the writer test nests two chunks and reads its own output back.
 */
#include "map/chunk/mschunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Op { ReadTag, ReadAny, Skip };

struct ReadCase {
    const char* name;
    MapDataForm form;
    std::vector<uint8_t> bytes;
    Op op;
    uint32_t expectedTag;
    bool result;
    uint64_t cursorAfter;
    int64_t lengthAfter;  // -1: left untouched
};

TEST(MsChunk, ReadersFollowTheHeaderRules) {
    const std::vector<uint8_t> empty7 = {7, 0, 0, 0, 0};
    // The header promises 3 payload bytes and 2 follow. The tag readers refuse this after
    // reporting the length, with the cursor at 5; the skip moves on to 5 + 3 = 8, one past the 7
    // bytes.
    const std::vector<uint8_t> over = {7, 3, 0, 0, 0, 1, 2};  // one byte short of its payload
    const std::vector<uint8_t> four = {7, 0, 0, 0};
    const ReadCase cases[] = {
        {"length 0 at end", MapFormBloated, empty7, Op::ReadTag, 7, true, 5, 0},
        {"length 0 at end raw", MapFormRaw, empty7, Op::ReadTag, 7, true, 5, 0},
        {"length past end", MapFormBloated, over, Op::ReadTag, 7, false, 5, 3},
        {"tag mismatch moves", MapFormBloated, empty7, Op::ReadTag, 8, false, 5, -1},
        {"4 bytes: read tag", MapFormBloated, four, Op::ReadTag, 7, false, 0, -1},
        {"4 bytes: read any", MapFormBloated, four, Op::ReadAny, 0, false, 0, -1},
        {"4 bytes: skip", MapFormBloated, four, Op::Skip, 0, false, 0, -1},
        {"any past end", MapFormBloated, over, Op::ReadAny, 7, false, 5, 3},
        {"skip past end", MapFormBloated, over, Op::Skip, 0, false, 8, -1},
        {"skip exact", MapFormBloated, {9, 2, 0, 0, 0, 1, 2}, Op::Skip, 0, true, 7, -1},
        {"stripped match", MapFormStripped, {7}, Op::ReadTag, 7, true, 1, -1},
        {"stripped mismatch", MapFormStripped, {6}, Op::ReadTag, 7, false, 1, -1},
        {"stripped empty", MapFormStripped, {}, Op::ReadTag, 7, false, 0, -1},
        {"stripped any", MapFormStripped, {200}, Op::ReadAny, 200, true, 1, -1},
        {"other form is stripped", MapDataForm(5), {7}, Op::ReadTag, 7, true, 1, -1},
    };
    for (const ReadCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        MsCursor c = MsCursorOver(tc.bytes.data(), tc.bytes.size());
        // The filler value makes an unwritten output visible: a lengthAfter of -1 expects it to be
        // still there after the call.
        uint32_t length = 0xDEADBEEF, tag = 0xDEADBEEF;
        const bool hasLength = tc.form == MapFormRaw || tc.form == MapFormBloated;
        bool r = false;
        switch (tc.op) {
        case Op::ReadTag: r = MsChunkReadTag(tc.form, c, tc.expectedTag, hasLength ? &length : nullptr); break;
        case Op::ReadAny:
            r = MsChunkReadAny(tc.form, c, &tag, &length);
            // With four bytes no header is consumed, so the cursor stays at 0 and there is no tag
            // to compare.
            if (c.pos > 0) {
                EXPECT_EQ(tag, tc.expectedTag);
            }
            break;
        case Op::Skip: r = MsChunkSkip(tc.form, c); break;
        }
        EXPECT_EQ(r, tc.result);
        EXPECT_EQ(c.pos, tc.cursorAfter);
        EXPECT_EQ(length, tc.lengthAfter < 0 ? 0xDEADBEEFu : uint32_t(tc.lengthAfter));
    }
}

TEST(MsChunk, WriterPatchesItsLengthAndNests) {
    TArray<uint8_t> out;
    // Ten bytes already in the array prove that the saved offset counts from the array's start:
    // the tag lands at 10 and its length at 11.
    for (int i = 0; i < 10; ++i) out.Add(0xAA);
    uint32_t at = 0;
    MsChunkWriteBegin(MapFormBloated, 8, 0, &at, &out);
    EXPECT_EQ(at, 11u);
    uint32_t inner = 0;
    MsChunkWriteBegin(MapFormBloated, 1, 0, &inner, &out);
    MsWriteU16(&out, 0x0102);
    MsChunkWriteEnd(MapFormBloated, inner, &out);
    // The outer payload is the inner header of 5 bytes plus the 2 bytes of the number: 22 - 11 - 4
    // = 7.
    EXPECT_EQ(out.Count() - at - 4, 7u);
    MsChunkWriteEnd(MapFormBloated, at, &out);
    const std::vector<uint8_t> bytes(out.begin(), out.end());
    const std::vector<uint8_t> tail(bytes.begin() + 10, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{8, 7, 0, 0, 0, 1, 2, 0, 0, 0, 2, 1}));

    MsCursor c = MsCursorOver(out.Data(), out.Count());
    c.pos = 10;
    uint32_t n = 0;
    ASSERT_TRUE(MsChunkReadTag(MapFormBloated, c, 8, &n));
    EXPECT_EQ(n, 7u);
    // Reading a tag stops at the payload, so the nested chunk can be read at once without any
    // seek.
    ASSERT_TRUE(MsChunkReadTag(MapFormBloated, c, 1, &n));
    EXPECT_EQ(MsReadU16(c), 0x0102);
    EXPECT_EQ(c.pos, c.end);

    TArray<uint8_t> stripped;
    uint32_t untouched = 77;
    // This form has no length to patch, so nothing is stored through the offset pointer.
    MsChunkWriteBegin(MapFormStripped, 255, 9, &untouched, &stripped);
    EXPECT_EQ(stripped.Count(), 1u);
    EXPECT_EQ(stripped[0], 255);
    EXPECT_EQ(untouched, 77u);
}

}  // namespace
