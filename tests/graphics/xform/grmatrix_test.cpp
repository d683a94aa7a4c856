// Matrices: products and their flags, both inverses, strip, scale, flags from rows,
// look-at frames and the device forms the back ends load.
#include "graphics/xform/grmatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/fatal.h"

namespace {

constexpr float kPi = 3.14159265f;

// Takes twelve numbers row by row, the fourth of each row being the translation. The list must
// hold all twelve, since the loop does not check. The flags are stored as given, which lets tests
// build matrices whose flags and contents disagree.
GrMatrix Rows(std::initializer_list<float> v, uint32_t flags) {
    GrMatrix m{};
    auto it = v.begin();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) m.m[r][c] = *it++;
    }
    m.flags = flags;
    return m;
}

// Rotation about z by `angle`, uniform scale s, translation t.
GrMatrix RotZ(float angle, float s, Vec3 t) {
    // The scale is folded into both factors here; the z row gets it directly as s.
    const float c = std::cos(angle) * s, n = std::sin(angle) * s;
    // Flag 1 marks rotation and is set for any angle, zero included. A scale other than 1 adds
    // flag 2.
    return Rows({c, -n, 0, t.x, n, c, 0, t.y, 0, 0, s, t.z}, s == 1.0f ? 1u : 3u);
}

// Compares the twelve elements and not the flags, so tests check those on their own.
void ExpectNear(const GrMatrix& a, const GrMatrix& b, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
    }
}

