/*
 * Feeds hand-built terrain data to TrnDataBloat, which expands the Stripped form, and to
 * TrnImport, which turns the bloated form into a Terrain. HeaderOnly, Small and F5 supply the
 * input, and the refusal tests damage it in one place and compare the exact log lines. The
 * TerrainIo fixture holds the progress state that both calls report to, and its ranges are counted
 * to see that each call leaves the nesting as it found it. Further tests check the intensity
 * formula on its own and run randomly damaged input through both steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnptr.h"
#include "support/loglines.h"

using namespace trntest;
using ByteVec = std::vector<uint8_t>;

namespace {

// Global because the progress callback is a plain function; SetUp empties it so that reports do
// not carry over between tests.
std::vector<float> g_reported;
void Record(uint32_t, uint32_t, float f) { g_reported.push_back(f); }

struct TerrainIo : ::testing::Test {
    MsProgress progress;
    void SetUp() override {
        g_reported.clear();
        MsProgressInit(&progress, Record, 0, 0, 1);
    }
    // The default name list is empty: it starts with the zero that ends a list. A refused import
    // gives a null pointer.
    TerrainPtr Import(const ByteVec& data, MapRect rect, uint32_t flags = 0, const char16_t* names = u"\0") {
        return TerrainPtr(TrnImport(rect, flags, static_cast<uint32_t>(data.size()), data.data(), names, &progress));
    }
    bool Bloat(const ByteVec& data, MapRect rect, TArray<uint8_t>* out) {
        return TrnDataBloat(rect, static_cast<uint32_t>(data.size()), data.data(), &progress, out);
    }
    static ByteVec ToVec(const TArray<uint8_t>& a) { return ByteVec(a.Data(), a.Data() + a.Count()); }
};

// Writes the magic, version 17 and the header as sub-chunk 0, then stops. The header checks can
// thus be tried on a 4096 x 4096 map without building its cells.
ByteVec HeaderOnly(uint32_t width, uint32_t height, float sun, float range = 3072) {
    BloatedSpec b;
    b.width = width;
    b.height = height;
    b.sun = sun;
    b.range = range;
    ByteVec o;
    U32(o, 0x87821134);
    U32(o, 17);
    Tagged(o, 0, BloatedHeader(b));
    return o;
}

TEST_F(TerrainIo, HeaderChecks) {
    struct Case {
        const char* name;
        ByteVec data;
        MapRect rect;
        std::string line;
    };
    // Header-only data passes the header's checks and then is too short for its cells.
    const std::string accepted = "TrnImport: header: data too short for its cells";
    // The cases sit on both sides of each limit: 4096 cells pass and one more chunk, 4128, does
    // not; nextafter gives the smallest float above pi / 2. A width of 48 is not a whole number of
    // 32-cell chunks.
    const Case cases[] = {
        {"4096 x 4096", HeaderOnly(4096, 4096, 0.5f), RectFor(4096, 4096), accepted},
        {"4096 x 4128", HeaderOnly(4096, 4128, 0.5f), RectFor(4096, 4128), "TrnImport: header: bad size"},
        {"sun pi / 2", HeaderOnly(64, 32, 1.5707964f), RectFor(64, 32), accepted},
        {"sun above pi / 2", HeaderOnly(64, 32, std::nextafter(1.5707964f, 2.0f)), RectFor(64, 32),
         "TrnImport: header: bad view range or sun angle"},
        {"negative range", HeaderOnly(64, 32, 0.5f, -1), RectFor(64, 32), "TrnImport: header: bad view range or sun angle"},
        {"width 0", HeaderOnly(0, 32, 0.5f), RectFor(0, 32), "TrnImport: header: bad size"},
        {"width 48", HeaderOnly(48, 32, 0.5f), RectFor(48, 32), "TrnImport: header: bad size"},
        {"rectangle of another size", HeaderOnly(64, 32, 0.5f), RectFor(64, 64),
         "TrnImport: header: size does not match the map rectangle"},
        {"wrong magic", ByteVec{0x35, 0x11, 0x82, 0x87, 17, 0, 0, 0}, RectFor(32, 32), "TrnImport: header: wrong magic or version"},
        {"version 16", ByteVec{0x34, 0x11, 0x82, 0x87, 16, 0, 0, 0}, RectFor(32, 32), "TrnImport: header: wrong magic or version"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        // Starts again for each case, so a range left open by one case cannot upset the count in
        // the next.
        MsProgressInit(&progress, Record, 0, 0, 1);
        EXPECT_EQ(Import(c.data, c.rect), nullptr);
        // Take must give exactly these two lines in this order: the specific reason, then the
        // general failure.
        EXPECT_EQ(log.Take(), (std::vector<std::string>{c.line, "Terrain: Failed to import data."})) << c.name;
        // A failed import must close the ranges it opened, leaving only the outermost one.
        EXPECT_EQ(progress.ranges.Count(), 1u) << c.name;
    }
}

// A valid two-chunk map in the bloated form, which other tests copy and then damage. The arrays
// are in chunk order: entries 0 to 1023 belong to chunk (0, 0) and 1024 to 2047 to chunk (1, 0).
BloatedSpec Small() {
    BloatedSpec b;
    b.width = 64;
    b.height = 32;
    for (uint32_t i = 0; i < 64 * 32; ++i) {
        // A ramp from -30 to 993.5 with no value twice, so a sample that lands in the wrong place
        // is noticed.
        b.heights.push_back(static_cast<float>(i) * 0.5f - 30);
        b.indices.push_back(static_cast<uint8_t>(i % 3));
        b.intensity.push_back(static_cast<uint8_t>(i * 7));
    }
    // One byte covers four cells, so a chunk has 32 rows of 8 bytes, 256 in all.
    for (uint32_t i = 0; i < 64 * 32 / 4; ++i) b.cellBits.push_back(static_cast<uint8_t>(i));
    b.order = {2, 0, 1};
    b.flags = {0xC3, 0x02, 0x7F};
    b.masks = {EmptyMaskCode(), {0, 255, 18}};
    // Different fill bytes show whether each chunk gets its own block.
    b.blocks = {ByteVec(128, 0xA5), ByteVec(128, 0x5A)};
    return b;
}

TEST_F(TerrainIo, ImportFillsEveryLayer) {
    BloatedSpec b = Small();
    b.shiny = true;
    // With flag 0x08 and the shiny sub-chunk, the first name goes to the shiny parameters and only
    // B and C remain as tiles. The literal's own closing zero ends the list.
    TerrainPtr t = Import(Bloated(b), RectFor(64, 32), 0x08, u"A\0B\0C\0");
    ASSERT_TRUE(t);
    EXPECT_EQ(g_reported.back(), 1.0f);
    for (float f : g_reported) EXPECT_LE(f, 1.0f);
    EXPECT_EQ(t->chunksX, 2u);
    // Chunk order in the data, row-major through the pages.
    EXPECT_EQ(*TrnPagedAt(&t->layers.heights, 33, 2), b.heights[1024 + 2 * 32 + 1]);
    // Column 64 is one past the last cell and repeats column 63, which is column 31 of the second
    // chunk. The next check does the same for row 32.
    EXPECT_EQ(*TrnPagedAt(&t->layers.heights, 64, 5), b.heights[1024 + 5 * 32 + 31]);
    EXPECT_EQ(*TrnPagedAt(&t->layers.heights, 10, 32), b.heights[31 * 32 + 10]);
    // x = 40 is column 8 of the second chunk, which starts at entry 1024.
    EXPECT_EQ(*TrnPagedAt(&t->layers.intensity, 40, 3), b.intensity[1024 + 3 * 32 + 8]);
    EXPECT_EQ(t->layers.heights.bounds[0].min, -30.0f);
    uint32_t count = 0;
    const uint32_t* flags = TrnGetTextureTable(t.get(), &count);
    ASSERT_EQ(count, 3u);
    // The source byte is 0xC3, so the import drops the top bit; 0x7F below comes through whole.
    EXPECT_EQ(flags[0], 0x43u);
    EXPECT_EQ(flags[2], 0x7Fu);
    EXPECT_EQ(t->layers.textures.order[0], 2);
    // Cell bits: chunk (1, 0) row 3 lands at x / 4 = 8 of terrain row 3.
    EXPECT_EQ(t->layers.cellBits.data[3 * 16 + 8], b.cellBits[256 + 3 * 8]);
    // The second chunk's mask code is the three bytes 0, 255, 18. The block follows it, and its
    // last byte is checked to catch a block that starts at the wrong offset.
    EXPECT_EQ(t->layers.shadows.entries[1].length, 3u);
    EXPECT_EQ(t->layers.shadows.entries[1].data[0], 0);
    EXPECT_EQ(t->layers.shadows.entries[1].block[127], 0x5A);
    EXPECT_EQ(t->tex.shiny.name, u"A");
    EXPECT_EQ(t->tex.shiny.normalScale, 0.0f);  // the 17 zero bytes
    EXPECT_EQ(t->tex.tileNames, (std::vector<std::u16string>{u"B", u"C"}));
    EXPECT_EQ(t->tex.shadowColor, 0x08410841u);
    EXPECT_EQ(t->tex.ambient, 0.5f);
    EXPECT_EQ(t->update.viewRadius, 10u);

    // Without the optional sub-chunk and the flag: the shiny parameters stay as made, every name is a tile.
    TerrainPtr plain = Import(Bloated(Small()), RectFor(64, 32), 0, u"A\0B\0C\0");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->tex.shiny.normalScale, 1.0f);
    EXPECT_EQ(plain->tex.tileNames, (std::vector<std::u16string>{u"A", u"B", u"C"}));
}

// Heights feed integer casts in the chunk builds: only finite ones are imported.
TEST_F(TerrainIo, NonFiniteHeightsAreRefused) {
    const float inf = INFINITY, nan = std::nanf("");
    struct Case {
        uint32_t at;
        float value;
        bool ok;
    };
    // Covers the first sample, one in the second chunk and the very last, 2047. Values of 3e38 are
    // close to the largest float but still finite, so they must pass.
    const Case cases[] = {{0, nan, false},      {1500, inf, false}, {64 * 32 - 1, -inf, false},
                          {700, -3e38f, true}, {701, 3e38f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " " << c.value);
        BloatedSpec b = Small();
        b.heights[c.at] = c.value;
        LogLines log(2);
        TerrainPtr t = Import(Bloated(b), RectFor(64, 32));
        EXPECT_EQ(bool(t), c.ok);
        // An accepted map must not log the line at all, a refused one logs it once.
        EXPECT_EQ(log.Count("TrnImport: heights: height not finite"), c.ok ? 0 : 1);
    }
}

TEST_F(TerrainIo, InconsistentTablesAndStoresAreRefused) {
    struct Case {
        const char* name;
        BloatedSpec spec;
        std::string line;
    };
    // Each case takes a copy of b, which is then reset from Small(), so every case has a single
    // defect.
    std::vector<Case> cases;
    BloatedSpec b = Small();
    b.withOrder = false;
    cases.push_back({"no order table", b, "TrnImport: order table: missing or short"});
    b = Small();
    // The table has three entries, so 3 is the first index out of range. The complaint names the
    // flags table, not the indices.
    b.indices[700] = 3;
    cases.push_back({"index beyond the table", b, "TrnImport: flags table: texture index beyond the table"});
    b = Small();
    // Leaves two flags against three order entries.
    b.flags.pop_back();
    cases.push_back({"tables of two lengths", b, "TrnImport: flags table: order and flags tables differ in length"});
    b = Small();
    // The last chunk's mask and block need 328 bytes where 200 are left.
    b.masks[1] = ByteVec(200, 1);
    b.blocks[1].clear();
    cases.push_back({"mask past the store", b, "TrnImport: shadows: a chunk runs past the store"});
    for (Case& c : cases) {
        // A new capture for every case keeps one case's lines out of the next comparison.
        LogLines log(2);
        const ByteVec data = Bloated(c.spec);
        EXPECT_EQ(Import(data, RectFor(64, 32)), nullptr) << c.name;
        EXPECT_EQ(log.Take(), (std::vector<std::string>{c.line, "Terrain: Failed to import data."})) << c.name;
    }
}

TEST_F(TerrainIo, ProgressStaysInsideTheComponentsShare) {
    MsProgressInit(&progress, Record, 0, 0, 1);
    // Gives the import half of the whole bar, so its own 0 to 1 has to arrive as 0 to 0.5.
    MsProgressPushShare(&progress, 0.5f);
    TerrainPtr t = Import(Bloated(Small()), RectFor(64, 32));
    ASSERT_TRUE(t);
    // Pins the number of reports; adding or removing a progress step in the import changes it.
    EXPECT_EQ(g_reported.size(), 11u);
    for (float f : g_reported) EXPECT_LE(f, 0.5f);
    EXPECT_EQ(g_reported.back(), 0.5f);
    // The outermost range and the share pushed above remain: the import must close its own ranges
    // but not the caller's.
    EXPECT_EQ(progress.ranges.Count(), 2u);
}

TEST_F(TerrainIo, F5BloatsToPinnedBytesAndImportsExactly) {
    const TerrainSpec spec = F5();
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(Stripped(spec), RectFor(64, 64), &out));
    const ByteVec bloated = ToVec(out);
    // The expected start of the output, built field by field: magic, version, then sub-chunk 0
    // with its length.
    ByteVec head;
    U32(head, 0x87821134);
    U32(head, 17);
    head.push_back(0);
    // The header's length: two sizes, two floats, a 16-bit value and two more floats, 4 + 4 + 4 +
    // 4 + 2 + 4 + 4 = 26.
    U32(head, 26);
    U32(head, 64);
    U32(head, 64);
    F32(head, 30720.0f);
    // Multiplied in two float steps on purpose of exact bytes: one combined factor could round
    // differently in the last bit.
    float sun = 127 * 282.74335f;
    sun *= 0.000021872265f;
    F32(head, sun);
    U16(head, 0x1234);
    F32(head, 70 * 0.007843138f);
    F32(head, 89 * 0.007843138f);
    // Sub-chunk 1 holds the heights, four bytes a cell. Only its tag and length belong to the
    // head.
    head.push_back(1);
    U32(head, 64 * 64 * 4);
    ASSERT_GE(bloated.size(), head.size());
    EXPECT_EQ(ByteVec(bloated.begin(), bloated.begin() + head.size()), head);
    // The tables, cell bits, store and shiny bytes as the source gave them; the end.
    ByteVec tail;
    // Each table is a count byte followed by one byte per entry.
    Tagged(tail, 4, {3, 0, 1, 2});
    Tagged(tail, 5, {3, 0x43, 0x02, 0x40});
    Tagged(tail, 3, spec.cellBits);
    // 44 bytes of head, 16384 of heights, 5 for the next tag and length and 4096 indices make
    // 20529.
    const size_t afterIndices = head.size() + 64 * 64 * 4 + 5 + 64 * 64;
    EXPECT_EQ(ByteVec(bloated.begin() + afterIndices, bloated.begin() + afterIndices + tail.size()), tail);
    ByteVec end;
    ByteVec store;
    ShadowStore(store, spec);
    Tagged(end, 7, store);
    Tagged(end, 3, ByteVec(spec.shinyBytes, spec.shinyBytes + 17));
    // An empty sub-chunk with tag 255 ends the data.
    Tagged(end, 255, {});
    EXPECT_EQ(ByteVec(bloated.end() - end.size(), bloated.end()), end);
    // The total leaves room for exactly one more sub-chunk between tail and end, one byte a cell.
    // Its contents are not compared here.
    EXPECT_EQ(bloated.size(), afterIndices + tail.size() + 5 + 64 * 64 + end.size());

    TerrainPtr t = Import(bloated, RectFor(64, 64));
    ASSERT_TRUE(t);
    uint32_t w, h;
    TArray<float> heights;
    TrnCopyHeights(t.get(), &w, &h, &heights);
    const std::vector<float> want = F5Heights();
    ASSERT_EQ(heights.Count(), want.size());
    // Compared as bytes, so the decoded heights must match to the last bit; even -0.0 in place of
    // 0.0 would fail.
    EXPECT_EQ(0, memcmp(heights.Data(), want.data(), want.size() * 4));
    EXPECT_EQ(t->tex.shiny.normalScale, 1.0f);
    EXPECT_EQ(t->tex.shiny.strength, 0.25f);
}

TEST_F(TerrainIo, BloatRefusals) {
    struct Case {
        const char* name;
        // An edit either pokes the encoded bytes or changes the spec and encodes it again,
        // whichever reaches the wanted defect.
        void (*edit)(TerrainSpec*, ByteVec*);
        bool bloats;
        std::string line;
    };
    // Cases marked true pass the bloat and must be refused by the import instead. Bytes 11 and 12
    // hold each side's chunk count less one: 255 stands for 256 * 32 = 8192 cells, 2 for 96.
    const Case cases[] = {
        {"cell size 95", [](TerrainSpec*, ByteVec* d) { (*d)[10] = 95; }, false,
         "TrnDataBloat: header: bad chunk or cell size"},
        {"chunk size code 1", [](TerrainSpec*, ByteVec* d) { (*d)[9] = 0x4A; }, false,
         "TrnDataBloat: header: bad chunk or cell size"},
        {"shadow tag 6", [](TerrainSpec*, ByteVec* d) {
             // Before the store (four chunks), the shiny sub-chunk and the end.
             const size_t storeAt = d->size() - 1 - 18 - (4 * (4 + 544 + 128)) - 1;
             // Confirms that the offset, 2724 bytes from the end, really is the shadow tag. A
             // change in the encoded layout then fails here and not in some confusing way later.
             ASSERT_EQ((*d)[storeAt], 7);
             (*d)[storeAt] = 6;
         }, false, "TrnDataBloat: shadows: missing"},
        {"order count 0", [](TerrainSpec* s, ByteVec* d) {
             // With no entries the bloat leaves the order sub-chunk out, which the import then
             // reports as missing.
             s->order.clear();
             s->indices.assign(64 * 64, 0);
             *d = Stripped(*s);
         }, true, "TrnImport: order table: missing or short"},
        {"sun byte 255", [](TerrainSpec* s, ByteVec* d) {
             // Scaled like the pinned header, where 127 gives about 0.785, 255 gives about 1.577,
             // just above the import's limit of pi / 2.
             s->sunByte = 255;
             *d = Stripped(*s);
         }, true, "TrnImport: header: bad view range or sun angle"},
        {"order values 0 bits wide", [](TerrainSpec* s, ByteVec* d) {
             s->orderWidth = 0;
             *d = Stripped(*s);
         }, false, "TrnDataBloat: order table: value width 0"},
        {"8192 x 8192 cells", [](TerrainSpec*, ByteVec* d) { (*d)[11] = 255, (*d)[12] = 255; }, false,
         "TrnDataBloat: header: too many cells"},
        {"96 x 64 cells on a 64 x 64 map", [](TerrainSpec*, ByteVec* d) { (*d)[12] = 2; }, false,
         "TrnDataBloat: header: size does not match the map rectangle"},
        {"no height stream", [](TerrainSpec*, ByteVec* d) { d->resize(19); }, false,
         "TrnDataBloat: heights: stream too short"},
        {"heights cut", [](TerrainSpec* s, ByteVec* d) {
             // Three coded chunks for a four-chunk map: the fourth cannot be decoded.
             s->chunks.pop_back();
             *d = Stripped(*s);
         }, false, "TrnDataBloat: heights: undecodable height stream"},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, because the edits change both the spec and the bytes.
        TerrainSpec spec = F5();
        ByteVec data = Stripped(spec);
        c.edit(&spec, &data);
        LogLines log(2);
        TArray<uint8_t> out;
        EXPECT_EQ(Bloat(data, RectFor(64, 64), &out), c.bloats) << c.name;
        if (c.bloats) {
            EXPECT_EQ(Import(ToVec(out), RectFor(64, 64)), nullptr) << c.name;
            EXPECT_EQ(log.Take(), (std::vector<std::string>{c.line, "Terrain: Failed to import data."})) << c.name;
        } else {
            // A refused bloat logs its own reason only, without the import's general line.
            EXPECT_EQ(log.Take(), std::vector<std::string>{c.line}) << c.name;
        }
        EXPECT_EQ(progress.ranges.Count(), 1u) << c.name;
    }
}

TEST(TrnIntensity, FlatAndSlopedGround) {
    const float angle = 0.6981317f;
    const float sun[3] = {std::cos(angle), 0, std::sin(angle)};
    std::vector<float> heights(64 * 32, -40.0f);
    TArray<uint8_t> out;
    TrnTexIntensity(64, 32, sun, heights.data(), &out);
    ASSERT_EQ(out.Count(), 64u * 32u);
    // Flat ground sees k = sin(0.698) = 0.643, and 255 * (1 - (1 - k)^4) = 250.8 rounds to 251.
    for (uint8_t v : out) ASSERT_EQ(v, 251);
    // Ground rising 10 units a cell eastwards faces the sun coming from the west.
    for (uint32_t j = 0; j < 32; ++j)
        for (uint32_t i = 0; i < 64; ++i) heights[j * 64 + i] = -10.0f * static_cast<float>(i);
    TArray<uint8_t> slope;
    TrnTexIntensity(64, 32, sun, heights.data(), &slope);
    // The slope's normal before scaling: 10 units of rise times 96 across, and 96 * 96 upwards.
    // Heights count downwards, hence the negative ramp above.
    const double len = std::sqrt(960.0 * 960 + 9216.0 * 9216);
    const double k = (960 / len) * sun[0] + (9216 / len) * sun[2];
    const int want = static_cast<int>(std::lround(255 * (1 - std::pow(1 - k, 4))));
    // Pins the formula itself: k is about 0.719, which gives 253.4.
    EXPECT_EQ(want, 253);
    EXPECT_EQ(slope[1024 + 5 * 32 + 7], want);  // sample (39, 5), page 1
    // 16 rows are not a whole chunk, so the result must stay empty.
    TArray<uint8_t> none;
    TrnTexIntensity(64, 16, sun, heights.data(), &none);
    EXPECT_EQ(none.Count(), 0u);
}

// Applies one to six random edits: a flipped bit, a new byte value, a cut, an insertion or a
// removal.
void Mutate(ByteVec* b, std::mt19937* rng) {
    const uint32_t edits = 1 + (*rng)() % 6;
    // A cut at 0 or a removal can empty the buffer, and the modulo by its size would then divide
    // by zero.
    for (uint32_t e = 0; e < edits && !b->empty(); ++e) {
        const size_t at = (*rng)() % b->size();
        switch ((*rng)() % 5) {
        case 0: (*b)[at] ^= static_cast<uint8_t>(1u << ((*rng)() % 8)); break;
        case 1: (*b)[at] = static_cast<uint8_t>((*rng)()); break;
        case 2: b->resize(at); break;
        case 3: b->insert(b->begin() + static_cast<long>(at), static_cast<uint8_t>((*rng)())); break;
        default: b->erase(b->begin() + static_cast<long>(at)); break;
        }
    }
}

TEST_F(TerrainIo, MutatedDataFailsCleanly) {
    const ByteVec stripped = Stripped(F5());
    TArray<uint8_t> bloatedArray;
    ASSERT_TRUE(Bloat(stripped, RectFor(64, 64), &bloatedArray));
    const ByteVec bloated = ToVec(bloatedArray);
    // A fixed seed makes a failing round repeatable; the round number is printed with the failure.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 600; ++round) {
        ByteVec s = stripped;
        Mutate(&s, &rng);
        if (s.empty()) continue;
        LogLines log(2);
        MsProgressInit(&progress, Record, 0, 0, 1);
        TArray<uint8_t> out;
        if (!Bloat(s, RectFor(64, 64), &out)) {
            const std::vector<std::string> lines = log.Take();
            // A refused bloat must log exactly one line, and that line must start with the
            // function's name. Damage may also leave acceptable data, so success is no error here.
            ASSERT_EQ(lines.size(), 1u) << round;
            ASSERT_EQ(lines[0].rfind("TrnDataBloat: ", 0), 0u) << round;
        } else if (!Import(ToVec(out), RectFor(64, 64))) {
            ASSERT_EQ(log.Take().back(), "Terrain: Failed to import data.") << round;
        }
        ASSERT_EQ(progress.ranges.Count(), 1u);
    }
    // Damages the bloated form directly, which reaches import checks that input produced by a
    // successful bloat may never trigger.
    for (int round = 0; round < 600; ++round) {
        ByteVec b = bloated;
        Mutate(&b, &rng);
        if (b.empty()) continue;
        LogLines log(2);
        if (!Import(b, RectFor(64, 64))) {
            // Only the last line is compared, since the reason before it depends on the damage.
            ASSERT_EQ(log.Take().back(), "Terrain: Failed to import data.") << round;
        }
    }
}

}  // namespace

namespace {

// The bloat side of the "order count 0" case above: the missing sub-chunk is seen in the bytes
// themselves.
TEST_F(TerrainIo, AnEmptyTableWritesNoSubChunk) {
    TerrainSpec spec = F5();
    spec.order.clear();
    spec.indices.assign(64 * 64, 0);
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(Stripped(spec), RectFor(64, 64), &out));
    // Header, heights and indices, then straight on to the flags table.
    const size_t afterIndices = 8 + 5 + 26 + 5 + 64 * 64 * 4 + 5 + 64 * 64;
    ASSERT_GT(out.Count(), afterIndices + 5);
    // Tag 5 stands where tag 4 would be if an empty order table were written.
    EXPECT_EQ(out[afterIndices], 5);
    EXPECT_EQ(out[afterIndices + 1], 4);  // length 1 + 3
}

}  // namespace
