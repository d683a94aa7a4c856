/*
 * Checks the zone data's two forms: the source form, which ZnBloat turns into the bloated one, and
 * the bloated form, which ZnImport turns into zones. Tests describe definitions, textures and
 * zones as small specs, write them out as bytes, sometimes damage those bytes, and then look at
 * the resulting zones, the output bytes or the captured log lines. Several tests patch or read
 * bytes at offsets added up by hand, so a change to the layout must be followed there. A log
 * capture has to exist before the call whose lines it is to count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/time/rand.h"
#include "map/zones/znfixture.h"
#include "support/loglines.h"

namespace {
using namespace zntest;

// Bloating, importing and the masks computed by hand below must all use this same rectangle, since
// the masks depend on it.
const MapRect kDataRect{0.0f, 0.0f, 6144.0f, 6144.0f};

// Builds the name list from the same definitions as the data, so the names match in number and
// order. The result is null when the import refuses. Data and names die on return, so the zones
// must not point into either.
ZonesPtr ImportBloated(const std::vector<DefSpec>& defs, const TexSpec& tex, const std::vector<ZoneSpec>& zones,
                       const std::vector<uint8_t>& masks) {
    const std::vector<uint8_t> data = WriteBloated(defs, tex, zones, masks);
    const std::u16string names = NameList(defs);
    return ZonesPtr(ZnImport(kDataRect, 0, static_cast<uint32_t>(data.size()), data.data(), names.c_str()));
}

ZoneSpec SquareZone(uint32_t defId = 1) {
    ZoneSpec z;
    z.defId = defId;
    z.v = Square(0, 0, 100, 100);
    return z;
}

// Places n points on a circle of radius 500 around (1000, 1000), starting in the east. The
// negative angle makes them run clockwise: for n = 4 the second point is (1000, 500), in the
// south.
std::vector<Vec2> Ring(uint32_t n) {
    std::vector<Vec2> v;
    for (uint32_t i = 0; i < n; ++i) {
        const double a = -2.0 * 3.141592653589793 * i / n;  // clockwise
        v.push_back({static_cast<float>(1000 + 500 * std::cos(a)), static_cast<float>(1000 + 500 * std::sin(a))});
    }
    return v;
}

// The level field of the first zone record of Bloated output.
float FirstZoneLevel(const TArray<uint8_t>& out) {
    // Starts behind the 8-byte header and steps over the definition and texture sub-chunks, each a
    // tag byte, a 4-byte length and that many bytes. In the third, the level follows the 5-byte
    // sub-chunk header, the 4-byte zone count and 5 more bytes of the record. The copies by memcpy
    // are needed because these fields are not aligned.
    size_t at = 8;
    for (int sub = 0; sub < 2; ++sub) {
        uint32_t length;
        std::memcpy(&length, out.Data() + at + 1, 4);
        at += 5 + length;
    }
    EXPECT_EQ(out[static_cast<uint32_t>(at)], 3);
    float level;
    std::memcpy(&level, out.Data() + at + 5 + 4 + 4 + 1, 4);
    return level;
}

TEST(ZnData, EmptyBloatedDataImports) {
    const std::vector<uint8_t> data = WriteBloated({}, {}, {}, {});
    // Header, then four sub-chunks holding count fields only, and the end.
    ASSERT_EQ(data.size(), 8u + 9 + 6 + 9 + 5 + 5);
    ZonesPtr z(ZnImport(kDataRect, 0, static_cast<uint32_t>(data.size()), data.data(), u""));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->pop.zones.Count(), 0u);
    EXPECT_EQ(z->defs.slots.Count(), 1u);
    EXPECT_EQ(z->registry.textures.First(), nullptr);
}

TEST(ZnData, OddTextureCountUsesTheLowNibbleOfTheLastCodeByte) {
    DefSpec d;
    d.entries[0].models = {u"a.mdl", u"b.mdl", u"c.mdl"};
    d.entries[0].weights = {0.3f, 0.6f, 1.0f};
    d.entries[0].flags = {0, 0, 0};
    std::vector<uint8_t> data = WriteBloated({d}, TexSpec{{2, 0, 1}, {5, 2, 9}}, {}, {});
    // The last code byte's high nibble is not a texture's: fill it with noise.
    const size_t tex = 8 + 5 + 4 + 12 + 25 + 24;
    // The offset counts the header, the definition sub-chunk's own header and count, and one
    // definition with three models of 8 bytes each. These two checks prove it before the patch,
    // which would otherwise damage some other field unnoticed.
    ASSERT_EQ(data[tex], 2);
    ASSERT_EQ(data[tex + 5], 3);
    // Skips the sub-chunk header, the count byte, three 4-byte indices and the first code byte,
    // which holds two codes. The second code byte becomes 0xF9, and b.mdl must still get the size
    // of code 9.
    data[tex + 5 + 1 + 12 + 1] |= 0xF0;
    const std::u16string names = NameList({d});
    ZonesPtr z(ZnImport(kDataRect, 0, static_cast<uint32_t>(data.size()), data.data(), names.c_str()));
    ASSERT_TRUE(z);
    const GroundCoverTexture* c = ZnTextureFind(&z->registry, u"c.mdl");
    const GroundCoverTexture* a = ZnTextureFind(&z->registry, u"a.mdl");
    const GroundCoverTexture* b = ZnTextureFind(&z->registry, u"b.mdl");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(c->number, 1u);
    EXPECT_EQ(c->width, 64u);
    EXPECT_EQ(c->height, 32u);
    EXPECT_EQ(a->width, 16u);
    EXPECT_EQ(a->height, 16u);
    EXPECT_EQ(b->width, 256u);
    EXPECT_EQ(b->height, 128u);
}

TEST(ZnData, ZeroTexturesHaveNoIndexOrCodeBytes) {
    const std::vector<uint8_t> payload = TexPayload({});
    EXPECT_EQ(payload, std::vector<uint8_t>{0});
    ZonesPtr z = ImportBloated({DefSpec{}}, {}, {}, {});
    ASSERT_TRUE(z);
    EXPECT_EQ(z->registry.textures.First(), nullptr);
}

// The source form stores the altitude in 16 bits, spread over 50000 units from -25000. Code 32768
// gives 32768 * 50000 / 65536 - 25000 = 0, and 65535 stops one step of about 0.763 short of 25000.
TEST(ZnData, AltitudeCodesSpanTheLevelRange) {
    for (const auto& [code, level] : {std::pair<uint16_t, float>{0, -25000.0f}, {65535, 24999.237f}, {32768, 0.0f}}) {
        ZoneSpec zone = SquareZone();
        zone.altitude = code;
        const std::vector<uint8_t> source = WriteSource({DefSpec{}}, {}, {zone});
        TArray<uint8_t> out;
        ASSERT_TRUE(ZnBloat(kDataRect, 0, static_cast<uint32_t>(source.size()), source.data(), &out));
        EXPECT_FLOAT_EQ(FirstZoneLevel(out), level) << code;
    }
}

// A zone over the limit is dropped without failing the import. The square behind it must still
// arrive intact as zone 1, which shows that the reader steps over the skipped zone's bytes
// correctly.
TEST(ZnData, HundredVerticesImportAndHundredAndOneAreSkipped) {
    LogLines log(2);
    ZoneSpec hundred, hundredOne;
    hundred.v = Ring(100);
    hundredOne.v = Ring(101);
    ZonesPtr z = ImportBloated({DefSpec{}}, {}, {hundred, hundredOne, SquareZone()}, {});
    ASSERT_TRUE(z);
    ASSERT_EQ(z->pop.zones.Count(), 2u);
    EXPECT_EQ(z->pop.zones[0]->vertexCount, 100u);
    EXPECT_EQ(z->pop.zones[1]->vertexCount, 4u);
    EXPECT_EQ(log.Count("Zone vertex count exceeded 100"), 1);
}

TEST(ZnData, BloatThenImportReproducesTheMasksByteForByte) {
    ZoneSpec a = SquareZone(), b;
    // This outline starts at -50, outside the map's rectangle, so a mask for a zone partly off the
    // map is compared as well.
    a.v = Square(-50, -50, 3122, 3122);
    b.v = Ring(40);
    const std::vector<DefSpec> defs{DefSpec{}};
    const std::vector<uint8_t> source = WriteSource(defs, {}, {a, b}, {1, 2, 3});
    TArray<uint8_t> out;
    ASSERT_TRUE(ZnBloat(kDataRect, 0, static_cast<uint32_t>(source.size()), source.data(), &out));
    // The masks computed here from the same outlines.
    ZnShapes shapes;
    IZones::Zone za, zb;
    const float map[4] = {kDataRect.minX, kDataRect.minY, kDataRect.maxX, kDataRect.maxY};
    // The zones are added in the order of the data, because their masks share one byte array: the
    // offset of zb depends on what za put there first.
    ZnZoneAdd(&shapes, &za, 4, a.v.data(), 0, 0.0f, -1, nullptr, map);
    ZnZoneAdd(&shapes, &zb, 40, b.v.data(), 0, 0.0f, -1, nullptr, map);
    // The end sub-chunk is copied unchanged at the very end.
    ASSERT_GE(out.Count(), 8u);
    const std::vector<uint8_t> tail(out.Data() + out.Count() - 8, out.Data() + out.Count());
    EXPECT_EQ(tail, (std::vector<uint8_t>{255, 3, 0, 0, 0, 1, 2, 3}));
    const std::u16string names = NameList(defs);
    ZonesPtr z(ZnImport(kDataRect, 0, out.Count(), out.Data(), names.c_str()));
    ASSERT_TRUE(z);
    // The counts must agree before the bytes are compared, or memcmp could read past the shorter
    // array.
    ASSERT_EQ(z->pop.shapes.masks.Count(), shapes.masks.Count());
    EXPECT_EQ(std::memcmp(z->pop.shapes.masks.Data(), shapes.masks.Data(), shapes.masks.Count()), 0);
    EXPECT_EQ(z->pop.zones[1]->maskOffset, zb.maskOffset);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(z->pop.zones[1]->maskRect[i], zb.maskRect[i]);
}

// Each refusal of the import: a hand-made case and the line it logs.
struct ZnRefusal {
    const char* name;
    // Receives specs that import well and spoils one thing in them, so the expected line can only
    // come from that change.
    std::function<void(std::vector<DefSpec>&, TexSpec&, std::vector<ZoneSpec>&, std::vector<uint8_t>&)> make;
    const char* line;
};

TEST(ZnData, ImportRefusesMalformedDataWithALevelTwoLine) {
    const ZnRefusal cases[] = {
        {"texture index", [](auto&, TexSpec& t, auto&, auto&) { t = {{1}, {0}}; },
         "texture name index beyond the names taken"},
        {"missing definition", [](auto&, auto&, auto& z, auto&) { z[0].defId = 9; },
         "zone names a definition id that does not exist"},
        {"duplicate id", [](auto& d, auto&, auto&, auto&) { d.push_back(d[0]); }, "duplicate definition id"},
        {"scale variation", [](auto& d, auto&, auto&, auto&) { d[0].entries[0].scaleVar = 0.51f; },
         "scale variation outside [0, 0.5]"},
        {"negative variation", [](auto& d, auto&, auto&, auto&) { d[0].entries[0].scaleVar = -0.01f; },
         "scale variation outside [0, 0.5]"},
        {"mask outside bytes",
         [](auto&, auto&, auto& z, auto& m) {
             // Only one byte is left behind offset 1, fewer than this rectangle needs. The
             // rectangle itself is well formed, so the refusal is about the bytes and not about
             // its shape.
             z[0].rect[2] = 4, z[0].rect[3] = 2, z[0].maskOffset = 1;
             m = {0, 0};
         },
         "zone mask lies outside the mask bytes"},
        {"mask rectangle", [](auto&, auto&, auto& z, auto&) { z[0].rect[2] = 3, z[0].rect[3] = 1; },
         "zone mask rectangle malformed"},
        {"kind", [](auto& d, auto&, auto&, auto&) { d[0].entries[0].kind = 5; }, "distribution kind above 4"},
        {"model total", [](auto& d, auto&, auto&, auto&) { d[0].entries[0].countOverride = 2; },
         "model counts disagree with the model total"},
    };
    for (const ZnRefusal& c : cases) {
        std::vector<DefSpec> defs{DefSpec{}};
        TexSpec tex;
        std::vector<ZoneSpec> zones{SquareZone()};
        std::vector<uint8_t> masks;
        c.make(defs, tex, zones, masks);
        // Opened anew for each case, so the count of one covers this import alone.
        LogLines log(2);
        EXPECT_FALSE(ImportBloated(defs, tex, zones, masks)) << c.name;
        EXPECT_EQ(log.Count(c.line), 1) << c.name;
    }
}

// Counts larger than their sub-chunk, written over good data.
TEST(ZnData, CountsLargerThanTheirSubChunkAreRefused) {
    const std::vector<uint8_t> good = WriteBloated({DefSpec{}}, {}, {SquareZone()}, {});
    const std::u16string names = NameList({DefSpec{}});
    // The offsets come to 13 for the definition count and 67 for the texture count; the zone count
    // follows at 73, after the texture count byte and the next sub-chunk header. A definition
    // count of 4 then stands over the 45 bytes of a single definition.
    const size_t defCount = 8 + 5, texCount = 8 + 5 + 4 + 12 + 25 + 8 + 5;
    const size_t zoneCount = texCount + 1 + 5;
    const struct {
        size_t at;
        uint32_t value;
        const char* line;
    } cases[] = {{defCount, 4, "definition count larger than its sub-chunk"},
                 {zoneCount, 2, "zone count larger than its sub-chunk"},
                 {texCount, 1, "texture count larger than its sub-chunk"}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data = good;
        // The texture count is a single byte. Writing four bytes there would run over the tag and
        // length of the zone sub-chunk and cause a different refusal.
        if (c.at == texCount)
            data[c.at] = static_cast<uint8_t>(c.value);
        else
            std::memcpy(&data[c.at], &c.value, 4);
        LogLines log(2);
        ZonesPtr z(ZnImport(kDataRect, 0, static_cast<uint32_t>(data.size()), data.data(), names.c_str()));
        EXPECT_FALSE(z) << c.line;
        EXPECT_EQ(log.Count(c.line), 1) << c.line;
    }
}

TEST(ZnData, ZonesWithoutDefinitionOrWithTooFewVerticesAreSkipped) {
    ZoneSpec noDef = SquareZone(0), two = SquareZone();
    two.v.resize(2);
    LogLines log(2);
    ZonesPtr z = ImportBloated({DefSpec{}}, {}, {noDef, two, SquareZone()}, {});
    ASSERT_TRUE(z);
    EXPECT_EQ(z->pop.zones.Count(), 1u);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    // The number in the line is the zone's place in the data, not in the imported list, where the
    // one surviving zone has index 0.
    EXPECT_EQ(lines[0], "ZnImport: zone 0 names no definition; skipped");
    EXPECT_EQ(lines[1], "ZnImport: zone 1 has 2 vertices; skipped");
}

// Unlike a zone that cannot be used, a name list that runs short fails the whole import.
TEST(ZnData, DefinitionsTakingMoreNamesThanTheListHoldsAreRefused) {
    const std::vector<uint8_t> data = WriteBloated({DefSpec{}}, {}, {}, {});
    LogLines log(2);
    EXPECT_FALSE(ZonesPtr(ZnImport(kDataRect, 0, static_cast<uint32_t>(data.size()), data.data(), u"")));
    EXPECT_EQ(log.Count("dependency list holds fewer names"), 1);
}

TEST(ZnData, HeaderAndFramingFaultsFailImportAndBloat) {
    std::vector<uint8_t> bad = WriteBloated({}, {}, {}, {});
    bad[4] = 11;
    LogLines log(2);
    EXPECT_FALSE(ZonesPtr(ZnImport(kDataRect, 0, static_cast<uint32_t>(bad.size()), bad.data(), u"")));
    EXPECT_EQ(log.Count("ZnImport: version is not 10"), 1);
    const std::vector<uint8_t> source = WriteSource({DefSpec{}}, {}, {SquareZone()});
    // Tries every shorter length from 0 up, so a cut inside a header, a count or a record must be
    // refused. The full length at the end is the control: the same bytes pass once nothing is
    // missing.
    for (size_t cut = 0; cut < source.size(); ++cut) {
        TArray<uint8_t> out;
        EXPECT_FALSE(ZnBloat(kDataRect, 0, static_cast<uint32_t>(cut), source.data(), &out)) << cut;
    }
    TArray<uint8_t> out;
    EXPECT_TRUE(ZnBloat(kDataRect, 0, static_cast<uint32_t>(source.size()), source.data(), &out));
}

// A seeded mutation loop over both forms: a component or null, never a crash.
TEST(ZnData, MutatedDataNeverCrashes) {
    ScopedModels models;
    ZoneSpec ring;
    ring.v = Ring(12);
    DefSpec two;
    two.entries.push_back(EntrySpec{});
    two.entries[1].radius = 5.0f;
    two.entries[1].kind = 1;
    const std::vector<DefSpec> defs{two};
    const std::vector<uint8_t> source = WriteSource(defs, TexSpec{{1}, {3}}, {SquareZone(), ring});
    TArray<uint8_t> bloated;
    ASSERT_TRUE(ZnBloat(kDataRect, 0, static_cast<uint32_t>(source.size()), source.data(), &bloated));
    const std::vector<uint8_t> seeds[2] = {source, std::vector<uint8_t>(bloated.begin(), bloated.end())};
    const std::u16string names = NameList(defs);
    LcgGen gen;
    // The fixed seed makes every run produce the same mutations, so a failing round can be
    // repeated.
    LcgSeed(&gen, 109);
    LogLines quiet;
    int imported = 0;
    for (int round = 0; round < 3000; ++round) {
        // Even rounds start from the source form and odd ones from the bloated form, and each
        // result goes to both functions, so each also meets the form it does not expect.
        std::vector<uint8_t> data = seeds[round % 2];
        const uint32_t edits = 1 + LcgNext(&gen) % 4;
        // A truncation can empty the data, and the modulo by its size below would then divide by
        // zero, so the edits stop there.
        for (uint32_t e = 0; e < edits && !data.empty(); ++e) {
            const uint32_t at = LcgNext(&gen) % data.size();
            switch (LcgNext(&gen) % 4) {
                case 0: data[at] ^= static_cast<uint8_t>(1u << (LcgNext(&gen) % 8)); break;
                case 1: data[at] = static_cast<uint8_t>(LcgNext(&gen)); break;
                case 2: data.resize(at); break;
                default: data.insert(data.begin() + at, static_cast<uint8_t>(LcgNext(&gen))); break;
            }
        }
        const uint32_t size = static_cast<uint32_t>(data.size());
        TArray<uint8_t> out;
        // The result is ignored on purpose: a mutation may be refused or may still be valid, and
        // only getting through the call matters.
        ZnBloat(kDataRect, 0, size, data.data(), &out);
        if (ZonesPtr z{ZnImport(kDataRect, 0, size, data.data(), names.c_str())}) {
            ++imported;
            Terrain* t = TrnCreate(kDataRect, 0);
            ZnSetTerrain(z.get(), t);
            ZnUpdateView(z.get(), {500, 500, 0}, {600, 600, 0});
            // The zones go before the terrain they were given. Left to the end of the scope, z
            // would outlive t and hold a destroyed terrain.
            z.reset();
            TrnDestroy(t);
        }
        // Empties the capture each round, so the lines of 3000 rounds do not pile up.
        quiet.Take();
    }
    // Without one successful import, the terrain and view steps would never have run and the loop
    // would prove nothing about them.
    EXPECT_GT(imported, 0);
}

}  // namespace
