// Cloth expansion: springs, the locked-vertex check, weights, the coarse mesh and its
// carriers, and refusal of records that do not fit (with a seeded mutation loop).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/bloat/mdlcloth.h"
#include "model/reduce/meshadj.h"
#include "support/loglines.h"

namespace {

// Builds one packed cloth record by hand, expands it with MdlDecompCloth and checks the result
// field by field. A ClothSource from Square or Grid goes through Write to become source bytes;
// Expand hands them to the decoder and lets Read walk the expanded record into a Rebuilt. Write
// and Read each spell out one of the two layouts, so a format change has to be repeated here. Two
// tests call the spring builder and the connectivity check directly, and the last two feed the
// decoder damaged records.
struct ClothSource {
    uint8_t flags = 0, bend = 0;
    // The locked vertices come first, numbers 0 to locked - 1, so the count alone tells which they
    // are.
    uint32_t locked = 0;
    std::vector<float> positions;  // 3 per vertex, no texture sets
    std::vector<uint16_t> indices;
    // Vertex number and weight byte; 255 expands to 1.0 and 0 to 0.0. A locked vertex must not
    // appear here, or the record is refused.
    std::vector<std::pair<uint16_t, uint8_t>> weights;
};

template <typename T>
void Put(std::vector<uint8_t>* out, T value) {
    // Bytes go out in host order, so the fixed offsets and byte edits below assume a little-endian
    // machine.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), p, p + sizeof(T));
}

template <typename T>
T Get(const std::vector<uint8_t>& bytes, size_t offset) {
    // memcpy, because fields can lie unaligned, such as the 32-bit word at offset 13. The caller
    // keeps offset + sizeof(T) within bytes.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// One source record with one bone set of one bone and one spring record.
std::vector<uint8_t> Write(const ClothSource& c) {
    const uint32_t vertexCount = uint32_t(c.positions.size() / 3);
    std::vector<uint8_t> out;
    Put<uint32_t>(&out, 1);
    Put<uint32_t>(&out, 1);
    Put<uint32_t>(&out, 0xC1C1C1C1);
    out.push_back(c.flags);
    Put<uint32_t>(&out, 0xC2C2C2C2);
    out.push_back(0xC3);
    out.push_back(c.bend);
    out.push_back(0);
    Put<uint16_t>(&out, uint16_t(vertexCount));
    Put<uint32_t>(&out, uint32_t(c.indices.size()));
    // Two bytes in the source, but four in the expanded record, where Read takes the count from
    // offset 26.
    Put<uint16_t>(&out, uint16_t(c.locked));
    out.push_back(1);
    Put<uint16_t>(&out, uint16_t(c.weights.size()));
    Put<uint32_t>(&out, 1);   // bones in set 0
    Put<uint32_t>(&out, 17);  // bone
    // With flag 0x40 each vertex has an attachment word, otherwise only the locked ones do. The
    // value 1000 + v keeps the old number, so a test can find a vertex again after renumbering.
    for (uint32_t v = 0; v < ((c.flags & 0x40) ? vertexCount : c.locked); ++v) Put<uint32_t>(&out, 1000 + v);
    for (float f : c.positions) Put<float>(&out, f);
    for (uint16_t i : c.indices) Put<uint16_t>(&out, i);
    for (int32_t k = 0; k < 36; ++k) out.push_back(uint8_t(k));
    for (const auto& w : c.weights) {
        Put<uint16_t>(&out, w.first);
        out.push_back(w.second);
    }
    return out;
}

struct Rebuilt {
    uint8_t flags;
    uint32_t vertexCount, indexCount, locked, weightCount, springs, coarseSprings, coarseVertices, coarseIndices;
    // One float per free vertex when present: entry i belongs to vertex locked + i.
    std::vector<float> weights;
    std::vector<uint16_t> pairs, indices, coarse, corners;
    std::vector<float> carrierWeights;
    size_t size;
};

Rebuilt Read(const std::vector<uint8_t>& b) {
    Rebuilt r;
    r.flags = b[12];
    r.vertexCount = Get<uint16_t>(b, 20);
    r.indexCount = Get<uint32_t>(b, 22);
    r.locked = Get<uint32_t>(b, 26);
    r.weightCount = Get<uint16_t>(b, 34);
    r.springs = Get<uint16_t>(b, 36);
    r.coarseSprings = Get<uint16_t>(b, 38);
    r.coarseVertices = Get<uint16_t>(b, 40);
    r.coarseIndices = Get<uint32_t>(b, 42);
    // The head takes 46 bytes and the bone set 8, then come attachment words and 12 bytes of
    // position per vertex. For Square this gives 46 + 8 + 8 + 48 = 110, where the indices start.
    size_t p = 46 + 8 + 4 * size_t(b[12] & 0x40 ? r.vertexCount : r.locked) + 12 * size_t(r.vertexCount);
    for (uint32_t i = 0; i < r.indexCount; ++i, p += 2) r.indices.push_back(Get<uint16_t>(b, p));
    p += 36;
    for (uint32_t i = 0; i < r.weightCount; ++i, p += 4) r.weights.push_back(Get<float>(b, p));
    for (uint32_t i = 0; i < 2 * r.springs; ++i, p += 2) r.pairs.push_back(Get<uint16_t>(b, p));
    // Steps over data that is not kept: a 4-byte length per spring, and 8 bytes per coarse spring.
    p += 4 * size_t(r.springs) + 8 * size_t(r.coarseSprings);
    for (uint32_t i = 0; i < r.coarseIndices; ++i, p += 2) r.coarse.push_back(Get<uint16_t>(b, p));
    // The coarse vertices are numbered first, so the dropped ones are the rest, with three weights
    // and three corners each. Without coarse indices no carriers are stored, and the count has to
    // be 0 for the final size to match.
    const uint32_t dropped = r.coarseIndices ? r.vertexCount - r.coarseVertices : 0;
    for (uint32_t i = 0; i < 3 * dropped; ++i, p += 4) r.carrierWeights.push_back(Get<float>(b, p));
    for (uint32_t i = 0; i < 3 * dropped; ++i, p += 2) r.corners.push_back(Get<uint16_t>(b, p));
    r.size = p;
    return r;
}

// Two triangles (0, 1, 2) and (2, 1, 3) of a unit square, vertices 0 and 1 locked.
ClothSource Square() {
    ClothSource c;
    c.locked = 2;
    c.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    c.indices = {0, 1, 2, 2, 1, 3};
    return c;
}

// An n x n grid in the xy plane, its first row locked.
ClothSource Grid(uint32_t n) {
    ClothSource c;
    c.locked = n;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) c.positions.insert(c.positions.end(), {float(x), float(y), 0.0f});
    // Written as y + 1 < n so that n = 0 gives no cells instead of wrapping around.
    for (uint32_t y = 0; y + 1 < n; ++y)
        for (uint32_t x = 0; x + 1 < n; ++x) {
            // Corners of one cell: for n = 8 the first is a = 0, b = 1, d = 8, e = 9, giving
            // triangles (0, 1, 8) and (8, 1, 9), wound like those of Square.
            const uint16_t a = uint16_t(y * n + x), b = uint16_t(a + 1), d = uint16_t(a + n), e = uint16_t(d + 1);
            c.indices.insert(c.indices.end(), {a, b, d, d, b, e});
        }
    return c;
}

bool Expand(const ClothSource& c, Rebuilt* r, std::vector<uint8_t>* bytes) {
    const std::vector<uint8_t> source = Write(c);
    if (!MdlDecompCloth(1, source.data(), uint32_t(source.size()), bytes)) return false;
    *r = Read(*bytes);
    // Read must end exactly at the last byte; a wrong count or a section of the wrong length shows
    // up here.
    EXPECT_EQ(r->size, bytes->size());
    return true;
}

TEST(ModelClothTest, SpringsOfTwoTriangles) {
    ClothSource c = Square();
    std::vector<float> vertices = c.positions;
    MeshAdjacency adjacency;
    MeshBuildAdjacency(12, 4, vertices.data(), 6, c.indices.data(), 0.1f, &adjacency);
    struct Case {
        bool bend;
        // Edge (0, 1) is missing because both its ends are locked. The bend spring (0, 3) joins
        // the two corners opposite the shared edge (1, 2) and comes after the edge springs.
        std::vector<uint16_t> pairs;
    } cases[] = {
        {true, {1, 2, 0, 2, 1, 3, 2, 3, 0, 3}},
        {false, {1, 2, 0, 2, 1, 3, 2, 3}},
    };
    for (const Case& k : cases) {
        MdlClothSprings springs;
        ASSERT_TRUE(MdlClothEdgeSprings(reinterpret_cast<const uint8_t*>(vertices.data()), 12, 6, c.indices.data(), 2,
                                        k.bend ? &adjacency : nullptr, &springs));
        EXPECT_EQ(springs.pairs, k.pairs);
        ASSERT_EQ(springs.lengths.size(), k.pairs.size() / 2);
        EXPECT_FLOAT_EQ(springs.lengths[0], std::sqrt(2.0f));
        EXPECT_FLOAT_EQ(springs.lengths[1], 1.0f);
    }
    // A zero-length edge is refused.
    vertices[9] = 0, vertices[10] = 1;
    MdlClothSprings springs;
    EXPECT_FALSE(MdlClothEdgeSprings(reinterpret_cast<const uint8_t*>(vertices.data()), 12, 6, c.indices.data(), 2,
                                     nullptr, &springs));
}

TEST(ModelClothTest, WithoutCoarseMesh) {
    struct Case {
        const char* name;
        ClothSource cloth;
        uint32_t springs;
    } cases[] = {
        {"all locked", Square(), 0},
        {"flag 0x02 with bend springs", Square(), 5},
        {"nothing locked, no attachment words", Square(), 5},
    };
    // Square has five edges. With vertices 0 and 1 locked, edge (0, 1) drops out and the bend
    // spring makes it five again; with nothing locked all five edges count without bend springs;
    // with all four locked none is left.
    cases[2].cloth.locked = 0;
    cases[2].cloth.flags = 0x02;
    cases[0].cloth.locked = 4;
    cases[1].cloth.flags = 0x02;
    cases[1].cloth.bend = 1;
    cases[1].cloth.weights = {{2, 255}, {3, 0}};
    for (const Case& k : cases) {
        Rebuilt r;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Expand(k.cloth, &r, &bytes)) << k.name;
        // The "all locked" source does not set 0x02, so there the decoder itself must mark the
        // missing coarse mesh.
        EXPECT_EQ(r.flags & 0x02, 0x02) << k.name;
        EXPECT_EQ(r.springs, k.springs) << k.name;
        EXPECT_EQ(r.coarseIndices, 0u) << k.name;
        EXPECT_EQ(r.coarseSprings, 0u) << k.name;
        EXPECT_EQ(r.indices, k.cloth.indices) << k.name;  // nothing renumbered
        EXPECT_EQ(Get<uint32_t>(bytes, 8), 0xC1C1C1C1u);
        EXPECT_EQ(Get<uint32_t>(bytes, 13), 0xC2C2C2C2u);
        EXPECT_EQ(Get<uint32_t>(bytes, 30), 1u);  // spring records copied
    }
    Rebuilt r;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Expand(cases[1].cloth, &r, &bytes));
    EXPECT_EQ(r.weights, (std::vector<float>{1.0f, 0.0f}));
}