void ExpectVec(const Vec3& a, const Vec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A rotation, a rotation with uniform scale, a scale that differs by axis, and a skewed matrix.
// Tests pick some of them by index, so the order matters. The inverse test runs over all of them
// and needs determinants that are positive and well away from zero, or GrMatrixInvert returns
// zeros.
const std::vector<GrMatrix>& Samples() {
    static const std::vector<GrMatrix> samples = {
        RotZ(0.3f, 1.0f, {1, 2, 3}),
        RotZ(-1.2f, 2.5f, {-4, 0.5f, 7}),
        Rows({2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0.5f, -2}, 6),
        Rows({1, 0.2f, 0, 0, 0.1f, 1, 0.3f, 5, 0, 0, 1, 0}, 9),
    };
    return samples;
}

// A tolerance of 0 means that multiplying by identity on either side must not disturb a single
// value. The flags survive too, because products OR them and identity adds none.
TEST(GrMatrix, IdentityProductsKeepTheMatrixAndItsFlags) {
    GrMatrix id;
    GrMatrixIdentity(&id);
    for (const GrMatrix& m : Samples()) {
        GrMatrix left, right;
        GrMatrixMultiply(&left, &id, &m);
        GrMatrixMultiply(&right, &m, &id);
        ExpectNear(left, m, 0.0f);
        ExpectNear(right, m, 0.0f);
        EXPECT_EQ(left.flags, m.flags);
        EXPECT_EQ(right.flags, m.flags);
    }
}

TEST(GrMatrix, ProductsApplyTheRightFactorFirstAndOrTheFlags) {
    // Flags 3 and 9, so the product must carry 0xB.
    const GrMatrix a = Samples()[1], b = Samples()[3];
    GrMatrix ab, rowsPost, rowsPre;
    GrMatrixMultiply(&ab, &a, &b);
    // The two row forms take one factor as three loose rows with its flags: the right one here,
    // the left one in the next call. Both must give exactly what the plain product gives.
    GrMatrixMultiplyRows(&rowsPost, &a, b.m[0], b.m[1], b.m[2], b.flags);
    GrMatrixPreMultiplyRows(&rowsPre, a.m[0], a.m[1], a.m[2], a.flags, &b);
    const Vec3 p = {0.7f, -1.5f, 2.25f};
    // The product applied to p equals a applied to the result of b, so the right factor acts
    // first.
    ExpectVec(GrMatrixTransformPoint(&ab, p), GrMatrixTransformPoint(&a, GrMatrixTransformPoint(&b, p)), 1e-4f);
    ExpectNear(rowsPost, ab, 0.0f);
    ExpectNear(rowsPre, ab, 0.0f);
    EXPECT_EQ(ab.flags, a.flags | b.flags);
    EXPECT_EQ(rowsPost.flags, ab.flags);
    EXPECT_EQ(rowsPre.flags, ab.flags);

    const Vec3 v = {1, -2, 0.5f};
    GrMatrix post = a, pre = a;
    // Input and output are the same matrix here and in the next call, so both functions must cope
    // with overlapping arguments.
    GrMatrixTranslate(&post, &post, &v);
    GrMatrixPreTranslate(&pre, &v, &pre);
    // GrMatrixTranslate moves the point before a acts on it, so v is rotated and scaled as well.
    // GrMatrixPreTranslate adds v to the finished result.
    ExpectVec(GrMatrixTransformPoint(&post, p), GrMatrixTransformPoint(&a, Vec3{p.x + v.x, p.y + v.y, p.z + v.z}),
              1e-4f);
    const Vec3 ap = GrMatrixTransformPoint(&a, p);
    ExpectVec(GrMatrixTransformPoint(&pre, p), Vec3{ap.x + v.x, ap.y + v.y, ap.z + v.z}, 1e-4f);
    // Translation has no flag of its own, so neither call changes them.
    EXPECT_EQ(post.flags, a.flags);
    EXPECT_EQ(pre.flags, a.flags);
}

// Every product is the element-at-a-time sum in one order, to the bit: posed bones and
// stored slots depend on it. Signed zeros, tiny values, infinities and NaNs included.
TEST(GrMatrix, ProductsMatchTheElementAtATimeSumToTheBit) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The smallest positive float. It catches arithmetic that flushes such values to zero.
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The expected sum below pays no attention to flags, so a product that used them to skip terms
    // would have to give the same bits to pass.
    const GrMatrix left[] = {
        Rows({-0.0f, 0, -0.0f, -0.0f, 0, -0.0f, 0, 0, 1, -0.0f, -1, -0.0f}, 7),
        Rows({tiny, -tiny, 1e-30f, -0.0f, 1e30f, -1e30f, 3, 0, 0.5f, 2, -0.25f, tiny}, 3),
        Rows({inf, 0, 1, -0.0f, 1, -inf, 0, 2, nan, 1, 1, -0.0f}, 1),
        Samples()[1],
    };
    const GrMatrix right[] = {
        Rows({-0.0f, 0, -0.0f, -0.0f, 0, -0.0f, -0.0f, 0, -0.0f, 0, -0.0f, -0.0f}, 2),
        Rows({1, -0.0f, 0, -0.0f, -0.0f, 1, 0, 0, 0, -0.0f, 1, -0.0f}, 1),
        Rows({1e-30f, tiny, -1e30f, 3, 2, 0.5f, -tiny, -0.0f, 7, -0.0f, 1e30f, 1}, 8),
        Samples()[3],
    };
    for (const GrMatrix& a : left) {
        for (const GrMatrix& b : right) {
            GrMatrix expected{};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) {
                    // The terms are added in rising order of k, one at a time. Float addition is
                    // not associative, so another grouping could change the last bit.
                    float v = a.m[r][0] * b.m[0][c];
                    v = v + a.m[r][1] * b.m[1][c];
                    v = v + a.m[r][2] * b.m[2][c];
                    // Added last and for the translation column alone. Adding a zero in the other
                    // columns would turn a sum of -0 into +0 and change its bits.
                    if (c == 3) v = v + a.m[r][3];
                    expected.m[r][c] = v;
                }
            }
            GrMatrix ab, rows;
            GrMatrixMultiply(&ab, &a, &b);
            GrMatrixMultiplyRows(&rows, &a, b.m[0], b.m[1], b.m[2], 0);
            for (const GrMatrix* got : {&ab, &rows}) {
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 4; ++c) {
                        const float e = expected.m[r][c], g = got->m[r][c];
                        // A NaN has many bit patterns, so it is enough that both sides are NaN.
                        if (std::isnan(e)) {
                            EXPECT_TRUE(std::isnan(g)) << r << "," << c;
                        } else {
                            uint32_t eb, gb;
                            // The bits are compared because == treats -0 and +0 as equal.
                            std::memcpy(&eb, &e, 4);
                            std::memcpy(&gb, &g, 4);
                            EXPECT_EQ(eb, gb) << r << "," << c << ": " << e << " against " << g;
                        }
                    }
                }
            }
        }
    }
}

