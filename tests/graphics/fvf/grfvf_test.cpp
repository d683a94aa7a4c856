// Vertex formats: sizes, the registered fast paths against the generic walk,
// element rules (zeroing, dropping, skinning, packed frames), texture-coordinate
// transforms, plane distances and the report of a missing fast path.
#include "graphics/fvf/grfvf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/device/grdevcallbacks.h"
#include "graphics/diag/grlog.h"
#include "graphics/fvf/grfvf_internal.h"
#include "support/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The registered triples as written down for the engine (destination, source, transform).
const std::set<std::tuple<uint32_t, uint32_t, uint32_t>> kRegistered = {
    {0x0001, 0x0005, 0}, {0x0101, 0x0105, 0}, {0x0301, 0x0305, 0}, {0x0701, 0x0705, 0}, {0x0F01, 0x0F05, 0},
    {0x0005, 0x0001, 0}, {0x0105, 0x0101, 0}, {0x0305, 0x0301, 0}, {0x0705, 0x0701, 0}, {0x0F05, 0x0F01, 0},
    {0x0105, 0x0105, 1}, {0x0305, 0x0305, 1}, {0x0705, 0x0705, 1}, {0x0F05, 0x0F05, 1},
    {0x0005, 0x0007, 1}, {0x0105, 0x0107, 1}, {0x0305, 0x0307, 1}, {0x0705, 0x0707, 1}, {0x0F05, 0x0F07, 1},
    {0x0101, 0x0103, 1},
    {0x0005, 0x0105, 0}, {0x0005, 0x0305, 0}, {0x0005, 0x0705, 0}, {0x0005, 0x0F05, 0},
    {0x0005, 0x0107, 1}, {0x0005, 0x0307, 1}, {0x0005, 0x0707, 1}, {0x0005, 0x0F07, 1},
    {0x0705, 0x0105, 0}, {0x0705, 0x0305, 0}, {0x0105, 0x0305, 0}, {0x0705, 0x0105, 1}, {0x0705, 0x0305, 1},
    {0x0105, 0x0305, 1},
    {0x0141, 0x0135, 0}, {0x0341, 0x0335, 0}, {0x0341, 0x0337, 1}, {0x0343, 0x0337, 0}, {0x0741, 0x0735, 0},
    {0x0741, 0x0737, 1}, {0x0743, 0x0737, 0}, {0x0F41, 0x0F37, 1}, {0x0F43, 0x0F37, 0}, {0x0F41, 0x0F35, 0},
};

// Bounds the random matrix indices as well, so each one names an existing matrix.
constexpr uint32_t kPalette = 8;

std::vector<GrMatrix> Palette(std::mt19937& rng) {
    std::uniform_real_distribution<float> f(-2.0f, 2.0f);
    std::vector<GrMatrix> out(kPalette);
    for (GrMatrix& m : out) {
        for (auto& row : m.m) {
            for (float& v : row) v = f(rng);
        }
        // Set by hand because the flags, not the entries, can decide what a transform applies: in
        // the texture-coordinate test a diagonal of 3 with flags 0 scales nothing.
        m.flags = 7;
    }
    return out;
}

// Random vertices: floats in -1..1 everywhere, then valid matrix indices.
Bytes RandomVertices(std::mt19937& rng, uint32_t fvf, uint32_t count) {
    const uint32_t size = GrFvfGetSize(fvf);
    Bytes out(size * count);
    std::uniform_real_distribution<float> f(-1.0f, 1.0f);
    // Each four-byte word gets a float, those of colours and matrix indices too. The index words
    // are overwritten below.
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
        const float v = f(rng);
        std::memcpy(&out[i], &v, 4);
    }
    if (fvf & GrFvfMatrixIndex) {
        for (uint32_t i = 0; i < count; ++i) {
            // The converters read the low byte; the high bytes must not matter.
            const uint32_t index = (rng() % kPalette) | (fvf == 0x0103 ? 0u : 0xAB00u);
            // The index follows the 12 bytes of position. Index 5 is stored as 0xAB05, so a
            // converter that used the whole word would reach far outside the palette; format
            // 0x0103 gets a plain 5.
            std::memcpy(&out[i * size + 12], &index, 4);
        }
    }
    return out;
}

