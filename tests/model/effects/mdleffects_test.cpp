// Effects files: the key arithmetic, the file's own checks, the whole-file bounds
// checks (faulty files are refused, never read outside), and the stage lookup.
#include "model/effects/mdleffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/file/pathparts.h"
#include "model/effects/mdleffectswrite.h"
#include "model/fmt/mdlfmt.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "support/tempdir.h"
#include "model/modeltest.h"

namespace {

using Desc = ModelEffectsDesc;

// A file with every table in use: names, two keys, two material keys, constants.
Desc FullDesc() {
    Desc d;
    d.colours = {0xFF102030, 0x80FFFFFF};
    d.texturePaths = {u"fx\\glow.tex", u"fx\\rim.tex"};
    d.materialPaths = {u"chars\\a.mat", u"props\\b.mat"};
    // Constants refer to these two tables by index, separately for name and value, so a name need
    // not use the value at its own position.
    d.constNames = {"mdlGlowColor", "mdlGlowAnim"};
    d.constValues = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    Desc::Replacement rep;
    rep.materialPath = u"fx\\glow.mat";
    rep.texKinds = {1, 2};
    rep.texIndices = {1, 0};
    // The fields are name index, kind and index. The first pairs name 0 with value 1. The second
    // has index 2, past the two stored values, and the file still loads, because its kind does not
    // draw on that table.
    rep.consts = {{0, 3, 1}, {1, 4, 2}};
    // Stage fields run op, source, index, flags, uv code: {1, 0, 1, 0x1, 0} is op 1 on colour 1.
    // The last list holds one replacement per material path, in the same order, with an empty one
    // where the effect replaces nothing.
    d.effects.push_back({3, ModelEffectProjected, {{1, 0, 1, 0x1, 0}, {2, 1, 0, 0x2, 0xFF}}, {rep, {}}});
    // Key 0x0409 combines the ids 4 and 9. Its stage has source 2, meaning no texture, so the 7 in
    // its index field refers to nothing.
    d.effects.push_back({0x0409, ModelEffectPartColours, {{0, 2, 7, 0, 1}}, {{}, rep}});
    return d;
}

// Parses into a new file object each time, so nothing from an earlier call can affect the result.
bool Parses(const std::vector<uint8_t>& bytes) {
    ModelEffectsFile f;
    return ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), &f);
}