TEST(GrMatrix, GeneralInverseUndoesInvertibleMatricesAndZeroesTheRest) {
    for (const GrMatrix& m : Samples()) {
        // The copy is inverted in place, and m stays available for the product.
        GrMatrix inv = m, product;
        GrMatrixInvert(&inv);
        // An inverse keeps the flags of its source: undoing a rotation or a scale is again a
        // rotation or a scale.
        EXPECT_EQ(inv.flags, m.flags);
        GrMatrixMultiply(&product, &m, &inv);
        GrMatrix id;
        GrMatrixIdentity(&id);
        ExpectNear(product, id, 1e-5f);
    }
    const GrMatrix zeroed[] = {
        Rows({-1, 0, 0, 3, 0, 1, 0, 2, 0, 0, 1, 1}, 2),      // mirror, determinant -1
        Rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 1}, 7),       // singular
        Rows({1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0}, 2),  // determinant 1e-9
    };
    // Taken by value, since the inversion overwrites its argument.
    for (GrMatrix m : zeroed) {
        const uint32_t flags = m.flags;
        GrMatrixInvert(&m);
        // All twelve elements become zero, translation included, while the flags stay. Callers
        // cannot tell from the flags that an inversion failed.
        ExpectNear(m, GrMatrix{}, 0.0f);
        EXPECT_EQ(m.flags, flags);
    }
}

TEST(GrMatrix, OrthogonalInverseOfARotationWithUniformScale) {
    GrMatrix m = RotZ(kPi / 2, 2.0f, {1, 0, 0});
    GrMatrixInvertOrthogonal(&m);
    // The inverse turns by -90 degrees and scales by 0.5. The translation (1, 0, 0) is negated,
    // turned to (0, 1, 0) and halved, which gives (0, 0.5, 0).
    ExpectNear(m, RotZ(-kPi / 2, 0.5f, {0, 0.5f, 0}), 1e-6f);
    EXPECT_EQ(m.flags, 3u);

    // Flags 4 and 8 rule out the short inverse, alone or together. The rows are the identity, so
    // the refusal rests on the flags and not on the numbers.
    for (uint32_t flags : {4u, 8u, 0xCu}) {
        GrMatrix bad = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, flags);
        EXPECT_FATAL(GrMatrixInvertOrthogonal(&bad), nullptr);
    }
}

TEST(GrMatrix, FlagsFromRows) {
    // Flag 1 is set by any nonzero element off the diagonal, even 1e-7. Flag 2 goes by the squared
    // length of the rows with a margin of 0.01, so 1.005 counts as unscaled and 1.02 does not.
    // Rows of different length give 2 and 4 together, hence 6.
    struct Case {
        float r0[4], r1[4], r2[4];
        uint32_t flags;
    } cases[] = {
        {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, 0},
        {{std::sqrt(1.005f), 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 0},  // within 0.01 of 1
        {{std::sqrt(1.02f), 0, 0, 0}, {0, std::sqrt(1.02f), 0, 0}, {0, 0, std::sqrt(1.02f), 0}, 2},
        {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 6},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 3, 0}, 6},
        {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, 1},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {1e-7f, 0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        GrMatrix m;
        GrMatrixFromRows(&m, c.r0, c.r1, c.r2);
        EXPECT_EQ(m.flags, c.flags) << c.r0[0] << " " << c.r2[2];
        // Translation is copied over and has no influence on the flags, as the first case shows
        // with 5, 6, 7.
        EXPECT_EQ(m.m[0][3], c.r0[3]);
    }

    // A texture transform given as two rows of three, the third number being the offset.
    struct UvCase {
        float u[3], v[3];
        uint32_t flags;
    } uvCases[] = {
        {{1, 0, 0.5f}, {0, 1, 0.25f}, 0},
        {{2, 0, 0}, {0, 2, 0}, 2},
        {{2, 0, 0}, {0, 1, 0}, 6},
        {{0, 1, 0}, {1, 0, 0}, 1},
    };
    for (const UvCase& c : uvCases) {
        GrMatrix m;
        GrMatrixFromUV(&m, c.u, c.v);
        EXPECT_EQ(m.flags, c.flags);
        // The offsets move to the fourth column, and the third row is filled in as (0, 0, 1, 0).
        const GrMatrix want = Rows({c.u[0], c.u[1], 0, c.u[2], c.v[0], c.v[1], 0, c.v[2], 0, 0, 1, 0}, c.flags);
        ExpectNear(m, want, 0.0f);
    }
}