TEST(ModelClothTest, Validate) {
    const uint16_t connected[] = {0, 1, 2, 2, 1, 3};
    const uint16_t apart[] = {0, 1, 2, 3, 4, 5};
    const uint16_t missingLocked[] = {1, 2, 3};
    struct Case {
        uint32_t vertices, indexCount;
        const uint16_t* indices;
        uint32_t locked;
        bool ok;
        std::vector<std::string> lines;
    } cases[] = {
        {4, 6, connected, 1, true, {}},
        {6, 6, apart, 1, false, {"Cloth edge (3, 4) is not connected to a locked vertex."}},
        {4, 3, missingLocked, 1, false, {}},
        {4, 6, connected, 0, false, {}},
        {4, 4, connected, 1, false, {}},
    };
    for (const Case& c : cases) {
        // Only the separate triangle logs a line, and just for its first edge. An unused locked
        // vertex 0, no locked vertex at all, and an index count that is not a multiple of 3 are
        // refused silently.
        LogLines log(2);
        EXPECT_EQ(MdlClothValidate(c.vertices, c.indexCount, c.indices, c.locked), c.ok);
        EXPECT_EQ(log.Take(), c.lines);
    }
}

TEST(ModelClothTest, CoarseMeshCarriesDroppedVertices) {
    ClothSource c = Grid(8);
    c.flags = 0x40;
    c.bend = 1;
    // Vertex 63 is the far corner of the 8 x 8 grid and the only one with a weight, so its weight
    // can be traced through the renumbering.
    c.weights = {{63, 255}};
    Rebuilt r;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Expand(c, &r, &bytes));
    ASSERT_EQ(r.flags & 0x02, 0) << "coarse mesh dropped";
    EXPECT_GT(r.coarseIndices, 0u);
    EXPECT_LT(r.coarseIndices, r.indexCount);
    EXPECT_LT(r.coarseVertices, r.vertexCount);
    EXPECT_TRUE(MdlClothValidate(r.coarseVertices, r.coarseIndices, r.coarse.data(), r.locked));
    for (uint16_t v : r.coarse) EXPECT_LT(v, r.coarseVertices);
    for (uint16_t v : r.corners) EXPECT_LT(v, r.coarseVertices);
    for (size_t k = 0; k < r.carrierWeights.size(); k += 3)
        EXPECT_NEAR(r.carrierWeights[k] + r.carrierWeights[k + 1] + r.carrierWeights[k + 2], 1.0f, 1e-4f);
    // Locked vertices keep their numbers; the weight followed vertex 63 to its new place.
    size_t attach = 46 + 8;
    for (uint32_t v = 0; v < r.locked; ++v) EXPECT_EQ(Get<uint32_t>(bytes, attach + 4 * v), 1000 + v);
    // Stays 0 if the word is not found; the assertion then fails before moved - locked can wrap
    // around as an index.
    uint32_t moved = 0;
    for (uint32_t v = 0; v < r.vertexCount; ++v)
        if (Get<uint32_t>(bytes, attach + 4 * v) == 1063) moved = v;
    ASSERT_GE(moved, r.locked);
    EXPECT_EQ(r.weights[moved - r.locked], 1.0f);
}

