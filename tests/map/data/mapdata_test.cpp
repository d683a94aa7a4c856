/*
 * Checks how map files import, get refused, or are bloated from the stripped form to the loaded
 * one. Test files are built byte by byte or with the MapWrite helpers, then passed to
 * MapDataImport, MapPathRead or MapDataBloat. Results are compared with map fields, output bytes
 * and whole sets of captured log lines, so a surplus message fails as well as a missing one. Two
 * tests put recording functions in the component registry; these append to file-level vectors,
 * which must be cleared before the call under test.
 */
#include <cstring>
#include <string>
#include <vector>

#include "map/data/mapdata.h"
#include "map/data/mappath.h"
#include "map/mapfixture.h"
#include "map/params/mapparams.h"
#include "map/write/mapwrite.h"
#include "support/loglines.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order: 0x2000000C becomes 0C 00 00 20.
void PutU32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
// Copies the float's bits through memcpy, since reading them through a uint32_t pointer would
// break the aliasing rules.
void PutF32(Bytes* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, v);
}

// The minimal map in the loaded form, written byte by byte.
Bytes MinimalByHand(const char16_t* name) {
    // Four letters and the type byte 3 open the file. Each chunk after that is an id, a byte count
    // and then that many bytes.
    Bytes b = {'f', 'f', 'v', 'c', 3};
    PutU32(&b, 0x20000000);
    PutU32(&b, 8);
    b.insert(b.end(), {0x24, 0x11, 0x87, 0x39, 0x03, 0x00, 0x00, 0x00});
    PutU32(&b, 0x2000000C);
    // The count must match what follows: 4 signature bytes, 1 format byte, 16 for the rectangle, 4
    // for the flags and 16 for the id make 41.
    PutU32(&b, 41);
    b.insert(b.end(), {0xEF, 0xEE, 0x43, 0x59, 0x02});
    for (float f : {-3072.0f, -3072.0f, 3072.0f, 3072.0f}) PutF32(&b, f);
    PutU32(&b, 0x03000020);
    const uint32_t key = MapParamsKey(name);
    // The id words are stored xored with a key made from the map's name, so they come back as 1,
    // 2, 3, 4 only when the file is imported under the same name.
    for (uint32_t w : {1u, 2u, 3u, 4u}) PutU32(&b, w ^ key);
    return b;
}

// Passes null as the last argument. Callers that get a map back must give it to MapDataDestroy.
Map* Import(const Bytes& bytes, const char16_t* name = u"maps\\test.map") {
    return MapDataImport(0, name, uint32_t(bytes.size()), bytes.data(), nullptr);
}

class MapDataTest : public MapTest {};