// Overwrites four bytes in native order at any alignment. It does not grow the buffer, so the
// offset plus 4 must lie within it.
void PutU32(std::vector<uint8_t>* b, uint32_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

// A key packs one id per byte, the largest in the lowest byte. Adding 9, 3 and then 4 gives 0x09,
// 0x0309 and 0x030409. The ids start in ascending order, which next_permutation needs to visit all
// six orders.
TEST(ModelEffectKey, AddKeepsDescendingOrderWhateverTheOrder) {
    uint32_t ids[3] = {3, 4, 9};
    do {
        uint32_t key = 0;
        for (uint32_t id : ids) key = ModelEffectKeyAdd(key, id);
        EXPECT_EQ(key, 0x00030409u);
        // Adding an id the key already holds must not store it twice.
        EXPECT_EQ(ModelEffectKeyAdd(key, 4), key);
    } while (std::next_permutation(ids, ids + 3));
}

// A key has room for four ids and a zero byte is a free slot. Removing an id closes the gap:
// 0x03050709 without 7 becomes 0x00030509. Adding to a full key keeps the four largest of the
// five.
TEST(ModelEffectKey, FullKeyAndRemoval) {
    struct Case {
        uint32_t key;
        bool add;
        uint32_t id, want;
    } cases[] = {
        {0x03050709, true, 6, 0x05060709},   // the smallest drops out
        {0x03050709, true, 1, 0x03050709},   // all four larger
        {0x03050709, false, 8, 0x03050709},  // not present
        {0x03050709, false, 7, 0x00030509},
        {0x03050709, false, 3, 0x00050709},
        {0x03050709, false, 9, 0x00030507},
        {0x00000009, false, 9, 0},
        {0x00000409, true, 255, 0x000409FF},
        {0, false, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.add ? ModelEffectKeyAdd(c.key, c.id) : ModelEffectKeyRemove(c.key, c.id), c.want)
            << std::hex << c.key << " " << c.id;
}

// 256 is the first value that does not fit a key's byte; stored anyway, it would spill into the
// neighbouring id.
TEST(ModelEffectKey, IdsAbove255AreFatal) {
    EXPECT_FATAL(ModelEffectKeyAdd(0, 256), nullptr);
    EXPECT_FATAL(ModelEffectKeyRemove(0, 256), nullptr);
}

TEST(ModelEffectsFile, OwnFieldChecks) {
    std::vector<uint8_t> good = ModelEffectsWrite(FullDesc());
    const uint32_t size = uint32_t(good.size());
    EXPECT_TRUE(AmetValidate(good.data(), size));
    std::vector<uint8_t> b = good;
    // The length at offset 8 must be smaller than the file size, so equality is the first refused
    // value.
    PutU32(&b, 8, size);  // length equal to the size
    EXPECT_FALSE(AmetValidate(b.data(), size));
    // A length of 11 is below both sizes tried next, so only the size decides: 12 bytes are
    // refused and 13 accepted.
    PutU32(&b, 8, 11);
    EXPECT_FALSE(AmetValidate(b.data(), 12));  // exactly 12 bytes
    EXPECT_TRUE(AmetValidate(b.data(), 13));
    b = good;
    PutU32(&b, 4, 2);
    EXPECT_FALSE(AmetValidate(b.data(), size));
    b = good;
    b[0] = 'B';
    EXPECT_FALSE(AmetValidate(b.data(), size));
}

TEST(ModelEffectsFile, ReadsEveryTable) {
    const std::vector<uint8_t> bytes = ModelEffectsWrite(FullDesc());
    ModelEffectsFile f;
    ASSERT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), &f));
    EXPECT_EQ(f.keys, (std::vector<uint32_t>{3, 0x0409}));
    ASSERT_EQ(f.records.size(), 2u);
    const ModelEffectStage& s = f.records[0].stages[1];
    // The parsed stage holds translated values, not the stored ones, so the test compares against
    // the model files' own translation functions.
    EXPECT_EQ(s.op, MdlTranslateTexOp(2));
    EXPECT_EQ(s.flags, MdlTranslateStageFlags(0x2));
    EXPECT_EQ(s.uvCode, 0xFFFFFFFFu);  // the stored byte is signed
    EXPECT_EQ(s.source, uint32_t(ModelEffectTexture));
    EXPECT_EQ(f.records[1].stages[0].index, 0u);  // no texture: the index is not kept
    EXPECT_EQ(f.materialPaths[1], u"props\\b.mat");
    EXPECT_EQ(f.texturePaths[0], u"fx\\glow.tex");
    EXPECT_EQ(f.colours[1], 0x80FFFFFFu);
    // Two effects times two material paths, effect by effect: entry 0 is the first effect on
    // material 0, entry 3 the second effect on material 1.
    ASSERT_EQ(f.replacements.size(), 4u);
    const ModelEffectReplacement& r = f.replacements[0];
    EXPECT_EQ(r.materialPath, u"fx\\glow.mat");
    EXPECT_EQ(r.texKinds, (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(r.consts.size(), 2u);
    EXPECT_EQ(r.consts[0].name, "mdlGlowColor");
    // The constant names value 1, which is {5, 6, 7, 8}, so its third component is 7.
    EXPECT_EQ(r.consts[0].value[2], 7.0f);
    EXPECT_EQ(r.consts[1].kind, uint32_t(ModelEffectConstModel));
    EXPECT_FALSE(f.replacements[1].Names());
    EXPECT_TRUE(f.replacements[3].Names());
}

// Each fault refuses the whole file; AddressSanitizer sees every read.
TEST(ModelEffectsFile, FaultsRefuseTheFile) {
    // A fault is made in one of two ways: by editing the description before it is written, or by
    // overwriting a header word afterwards, for offsets and counts that the writer works out
    // itself.
    struct Case {
        const char* what;
        void (*edit)(Desc*);
        uint32_t field, value;  // a header field to overwrite afterwards (0 none)
    } cases[] = {
        {"colour table past the end", nullptr, 64, 0x7FFFFF00},
        {"colour table before the start", nullptr, 64, 0x80000000},
        {"key table past the end", nullptr, 20, 0x10000},
        {"texture count past the file", nullptr, 52, 0x100000},
        {"too many keys", nullptr, 16, 5000},
        {"source kind 5", [](Desc* d) { d->effects[0].stages[0].source = 5; }, 0, 0},
        {"colour index beyond the colours", [](Desc* d) { d->effects[0].stages[0].index = 2; }, 0, 0},
        {"texture index beyond the textures", [](Desc* d) { d->effects[0].stages[1].index = 2; }, 0, 0},
        {"too many stages", [](Desc* d) { d->effects[0].stages.resize(17, {0, 2, 0, 0, 0}); }, 0, 0},
        {"replacement texture kind 3", [](Desc* d) { d->effects[0].replacements[0].texKinds[0] = 3; }, 0, 0},
        {"replacement texture index", [](Desc* d) { d->effects[0].replacements[0].texIndices[0] = 2; }, 0, 0},
        {"constant kind 7", [](Desc* d) { d->effects[0].replacements[0].consts[0].kind = 7; }, 0, 0},
        {"constant name index", [](Desc* d) { d->effects[0].replacements[0].consts[0].nameIndex = 1u << 28; }, 0, 0},
        {"constant value index", [](Desc* d) { d->effects[0].replacements[0].consts[0].index = 1u << 26; }, 0, 0},
        {"texture name climbs out", [](Desc* d) { d->texturePaths[0] = u"..\\secret.tex"; }, 0, 0},
        {"absolute texture name", [](Desc* d) { d->texturePaths[0] = u"/etc/passwd"; }, 0, 0},
        {"drive texture name", [](Desc* d) { d->texturePaths[0] = u"C:\\x.tex"; }, 0, 0},
        {"replacement climbs out", [](Desc* d) { d->effects[1].replacements[1].materialPath = u"a\\..\\..\\b"; }, 0, 0},
        {"stage flag 0x10 without a blend selector", [](Desc* d) { d->effects[0].stages[0].flags = 0x10; }, 0, 0},
        {"stage on texture-coordinate set 8", [](Desc* d) { d->effects[0].stages[0].uvCode = 8; }, 0, 0},
        {"stage uv code below -3", [](Desc* d) { d->effects[0].stages[0].uvCode = 0xFC; }, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a complete valid file, so its one change is the only possible
        // reason for refusal.
        Desc d = FullDesc();
        if (c.edit) c.edit(&d);
        std::vector<uint8_t> b = ModelEffectsWrite(d);
        if (c.field) PutU32(&b, c.field, c.value);
        LogLines log(2);
        EXPECT_FALSE(Parses(b)) << c.what;
        // One line per file: parsing stops at the first fault and does not go on to report others.
        EXPECT_EQ(log.Count("ModelEffectsParse: "), 1) << c.what;
    }
    std::vector<uint8_t> cut = ModelEffectsWrite(FullDesc());
    cut.resize(40);
    // A length of 20 is below the 40 bytes left, so the length check passes and the refusal has to
    // come from the bounds of the header and tables.
    PutU32(&cut, 8, 20);
    EXPECT_FALSE(Parses(cut));
}

// Stage flags go through the model files' whole translation table: stored bit 0x10000
// becomes 0x80000, and bits above it are not read.
TEST(ModelEffectsFile, StageFlagsKeepTheTablesTopBit) {
    Desc d = FullDesc();
    // Two stored bits go in and one comes out: 0x10000 becomes 0x80000, while 0x20000 leaves no
    // trace.
    d.effects[0].stages[0].flags = 0x10000 | 0x20000;
    const std::vector<uint8_t> b = ModelEffectsWrite(d);
    ModelEffectsFile f;
    ASSERT_TRUE(ModelEffectsParse(b.data(), uint32_t(b.size()), &f));
    EXPECT_EQ(f.records[0].stages[0].flags, 0x80000u);
}

TEST(ModelEffectsFile, InitializeLogsARefusedFileAndStaysEmpty) {
    const uint32_t id = mdltest::FreshId();
    Desc d = FullDesc();
    // The fault lies in a stage, past the header checks, so the parser has already begun its work
    // when it refuses the file.
    d.effects[0].stages[0].source = 5;
    mdltest::WriteStream(id, 0, ModelEffectsWrite(d));
    ModelEffectsFile f;
    LogLines log(2);
    EXPECT_FALSE(ModelEffectsInitialize(&f, FileIdName(id).c_str()));
    char expect[80];
    // The width of 8 includes the 0x prefix, so an id of 0x123 is printed as 0x000123.
    std::snprintf(expect, sizeof expect, "ModelEffectsInitialize() failed on file '%#08x'", id);
    EXPECT_EQ(log.Count(expect), 1);
    EXPECT_FALSE(f.Valid());
    // A refused file must keep neither its bytes nor its keys, or a later lookup could match a
    // half-read table.
    EXPECT_TRUE(f.bytes.empty());
    EXPECT_TRUE(f.keys.empty());
}

TEST(ModelEffectsFile, LoadBuildsTexturesAndColours) {
    const uint32_t id = mdltest::FreshId();
    Desc d = ModelEffectsDefaultDesc();
    d.textureIds = {0x123};
    mdltest::WriteStream(id, 0, ModelEffectsWrite(d));
    // The id fills the archive's file only. With no path given, the path's file must stay invalid,
    // as checked below.
    ModelEffectsLoad(id, nullptr);
    const ModelEffectsFile* f = ModelEffectsArchive();
    ASSERT_TRUE(f->Valid());
    EXPECT_EQ(f->textures.size(), 1u);
    EXPECT_EQ(f->colourTextures.size(), 2u);
    EXPECT_NE(f->colourTextures[0], nullptr);
    EXPECT_FALSE(ModelEffectsPath()->Valid());
    // The loaded files are shared state, so releasing them is both tested here and needed to leave
    // nothing for later tests.
    ModelEffectsReleaseAll();
    EXPECT_FALSE(ModelEffectsArchive()->Valid());
    EXPECT_TRUE(ModelEffectsArchive()->colourTextures.empty());
}

TEST(ModelEffectsFile, SeededMutationsNeverReadOutside) {
    const std::vector<uint8_t> seeds[] = {ModelEffectsWrite(FullDesc()), ModelEffectsWrite(ModelEffectsDefaultDesc())};
    // A fixed seed gives the same mutations on every run, so a failing round can be repeated.
    std::mt19937 rng(96);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = seeds[round % 2];
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Edits start at byte 12, leaving the first three header words intact; otherwise many
            // rounds would end at the file's own field checks and never reach the tables.
            const size_t at = 12 + rng() % (b.size() - 12);
            // Two edits in three put in a random byte; the third flips a single bit, which gives
            // values close to valid ones.
            b[at] = rng() % 3 ? uint8_t(rng()) : uint8_t(b[at] ^ (1u << (rng() % 8)));
        }
        // About one round in eight also cuts the file short, though never below its first 12
        // bytes.
        if (rng() % 8 == 0) b.resize(12 + rng() % (b.size() - 12));
        ModelEffectsFile f;
        if (ModelEffectsParse(b.data(), uint32_t(b.size()), &f)) {
            // Whatever loaded is safe to look up.
            for (const ModelEffectRecord& r : f.records)
                for (const ModelEffectStage& s : r.stages) {
                    if (s.source == ModelEffectColour) {
                        EXPECT_LT(s.index, f.colours.size());
                    }
                    if (s.source == ModelEffectTexture) {
                        // Parsing alone creates no textures, so the bound is the file's texture
                        // count and not the size of the handle list.
                        EXPECT_LT(s.index, f.TextureCount());
                    }
                }
        }
    }
}

