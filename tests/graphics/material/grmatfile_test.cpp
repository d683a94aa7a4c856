// Material data and files: the format pinned by hand-written bytes, the file's
// numbering, resolution against the header, files read now, later or never, what
// the back end gets for file stages, and hostile data (tables and chunks out of
// bounds, entries that cannot be packed, and a seeded mutation loop).
#include "graphics/material/grmatfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "graphics/material/grmatdata.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmattex.h"
#include "graphics/material/grmatwriter.h"
#include "graphics/support/matfixture.h"
#include "support/loglines.h"
#include "support/fileidname.h"

namespace {

// One opaque layer: header (one texture, sort code 3, translucent flag bit 0x80,
// masks 1), one stage entry (op 0, set 0, no transform, no flags, texture 0).
const uint8_t kPinned[] = {
    'A', 'M', 'A', 'T', 4, 0, 0, 0,                                   //
    'G', 'R', 'M', 'T', 24, 0, 0, 0,                                  //
    1, 1, 0, 3, 0x80, 0, 0, 0,                                        //
    1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,                   //
    'G', 'R', 'S', 'N', 44, 0, 0, 0,                                  //
    1, 0, 0, 0,                                                       // entries
    20, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0,  // offsets from each field
    0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Describes the data of kPinned through the writer; tests then change the one field they are
// about. The argument sets how many textures the header expects, while the single stage keeps
// reading texture 0.
GrMatWriterDesc OneLayer(uint8_t textures = 1) {
    GrMatWriterDesc d;
    d.header.texArrayRange = 1;
    d.header.textureCount = textures;
    d.header.sortCode = 3;
    d.header.flags = 0x80;
    // Every level gets mask 1, meaning texture 0 alone.
    for (uint32_t& m : d.header.textureMasks) m = 1;
    // A default stage equals the pinned entry: op 0, set 0, transform -1 for none, no flags,
    // texture 0.
    d.stages = {GrMatWriterStage{}};
    return d;
}

// Turns records into text so that whole passes compare in one expectation and a mismatch prints
// every word. The bar marks where a record ends.
std::string Words(const std::vector<GrStageRecord>& records) {
    std::string s;
    for (const GrStageRecord& r : records) {
        for (int32_t w : r.w) s += std::to_string(w) + " ";
        s += "| ";
    }
    return s;
}

// What a material yields when its pass cannot be built: one stage without a texture (fifth word
// -1) and the closing record, whose third word is 24.
const std::string kDefaultPass = "16 0 16 0 -1 -1 -1 -1 -1 | 0 0 24 0 -1 -1 -1 -1 -1 | ";

// Builds materials from bytes or from files over a shared set of textures. Repeated calls in a
// test pass the same texture handles, which is what lets equal requests meet in one material.
class GrMatFileTest : public MatTest {
protected:
    // Tops up the texture set to the count asked for, passes its first textureCount handles and
    // keeps the resulting material for the teardown.
    HGrMaterial FromData(const std::vector<uint8_t>& bytes, uint32_t textureCount = 1,
                         std::vector<uint32_t> transforms = {}, uint32_t flags = 0) {
        while (t.size() < textureCount) t.push_back(Texture(static_cast<uint8_t>(t.size())));
        return Keep(GrMaterialCreateFromData(static_cast<uint32_t>(bytes.size()), bytes.data(), textureCount,
                                             t.data(), static_cast<uint32_t>(transforms.size()), transforms.data(),
                                             flags));
    }
    // The same for a file from the fixture's table, without transforms or flags.
    HGrMaterial Open(const char16_t* name, uint32_t textureCount = 1) {
        while (t.size() < textureCount) t.push_back(Texture(static_cast<uint8_t>(t.size())));
        return Keep(GrMaterialOpen(name, textureCount, t.data(), 0, nullptr, 0));
    }
    // A test that needs particular textures, such as a cube, fills this before its first call;
    // only missing entries are added.
    std::vector<HGrTexture> t;
};

TEST_F(GrMatFileTest, WriterWritesTheFormatAsPinned) {
    const std::vector<uint8_t> written = GrMatWrite(OneLayer());
    // Ties the writer to the hand-written bytes, so the other tests can build their data with it
    // instead of by hand.
    EXPECT_EQ(written, std::vector<uint8_t>(kPinned, kPinned + sizeof kPinned));
    HGrMaterial m = FromData(written);
    EXPECT_EQ(M(FromData(written)), M(m));  // equal data and arguments: one material
    EXPECT_TRUE(GrMaterialIsReady(m));
    // Shows that file codes are not engine orders: code 3 stands for order 4.
    EXPECT_EQ(M(m)->sortOrder, 4u);  // sort code 3
    EXPECT_TRUE(M(m)->stages->flags & GrStagesTranslucent);
    EXPECT_EQ(M(m)->stages->texArrayCount, 1u);
    EXPECT_EQ(M(m)->stages->TextureMask(2), 1u);
    // The same pass as the code material with the same single layer.
    HGrTexture tex = t[0];
    const uint32_t op = 0;
    HGrMaterial code = Keep(GrMaterialCreate(1, &tex, &op, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(Words(Pass(m, 0)), Words(Pass(code, 0)));
}

TEST_F(GrMatFileTest, FifteenBytesHoldNoChunks) {
    // The file header takes 8 bytes and a chunk header 8 more, so 15 bytes end one short of the
    // first complete chunk header.
    std::vector<uint8_t> bytes(kPinned, kPinned + 15);
    LogLines log(2);
    HGrMaterial m = FromData(bytes);
    EXPECT_FALSE(GrMaterialResolve(M(m)));
    EXPECT_FALSE(GrMaterialIsReady(m));
    // Starts as true so that the call has to clear it.
    bool built = true;
    EXPECT_EQ(Words(Pass(m, 0, &built)), kDefaultPass);
    EXPECT_FALSE(built);
    EXPECT_TRUE(log.Take().empty());  // short data is no violation
}

TEST_F(GrMatFileTest, SortCodesMapToSortOrders) {
    // The mapping is a table and not a shift: code 4 gives 7 while code 5 gives 5. Codes from 12
    // up have no entry and fall back to 2, the order of plain opaque materials.
    const uint32_t want[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9, 2, 2};
    const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 255};
    for (size_t i = 0; i < std::size(codes); ++i) {
        SCOPED_TRACE(static_cast<int>(codes[i]));
        GrMatWriterDesc d = OneLayer();
        d.header.sortCode = codes[i];
        HGrMaterial m = FromData(GrMatWrite(d));
        // Checked once through a loaded material and once through the function, so a header field
        // read from the wrong place would show as well.
        EXPECT_EQ(M(m)->sortOrder, want[i]);
        EXPECT_EQ(GrMatSortOrderFromCode(codes[i]), want[i]);
    }
}

TEST_F(GrMatFileTest, FileNumberingBecomesEngineNumbering) {
    // File op 15 sits at 6 in the engine's numbering, which pushes file ops 6 to 14 up by one. Op
    // 16 is past the table and becomes 0.
    const uint32_t ops[17][2] = {{0, 0},  {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},  {6, 7},  {7, 8}, {8, 9},
                                 {9, 10}, {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 6}, {16, 0}};
    for (const auto& o : ops) EXPECT_EQ(GrMatOpFromFile(o[0]), o[1]) << o[0];
    // Values from -3 up pass through unchanged; anything lower becomes -2, down to the smallest
    // integer.
    const int32_t sets[][2] = {{0, 0}, {7, 7}, {-1, -1}, {-2, -2}, {-3, -3}, {-4, -2}, {INT32_MIN, -2}};
    for (const auto& s : sets) EXPECT_EQ(GrMatTexArrayFromFile(s[0]), s[1]) << s[0];
    // Each row holds the file's bits and the engine's bits. Most move up one place, as 0x4 becomes
    // 0x8, but 0x200000 becomes 0x4. A selector and a modifier survive only together, so removing
    // one removes the other too. The notes on the conflict rows name engine bits: file bits 0x4
    // and 0x10 are the 0x8 and 0x20 that cancel out.
    const uint32_t flags[][2] = {
        {0x3, 0},                        // two selectors lose both, then the modifier has none
        {0x3 | 0x4, 0},                  //
        {0x1 | 0x4, 0x1 | 0x8},          //
        {0x200000 | 0x8, 0x4 | 0x10},    //
        {0x2 | 0x4 | 0x10, 0},           // 0x8 and 0x20 together go, then the selector
        {0x1 | 0x4 | 0x20, 0x1 | 0x8 | 0x40},
        {0x1, 0},                        // selector without a modifier
        {0x4, 0},                        // modifier without a selector
        {0x400, 0x800},                  //
        {0x4000, 0x8000},                //
        {0x10000 | 0x20000 | 0x100000, 0x20000 | 0x40000 | 0x200000},
        {0x8000 | 0x40000 | 0x80000000, 0},  // dropped
    };
    for (const auto& f : flags) EXPECT_EQ(GrMatStageFlagsFromFile(f[0]), f[1]) << std::hex << f[0];
    // File op 15 draws as engine op 6 and file op 6 as engine op 7.
    for (const auto& o : {std::pair<uint32_t, uint32_t>{15, 6}, {6, 7}}) {
        GrMatWriterDesc d = OneLayer();
        d.stages[0].op = o.first;
        HGrMaterial file = FromData(GrMatWrite(d));
        HGrTexture tex = t[0];
        HGrMaterial code = Keep(GrMaterialCreate(1, &tex, &o.second, nullptr, nullptr, nullptr, 0, 0));
        EXPECT_EQ(Words(Pass(file, 0)), Words(Pass(code, 0))) << o.first;
    }
}

TEST_F(GrMatFileTest, HeaderBitsJoinTheDescription) {
    // Header bit on the left, description bits on the right. Bits 0x2 and 0x4 share one target,
    // 0x8 sets two bits at once, and 0x8000 has no counterpart and is dropped.
    const uint32_t rows[][2] = {{0x1, 0x4000},      {0x2, 0x80000},      {0x4, 0x80000},  {0x8, 0x300000},
                                {0x10, 0x40000000}, {0x20, 0x20000},     {0x40, 0x100000}, {0x80, 0x4000000},
                                {0x100, 0x400000},  {0x8000, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(GrMatDescFlagsFromFile(r[0]), r[1]) << std::hex << r[0];
        GrMatWriterDesc d = OneLayer();
        // Replaces the 0x80 that OneLayer sets, so each row tests its bit alone.
        d.header.flags = static_cast<uint16_t>(r[0]);
        HGrMaterial m = FromData(GrMatWrite(d), 1, {}, 0x1 | 0x4000);
        // The caller's flags as file stages read them, and the header's bits.
        EXPECT_EQ(M(m)->stages->flags, 0x2u | 0x4 | 0x1000 | r[1]) << std::hex << r[0];
        // The material keeps the caller's flags as given; the header's bits go into the
        // description alone.
        EXPECT_EQ(M(m)->flags, 0x1u | 0x4000);
    }
}

TEST_F(GrMatFileTest, HeaderChecksDecideValidity) {
    const struct {
        const char* name;
        uint8_t expected, arrays, transforms;
        uint32_t textures, callerTransforms;
        bool valid;
        std::vector<std::string> log;
    } rows[] = {
        {"as expected", 2, 1, 0, 2, 0, true, {}},
        {"more textures", 1, 1, 0, 2, 0, true, {"Material expected 1 textures but got 2."}},
        {"fewer textures", 2, 1, 0, 1, 0, false, {"Material expected 2 textures but got 1."}},
        {"sets beyond 8", 1, 9, 0, 1, 0, false, {"Material texArrayRange 9 invalid."}},
        {"transforms beyond 8", 1, 1, 9, 1, 0, false, {"Material texTransformRange 9 invalid."}},
        {"more transforms", 1, 1, 1, 1, 2, true,
         {"Material (embedded) expected 1 texture transform indices but got 2."}},
        {"fewer transforms", 1, 1, 2, 1, 1, false,
         {"Material (embedded) expected 2 texture transform indices but got 1."}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        GrMatWriterDesc d = OneLayer(r.expected);
        d.header.texArrayRange = r.arrays;
        d.header.texTransformRange = r.transforms;
        LogLines log(0);
        // The transform values are irrelevant here, since the check compares counts.
        HGrMaterial m = FromData(GrMatWrite(d), r.textures, std::vector<uint32_t>(r.callerTransforms, 0));
        EXPECT_EQ(M(m)->valid, r.valid);
        // No texture is pending in these rows, so readiness depends on validity alone.
        EXPECT_EQ(GrMaterialIsReady(m), r.valid);
        EXPECT_EQ(log.Take(), r.log);
    }
}

// Stage entries name texture-coordinate sets 0 to 7: set 7 draws, 8 and above leave the
// material invalid with one line.
TEST_F(GrMatFileTest, StageSetsBeyondSevenLeaveTheMaterialInvalid) {
    for (const int32_t set : {7, 8, 13, 14, 127}) {
        SCOPED_TRACE(set);
        GrMatWriterDesc d = OneLayer(1);
        // The largest range the header check accepts, so the outcome rests on the stage entry and
        // not on the header.
        d.header.texArrayRange = 8;
        d.stages[0].texArray = set;
        LogLines log(2);
        HGrMaterial m = FromData(GrMatWrite(d), 1, {});
        EXPECT_EQ(M(m)->valid, set < 8);
        EXPECT_EQ(log.Count("stage reads texture-coordinate set"), set < 8 ? 0 : 1);
    }
}

TEST_F(GrMatFileTest, CubeMaskMismatchIsReported) {
    GrMatWriterDesc d = OneLayer(2);
    // Bit 0 stands for texture 0: the file expects a cube there and a flat texture at index 1.
    d.header.cubeMask = 0x1;
    // Set before FromData, which would otherwise add flat textures for both places.
    t = {Cube(), Texture()};
    LogLines log(2);
    HGrMaterial match = FromData(GrMatWrite(d), 2);
    EXPECT_TRUE(log.Take().empty());
    // The cube is now at index 1, which gives mask 0x2 against the expected 0x1.
    std::swap(t[0], t[1]);
    HGrMaterial other = FromData(GrMatWrite(d), 2);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Embedded material texture types 0x1 don't match collage 0x2!"});
    // A mismatch is reported but does not make the material invalid.
    EXPECT_TRUE(M(match)->valid && M(other)->valid);
    files[u"cube.amat"] = {GrMatWrite(d)};
    Open(u"cube.amat", 2);
    // Open kept its handle at the end of the fixture's list. The textures are still swapped, so
    // the same mismatch appears, this time with the file's name.
    GrMaterialResolve(M(materials.back()));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Material 'cube.amat' texture types 0x1 don't match collage 0x2!"});
}

TEST_F(GrMatFileTest, TextureTransformsComeFromTheCallersTable) {
    GrMatWriterDesc d = OneLayer();
    d.header.texTransformRange = 2;
    d.stages[0].stageFlags = 0x1 | 0x4 | 0x400;  // a selector, a modifier and the transform bit
    const struct {
        int32_t fileValue;
        int32_t want;
        int logLines;
    } rows[] = {{-1, -1, 0}, {0, 70, 0}, {1, 71, 0}, {0x301, 71, 0}, {2, -1, 1}, {-2, -1, 1}};
    // The file's value is an index into the caller's table of 70 and 71. 0x301 selects entry 1, so
    // the bits of 0x300 are not part of the index. -1 means no transform and is silent, while 2
    // and -2 lie outside the table, give -1 and log one line.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fileValue);
        d.stages[0].texTransform = r.fileValue;
        LogLines log(2);
        HGrMaterial m = FromData(GrMatWrite(d), 1, {70, 71});
        // Taken from the caller's whole table, highest value 71 plus one, whichever entry the
        // stage picks.
        EXPECT_EQ(M(m)->stages->texTransformCount, 72u);
        std::vector<GrStageRecord> pass = Pass(m, 0);
        ASSERT_EQ(pass.size(), 2u);
        EXPECT_EQ(pass[0].w[6], r.want);
        // File bit 0x400 becomes 0x800 in the record and stays there even when the transform
        // itself fell back to -1.
        EXPECT_EQ(pass[0].w[3] & 0x800, 0x800);
        EXPECT_EQ(log.Count("texture transform"), r.logLines);
    }
}

TEST_F(GrMatFileTest, WantedTexturesFollowTheHeaderMaskOfTheLevel) {
    GrMatWriterDesc d = OneLayer(3);
    // One mask per level: textures 0, 1 and 2 at level 0, texture 1 at level 1, textures 0 and 2
    // at level 2, and none at level 3.
    d.header.textureMasks[0] = 0x7;
    d.header.textureMasks[1] = 0x2;
    d.header.textureMasks[2] = 0x5;
    d.header.textureMasks[3] = 0;
    HGrMaterial m = FromData(GrMatWrite(d), 3);
    HGrDevice h = Device();
    // Drops what creating the textures, the material and the device recorded, so that each level
    // below finds exactly one block.
    Take();
    const uint32_t want[4] = {0x7, 0x2, 0x5, 0};
    for (uint32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        GrMaterialMarkTexturesWanted(M(m), Dev(h)->Id(), level, 1.0f);
        // Submitting empties the wanted set, so the next level starts without the textures of this
        // one.
        GrDevSubmit(h);
        std::vector<RecBlock> blocks = Take();
        ASSERT_EQ(blocks.size(), 1u);
        // Preload: size, code 33, word count, the wanted set's words.
        const std::vector<uint8_t>& b = blocks[0].bytes;
        ASSERT_GE(b.size(), 12u);
        // The word count is at byte 8 and the words follow from byte 12.
        uint32_t words = 0;
        std::memcpy(&words, b.data() + 8, 4);
        std::vector<uint32_t> set(words);
        std::memcpy(set.data(), b.data() + 12, 4 * words);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t id = GrTextureFromHandle(t[i])->data->Id();
            // A bit set over texture ids, 32 to a word: id 37 would be bit 5 of word 1. The set
            // may be shorter than an id needs, which means not wanted, so the length is tested
            // before the word is read.
            const bool wanted = id / 32 < words && (set[id / 32] >> (id % 32)) & 1;
            EXPECT_EQ(wanted, ((want[level] >> i) & 1) != 0) << i;
        }
    }
    // Code materials want every texture.
    const uint32_t ops[] = {0, 3};
    HGrMaterial code = Keep(GrMaterialCreate(2, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(M(code)->stages->TextureMask(3), 0xFFFFFFFFu);
}

// Each submission empties the wanted set: a code material's textures are wanted in every
// submission, and on every device, that marks them, however often one marks them.
TEST_F(GrMatFileTest, CodeMaterialsAreWantedInEachSubmissionThatMarksThem) {
    while (t.size() < 2) t.push_back(Texture(static_cast<uint8_t>(t.size())));
    const uint32_t ops[] = {0, 3};
    HGrMaterial code = Keep(GrMaterialCreate(2, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    // Two devices over one material, so marks remembered per material and not per device would
    // show up as missing textures.
    const HGrDevice both[2] = {Device(), Device()};
    Take();
    // How often each device marks the material in a round. A device that marks twice must behave
    // like one that marks once, and a round without marks must not inherit the previous round's
    // set.
    const uint32_t marks[][2] = {{1, 2}, {2, 0}, {0, 1}, {3, 3}, {0, 0}, {1, 0}};
    for (size_t round = 0; round < std::size(marks); ++round) {
        for (int d = 0; d < 2; ++d)
            for (uint32_t k = 0; k < marks[round][d]; ++k) GrMaterialMarkTexturesWanted(M(code), Dev(both[d])->Id(), 3, 1.0f);
        // Submission starts only after both devices have been marked, so the first submit could
        // wipe the second device's marks if the two shared state.
        for (int d = 0; d < 2; ++d) {
            SCOPED_TRACE(testing::Message() << "round " << round << " device " << d);
            GrDevSubmit(both[d]);
            // Stays empty when the device records no block, which then reads as nothing wanted.
            std::vector<uint32_t> set;
            for (const RecBlock& block : Take()) {
                uint32_t words = 0;
                ASSERT_GE(block.bytes.size(), 12u);
                std::memcpy(&words, block.bytes.data() + 8, 4);
                set.resize(words);
                std::memcpy(set.data(), block.bytes.data() + 12, 4 * words);
            }
            for (uint32_t i = 0; i < 2; ++i) {
                const uint32_t id = GrTextureFromHandle(t[i])->data->Id();
                const bool wanted = id / 32 < set.size() && (set[id / 32] >> (id % 32)) & 1;
                EXPECT_EQ(wanted, marks[round][d] != 0) << i;
            }
        }
    }
}

TEST_F(GrMatFileTest, ASecondOpenReusesTheEntryAndItsData) {
    files[u"wall.amat"] = {GrMatWrite(OneLayer())};
    HGrMaterial a = Open(u"wall.amat");
    HGrMaterial b = Open(u"wall.amat");
    // Opened and read once for two requests: the second finds the entry of the first by its name.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(M(a), M(b));
    EXPECT_EQ(GrMaterialFilePendingCount(), 0u);
    EXPECT_TRUE(GrMaterialResolve(M(a)));
    EXPECT_EQ(M(a)->sortOrder, 4u);
    // Other flags: another material, still the same entry.
    Keep(GrMaterialOpen(u"wall.amat", 1, t.data(), 0, nullptr, 0x1));
    // The flags are part of a material's identity but not of the file entry's, so no second read
    // takes place.
    EXPECT_NE(M(materials.back()), M(a));
    EXPECT_EQ(reads, 1);
}

TEST_F(GrMatFileTest, FileWaitsOnThePendingListUntilItArrives) {
    // The false marks a file that can be opened but has not arrived yet.
    files[u"late.amat"] = {GrMatWrite(OneLayer()), false};
    files[u"forced.amat"] = {GrMatWrite(OneLayer()), false};
    HGrMaterial late = Open(u"late.amat");
    HGrMaterial forced = Open(u"forced.amat");
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(GrMaterialFilePendingCount(), 2u);
    EXPECT_FALSE(M(late)->resolved);
    // Polling does not force anything: a file that has not arrived stays pending and unread.
    GrMaterialPollFiles();
    EXPECT_EQ(reads, 0);
    files[u"late.amat"].arrived = true;
    GrMaterialPollFiles();
    EXPECT_EQ(reads, 1);
    // Just the arrived file leaves the list; the other one waits for its own arrival or its first
    // use.
    EXPECT_EQ(GrMaterialFilePendingCount(), 1u);
    // First use reads a file that is still on its way.
    EXPECT_TRUE(GrMaterialResolve(M(forced)));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(GrMaterialFilePendingCount(), 0u);
    EXPECT_TRUE(GrMaterialResolve(M(late)));
    // Reading goes through the file opened at the start, so no further opens are counted.
    EXPECT_EQ(opens, 2);
}

TEST_F(GrMatFileTest, LoadFailuresAreLoggedAndLeaveTheMaterialInvalid) {
    // A name made from a numeric file id. Log lines print it as 0x001234 and not as the raw name.
    const std::u16string archived = FileIdName(0x1234);
    std::vector<uint8_t> badVersion = GrMatWrite(OneLayer());
    // Byte 4 is the low byte of the version, right after the four signature bytes.
    badVersion[4] = 3;
    std::vector<uint8_t> badSignature = GrMatWrite(OneLayer());
    badSignature[0] = 'B';
    const struct {
        std::u16string name;
        std::vector<uint8_t> bytes;
        bool present;
        std::vector<std::string> log;
    } rows[] = {
        {u"short.amat", {'A', 'M', 'A', 'T', 4}, true,
         {"Failed to load material from 'short.amat': No or insufficient data"}},
        {u"empty.amat", {}, true, {"Failed to load material from 'empty.amat': No or insufficient data"}},
        {u"sig.amat", badSignature, true, {"Failed to load material from 'sig.amat': Incorrect signature"}},
        {u"ver.amat", badVersion, true, {"Failed to load material from 'ver.amat': Incorrect version"}},
        {archived, badVersion, true, {"Failed to load material from '0x001234': Incorrect version"}},
        {u"gone.amat", {}, false, {"Material 'gone.amat' file not found"}},
        {FileIdName(0x999), {}, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name.begin(), r.name.end()));
        // Absent files are not entered in the table, so opening them fails and no read takes
        // place.
        if (r.present) files[r.name] = {r.bytes};
        LogLines log(2);
        HGrMaterial m = Open(r.name.c_str());
        EXPECT_EQ(log.Take(), r.log);
        EXPECT_FALSE(GrMaterialResolve(M(m)));
        bool built = true;
        EXPECT_EQ(Words(Pass(m, 0, &built)), kDefaultPass);
        EXPECT_FALSE(built);
    }
    // Failed loads leave the pending list too; otherwise they would be polled again.
    EXPECT_EQ(GrMaterialFilePendingCount(), 0u);
}

TEST_F(GrMatFileTest, BackEndGetsTheShaderChunkWithItsHeader) {
    GrMatWriterDesc d = OneLayer();
    d.header.texTransformRange = 1;
    d.withShader = true;
    d.shader = {0xFE, 0xFF, 0x01, 0x01, 0xAA};
    std::vector<uint8_t> bytes = GrMatWrite(d);
    HGrMaterial with = FromData(bytes, 1, {9});
    d.withShader = false;
    HGrMaterial without = FromData(GrMatWrite(d), 1, {9});
    uint32_t flags = 0, count = 0;
    const uint32_t* table = nullptr;
    const auto* chunk = static_cast<const uint8_t*>(
        GrMaterialDdiGetChunk(M(with)->stages->Id(), GrMatChunkShader, &flags, &count, &table));
    ASSERT_NE(chunk, nullptr);
    // The pointer leads to the chunk's own header and not to its payload: a four-byte tag, the
    // size 5 as a little-endian word, then the five shader bytes.
    const uint8_t want[] = {'D', 'X', '9', 'S', 5, 0, 0, 0, 0xFE, 0xFF, 0x01, 0x01, 0xAA};
    EXPECT_EQ(std::vector<uint8_t>(chunk, chunk + sizeof want), std::vector<uint8_t>(want, want + sizeof want));
    EXPECT_EQ(flags, M(with)->stages->flags);
    // Along with the chunk the back end gets the caller's transform table, here the single value
    // 9.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(table[0], 9u);
    // The header and stages are intact in this one, so null stands for the missing chunk alone.
    EXPECT_EQ(GrMaterialDdiGetChunk(M(without)->stages->Id(), GrMatChunkShader, &flags, &count, &table), nullptr);
    EXPECT_TRUE(GrMaterialDdiIsFileBased(M(with)->stages->Id()));
}

TEST_F(GrMatFileTest, HostileDataFailsCleanlyWithALogLine) {
    auto chunkPastEnd = GrMatWrite(OneLayer());
    // The payload starts at byte 16 and 200 bytes from there go far beyond the 92 bytes of data.
    chunkPastEnd[12] = 200;  // header payload size
    auto shortHeader = GrMatWrite(OneLayer());
    // The header needs 24 bytes. With 20, the walk would also look for the next chunk at byte 36
    // and not at 40.
    shortHeader[12] = 20;  // the stage chunk now starts inside the header
    auto tableOutside = GrMatWrite(OneLayer());
    // Offsets count from their own field. This field is at byte 52, so 20 leads to the entries at
    // 72, while 37 leads to 89, where a four-byte entry ends at 93 and the chunk at 92.
    tableOutside[8 + 32 + 12] = 37;  // ops table one byte past its chunk
    auto hugeCount = GrMatWrite(OneLayer());
    // Four bytes per entry make 0x100000004 bytes, which wraps to 4 in 32 bits and would look like
    // a table that fits. The check has to work without that wrap.
    hugeCount[8 + 32 + 8 + 3] = 0x40;  // 0x40000001 entries
    GrMatWriterDesc noColour = OneLayer();
    noColour.stages[0].stageFlags = 0x100000;  // a non-colour layer without a combine operation
    GrMatWriterDesc badTexture = OneLayer();
    badTexture.stages[0].texture = 5;
    // Header damage makes the material invalid. Damage in the stage data leaves it valid, but its
    // pass falls back to the default one. A bad texture index is the mildest case: the pass is
    // built and that stage simply has no texture.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
        bool built;
        const char* log;
    } rows[] = {
        {"chunk past the end", chunkPastEnd, false, false, "runs past the end"},
        {"header chunk too short", shortHeader, false, false, "header chunk holds 20 bytes"},
        {"table outside its chunk", tableOutside, true, false, "stage table 0 (1 entries) lies outside"},
        {"entry count past the chunk", hugeCount, true, false, "lies outside its chunk"},
        {"entries that cannot be packed", GrMatWrite(noColour), true, false, "cannot be packed"},
        {"texture index past the expected", GrMatWrite(badTexture), true, true, "texture index 5"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LogLines log(2);
        HGrMaterial m = FromData(r.bytes);
        EXPECT_EQ(GrMaterialResolve(M(m)), r.valid);
        // Starts as the opposite of what is expected, so a call that leaves it alone fails the
        // test.
        bool built = !r.built;
        std::vector<GrStageRecord> pass = Pass(m, 0, &built);
        EXPECT_EQ(built, r.built);
        if (!built) EXPECT_EQ(Words(pass), kDefaultPass);
        else EXPECT_EQ(pass[0].w[4], -1);
        // Asked again: no second line for the same description.
        Pass(m, 0);
        EXPECT_EQ(log.Count(r.log), 1);
    }
}

// Seeded mutations of well-formed data: every outcome is a material, valid or not,
// whose passes are records or the default pass.
TEST_F(GrMatFileTest, MutatedDataNeverBreaksTheReader) {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(GrMatWrite(OneLayer(2)));
    GrMatWriterDesc multi = OneLayer(3);
    multi.header.texTransformRange = 2;
    // Entries in the order op, set, transform, flags, texture. They mix the special values: op 15,
    // which is renumbered, set -2, and a transform with high bits set.
    multi.stages = {{0, 0, -1, 0x1 | 0x4, 0}, {3, 1, 0x400, 0x2 | 0x10 | 0x400, 1}, {15, -2, 1, 0x20000, 2}};
    multi.withShader = true;
    multi.shader = {1, 2, 3, 4, 5, 6, 7, 8};
    seeds.push_back(GrMatWrite(multi));
    GrMatWriterDesc extra = multi;
    // A chunk with a tag the reader has no use for, in data that also lacks its header chunk.
    extra.extra = {{0x12345678, {9, 9, 9}}};
    extra.withHeader = false;
    seeds.push_back(GrMatWrite(extra));
    // The fixed seed makes a failure repeatable. Values are taken from the generator with a
    // remainder and not through a distribution, whose results differ between standard libraries.
    std::mt19937 rng(73);
    LogLines log;
    int valid = 0, built = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::vector<uint8_t> bytes = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 4) {
                case 0: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                case 1: bytes[at] = static_cast<uint8_t>(rng()); break;
                // Cuts the data behind the chosen byte, so at least one byte is left.
                case 2: bytes.resize(at + 1); break;
                default: {
                    // A word close to 0 or to the 32-bit maximum, which as a signed number is -1
                    // to -64. Counts, sizes and offsets are most likely to overflow or run past a
                    // limit there.
                    const uint32_t v = (rng() % 2) ? 0xFFFFFFFFu - rng() % 64 : rng() % 64;
                    // Written in little-endian order and cut off where the data ends.
                    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
                }
            }
        }
        if (bytes.empty()) continue;
        // Three textures and two transforms match what the larger seeds were written for, so light
        // damage can still give a valid material.
        HGrMaterial m = FromData(bytes, 3, {4, 5});
        valid += GrMaterialResolve(M(m)) ? 1 : 0;
        GrMaterialIsReady(m);
        for (uint32_t pass = 0; pass < 8; ++pass) {
            bool ok = false, last = false;
            std::vector<GrStageRecord> records = Pass(m, pass, &ok, &last);
            ASSERT_LE(records.size(), 16u);
            if (ok) ++built;
            // Stops at the last pass, or at the first one that could not be built.
            if (!ok || last) break;
        }
        uint32_t flags, count;
        const uint32_t* table;
        // Looking up the chunk must work on damaged data too. Its result is not compared, since a
        // mutation may have changed or removed the chunk.
        GrMaterialDdiGetChunk(M(m)->stages->Id(), GrMatChunkShader, &flags, &count, &table);
        HandleClose(m);
        // Keep put this handle at the end of the list. It is closed here so that 3000 materials do
        // not pile up, and removed so that the teardown does not close it again.
        materials.pop_back();
        // Throws away this round's log lines so that they do not collect over the whole loop.
        log.Take();
    }
    // The loop reaches both outcomes.
    EXPECT_GT(valid, 100);
    EXPECT_GT(built, 100);
    EXPECT_LT(valid, 3000);
}

}  // namespace