// Ties the hand-made bytes to MapWriteMinimal first, so a disagreement about the format stops the
// test before the import is judged. The file holds just a header and parameters, so the other
// components found in the map were made without a chunk of their own.
TEST_F(MapDataTest, TheMinimalMapImportsAndEveryOtherComponentIsMadeAtItsSize) {
    const std::u16string name = FileIdName(0x2B000);
    const Bytes bytes = MinimalByHand(name.c_str());
    ASSERT_EQ(MapWriteMinimal(3, MapFormBloated, name.c_str()), bytes);
    Map* map = Import(bytes, name.c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->params.rect.minX, -3072.0f);
    EXPECT_EQ(map->params.rect.maxY, 3072.0f);
    EXPECT_EQ(map->params.flags, 0x03000020u);
    EXPECT_EQ(std::vector<uint32_t>(map->params.pathId, map->params.pathId + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    // This flag lives in the engine, not in the map: it is on while the map is loaded and must be
    // off again after MapDataDestroy, as the last line checks.
    EXPECT_TRUE(MapEngineNeutral().lightMode);
    const MapKindInfo& kind = MapKindGet(0);
    for (uint32_t i = 0; i < kind.count; ++i) {
        const uint32_t c = kind.entries[i].component;
        // These five are skipped before the cast to MapNeutralComponent. Light and vis data get
        // their own checks below, and parameters and mission are read straight from the map.
        if (c == MapCompHeader || c == MapCompParams || c == MapCompMission || c == MapCompLight ||
            c == MapCompVisData)
            continue;
        auto* comp = static_cast<MapNeutralComponent*>(map->components[c]);
        ASSERT_NE(comp, nullptr) << c;
        // The size follows from the parameter rectangle: 3072 - (-3072) = 6144.
        EXPECT_EQ(comp->width, 6144.0f) << c;
        EXPECT_EQ(comp->height, 6144.0f) << c;
        EXPECT_FALSE(comp->imported);
    }
    EXPECT_NE(map->components[MapCompLight], nullptr);
    EXPECT_EQ(map->components[MapCompVisData], nullptr);
    EXPECT_EQ(map->mission.points[0].Count(), 1u);
    EXPECT_EQ(map->mission.eye.z, -7000.0f);
    MapDataDestroy(map);
    EXPECT_FALSE(MapEngineNeutral().lightMode);
}

// Sizes are counted in blocks of 3072. A width of 9216 is three blocks, one below zero and two
// above, giving -3072 to 6144; a height of 15360 is five, giving -6144 to 9216. A single block
// lies wholly on the positive side, from 0 to 3072.
TEST_F(MapDataTest, DefaultRectanglesPutTheOddBlockOnThePositiveSide) {
    struct Case {
        float w, h;
        MapRect want;
    } cases[] = {
        {6144, 6144, {-3072, -3072, 3072, 3072}},
        {9216, 3072, {-3072, 0, 6144, 3072}},
        {3072, 15360, {0, -6144, 3072, 9216}},
    };
    for (const Case& c : cases) {
        MapParams p{};
        MapParamsInitDefault(&p, c.w, c.h);
        EXPECT_EQ(p.rect.minX, c.want.minX) << c.w;
        EXPECT_EQ(p.rect.minY, c.want.minY) << c.h;
        EXPECT_EQ(p.rect.maxX, c.want.maxX) << c.w;
        EXPECT_EQ(p.rect.maxY, c.want.maxY) << c.h;
        EXPECT_EQ(p.flags, 0x03000020u);
    }
}

struct BadFile {
    // Names the case in a failure message; it plays no part in the import.
    const char* what;
    Bytes bytes;
    // The complete log expected, in order. A reader's own complaint comes before the general line
    // about the corrupt chunk.
    std::vector<std::string> lines;
};

std::vector<BadFile> BadFiles() {
    const uint32_t id[4] = {};
    // A good parameter chunk shared by the cases. The two format cases copy it and change just
    // byte 4, so the size and the signature stay right and the format alone causes the refusal.
    // Formats 1 and 3 lie on either side of the accepted 2.
    const Bytes params = MapWriteParams({-3072, -3072, 3072, 3072}, 0x03000020, id, nullptr);
    return {
        {"chunk-file type 2", MapWriteFile(2, {{0x20000000, MapWriteHeader()}}),
         {"Map 'a.map' is not a valid riff type"}},
        {"no riff at all", Bytes{'n', 'o', 'p', 'e', 3, 0, 0}, {"Map 'a.map' is not a valid riff type"}},
        {"no header", MapWriteFile(3, {{0x2000000C, params}}), {"Map 'a.map' missing chunk 'Header Bloated Data'"}},
        {"header version 2", MapWriteFile(3, {{0x20000000, MapWriteHeader(2)}, {0x2000000C, params}}),
         {"Map incorrect header version (found 2, expected 3)", "Map 'a.map' corrupt chunk 'Header Bloated Data'"}},
        {"4-byte dependency chunk",
         MapWriteFile(3, {{0x20000000, MapWriteHeader()}, {0x2000000C, params}, {0x21000004, Bytes{0x30, 0x98, 0x93, 0x29}}}),
         {"MapPath: Invalid size", "Map 'a.map' corrupt chunk 'Props Bloated Dependencies'"}},
        {"parameter format 1",
         MapWriteFile(3, {{0x20000000, MapWriteHeader()}, {0x2000000C, [&] { Bytes b = params; b[4] = 1; return b; }()}}),
         {"Map 'a.map' corrupt chunk 'Map Parameters Bloated Data'"}},
        {"parameter format 3",
         MapWriteFile(3, {{0x20000000, MapWriteHeader()}, {0x2000000C, [&] { Bytes b = params; b[4] = 3; return b; }()}}),
         {"Map 'a.map' corrupt chunk 'Map Parameters Bloated Data'"}},
        {"short light chunk",
         MapWriteFile(3, {{0x20000000, MapWriteHeader()}, {0x2000000C, params}, {0x2000000F, Bytes{'L', 'I', 'T', 'E', 2, 1, 0}}}),
         {"Map 'a.map' corrupt chunk 'Light Bloated Data'"}},
    };
}

TEST_F(MapDataTest, BadFilesAreRefusedWithTheirLogLines) {
    for (const BadFile& c : BadFiles()) {
        // A new capture for each case keeps one file's lines out of the next comparison.
        LogLines log(2);
        EXPECT_EQ(Import(c.bytes, u"a.map"), nullptr) << c.what;
        EXPECT_EQ(log.Take(), c.lines) << c.what;
    }
}

// Type 2 is used simply to provoke a message that contains the name. The id is printed as six hex
// digits, so 0x2B000 appears as 0x02b000.
TEST_F(MapDataTest, AnArchiveNameIsShownAsItsId) {
    LogLines log(2);
    const Bytes bytes = MapWriteFile(2, {});
    EXPECT_EQ(Import(bytes, FileIdName(0x2B000).c_str()), nullptr);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Map '0x02b000' is not a valid riff type"});
}

// Recording doubles for the first five components of kind 0; the fifth fails.
std::vector<std::string> g_calls;
// The id is a template argument because a registry row holds plain function pointers, which carry
// no state. Each instantiation is thus a separate function that knows its own number.
template <uint32_t Id>
bool RecImport(uint32_t, const char16_t*, uint32_t, uint32_t, const void*, const char16_t*, MsProgress*, Map*) {
    g_calls.push_back("import " + std::to_string(Id));
    // Fails for component 14 alone, the last of the five, so four components have already
    // succeeded by then.
    return Id != MapCompCollision;
}
template <uint32_t Id>
void RecDestroy(uint32_t, Map*) {
    g_calls.push_back("destroy " + std::to_string(Id));
}
template <uint32_t Id>
constexpr MapComponentRow RecRow() {
    return {nullptr, &RecDestroy<Id>, &RecImport<Id>, nullptr, nullptr, nullptr};
}

// The calls must follow the order 0, 12, 4, 3, 14, which is not numeric. When 14 fails, the four
// before it are destroyed in reverse, and 14 itself gets no destroy call, so an import that fails
// must clean up after itself.
TEST_F(MapDataTest, AFailingFifthComponentDestroysExactlyTheFirstFourLastFirst) {
    constexpr MapComponentRow rows[] = {RecRow<0>(), RecRow<12>(), RecRow<4>(), RecRow<3>(), RecRow<14>()};
    const uint32_t ids[] = {0, 12, 4, 3, 14};
    std::vector<MapFileChunk> chunks;
    for (int i = 0; i < 5; ++i) {
        MapRegistrySetRow(ids[i], &rows[i]);
        // One byte of payload is enough, as the doubles never look at the data.
        chunks.push_back({MapChunkId(ids[i], 2, false), Bytes{1}});
    }
    g_calls.clear();
    LogLines log(2);
    EXPECT_EQ(Import(MapWriteFile(3, chunks), u"a.map"), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"import 0", "import 12", "import 4", "import 3", "import 14",
                                                 "destroy 3", "destroy 4", "destroy 12", "destroy 0"}));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Map 'a.map' corrupt chunk 'Collision Bloated Data'"});
}