TEST(ModelEffectFind, AppendsStagesUpTo16) {
    const std::vector<uint8_t> bytes = ModelEffectsWrite(FullDesc());
    ModelEffectsFile f;
    ASSERT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), &f));
    // The handles are made-up distinct values, used only to compare which table entry was copied;
    // nothing here may dereference or release them.
    f.colourTextures = {reinterpret_cast<HGrTexture>(0x10), reinterpret_cast<HGrTexture>(0x20)};
    f.textures = {reinterpret_cast<HGrTexture>(0x30), reinterpret_cast<HGrTexture>(0x40)};
    struct Case {
        uint32_t key, count;
        bool found;
        uint32_t wantCount, wantFlags;
    } cases[] = {
        {3, 1, true, 3, 0x800}, {3, 15, true, 16, 0x800}, {3, 16, true, 16, 0x800},
        {0x0409, 2, true, 3, 0x1000}, {7, 1, false, 1, 0},
    };
    // The stages already in use are passed in and new ones go after them: 1 + 2 gives 3, while 15
    // + 2 stops at 16. An unknown key leaves the count unchanged and sets no flags.
    for (const Case& c : cases) {
        HGrTexture tex[16] = {};
        uint32_t ops[16] = {}, flags[16] = {}, uv[16] = {}, xf[16] = {}, setFlags = 0, count = c.count;
        const ModelEffectRecord* rec = nullptr;
        EXPECT_EQ(ModelEffectFind(&f, c.key, &count, tex, ops, flags, uv, xf, 9, &setFlags, &rec), c.found);
        EXPECT_EQ(count, c.wantCount) << c.key << " " << c.count;
        EXPECT_EQ(setFlags, c.wantFlags);
        if (c.key == 3 && c.count == 1) {
            // One stage was in use, so the effect's own two stages land in slots 1 and 2.
            EXPECT_EQ(tex[1], f.colourTextures[1]);
            EXPECT_EQ(tex[2], f.textures[0]);
            EXPECT_EQ(xf[1], 9u);  // projected stages use the instance's slot
            EXPECT_EQ(ops[2], MdlTranslateTexOp(2));
        }
        if (c.key == 0x0409) {
            EXPECT_EQ(tex[2], nullptr);
        }
    }
    // Without a file the lookup reports nothing found before it touches its outputs, which are all
    // null here.
    EXPECT_FALSE(ModelEffectFind(nullptr, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr));
}

}  // namespace