TEST(ModelClothTest, UnreachableCoarseEdgeDropsCoarseMesh) {
    // A grid hanging from its first row, and a second grid of free vertices beside it.
    ClothSource c = Grid(6);
    // Only its positions and indices are used, not its locked count, so all 36 added vertices are
    // free. The shift by 10 in x keeps them clear of the first grid.
    const ClothSource loose = Grid(6);
    const uint16_t base = uint16_t(c.positions.size() / 3);
    for (size_t i = 0; i < loose.positions.size(); i += 3)
        c.positions.insert(c.positions.end(), {loose.positions[i] + 10, loose.positions[i + 1], 0.0f});
    for (uint16_t i : loose.indices) c.indices.push_back(uint16_t(i + base));
    LogLines log(2);
    Rebuilt r;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Expand(c, &r, &bytes));
    // The cloth still expands; the failed check costs it only the coarse mesh.
    EXPECT_EQ(log.Count("is not connected to a locked vertex."), 1);
    EXPECT_EQ(r.flags & 0x02, 0x02);
    EXPECT_EQ(r.coarseIndices, 0u);
    EXPECT_TRUE(r.corners.empty());
}

TEST(ModelClothTest, RefusesRecordsThatDoNotFit) {
    const std::vector<uint8_t> good = Write(Square());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t count;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), 1},
        {"trailing byte", good, 1},
        {"two claimed", good, 2},
        {"head only", std::vector<uint8_t>(good.begin(), good.begin() + 20), 1},
    };
    cases[1].bytes.push_back(0);
    std::vector<uint8_t> badIndex = good;
    // Offset 95 is 31 head bytes, 8 of bone set, 8 for two attachment words and 48 of positions.
    // Index 0 becomes 9, while the cloth has 4 vertices.
    badIndex[31 + 8 + 8 + 48] = 9;  // first index past the vertices
    std::vector<uint8_t> badWeight = Write([] {
        ClothSource c = Square();
        c.weights = {{1, 5}};  // a locked vertex
        return c;
    }());
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(MdlDecompCloth(c.count, c.bytes.data(), uint32_t(c.bytes.size()), &out)) << c.name;
    }
    for (const auto* bytes : {&badIndex, &badWeight}) {
        LogLines log(2);
        std::vector<uint8_t> out;
        EXPECT_FALSE(MdlDecompCloth(1, bytes->data(), uint32_t(bytes->size()), &out));
        EXPECT_EQ(log.Count("MdlDecompCloth: cloth 0 of 1 is invalid"), 1);
    }
}

TEST(ModelClothTest, MutationLoop) {
    // A fixed seed, so that a failing round can be repeated.
    std::mt19937 random(115);
    ClothSource grid = Grid(5);
    grid.bend = 1;
    const std::vector<uint8_t> seeds[] = {Write(Square()), Write(grid)};
    for (int32_t round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = seeds[round % 2];
        const int32_t edits = 1 + int32_t(random() % 4);
        for (int32_t e = 0; e < edits; ++e) {
            // Either cuts the record after this byte or overwrites it. At least one byte remains,
            // so the modulo never divides by zero.
            const size_t at = random() % bytes.size();
            if (random() % 4 == 0)
                bytes.resize(at + 1);
            else
                bytes[at] = uint8_t(random());
        }
        std::vector<uint8_t> out;
        // The result is ignored, since an edit may leave a valid record; the test is that the call
        // returns without crashing.
        MdlDecompCloth(1, bytes.data(), uint32_t(bytes.size()), &out);
    }
}

}  // namespace