// ---- dependency lists ----

Bytes DepsChunk(uint32_t signature, uint8_t version, const std::u16string& names) {
    // Layout: a four-byte signature, a version byte, then the names as two-byte units. Nothing is
    // added after the names, so the caller decides whether the last one has its terminator.
    Bytes b;
    PutU32(&b, signature);
    b.push_back(version);
    // Low byte first, so u'a' is stored as 61 00.
    for (char16_t c : names) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
    return b;
}

std::u16string ReadNames(const Bytes& chunk, bool* ok) {
    TArray<char16_t> out;
    *ok = MapPathRead(uint32_t(chunk.size()), chunk.data(), &out);
    // Built from the count, not from a terminator, because the list has a zero after each name and
    // would otherwise be cut off after the first.
    return std::u16string(out.Data(), out.Count());
}

TEST_F(MapDataTest, DependencyListsReadUnderBothSignaturesAndRefuseBadHeaders) {
    // The length is given since a literal with inner zeros would stop at the first one: 5 + 1 for
    // a.dds and 14 + 1 for the second name make 21.
    const std::u16string names(u"a.dds\0textures\\b.dds\0", 21);
    bool ok = false;
    EXPECT_EQ(ReadNames(DepsChunk(0x29939830, 1, names), &ok), names);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadNames(DepsChunk(0x76981124, 1, names), &ok), names);
    EXPECT_TRUE(ok);
    // A name without its terminator is not a whole name and is left out.
    EXPECT_EQ(ReadNames(DepsChunk(0x29939830, 1, names + u"c.dds"), &ok), names);
    struct Case {
        Bytes chunk;
        std::string line;
    } cases[] = {
        {Bytes{0x30, 0x98, 0x93, 0x29}, "MapPath: Invalid size"},
        {DepsChunk(0x12345678, 1, names), "MapPath: Invalid signature (expected 29939830, found 12345678)"},
        {DepsChunk(0x29939830, 2, names), "MapPath: Invalid version (found 2, expected 1)"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        ReadNames(c.chunk, &ok);
        EXPECT_FALSE(ok) << c.line;
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.line});
    }
}