Bytes Convert(uint32_t dst, uint32_t src, const Bytes& in, uint32_t count, const GrMatrix* palette,
              uint32_t transform) {
    // The 16 extra bytes of 0xCD lie behind the last vertex and show a write past the end.
    // Generic() pads in the same way, so the two results can be compared whole.
    Bytes out(GrFvfGetSize(dst) * count + 16, 0xCD);
    ConvertFvf(out.data(), 0, dst, in.data(), src, count, palette, transform);
    return out;
}

Bytes Generic(uint32_t dst, uint32_t src, const Bytes& in, uint32_t count, const GrMatrix* palette,
              uint32_t transform) {
    Bytes out(GrFvfGetSize(dst) * count + 16, 0xCD);
    uint8_t* begin = out.data();
    // Calls the element-by-element walk directly, so no registered converter can take part and the
    // result can serve as the reference.
    GrFvfConvertGeneric(begin, begin + GrFvfGetSize(dst) * count, GrFvfLayout(dst), in.data(), GrFvfLayout(src),
                        count, palette, transform);
    return out;
}

template <class T>
T At(const Bytes& b, size_t offset) {
    // Copied out because offsets into a byte vector need not be aligned for T.
    T v;
    std::memcpy(&v, &b[offset], sizeof v);
    return v;
}

// Collects diagnostic texts while it is in scope. The hook is a lambda without captures, so the
// texts must be static; that allows one catcher at a time, and each new one starts with an empty
// list.
struct ReportCatcher {
    static inline std::vector<std::string> texts;
    ReportCatcher() {
        texts.clear();
        GrSetDiagnosticHook([](const char*, uint32_t, const char16_t* text) {
            std::string s;
            // Narrowing by cast keeps plain ASCII texts readable, which is enough for the messages
            // compared here.
            for (const char16_t* p = text; *p; ++p) s += static_cast<char>(*p);
            texts.push_back(s);
        });
    }
    ~ReportCatcher() { GrSetDiagnosticHook(nullptr); }
};