TEST(GrMatrix, StripRemovesTheNamedParts) {
    // Rotated about z by 0.5 and scaled by 2 on every axis.
    const GrMatrix scaled = RotZ(0.5f, 2.0f, {3, 4, 5});
    // Bit 0x1 takes away the translation, 0x2 the rotation and 0x4 the scale, in any combination.
    // Cases that have to measure the length of a row get a tolerance of one percent; the others
    // must be exact.
    struct Case {
        uint32_t parts;
        GrMatrix want;
        float tolerance;
    } cases[] = {
        {0x2, Rows({2, 0, 0, 3, 0, 2, 0, 4, 0, 0, 2, 5}, 2), 2.0f * 0.01f},
        {0x6, Rows({1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1, 5}, 0), 0.0f},
        {0x3, Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}, 2), 2.0f * 0.01f},
        {0x4, RotZ(0.5f, 1.0f, {3, 4, 5}), 0.01f},
        {0x1, RotZ(0.5f, 2.0f, {0, 0, 0}), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts);
        GrMatrix m = scaled;
        GrMatrixStrip(&m, c.parts);
        ExpectNear(m, c.want, c.tolerance);
        // The source has flags 3. Stripping scale clears 2 and stripping rotation clears 1, so 0x6
        // leaves 0, while 0x1 changes nothing because translation is not flagged.
        EXPECT_EQ(m.flags, c.parts & 0x4 ? (c.parts & 0x2 ? 0u : 1u) : (c.parts & 0x2 ? 2u : 3u));
    }
}

TEST(GrMatrix, ScaleIsOneUnlessFlaggedAndTheLargestRowOtherwise) {
    // The flags choose the method: without 2 the answer is 1 whatever the rows hold, with 2 it is
    // the length of row 0, and with 6 the longest row. Rows of length 2, 5 and 3 therefore give 2
    // or 5.
    struct Case {
        GrMatrix m;
        float want;
        float tolerance;
    } cases[] = {
        {Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0}, 1), 1.0f, 0.0f},  // exactly 1.0 without 0x2
        {Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0}, 2), 3.0f, 0.03f},
        {Rows({2, 0, 0, 0, 0, 5, 0, 0, 0, 0, 3, 0}, 2), 2.0f, 0.02f},  // uniform: row 0 only
        {Rows({2, 0, 0, 0, 0, 5, 0, 0, 0, 0, 3, 0}, 6), 5.0f, 0.05f},
    };
    for (const Case& c : cases) EXPECT_NEAR(GrMatrixGetScale(&c.m), c.want, c.tolerance);
}

TEST(GrMatrix, LookAtMapsTheOriginToZeroAndForwardToZ) {
    // In each case forward has unit length and is perpendicular to up. The comparison with the
    // bare cross product below relies on that; a slanted up would need normalizing first.
    struct Case {
        Vec3 origin, forward, up;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}},
        {{-5, 4, 2}, {0, 0.6f, 0.8f}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        GrMatrix m;
        GrMatrixLookAt(&m, &c.origin, &c.forward, &c.up);
        EXPECT_EQ(m.flags, 1u);
        ExpectVec(GrMatrixTransformPoint(&m, c.origin), {0, 0, 0}, 1e-5f);
        ExpectVec(GrMatrixTransformVector(&m, c.forward), {0, 0, 1}, 1e-5f);
        // Row 0 is up x forward: a right-handed frame whose y leans towards up.
        const Vec3 x = {m.m[0][0], m.m[0][1], m.m[0][2]};
        ExpectVec(x, Vec3Cross(c.up, c.forward), 1e-5f);
        EXPECT_GT(GrMatrixTransformVector(&m, c.up).y, 0.0f);
    }
}