// The output starts with one unit and the chunk starts with a good name, so a failure on the
// second name must also take back the first. A count of 1 shows that just the caller's own unit is
// left.
TEST_F(MapDataTest, BadNamesFailAndTruncateTheOutputBack) {
    // One unit too long: 260 is refused here, while the 259-unit name further down passes.
    const std::u16string longName(260, u'x');
    struct Case {
        std::u16string name;
        std::string shown;
    } cases[] = {
        {longName, std::string(260, 'x')},
        {u"/etc/passwd", "/etc/passwd"},
        {u"C:\\art\\a.dds", "C:\\art\\a.dds"},
        {u"\\\\server\\share", "\\\\server\\share"},
        {u"textures/../../secret", "textures/../../secret"},
        {u"..\\up.dds", "..\\up.dds"},
    };
    for (const Case& c : cases) {
        TArray<char16_t> out;
        out.Add(u'k');
        // The length 9 keeps the terminator of good.dds, without which the two names would run
        // together into one.
        const Bytes chunk = DepsChunk(0x29939830, 1, std::u16string(u"good.dds\0", 9) + c.name + u'\0');
        LogLines log(2);
        EXPECT_FALSE(MapPathRead(uint32_t(chunk.size()), chunk.data(), &out)) << c.shown;
        EXPECT_EQ(out.Count(), 1u) << c.shown;
        EXPECT_EQ(log.Take(), std::vector<std::string>{"MapPath: Invalid filename '" + c.shown + "'"});
    }
    // Two dots are refused as a whole path part, not as text inside one, so a..b.dds and a folder
    // called ..x are accepted.
    for (const std::u16string& good : {std::u16string(259, u'y'), FileIdName(0x2B000), std::u16string(u"a..b.dds"),
                                       std::u16string(u"dir\\..x\\c.dds")}) {
        uint32_t length = 0;
        EXPECT_TRUE(MapPathCheckName(good.c_str(), &length));
        EXPECT_EQ(length, good.size());
    }
}

TEST_F(MapDataTest, WrittenListsReadBack) {
    const Bytes chunk = MapWriteDeps({u"one.dds", u"two\\three.dds", FileIdName(77)});
    const Bytes head(chunk.begin(), chunk.begin() + 5);
    // The signature 0x29939830 with its low byte first, then version 1.
    EXPECT_EQ(head, (Bytes{0x30, 0x98, 0x93, 0x29, 1}));
    bool ok = false;
    EXPECT_EQ(ReadNames(chunk, &ok), std::u16string(u"one.dds\0two\\three.dds\0", 22) + FileIdName(77) + u'\0');
    EXPECT_TRUE(ok);
}

