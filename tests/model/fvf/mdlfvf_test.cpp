// Model vertex formats: codes, sizes, interleaving and the texture comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/fvf/grfvf.h"
#include "model/fvf/mdlfvf.h"

namespace {

TEST(ModelFvfTest, CodesAndSizes) {
    struct Case {
        bool normals, extra1, extra2, skinned;
        uint32_t sets, runs, code, grFvf, size;
    } cases[] = {
        {true, false, false, true, 2, 1, 0x37, 0x307, 44},
        {true, true, true, false, 0, 1, 0x3005, 0x35, 48},
        {false, false, false, false, 1, 2, 0x13, 0x103, 24},  // two runs mean blend indices
        {false, false, false, false, 0, 1, 0x1, 0x1, 12},
    };
    // The sizes add up by element: 12 bytes for the position, each normal or extra direction, 4
    // for the blend index, 8 per texture set. The first row is 12 + 4 + 12 + 2 * 8 = 44. The size
    // comes back twice, as the return value and through the pointer, and both must agree.
    for (const Case& c : cases) {
        uint32_t code = 0, size = 0;
        EXPECT_EQ(MdlFvfFromFlags(c.normals, c.extra1, c.extra2, c.skinned, c.sets, c.runs, &code, &size), c.size);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(MdlFvfToGrFvf(c.code), c.grFvf) << std::hex << c.code;
    }
    // The eight set bits move up by four as a block, from 0xFF0 to 0xFF00.
    EXPECT_EQ(MdlFvfToGrFvf(0xFF0), 0xFF00u);
}

TEST(ModelFvfTest, FillInterleavesEveryElement) {
    const uint32_t fvf = MdlFvfToGrFvf(0x1037);  // position, blend, normal, two sets, first extra direction
    const uint32_t size = GrFvfGetSize(fvf);
    ASSERT_EQ(size, 56u);
    const uint32_t count = 6;
    std::vector<float> pos(18), nrm(18), ex(18), t0(12), t1(12);
    // Each source array has its own range of values (0, 100, 200, 300 and 400 upwards), so an
    // element written at the wrong offset or taken from the wrong array shows up as a wrong
    // number.
    for (uint32_t i = 0; i < 18; ++i) pos[i] = float(i), nrm[i] = 100.0f + i, ex[i] = 200.0f + i;
    for (uint32_t i = 0; i < 12; ++i) t0[i] = 300.0f + i, t1[i] = 400.0f + i;
    const float* sets[2] = {t0.data(), t1.data()};
    // A vertex's blend index is the number of the run it falls in: vertices 0 to 2 get 0, vertices
    // 3 and 4 get 1. The runs cover only five of the six vertices, and the 0xAB filler below
    // reveals that the last index is not written.
    const uint32_t runs[2] = {3, 2};
    std::vector<uint8_t> out(size * count, 0xAB);
    MdlFvfFill(out.data(), fvf, size, count, pos.data(), nrm.data(), ex.data(), nullptr, sets, 2, runs);
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* p = out.data() + v * size;
        float f[3];
        std::memcpy(f, p, 12);
        EXPECT_EQ(f[2], pos[3 * v + 2]);
        std::memcpy(f, p + 16, 12);  // normal after position and blend index
        EXPECT_EQ(f[0], nrm[3 * v]);
        std::memcpy(f, p + 28, 12);  // the first extra direction before the sets
        EXPECT_EQ(f[1], ex[3 * v + 1]);
        std::memcpy(f, p + 40, 8);
        EXPECT_EQ(f[1], t0[2 * v + 1]);
        std::memcpy(f, p + 48, 8);
        EXPECT_EQ(f[0], t1[2 * v]);
        uint32_t blend;
        std::memcpy(&blend, p + 12, 4);
        const uint32_t expect[6] = {0, 0, 0, 1, 1, 0xABABABABu};  // the sixth is left alone
        EXPECT_EQ(blend, expect[v]) << v;
    }
}

TEST(ModelFvfTest, CopyElementStepsByWholeWords) {
    const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[16] = {};
    // Two elements of four bytes go to offset 4 of each 8-byte vertex, so source bytes 1 to 4 land
    // at 4 and bytes 5 to 8 at 12. The gap before them stays zero.
    MdlFvfCopyElement(out, 4, 8, source, 4, 2);
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[12], 5);
    EXPECT_EQ(out[0], 0);
}

TEST(ModelFvfTest, TexCoordsAgreeWithinOne256th) {
    const uint32_t fvf = 0x205;  // position, normal, sets 0 and 1
    const uint32_t size = GrFvfGetSize(fvf);
    struct Case {
        float a, b;
        bool same;
    } cases[] = {{0.5f, 0.5039f, true}, {0.5f, 0.5040f, false}, {0.5f, 0.4961f, true}, {0.0f, -0.005f, false}};
    for (const Case& c : cases)
        for (uint32_t slot = 0; slot < 4; ++slot) {
            std::vector<float> a(size / 4, 0.25f), b(size / 4, 0.25f);
            a[6 + slot] = c.a;
            b[6 + slot] = c.b;
            EXPECT_EQ(MdlFvfSameTexCoords(fvf, size, a.data(), b.data()), c.same) << c.b << " slot " << slot;
        }
}

}  // namespace