// The size follows the highest set present, not the number of set bits: 0x0401 names only set 2
// but pays for sets 0 to 2, 12 + 3 * 8 = 36. Bit 0x80 adds no bytes.
TEST(GrFvf, SizesCountEveryTextureSetUpToTheHighest) {
    struct Case {
        uint32_t fvf, size, sets;
    } cases[] = {
        {0x0001, 12, 0}, {0x0003, 16, 0}, {0x0005, 24, 0}, {0x000F, 32, 0}, {0x0070, 36, 0},
        {0x0080, 0, 0},  {0x0105, 32, 1}, {0x0F05, 56, 4}, {0xFF7F, 132, 8}, {0x0401, 36, 3},  // gapped: sets 0-2
        {0x8001, 76, 8}, {0xABCD0105, 32, 1},                                                 // bits 16-31 ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrFvfGetSize(c.fvf), c.size) << std::hex << c.fvf;
        EXPECT_EQ(GrFvfTexSetCount(c.fvf), c.sets) << std::hex << c.fvf;
    }
    // For gapless codes the nibble tables of the format's description agree.
    const uint32_t low[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
    const uint32_t mid[8] = {0, 12, 12, 24, 12, 24, 24, 36};
    for (uint32_t sets = 0; sets <= 8; ++sets) {
        for (uint32_t bits = 0; bits < 0x80; ++bits) {
            // Sets 0 to sets - 1 without gaps, so the number of bits equals the number of sets: 3
            // gives 0x0700. With the bits 0x05 that makes 24 + 0 + 24 = 48 bytes.
            const uint32_t tex = ((1u << sets) - 1) << 8;
            const uint32_t fvf = bits | tex;
            EXPECT_EQ(GrFvfGetSize(fvf), low[bits & 15] + mid[(bits >> 4) & 7] + 8 * std::popcount(tex));
        }
    }
}

// A matrix index is added only from two matrices on: counts 0 and 1 give the same format. One
// normal, two sets and two matrices make 0x0307 with 12 + 4 + 12 + 16 = 44 bytes. Eight sets are
// the limit, and nine are fatal.
TEST(GrFvf, MakeBuildsPositionNormalSetsAndIndex) {
    struct Case {
        uint32_t normal, sets, matrices, fvf, size;
    } cases[] = {
        {0, 0, 1, 0x0001, 12}, {1, 0, 0, 0x0005, 24}, {1, 2, 1, 0x0305, 40},
        {1, 2, 2, 0x0307, 44}, {0, 8, 5, 0xFF03, 80}, {0, 1, 1, 0x0101, 20},
    };
    for (const Case& c : cases) {
        GrFvf fvf;
        uint32_t size;
        GrFvfMake(c.normal, c.sets, c.matrices, &fvf, &size);
        EXPECT_EQ(fvf, c.fvf);
        EXPECT_EQ(size, c.size);
    }
    GrFvf fvf;
    uint32_t size;
    EXPECT_FATAL(GrFvfMake(0, 9, 1, &fvf, &size), nullptr);
}

TEST(GrFvf, RegistryHoldsTheFortyFourTriples) {
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> found;
    for (const CGrFvfConverter* c = GrFvfFirstConverter(); c; c = GrFvfNextConverter(c)) {
        // The insertion fails for a triple seen before, which the comparison of the two sets alone
        // would not show.
        EXPECT_TRUE(found.emplace(c->dst, c->src, c->transform).second) << "registered twice";
        EXPECT_EQ(c->link.hash, c->dst ^ (c->src << 1) ^ (c->dst >> 4) ^ c->transform);
    }
    EXPECT_EQ(found, kRegistered);
    EXPECT_GE(GrFvfRegistryBuckets(), 8u);
    EXPECT_LE(GrFvfRegistryBuckets(), 1024u);
    // Worked through: 0x0305 ^ 0x060E = 0x050B, ^ 0x0030 = 0x053B, ^ 1 = 0x053A.
    EXPECT_EQ(GrFvfKeyHash(0x0305, 0x0307, 1), 0x0305u ^ 0x060Eu ^ 0x0030u ^ 1u);
    // The transform flag is part of the key: this pair is registered with a transform only.
    EXPECT_EQ(GrFvfFindConverter(0x0305, 0x0307, 0), nullptr);
}

// Runs each registered triple on random vertices and demands the same bytes as the generic walk.
// The fixed seed makes a failure repeatable.
TEST(GrFvf, FastPathsGiveTheGenericBytes) {
    std::mt19937 rng(2024);
    const std::vector<GrMatrix> palette = Palette(rng);
    for (const auto& [dst, src, transform] : kRegistered) {
        SCOPED_TRACE(testing::Message() << std::hex << dst << " <- " << src << " x" << transform);
        // An odd count leaves a remainder for a converter that works in groups of 2, 4 or 8
        // vertices.
        const uint32_t count = 37;
        const Bytes in = RandomVertices(rng, src, count);
        ReportCatcher reports;
        const Bytes fast = Convert(dst, src, in, count, palette.data(), transform);
        // Needed because a silent fall back to the generic path would compare that path with
        // itself and pass.
        EXPECT_TRUE(ReportCatcher::texts.empty()) << "took the generic path";
        EXPECT_EQ(fast, Generic(dst, src, in, count, palette.data(), transform));
        EXPECT_EQ(fast[GrFvfGetSize(dst) * count], 0xCD) << "wrote past the end";
    }
}

TEST(GrFvf, MissingFastPathIsReportedAndTakesTheGenericPath) {
    ReportCatcher reports;
    std::mt19937 rng(5);
    const Bytes in = RandomVertices(rng, 0x0109, 3);
    const Bytes out = Convert(0x0305, 0x0109, in, 3, nullptr, 0);
    // One report for the call, not one for each of its three vertices. ASSERT stops the test
    // before texts[0] is read from an empty list.
    ASSERT_EQ(ReportCatcher::texts.size(), 1u);
    EXPECT_EQ(ReportCatcher::texts[0], "ConvertFvf(): No fast path for conversion from 0x109 to 0x305 transform false");
    // Position kept, normal zero, set 0 kept, set 1 zero; the diffuse colour dropped.
    for (uint32_t v = 0; v < 3; ++v) {
        // Source vertices are 24 bytes (position 0, colour 12, set 0 at 16), destination vertices
        // 40 (position 0, normal 12, sets at 24 and 32).
        EXPECT_EQ(0, std::memcmp(&out[v * 40], &in[v * 24], 12));
        for (int i = 12; i < 24; ++i) EXPECT_EQ(out[v * 40 + i], 0);
        EXPECT_EQ(0, std::memcmp(&out[v * 40 + 24], &in[v * 24 + 16], 8));
        for (int i = 32; i < 40; ++i) EXPECT_EQ(out[v * 40 + i], 0);
    }
}

// A count of zero must leave the output untouched on each route: equal formats, a registered
// transform, and pairs that have no registered converter.
TEST(GrFvf, CountZeroAndEqualFormats) {
    std::mt19937 rng(9);
    const Bytes in = RandomVertices(rng, 0x0F05, 10);
    for (const auto& [dst, src, transform] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
             {0x0F05, 0x0F05, 0}, {0x0705, 0x0F05, 0}, {0x0F05, 0x0F05, 1}, {0x0123, 0x0F05, 0}}) {
        const GrMatrix id{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
        Bytes out(64, 0xCD);
        ConvertFvf(out.data(), 0, dst, in.data(), src, 0, &id, transform);
        EXPECT_EQ(out, Bytes(64, 0xCD));
    }
    // Equal layouts copy byte for byte, whatever bits 16-31 and 0x80 hold, from the start index on.
    Bytes out(56 * 12, 0xCD);
    // Both codes reduce to 0x0F05, 56 bytes a vertex. Start index 2 places the data at byte 112,
    // so byte 111 must keep its fill, and ten vertices end exactly at the buffer's 12 * 56 bytes.
    ConvertFvf(out.data(), 2, 0x12340F05, in.data(), 0xFFFF0F85, 10, nullptr, 0);
    EXPECT_EQ(0, std::memcmp(&out[56 * 2], in.data(), in.size()));
    EXPECT_EQ(out[56 * 2 - 1], 0xCD);
}

TEST(GrFvf, MatrixIndexRules) {
    std::mt19937 rng(3);
    const std::vector<GrMatrix> palette = Palette(rng);
    const Bytes in = RandomVertices(rng, 0x0007, 4);
    // Dropping the index skins even without the transform flag.
    const Bytes skinned = Convert(0x0005, 0x0007, in, 4, palette.data(), 0);
    for (uint32_t v = 0; v < 4; ++v) {
        // Reads the low byte alone, as the converters do. Source vertices are 28 bytes with the
        // index at 12 and the normal at 16; in the 24-byte result the normal moves up to 12.
        const uint8_t index = in[v * 28 + 12];
        const Vec3 p = GrMatrixTransformPoint(&palette[index], At<Vec3>(in, v * 28));
        const Vec3 n = GrMatrixTransformVector(&palette[index], At<Vec3>(in, v * 28 + 16));
        EXPECT_FLOAT_EQ(At<Vec3>(skinned, v * 24).y, p.y);
        EXPECT_FLOAT_EQ(At<Vec3>(skinned, v * 24 + 12).z, n.z);
    }
    // Keeping the index without transform copies the whole word.
    const Bytes kept = Convert(0x0003, 0x0007, in, 4, nullptr, 0);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(At<uint32_t>(kept, v * 16 + 12), At<uint32_t>(in, v * 28 + 12));
    // Transforming without matrices, or into a format with an index, is refused.
    Bytes none(64);
    // The transform argument is 0, but the source has an index and the destination has none. That
    // asks for skinning by itself, so a null palette is fatal.
    EXPECT_FATAL(ConvertFvf(none.data(), 0, 0x0001, in.data(), 0x0007, 1, nullptr, 0),
                 "ConvertFvf(): transform without matrices");
    Bytes out(64);
    EXPECT_FATAL(ConvertFvf(out.data(), 0, 0x0003, in.data(), 0x0007, 1, palette.data(), 1),
                 "ConvertFvf(): transform into a format with a matrix index");
    // Without an index in the source, matrix 0 transforms.
    const Bytes plain = RandomVertices(rng, 0x0001, 2);
    // Vertex 1 is checked, at byte 12, to show that matrix 0 serves later vertices as well and is
    // not stepped along with them.
    const Bytes byZero = Convert(0x0001, 0x0001, plain, 2, palette.data(), 1);
    const Vec3 want = GrMatrixTransformPoint(&palette[0], At<Vec3>(plain, 12));
    EXPECT_FLOAT_EQ(At<Vec3>(byZero, 12).x, want.x);
}

TEST(GrFvf, PackedFrames) {
    struct PackCase {
        Vec3 v;
        uint32_t word;
    } packs[] = {
        {{0, 0, 1}, 0x008080FF}, {{-1, 0, 1}, 0x000080FF}, {{1, 1, 1}, 0x00FFFFFF},
        {{-1, -1, -1}, 0x00000000}, {{0.5f, -0.5f, 0}, 0x00BF4080},  // the factor sits just below one half,
    };
    // One byte for each component, x in bits 16-23, y in 8-15, z in 0-7: -1 becomes 0x00, 0
    // becomes 0x80, 0.5 becomes 0xBF and 1 becomes 0xFF.
    for (const PackCase& c : packs) EXPECT_EQ(GrFvfPackVector(c.v), c.word) << std::hex << c.word;

    // Normal (0, 0, 1), tangent (1, 0, 0), binormal (0, 1, 0), one texture set.
    const float vertex[] = {1, 2, 3, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0.25f, 0.75f};
    Bytes in(sizeof vertex);
    std::memcpy(in.data(), vertex, sizeof vertex);
    // The packed frame takes three words at 12, 16 and 20, in the order normal, tangent, binormal,
    // and the texture set follows at 24.
    const Bytes built = Convert(0x0141, 0x0135, in, 1, nullptr, 0);
    EXPECT_EQ(At<uint32_t>(built, 12), 0x008080FFu);
    EXPECT_EQ(At<uint32_t>(built, 16), 0x00FF8080u);
    EXPECT_EQ(At<uint32_t>(built, 20), 0x0080FF80u);
    EXPECT_EQ(At<float>(built, 24), 0.25f);
    // Without a tangent there is nothing to build from: zeros.
    const float noTangent[] = {1, 2, 3, 0, 0, 1, 0, 1, 0, 0.25f, 0.75f};
    Bytes in2(sizeof noTangent);
    std::memcpy(in2.data(), noTangent, sizeof noTangent);
    const Bytes zeros = Convert(0x0141, 0x0125, in2, 1, nullptr, 0);
    // All three words are zero, the normal's too, although the source does hold a normal and a
    // binormal.
    for (int i = 12; i < 24; ++i) EXPECT_EQ(zeros[i], 0);
    // A packed frame in the source is copied unchanged, also when transforming.
    const GrMatrix twice{{{2, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 2, 0}}, 2};
    // The source is read as 0x0041, 24 bytes, although it was built with a texture set behind
    // them; that works because only one vertex is converted. The position is transformed, x = 2 *
    // 1 + 1 = 3, while the packed words stay as they are.
    const Bytes copied = Convert(0x0041, 0x0041, built, 1, &twice, 1);
    EXPECT_EQ(At<uint32_t>(copied, 16), 0x00FF8080u);
    EXPECT_EQ(At<float>(copied, 0), 3.0f);
}

TEST(GrFvf, TextureSetsAreKeptZeroedOrDropped) {
    std::mt19937 rng(11);
    const Bytes in = RandomVertices(rng, 0x0301, 2);  // 28 bytes a vertex
    const Bytes fewer = Convert(0x0101, 0x0301, in, 2, nullptr, 0);
    const Bytes more = Convert(0x0701, 0x0301, in, 2, nullptr, 0);
    for (uint32_t v = 0; v < 2; ++v) {
        EXPECT_EQ(0, std::memcmp(&fewer[v * 20], &in[v * 28], 20));
        EXPECT_EQ(0, std::memcmp(&more[v * 36], &in[v * 28], 28));
        // Both floats of the added set are read as one word, so each must be zero in all its bits.
        EXPECT_EQ(At<uint64_t>(more, v * 36 + 28), 0u);
    }
}

// The matrix flags choose the arithmetic on (1, 2). With flags 0 only the translation counts, so
// the diagonal of 3 does nothing. With 2 the diagonal joins in and the off-diagonal 5s are
// ignored: 1 * 2 + 1 = 3, 2 * 4 = 8. With 1 the rows apply in full: u = -1 * 2 + 1 = -1, v = 1.
TEST(GrFvf, TextureCoordinateTransforms) {
    const float vertex[] = {9, 9, 9, 0.5f, 0.25f, 1, 2};  // position, set 0, set 1
    struct Case {
        std::string name;
        GrMatrix m;
        float u, v;
    } cases[] = {
        {"nothing", {{{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}}, 0}, 1, 2},
        {"shift", {{{3, 0, 0, 0.5f}, {0, 3, 0, -1}, {0, 0, 1, 7}}, 0}, 1.5f, 1},
        {"scale", {{{2, 5, 0, 1}, {5, 4, 0, 0}, {0, 0, 1, 0}}, 2}, 3, 8},
        {"general", {{{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}, 1}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float v[14];
        std::memcpy(v, vertex, sizeof vertex);
        // Two copies of the same vertex: the call starts at vertex 1 and the first copy must stay
        // as it was.
        std::memcpy(v + 7, vertex, sizeof vertex);
        GrFvfTransformTexCoords(v, 1, 0x0301, 1, 1, &c.m);
        EXPECT_EQ(0, std::memcmp(v, vertex, sizeof vertex)) << "vertex 0 is before the start";
        EXPECT_EQ(0, std::memcmp(v + 7, vertex, 5 * sizeof(float))) << "only set 1 changes";
        EXPECT_EQ(v[12], c.u);
        EXPECT_EQ(v[13], c.v);
    }
    float v[7];
    const GrMatrix m{{{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    // Format 0x0301 has sets 0 and 1, so set 2 is the first one refused.
    EXPECT_FATAL(GrFvfTransformTexCoords(v, 0, 0x0301, 2, 1, &m), "Texture set outside the vertex format");
}

TEST(GrFvf, PlaneDistances) {
    const float planes[3][4] = {{0, 0, 1, -1}, {1, 0, 0, 0}, {0, 2, 0, 5}};
    // Position, index, diffuse: 20 bytes.
    struct V {
        float p[3];
        uint32_t index;
        uint32_t colour;
    } indexed[3] = {{{1, 2, 3}, 2, 0}, {{4, 5, 6}, 0xAB01, 0}, {{7, 8, 9}, 0, 0}};  // high bytes ignored
    float out[3];
    // Each vertex picks its plane by index, and the distance is the dot product plus the fourth
    // value: plane 2 gives 2 * 2 + 5 = 9, plane 1 gives 4, and plane 0 gives 9 - 1 = 8.
    GrFvfPlaneDistances(out, indexed, 0x000B, 3, &planes[0][0]);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], 8.0f);
    const float plain[2][5] = {{1, 2, 3, 0.5f, 0.5f}, {0, 0, -4, 0, 0}};  // position and one set
    // Without an index in the format, plane 0 serves both vertices: 3 - 1 = 2 and -4 - 1 = -5.
    GrFvfPlaneDistances(out, plain, 0x0101, 2, &planes[0][0]);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], -5.0f);
}

TEST(GrFvf, CallbackEntriesReachTheConverters) {
    const DdiCallbacks* table = GrDevCallbacks();
    EXPECT_EQ(table->DdiConvertFvf, &DdiConvertFvf);
    EXPECT_EQ(table->GrFvfPlaneDistances, &GrFvfPlaneDistances);
    const float in[6] = {1, 2, 3, 0, 0, 1};
    float out[3] = {};
    // A real call through the table as well as the pointer comparison: position and normal go in,
    // the position alone comes out, and no palette is needed.
    table->DdiConvertFvf(out, 0x0001, in, 0x0005, 1, nullptr);
    EXPECT_EQ(out[2], 3.0f);
}

}  // namespace