// ---- bloat ----

struct BloatCall {
    // True when the component was called without a data chunk.
    bool dataNull;
    std::u16string deps;
};
std::vector<BloatCall> g_bloats;
// Stands in for a component's bloat function. It records what it was given and writes the single
// byte 0xAB, which makes its output easy to find in the finished file.
bool RecordBloat(uint32_t, uint32_t, uint32_t, const void* data, const char16_t* deps, MapBloatContext*,
                 MsProgress*, TArray<uint8_t>* out) {
    std::u16string list;
    // Names lie end to end and an empty one closes the list. Adding the length plus one steps over
    // the terminator; a null list is recorded as an empty string.
    for (const char16_t* p = deps; p && *p; p += std::char_traits<char16_t>::length(p) + 1) list += p, list += u'|';
    g_bloats.push_back({data == nullptr, list});
    out->Add(0xAB);
    return true;
}

TEST_F(MapDataTest, BloatCopiesTheSourceAndStillCallsABloatThatHasOnlyDependencies) {
    const std::u16string name = FileIdName(0x2B000);
    Bytes source = MapWriteMinimal(3, MapFormStripped, name.c_str());
    TArray<uint8_t> out;
    // The name passed here is not the one the source was written with, yet the expected bytes are
    // those for the source's own name. The id words therefore keep their original masking.
    ASSERT_TRUE(MapDataBloat(u"VLMB", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &out));
    EXPECT_EQ(Bytes(out.begin(), out.end()), MapWriteMinimal(3, MapFormBloated, name.c_str()));

    // Starts from a copy of the registered row, so the component's other functions stay as they
    // were.
    MapComponentRow props = MapRegistryRow(MapCompProps);
    props.bloat = &RecordBloat;
    MapRegistrySetRow(MapCompProps, &props);
    const Bytes deps = MapWriteDeps({u"props\\tree.mdl"});
    // Props with a dependency list and no data; parameters and the rest made by default.
    source = MapWriteFile(3, {{0x10000000, MapWriteHeader()}, {0x11000004, deps}});
    g_bloats.clear();
    // The first result is still in the array and would spoil the comparison below.
    out.Truncate(0);
    ASSERT_TRUE(MapDataBloat(u"a.map", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &out));
    ASSERT_EQ(g_bloats.size(), 1u);
    EXPECT_TRUE(g_bloats[0].dataNull);
    EXPECT_EQ(g_bloats[0].deps, u"props\\tree.mdl|");
    // The recorder's byte becomes the props data chunk 0x20000004, and the dependency list is
    // carried over unchanged under its loaded id 0x21000004.
    EXPECT_EQ(Bytes(out.begin(), out.end()),
              MapWriteFile(3, {{0x20000000, MapWriteHeader()}, {0x20000004, Bytes{0xAB}}, {0x21000004, deps}}));
}

// The first source has a good header before its bad dependency chunk, so an empty output shows
// that no partial file is left behind when a later chunk fails.
TEST_F(MapDataTest, ABloatThatFailsWritesNothing) {
    LogLines log(2);
    const Bytes source = MapWriteFile(3, {{0x10000000, MapWriteHeader()}, {0x11000004, Bytes{1, 2, 3, 4}}});
    TArray<uint8_t> out;
    EXPECT_FALSE(MapDataBloat(u"a.map", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &out));
    EXPECT_TRUE(out.Empty());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"MapPath: Invalid size",
                                                    "Map 'a.map' corrupt chunk 'Props Stripped Dependencies'"}));
    const Bytes noHeader = MapWriteFile(3, {});
    EXPECT_FALSE(MapDataBloat(u"a.map", uint32_t(noHeader.size()), noHeader.data(), 0, 2, nullptr, &out));
    // The same capture serves both calls. This comparison holds because the earlier Take removed
    // the first two lines.
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Map 'a.map' missing chunk 'Header Stripped Data'"});
}

}  // namespace
