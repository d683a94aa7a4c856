// Transform stacks: push and pop discipline, entry limits, argument checks, the
// hidden inverse of stack 0, perspective, unprojection and the point queries.
#include "graphics/xform/grtrans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/support/stacktest.h"
#include "graphics/view/grview.h"
#include "graphics/xform/grtrans_internal.h"
#include "support/fatal.h"

namespace {

using GrTransTest = GrStackTest;

// Hands out one stack's record for reading, so the tests can look at depth, level, marks and
// entries, which GrTransGetTop does not show. Stacks 0 to 4 are the ones callers name; 5 holds the
// hidden inverse of stack 0 and can be seen only this way, since the public calls refuse it.
const GrTransStackRec& S(uint32_t stack) { return GrTransStackState(stack); }

// Compares bytes, not values: the flags word counts too, and 0.0f differs from -0.0f. That is what
// lets a caller demand a result equal to the bit.
bool SameMatrix(const GrMatrix& a, const GrMatrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fourth column is covered as well: c reaches 3 while r stops at 2, so the translation must be
// 0. A tolerance of 0 asks for exact values.
void ExpectIdentity(const GrMatrix& m, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, tolerance) << r << "," << c;
    }
}

void ExpectVecNear(const Vec3& a, const Vec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Multiplies the top of stack 5 by the top of stack 0 and expects the identity. Both are read at
// their own current depth, so the check holds only if the two stacks have moved together.
void ExpectHiddenIsInverse(float tolerance) {
    GrMatrix product;
    GrMatrixMultiply(&product, &S(5).entries[S(5).depth], GrTransGetTop(0));
    ExpectIdentity(product, tolerance);
}

// Stack 1 is left out because it refuses scaling, as ScaleArgumentChecks shows. The translation
// gives the saved entry something to lose: a scale that wrote over it after the push would fail
// the byte comparison.
TEST_F(GrTransTest, PushScalePopRestoresTheTopAndTheDepth) {
    for (uint32_t stack : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(stack);
        const Vec3 v = {1, 2, 3};
        GrTransTranslate(stack, &v);
        // Copied by value, because the pointer from GrTransGetTop leads into the stack's own
        // storage, which later calls change.
        const GrMatrix before = *GrTransGetTop(stack);
        const uint32_t depth = S(stack).depth;
        GrTransPush(stack);
        GrTransScaleUniform(stack, 2);
        EXPECT_EQ(GrTransGetTop(stack)->m[0][0], 2.0f);
        // Exactly 2: the uniform scale sets this bit, and the translation before it leaves no bit
        // of its own.
        EXPECT_EQ(GrTransGetTop(stack)->flags, 2u);
        GrTransPop(stack, 1);
        EXPECT_TRUE(SameMatrix(*GrTransGetTop(stack), before));
        EXPECT_EQ(S(stack).depth, depth);
        EXPECT_EQ(S(stack).level, 0u);
    }
}

// A push only marks the current depth, so the first change after it has to go to a new entry. If
// the identity were loaded in place, the matrix to be restored by the pop would be gone; hence the
// look at entries[depth] underneath the new top.
TEST_F(GrTransTest, LoadIdentityAfterAPushKeepsThePushedEntry) {
    const float row0[4] = {0, 1, 0, 4}, row1[4] = {-1, 0, 0, 5}, row2[4] = {0, 0, 1, 6};
    GrTransMultiply(2, row0, row1, row2);
    const GrMatrix pushed = *GrTransGetTop(2);
    const uint32_t depth = S(2).depth;
    GrTransPush(2);
    GrTransLoadIdentity(2);
    EXPECT_EQ(S(2).depth, depth + 1);
    EXPECT_TRUE(SameMatrix(S(2).entries[depth], pushed));
    ExpectIdentity(*GrTransGetTop(2), 0.0f);
    EXPECT_EQ(GrTransGetTop(2)->flags, 0u);
}

// Entries 0 to 95 are usable. The test tells apart changes that reuse the top, such as a translate
// above the mark, from those that take a new entry, and then shows that both are refused once the
// next entry would be 96.
TEST_F(GrTransTest, EntryNinetySixIsNeverWritten) {
    GrTransLoadIdentity(2);
    EXPECT_EQ(S(2).depth, 1u);
    const Vec3 v = {1, 0, 0};
    for (int i = 0; i < 200; ++i) GrTransTranslate(2, &v);  // changes the top in place
    EXPECT_EQ(S(2).depth, 1u);
    EXPECT_EQ(GrTransGetTop(2)->m[0][3], 200.0f);
    // A scale takes a new entry even when the factor is 1, so 94 of them bring the depth from 1 to
    // 95, the last valid index.
    for (int i = 0; i < 94; ++i) GrTransScaleUniform(2, 1.0f);
    EXPECT_EQ(S(2).depth, 95u);
    EXPECT_FATAL(GrTransScaleUniform(2, 1.0f), nullptr);
    // The refused scale must not have moved the depth, or the push below would mark an entry
    // beyond the end.
    EXPECT_EQ(S(2).depth, 95u);
    // At the marked top a translate needs a new entry too.
    GrTransPush(2);
    EXPECT_FATAL(GrTransTranslate(2, &v), nullptr);
}

// Each row is run on freshly restarted stacks and names the verdict expected. The limits depend on
// the stack: stack 3 takes zero and negative factors, stack 4 takes them in GrTransScale but not a
// negative one in the uniform or scale-translate calls, and stack 2 takes a uniform 9999 but not
// 10000.
TEST_F(GrTransTest, ScaleArgumentChecks) {
    const float positive[3] = {1, 2, 3}, withZero[3] = {1, 0, 3}, negative[3] = {1, -2, 3};
    const Vec3 vPositive = {1, 2, 3}, vNegative = {1, -2, 3}, t = {0, 0, 0};
    struct Case {
        std::string name;
        std::function<void()> call;
        bool fatal;
    } cases[] = {
        {"uniform 3 -1", [] { GrTransScaleUniform(3, -1); }, false},
        {"uniform 3 0", [] { GrTransScaleUniform(3, 0); }, false},
        {"uniform 2 10000", [] { GrTransScaleUniform(2, 10000); }, true},
        {"uniform 2 0", [] { GrTransScaleUniform(2, 0); }, true},
        {"uniform 4 -1", [] { GrTransScaleUniform(4, -1); }, true},
        {"uniform 2 9999", [] { GrTransScaleUniform(2, 9999); }, false},
        {"uniform 1 1", [] { GrTransScaleUniform(1, 1); }, true},
        {"scale 1", [&] { GrTransScale(1, positive); }, true},
        {"scale 2 zero", [&] { GrTransScale(2, withZero); }, true},
        {"scale 4 zero", [&] { GrTransScale(4, withZero); }, false},
        {"scale 4 negative", [&] { GrTransScale(4, negative); }, false},
        {"scale 3 negative", [&] { GrTransScale(3, negative); }, false},
        {"scale 0 zero", [&] { GrTransScale(0, withZero); }, true},
        {"scale-translate 4 negative", [&] { GrTransScaleTranslate(4, &vNegative, &t); }, true},
        {"scale-translate 3 negative", [&] { GrTransScaleTranslate(3, &vNegative, &t); }, false},
        {"scale-translate 1", [&] { GrTransScaleTranslate(1, &vPositive, &t); }, true},
        {"stack 5", [] { GrTransScaleUniform(5, 1); }, true},
        {"frustum on view", [] {
             const float rect[4] = {-1, -1, 1, 1};
             GrTransFrustum(1, rect, 10);
         }, true},
        {"rotate with a long axis", [] {
             const Vec3 axis = {0, 0, 1.1f};
             GrTransRotate(2, &axis, 1);
         }, true},
        {"look-at with a short up", [] {
             const Vec3 eye = {0, 0, 0}, target = {0, 0, 1}, up = {0, 0.98f, 0};
             GrTransLookAt(1, &eye, &target, &up);
         }, true},
        {"perspective with no field of view", [] { GrTransPerspective(0, 0, 10); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrTransRestart();
        if (c.fatal) {
            EXPECT_FATAL(c.call(), nullptr);
            // Depth 0 on all six stacks, the hidden one included, shows that the arguments are
            // checked before anything is written.
            for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(S(s).depth, 0u) << "a refused call wrote stack " << s;
        } else {
            c.call();
            uint32_t written = 0;
            for (uint32_t st = 0; st < 6; ++st) written += S(st).depth;
            // The sum is 1 only because no accepted row uses stack 0. An accepted call there would
            // also write its inverse to stack 5 and make the sum 2.
            EXPECT_EQ(written, 1u) << "an accepted call writes one entry";
        }
    }
    GrTransRestart();
    // Nearly equal factors count as uniform: a spread of 0.001 in the second array gives flags 2,
    // while 0.02 in the first adds bit 4 and gives 6.
    const float uneven[3] = {1, 1, 1.02f}, even[3] = {2, 2, 2.001f};
    GrTransScale(2, uneven);
    EXPECT_EQ(GrTransGetTop(2)->flags, 6u);
    // Brings the flags back to 0, so that the second scale is judged by its own factors and not by
    // the 6 left from the first.
    GrTransLoadIdentity(2);
    GrTransScale(2, even);
    EXPECT_EQ(GrTransGetTop(2)->flags, 2u);
}

// Level counts the pushes still open, depth is the entry in use. A pop of n levels returns to the
// depth marked by the nth push back, however many entries were used since. A pop-push does the
// same and marks that depth again, so with 1 the level stays at 2 while the two later multiplies
// are dropped.
TEST_F(GrTransTest, MarksAndPops) {
    const float r[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GrTransPush(2);
    GrTransMultiply(2, r[0], r[1], r[2]);
    const uint32_t pushedDepth = S(2).depth;
    GrTransPush(2);
    GrTransMultiply(2, r[0], r[1], r[2]);
    GrTransMultiply(2, r[0], r[1], r[2]);
    GrTransPopPush(2, 1);
    EXPECT_EQ(S(2).level, 2u);
    EXPECT_EQ(S(2).depth, pushedDepth);
    // Each multiply moves x by 1 and only the first one is left, so 1 rather than 3 shows that
    // both later ones are gone.
    EXPECT_EQ(GrTransGetTop(2)->m[0][3], 1.0f);
    GrTransPopPush(2, 0);  // a plain push
    EXPECT_EQ(S(2).level, 3u);
    EXPECT_EQ(S(2).depth, pushedDepth);
    GrTransPop(2, 3);
    EXPECT_EQ(S(2).level, 0u);
    EXPECT_EQ(S(2).depth, 0u);

    // A count of 0 is refused here although GrTransPopPush accepts it as a plain push. The other
    // calls ask for more levels than are open, or name the hidden stack.
    EXPECT_FATAL(GrTransPop(2, 0), nullptr);
    EXPECT_FATAL(GrTransPop(2, 1), nullptr);
    EXPECT_FATAL(GrTransPopPush(2, 2), nullptr);
    EXPECT_FATAL(GrTransPush(5), nullptr);
    // Starts at 1 because mark 0 belongs to level 0, which no push opens. The 29 pushes use up the
    // remaining marks.
    for (uint32_t i = 1; i < GrTransMarkCount; ++i) GrTransPush(3);
    EXPECT_EQ(S(3).level, 29u);
    EXPECT_FATAL(GrTransPush(3), nullptr);
    // Popping one level and pushing one would end on level 29 again, yet a full stack refuses it
    // just as it refuses a plain push.
    EXPECT_FATAL(GrTransPopPush(3, 1), nullptr);
}

// The skeleton's bone step is a parent push then a multiply, to the bit, on every stack
// it takes; the projection, unknown stacks and levels past the marks are refused.
TEST_F(GrTransTest, PushParentMultiplyIsAParentPushThenAMultiply) {
    // The negative zeros are deliberate test values: a shortcut that skips a term because it is
    // zero can turn -0.0f into 0.0f or the reverse, and the byte comparison below would notice.
    const float parent[3][4] = {{0, -1, 0, 2}, {1, 0, 0, -0.0f}, {0, 0, 2, 1}};
    const float rows[3][4] = {{0.6f, -0.8f, 0, -0.0f}, {0.8f, 0.6f, 0, 3}, {0, 0, 1, -0.0f}};
    for (uint32_t stack = 1; stack <= 4; ++stack) {
        for (uint32_t levels = 0; levels <= 2; ++levels) {
            SCOPED_TRACE("stack " + std::to_string(stack) + ", levels " + std::to_string(levels));
            const Vec3 up = {0, 0.5f, -0.0f};
            // Rebuilds the same two open levels before each of the two versions. The last
            // translate puts an entry above the second mark, so the current top differs from both
            // the parent and the base, and a wrong choice of levels shows in the result.
            auto setUp = [&] {
                GrTransRestart();
                GrTransPush(stack);
                GrTransMultiply(stack, parent[0], parent[1], parent[2]);
                GrTransPush(stack);
                GrTransTranslate(stack, &up);
            };
            setUp();
            GrTransPushParent(stack, levels);
            GrTransMultiply(stack, rows[0], rows[1], rows[2]);
            // The whole record is copied, since the next setUp restarts the stacks and the
            // reference would then show the new state.
            const GrTransStackRec expected = S(stack);
            setUp();
            const GrMatrix* top = GrTransPushParentMultiply(stack, levels, rows);
            // The returned pointer is the stack's own top, not a copy, which spares the caller a
            // GrTransGetTop.
            EXPECT_EQ(top, GrTransGetTop(stack));
            EXPECT_EQ(S(stack).level, expected.level);
            EXPECT_EQ(S(stack).depth, expected.depth);
            EXPECT_TRUE(SameMatrix(*top, expected.entries[expected.depth]));
        }
    }
    EXPECT_FATAL(GrTransPushParentMultiply(0, 0, rows), nullptr);
    EXPECT_FATAL(GrTransPushParentMultiply(5, 0, rows), nullptr);
    // After the restart the level is 0, so going back 2 levels would need marks that do not exist.
    GrTransRestart();
    EXPECT_FATAL(GrTransPushParentMultiply(2, 2, rows), nullptr);
}

// Runs 40 random walks of 12 steps over the operations that change or save stack 0 and compares
// after each step, so the trace names the round in which the two stacks part. The moves are
// rotations, translations, look-ats and the identity, with no scaling, which keeps the entries
// moderate and a tolerance of 1e-5 workable.
TEST_F(GrTransTest, HiddenStackStaysTheInverseOfStackZero) {
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        GrTransRestart();
        for (int step = 0; step < 12; ++step) {
            const Vec3 v = {unit(rng) * 3, unit(rng) * 3, unit(rng) * 3};
            switch (rng() % 8) {
                case 0: GrTransTranslate(0, &v); break;
                case 1: {
                    Vec3 axis;
                    // GrTransRotate refuses an axis that is not of unit length, so the random
                    // vector has to be normalised first.
                    Vec3Normalize(&axis, v);
                    GrTransRotate(0, &axis, unit(rng) * 3);
                    break;
                }
                case 2: {
                    const float a = unit(rng) * 3, c = std::cos(a), s = std::sin(a);
                    const float r0[4] = {c, -s, 0, v.x}, r1[4] = {s, c, 0, v.y}, r2[4] = {0, 0, 1, v.z};
                    GrTransMultiply(0, r0, r1, r2);
                    break;
                }
                case 3: {
                    // The target lies 1 away in x and 2 in z, so it never meets the eye and the
                    // view direction is never parallel to up.
                    const Vec3 eye = v, target = {v.x + 1, v.y + unit(rng), v.z + 2}, up = {0, 1, 0};
                    GrTransLookAt(0, &eye, &target, &up);
                    break;
                }
                case 4:
                    if (S(0).level < 20) GrTransPush(0);
                    break;
                case 5:
                    // A pop at level 0 is fatal, so the step does nothing there; the pop-push
                    // below has the same guard.
                    if (S(0).level) GrTransPop(0, 1);
                    break;
                case 6: GrTransLoadIdentity(0); break;
                case 7:
                    if (S(0).level) GrTransPopPush(0, 1);
                    break;
            }
            // Pushes and pops must reach the hidden stack too. If the depths drifted apart, a
            // later pop would pair stack 0 with the inverse of some other entry.
            EXPECT_EQ(S(5).depth, S(0).depth);
            EXPECT_EQ(S(5).level, S(0).level);
            ExpectHiddenIsInverse(1e-5f);
        }
    }
}

// Covers the calls that put scale or projection terms on stack 0, one at a time from a restart so
// that no flags carry over. The hidden entry must hold the true inverse and the same flags as the
// top: 6 is bits 2 and 4, 14 adds bit 8, and 22 is 6 with bit 16.
TEST_F(GrTransTest, HiddenInverseOfTheProjectionOperations) {
    const float rect[4] = {-2, -1, 3, 1.5f};
    const float outer[4] = {0, 0, 640, 480};
    // The two ratios in the note are the inner rectangle's share of outer: (420 - 100) / 640 = 0.5
    // and (350 - 50) / 480 = 0.625.
    const GrTransSubRectArgs sub = {{100, 50, 420, 350}, {3, -2}, {1, 1}, 0};  // b 0.5, d 0.625
    GrTransSubRectArgs subPerspective = sub;
    subPerspective.perspective = 1;
    const float scale[3] = {2, 3, 0.5f};
    const Vec3 s3 = {2, 0.5f, 4}, t3 = {1, -2, 3};
    struct Case {
        std::string name;
        std::function<void()> call;
        uint32_t flags;
    } cases[] = {
        {"frustum", [&] { GrTransFrustum(0, rect, 50); }, 14},
        {"ortho", [&] { GrTransOrtho(0, rect, 20); }, 22},
        {"perspective", [] { GrTransPerspective(0, 1.2f, 100); }, 6},
        {"sub-rectangle", [&] { GrTransSubRect(0, outer, &sub); }, 6},
        {"sub-rectangle in perspective form", [&] { GrTransSubRect(0, outer, &subPerspective); }, 14},
        {"scale", [&] { GrTransScale(0, scale); }, 6},
        {"scale and translate", [&] { GrTransScaleTranslate(0, &s3, &t3); }, 6},
        {"uniform scale", [] { GrTransScaleUniform(0, 4); }, 2},
        {"load", [] {
             // A loaded matrix brings its own flags, which are kept as given. Its determinant is
             // 0.5 x 0.75 x 0.01 = 0.00375, not zero, so an inverse exists; the 0.1 off the
             // diagonal shows that inverting the diagonal alone would not do.
             const GrMatrix m{{{0.5f, 0, 0.1f, 0}, {0, 0.75f, 0, 0}, {0, 0, 0.01f, 0}}, 14};
             GrTransLoad(0, &m);
         }, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrTransRestart();
        c.call();
        EXPECT_EQ(GrTransGetTop(0)->flags, c.flags);
        EXPECT_EQ(S(5).entries[S(5).depth].flags, c.flags);
        ExpectHiddenIsInverse(1e-5f);
    }
}

TEST_F(GrTransTest, PerspectiveTakesTheAspectOfTheDefaultDisplay) {
    HGrDevice device = Device();
    // A width or height of 0 must fall back to an aspect of 1 instead of dividing by zero or
    // giving a flat projection.
    struct Case {
        uint32_t width, height;
        float aspect;
    } cases[] = {{0, 0, 1.0f}, {0, 600, 1.0f}, {800, 600, 800.0f / 600.0f}, {1920, 1080, 1920.0f / 1080.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        GrDevSetModeValue(device, 0, GrDevValueWidth, c.width);
        GrDevSetModeValue(device, 0, GrDevValueHeight, c.height);
        // The size has to be in force before GrTransPerspective is called, because the aspect is
        // taken at that moment and goes into the matrix.
        GrDevSetMode(device, 0);
        GrTransRestart();
        const float fov = 1.0f, farDistance = 200.0f;
        GrTransPerspective(0, fov, farDistance);
        const GrMatrix* p = GrTransGetTop(0);
        EXPECT_NEAR(p->m[1][1] / p->m[0][0], c.aspect, 1e-5f);
        // The diagonal field: the far corner sits at tan(fov / 2) x far from the axis.
        const float g = std::tan(fov / 2) * farDistance / std::sqrt(c.aspect * c.aspect + 1);
        EXPECT_NEAR(p->m[1][1], 1.0f / g, 1e-6f);
        EXPECT_NEAR(p->m[2][2], 1.0f / farDistance, 1e-9f);
    }
}

// With the view on stack 1 and the projection on stack 0, the centre of the screen must lead back
// to points on the line of sight. Depth 1 gives the far distance: the third case looks along
// (-0.6, 0.8, 0) from (1, 2, 3), so the point is (-179, 242, 3).
TEST_F(GrTransTest, UnprojectAndPickRay) {
    const float farDistance = 300.0f;
    struct Case {
        Vec3 eye, target;
    } cases[] = {{{0, 0, 0}, {0, 0, 1}}, {{5, -3, 2}, {6, -3, 2}}, {{1, 2, 3}, {-2, 6, 3}}};
    for (const Case& c : cases) {
        GrTransRestart();
        GrTransPerspective(0, 1.0f, farDistance);
        const Vec3 up = {0, 0, 1};
        const Vec3 upY = {0, 1, 0};
        // Up must not be parallel to the view direction. The first case looks along z and takes y
        // as up; the other two stay at one z and can take z.
        const bool alongZ = c.target.z != c.eye.z;
        GrTransLookAt(1, &c.eye, &c.target, alongZ ? &upY : &up);
        Vec3 dir;
        Vec3Normalize(&dir, Vec3Sub(c.target, c.eye));
        Vec3 out;
        EXPECT_EQ(GrTransUnproject(&out, 1, 0, 0), &out);
        ExpectVecNear(out, {c.eye.x + dir.x * farDistance, c.eye.y + dir.y * farDistance, c.eye.z + dir.z * farDistance},
                  1e-3f);
        GrTransUnproject(&out, 0, 0, 0);
        // Depth 0 does not give the eye itself but a near distance of far / 1024, here about
        // 0.293.
        const float nearDistance = farDistance / 1024;
        ExpectVecNear(out, {c.eye.x + dir.x * nearDistance, c.eye.y + dir.y * nearDistance,
                         c.eye.z + dir.z * nearDistance},
                  1e-4f);
        GrTransPickRay(&out, 0, 0);
        ExpectVecNear(out, dir, 0.01f);
    }
}

// InvertPop replaces the top N by the inverse of N times the entry A saved by the push.
// Multiplying N by the result must therefore give A again, which is checked without an inverse
// computed by the test.
TEST_F(GrTransTest, InvertPopGivesTheInverseTimesTheSavedEntry) {
    const Vec3 t = {1, 2, 3};
    GrTransTranslate(2, &t);
    const GrMatrix a = *GrTransGetTop(2);
    GrTransPush(2);
    const Vec3 axis = {0, 1, 0}, s = {2, 2, 2};
    GrTransRotate(2, &axis, 0.7f);
    GrTransScaleTranslate(2, &s, &t);
    const GrMatrix n = *GrTransGetTop(2);
    // Read before the call, since the pop closes level 1. The result goes to the entry above this
    // mark, so the saved entry is not written over.
    const uint32_t mark = S(2).marks[1];
    GrTransInvertPop(2);
    EXPECT_EQ(S(2).level, 0u);
    EXPECT_EQ(S(2).depth, mark + 1);
    GrMatrix back;
    GrMatrixMultiply(&back, &n, GrTransGetTop(2));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.m[r][c], a.m[r][c], 1e-5f);
    }
    EXPECT_FATAL(GrTransInvertPop(2), nullptr);
}

// The second argument picks the direction, 0 through the matrix and 1 through its inverse, and the
// arrays are changed in place. Running both directions must therefore bring back the starting
// values.
TEST_F(GrTransTest, PointQueriesAndStrip) {
    const Vec3 axis = {0, 0, 1}, t = {4, 5, 6};
    GrTransRotate(2, &axis, 0.5f);
    GrTransScaleUniform(2, 3);
    GrTransTranslate(2, &t);
    Vec3 points[2] = {{1, 2, 3}, {-1, 0, 2}};
    const Vec3 original[2] = {points[0], points[1]};
    GrTransTransformPoints(2, 0, 2, points);
    ExpectVecNear(points[0], GrMatrixTransformPoint(GrTransGetTop(2), original[0]), 0.0f);
    GrTransTransformPoints(2, 1, 2, points);
    for (int i = 0; i < 2; ++i) ExpectVecNear(points[i], original[i], 1e-5f);
    Vec3 vectors[1] = {{1, 0, 0}};
    GrTransTransformVectors(2, 0, 1, vectors);
    // Vectors take the rotation and the scale but not the translation: a unit vector scaled by 3
    // has squared length 9.
    EXPECT_NEAR(Vec3LengthSquared(vectors[0]), 9.0f, 1e-4f);
    GrTransTransformVectors(2, 1, 1, vectors);
    ExpectVecNear(vectors[0], {1, 0, 0}, 1e-5f);

    // Strip changes the top in place above the mark and copies it at the mark.
    const uint32_t depth = S(2).depth;
    GrTransPush(2);
    GrTransStrip(2, 0x6);
    EXPECT_EQ(S(2).depth, depth + 1);
    // The diagonal is exactly 1, not cos(0.5) = 0.878, so mask 0x6 removes the rotation along with
    // the scale.
    ExpectVecNear({GrTransGetTop(2)->m[0][0], GrTransGetTop(2)->m[1][1], GrTransGetTop(2)->m[2][2]}, {1, 1, 1}, 0.0f);
    EXPECT_EQ(GrTransGetTop(2)->flags, 0u);
    GrTransStrip(2, 0x1);
    EXPECT_EQ(S(2).depth, depth + 1);
    EXPECT_EQ(GrTransGetTop(2)->m[0][3], 0.0f);
    GrTransPop(2, 1);
    EXPECT_EQ(S(2).depth, depth);
    // The translation is still there after the pop, so the strips worked on the copy and not on
    // the saved entry.
    EXPECT_NE(GrTransGetTop(2)->m[0][3], 0.0f);

    // Projection of stack 0's device form and its slopes.
    GrTransRestart();
    // The rectangle lies at the far distance: half a width of 2 at 100 gives the slope 0.02, and
    // half a height of 1 gives 0.01.
    const float rect[4] = {-2, -1, 2, 1};
    GrTransFrustum(0, rect, 100);
    float slopes[2];
    GrTransGetProjectionSlopes(slopes);
    EXPECT_NEAR(slopes[0], 2.0f / 100, 1e-6f);
    EXPECT_NEAR(slopes[1], 1.0f / 100, 1e-6f);
    float p[1][4] = {{2, 1, 100, 1}};  // the far top-right corner
    GrTransProjectPoints(1, p);
    // The projected points stay homogeneous, so the division by the fourth component is left to
    // the caller. The far corner then lands on 1 in x, y and depth.
    EXPECT_NEAR(p[0][0] / p[0][3], 1.0f, 1e-5f);
    EXPECT_NEAR(p[0][1] / p[0][3], 1.0f, 1e-5f);
    EXPECT_NEAR(p[0][2] / p[0][3], 1.0f, 1e-5f);
}

}  // namespace