namespace {

TEST(ModelEffectMaterial, PathKeyIsTheArtRootRelativeLowerCaseName) {
    // The relative form the lookup relies on.
    char16_t rel[260];
    ASSERT_TRUE(OsPathMakeRelative(rel, PathRelIsDir, u"\\art", 0, u"\\art\\Chars\\A.mat", 260));
    EXPECT_EQ(std::u16string(rel), u".\\Chars\\A.mat");

    // The variable must be set before the root is read again, since lookups use the value read
    // then. The trailing backslash is part of the test.
    setenv("ArtRoot", "\\art\\", 1);
    ModelReadArtRoot();
    const std::vector<uint8_t> bytes = ModelEffectsWrite(FullDesc());
    ModelEffectsFile f;
    ASSERT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), &f));
    struct Case {
        const char16_t* path;
        int32_t want;
    } cases[] = {
        {u"\\art\\chars\\a.mat", 0},   {u"\\art\\CHARS\\A.MAT", 0},  {u"\\art\\props\\b.mat", 1},
        {u"\\art\\props\\c.mat", -1},  {u"\\other\\chars\\a.mat", -1}, {u"\\chars\\a.mat", -1},
    };
    // Both the root and the rest of the path must match: \chars\a.mat ends like a stored name but
    // lies outside \art, so it gives -1.
    for (const Case& c : cases) EXPECT_EQ(ModelEffectMaterialIndex(&f, c.path), c.want);
    unsetenv("ArtRoot");
    // Reading again after the variable is gone keeps this test's root from reaching later tests.
    ModelReadArtRoot();
}

}  // namespace