// Goes forward through the matrix and back again with the same matrix, so no separate inverse has
// to be built.
TEST(GrMatrix, InverseTransformPointUndoesRotationAndUniformScale) {
    const Vec3 p = {1.5f, -2, 0.25f};
    for (float scale : {1.0f, 3.0f}) {
        const GrMatrix m = RotZ(0.8f, scale, {4, -1, 2});
        ExpectVec(GrMatrixInverseTransformPoint(&m, GrMatrixTransformPoint(&m, p)), p, 1e-5f);
    }
    const GrMatrix nonUniform = Rows({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 6);
    // Flag 4 is refused here as well: the shortcut needs one scale for all axes.
    EXPECT_FATAL(GrMatrixInverseTransformPoint(&nonUniform, p), nullptr);
}

TEST(GrMatrix, DeviceFormsAreRowVectorMatrices) {
    const GrMatrix m = Samples()[3];
    float d[16];
    GrMatrixToDevice(d, &m);
    const Vec3 p = {0.5f, 2, -1};
    const Vec3 want = GrMatrixTransformPoint(&m, p);
    const float row[4] = {p.x, p.y, p.z, 1};
    float got[4] = {};
    for (int c = 0; c < 4; ++c) {
        // Multiplies a row vector by the matrix, with element 4 * k + c in row k and column c. The
        // translation therefore has to sit in elements 12 to 14.
        for (int k = 0; k < 4; ++k) got[c] += row[k] * d[4 * k + c];
    }
    ExpectVec({got[0], got[1], got[2]}, want, 1e-5f);
    EXPECT_EQ(got[3], 1.0f);

    const GrMatrix tex = Rows({2, 0.5f, 0, 0.25f, 0.1f, 3, 0, 0.75f, 0, 0, 1, 0}, 7);
    GrMatrixToDeviceTexture2d(d, &tex);
    // The 2D form keeps the transposed 2 x 2 part and moves the offsets to the third row, at
    // elements 8 and 9, where a coordinate (u, v, 1) picks them up.
    const float wantTex[16] = {2, 0.1f, 0, 0, 0.5f, 3, 0, 0, 0.25f, 0.75f, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], wantTex[i]) << i;
}

TEST(GrMatrix, ProjectionFormPutsDepthZeroAtTheNearPlaneAndOneAtFar) {
    for (float farDistance : {1.0f, 100.0f, 5000.0f}) {
        SCOPED_TRACE(farDistance);
        // A perspective matrix stores 1 / far as the one nonzero element of its third row, which
        // is where the conversion learns the far distance.
        const GrMatrix p = Rows({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1 / farDistance, 0}, 6);
        float d[16];
        GrMatrixToDeviceProjection(d, &p);
        // Makes the resulting w equal to z, so the division by w gives the perspective.
        EXPECT_EQ(d[11], 1.0f);
        // Depth of a point on the view axis after the division by w. x and y are left out because
        // they do not affect it.
        auto depth = [&](float z) {
            const float clipZ = z * d[10] + d[14], clipW = z * d[11] + d[15];
            return clipZ / clipW;
        };
        EXPECT_NEAR(depth(farDistance / 1024), 0.0f, 1e-5f);
        EXPECT_NEAR(depth(farDistance), 1.0f, 1e-5f);
        // Depth is far / (far - near) * (1 - near / z) with near = far / 1024. Halfway out this is
        // already 1022 / 1023, about 0.999, so most of the range is spent close to the eye.
        EXPECT_NEAR(depth(farDistance / 2), (1024.0f / 1023.0f) * (1 - 2.0f / 1024), 1e-5f);
    }
    // One entry for each way to break the rule: a stray element in the third row, an offset in its
    // last column, and c = 0, from which no far distance can be had.
    const GrMatrix bad[] = {
        Rows({1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0}, 6),  // third row not (0, 0, c, 0)
        Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1}, 6),
        Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 6),
    };
    for (const GrMatrix& m : bad) {
        float d[16];
        EXPECT_FATAL(GrMatrixToDeviceProjection(d, &m), nullptr);
    }
}

TEST(GrMatrix, PlaneNormalAndRecordHelpers) {
    const Vec3 n = Vec3PlaneNormal({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    // (c - b) x (a - b) = (0, 1, 0) x (-1, 0, 0) = (0, 0, 1)
    ExpectVec(n, {0, 0, 1}, 0.01f);
    // Three points on a line span no plane. The result is an exact zero vector and not the NaN
    // that dividing by a zero length would give.
    ExpectVec(Vec3PlaneNormal({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), {0, 0, 0}, 0.0f);
    uint32_t record[4];
    // Returns the record it was given, so the call can be used directly as an argument.
    EXPECT_EQ(Rect4Set(record, 1, 2, 3, 4), record);
    EXPECT_EQ(record[3], 4u);
    EXPECT_EQ(Vec3LengthSquared({1, 2, 2}), 9.0f);
}

}  // namespace
