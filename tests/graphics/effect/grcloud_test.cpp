// Particle clouds: emission timing, pauses, curves and their tables, collision
// planes, the output's corners, texture coordinates, indices and sorting, and the
// file values that are refused.
#include "graphics/effect/grcloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <random>

#include "graphics/effect/grcloud_internal.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/fakematerial.h"
#include "graphics/model/grmodel.h"
#include "graphics/support/stacktest.h"
#include "graphics/xform/grtrans.h"
#include "support/loglines.h"

namespace {

// Shared neutral arguments: with these, an emitter adds no velocity, spread or offset of its own,
// so a test can predict positions by hand.
constexpr float kZero3[3] = {0, 0, 0};
constexpr float kZero2[2] = {0, 0};
// Both ends of the mass range are 1, so every particle gets the same mass. A lower end of 0 would
// be refused.
constexpr float kMass[2] = {1, 1};

// OutputVertices writes into this as raw memory in the GrCloudFormat layout, so the order and size
// of the fields must match that format: position, colour, texture coordinates, 24 bytes in all.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// One drawn cloud. The index list stays empty for clouds drawn as single triangles.
struct Out {
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
};

class GrCloudTest : public GrStackTest {
protected:
    void SetUp() override {
        GrStackTest::SetUp();
        // Reseeding before each test makes its random draws independent of which tests ran
        // earlier.
        GrFxRandSeed(80);
        // Slot 2 holds the transform that capturing an emitter reads, so each test starts with its
        // emitters at the origin.
        GrTransLoadIdentity(2);
    }
    void TearDown() override {
        // Tests leave their clouds open and rely on this loop; a test that closed one itself would
        // have it closed twice.
        for (HGrCloud h : handles) HandleClose(h);
        GrStackTest::TearDown();
    }
    // Equal life ends give every particle the same lifetime. Flags 1 draws quads and 0 draws
    // triangles. A refused cloud comes back null and is not recorded for closing.
    HGrCloud Make(uint32_t flags = 1, float life0 = 2, float life1 = 2, const float* gravity = kZero3) {
        const float life[2] = {life0, life1};
        HGrCloud h = GrCloudCreate(0, 1, kZero3, gravity, 0, life, 0, nullptr, flags);
        if (h) handles.push_back(h);
        return h;
    }
    // A point emitter (ring of radius 0) with a base velocity.
    static int32_t Emitter(HGrCloud h, float interval, const float* velocity = kZero3, uint32_t shape = GrCloudRing,
                           const float* shapeRange = kZero2, const float* spread = kZero2) {
        // Returns the index of the new emitter, 0 for the first, or -1 if a value was refused.
        // Tests assert on it because without an emitter the later checks would fail for the wrong
        // reason.
        return GrCloudAddEmitter(h, shape, interval, shapeRange, velocity, kZero2, kZero2, spread, kMass);
    }
    // Advances the cloud with emission switched on. The four flags are enough because no test adds
    // more than three emitters; tests that must stop births call GrCloudUpdate themselves with a
    // flag of 0.
    static uint32_t Update(HGrCloud h, float dt) {
        const uint32_t on[4] = {1, 1, 1, 1};
        return GrCloudUpdate(h, dt, 4, on);
    }
    static CGrCloud* C(HGrCloud h) { return GrCloudFromHandle(h); }
    // Draws the cloud into buffers sized exactly from its own counts. A null view means identity,
    // so the camera's axes are world x and y and corner offsets can be read straight from the
    // vertices. Some draw flags also reorder the stored particles, so drawing is not read-only.
    static Out Draw(HGrCloud h, uint32_t drawFlags = 0, const GrMatrix* view = nullptr) {
        CGrCloud* c = C(h);
        GrMatrix world, identity;
        GrMatrixIdentity(&world);
        GrMatrixIdentity(&identity);
        Out o;
        o.v.resize(c->VertexCount());
        o.i.resize(c->IndexCount());
        // Starts at 0 so that the check below proves OutputVertices set it.
        uint32_t transformed = 0;
        c->OutputVertices(c->VertexCount(), o.v.data(), GrCloudFormat, c->IndexCount(), o.i.data(),
                          view ? view : &identity, &world, &transformed, drawFlags);
        EXPECT_EQ(transformed, 1u);
        return o;
    }
    // Holds the clouds TearDown must close: those from Make and those the random test creates
    // directly.
    std::vector<HGrCloud> handles;
};

TEST_F(GrCloudTest, FirstUpdateEmitsAtOnceAndZeroDtChangesNothing) {
    HGrCloud h = Make();
    GrTransLoadIdentity(2);
    const Vec3 at{3, 4, 5};
    GrTransTranslate(2, &at);
    const float velocity[3] = {1, 0, 0};
    ASSERT_EQ(Emitter(h, 0.5f, velocity), 0);
    // The capture reads slot 2 as it stands now, so it has to follow the translation to (3, 4, 5).
    GrCloudCaptureEmitterTransform(h, 0);
    EXPECT_NE(Update(h, 0.1f), 0u);
    // Born at s = 0 (the previous position), aged the whole frame, moved by it.
    ASSERT_EQ(C(h)->particles.Count(), 1u);
    // A copy, not a reference: the particle is compared with it after the next update.
    const GrCloudParticle p = C(h)->particles[0];
    EXPECT_FLOAT_EQ(p.age, 0.1f);
    // Start 3 plus velocity 1 times 0.1 s gives 3.1.
    EXPECT_FLOAT_EQ(p.position.x, 3.1f);
    EXPECT_FLOAT_EQ(p.position.y, 4);
    EXPECT_FLOAT_EQ(p.position.z, 5);

    const GrBound bound = C(h)->bound;
    const float accumulator = C(h)->emitters[0]->accumulator;
    EXPECT_NE(Update(h, 0), 0u);
    // Bytes are compared rather than values with a tolerance, so even a rounding difference from a
    // zero step would fail.
    EXPECT_EQ(std::memcmp(&C(h)->bound, &bound, sizeof bound), 0);
    EXPECT_EQ(std::memcmp(&C(h)->particles[0], &p, sizeof p), 0);
    EXPECT_EQ(C(h)->emitters[0]->accumulator, accumulator);
    // The next particle waits for the interval.
    Update(h, 0.3f);
    // 0.1 + 0.3 = 0.4 s have passed since the first birth, short of the 0.5 s interval. The next
    // 0.1 s reaches it.
    EXPECT_EQ(C(h)->particles.Count(), 1u);
    Update(h, 0.1f);
    EXPECT_EQ(C(h)->particles.Count(), 2u);
}

TEST_F(GrCloudTest, LongPauseEmitsOnlyParticlesThatCanStillLive) {
    HGrCloud h = Make(1, 1, 1);
    ASSERT_EQ(Emitter(h, 0.1f), 0);
    Update(h, 1000);
    // About a lifetime's worth (1 s / 0.1 s), not ten thousand.
    const uint32_t n = C(h)->particles.Count();
    // The range of 9 to 11 leaves room for rounding at either end of the lifetime.
    EXPECT_GE(n, 9u);
    EXPECT_LE(n, 11u);
    for (const GrCloudParticle& p : C(h)->particles) EXPECT_LE(p.age, p.lifetime);
    // Births are 0.1 s apart and life is 1 s, so the youngest particle has about 0.9 s or more
    // left. The returned time must reflect that, and is 0 once no particle remains.
    EXPECT_GT(GrCloudStopEmitters(h), 0.8f);
    EXPECT_EQ(C(h)->emitters.Count(), 0u);
    // With the emitters gone, 2 s outlasts every 1 s life and nothing replaces the dead.
    Update(h, 2);
    EXPECT_EQ(C(h)->particles.Count(), 0u);
    EXPECT_EQ(GrCloudStopEmitters(h), 0.0f);
}

TEST_F(GrCloudTest, CurvesBuildTheirTables) {
    const float times[2] = {0, 2};
    const uint32_t colours[2] = {0xFF000000u, 0xFFFFFFFFu};
    const float sizes[2] = {1, 3};
    // Colour then size: a colour table of another length becomes copies of its first
    // colour (one of the same length is already sampled at the same ages).
    HGrCloud a = Make(1, 1, 2);
    ASSERT_EQ(GrCloudSetColorCurve(a, 1, times, colours), 0);
    ASSERT_EQ(C(a)->colours.Count(), 1u);
    ASSERT_EQ(GrCloudSetSizeCurve(a, 2, times, sizes), 0);
    ASSERT_EQ(C(a)->colours.Count(), 121u);  // floor(2 * 60) + 1
    for (uint32_t c : C(a)->colours) EXPECT_EQ(c, 0xFF000000u);
    // The curve also replaces the size of 1 given at creation; 3 is both its last and its largest
    // key.
    EXPECT_EQ(C(a)->defaultSize, 3.0f);
    // At 60 entries per second, entry 60 is age 1 s, halfway between the keys 1 and 3.
    EXPECT_FLOAT_EQ(C(a)->sizes[60], 2.0f);
    EXPECT_FLOAT_EQ(C(a)->rate, 60.0f);
    // Size then colour keeps both.
    HGrCloud b = Make(1, 1, 2);
    ASSERT_EQ(GrCloudSetSizeCurve(b, 2, times, sizes), 0);
    ASSERT_EQ(GrCloudSetColorCurve(b, 2, times, colours), 0);
    EXPECT_EQ(C(b)->colours[0], 0xFF000000u);
    EXPECT_EQ(C(b)->colours[120], 0xFFFFFFFFu);
    // Halfway from 0 to 255 is 127.5, cut to 127 (0x7F). Alpha is 0xFF in both keys and stays
    // there.
    EXPECT_EQ(C(b)->colours[60], 0xFF7F7F7Fu);
    // A long life caps the tables at 256.
    HGrCloud c = Make(1, 10, 10);
    ASSERT_EQ(GrCloudSetSizeCurve(c, 2, times, sizes), 0);
    // 10 s at 60 entries per second would need 601 entries.
    EXPECT_EQ(C(c)->sizes.Count(), 256u);
    // One size key: no table, that size.
    ASSERT_EQ(GrCloudSetSizeCurve(c, 1, times, sizes + 1), 0);
    EXPECT_EQ(C(c)->sizes.Count(), 0u);
    EXPECT_EQ(C(c)->defaultSize, 3.0f);
}

TEST_F(GrCloudTest, OneColourKeyColoursEveryParticle) {
    HGrCloud h = Make(1, 5, 5);
    // The key sits at age 1 s, yet younger particles must take its colour too.
    const float t = 1;
    const uint32_t colour = 0x80402010u;
    ASSERT_EQ(GrCloudSetColorCurve(h, 1, &t, &colour), 0);
    ASSERT_EQ(Emitter(h, 0.25f), 0);
    // Eight steps make 2.4 s, well inside the 5 s life, so no particle has died by the time of
    // drawing.
    for (int i = 0; i < 8; ++i) Update(h, 0.3f);
    ASSERT_GT(C(h)->particles.Count(), 4u);
    for (const Vertex& v : Draw(h).v) EXPECT_EQ(v.colour, colour);
    // Halved under 0x2000.
    for (const Vertex& v : Draw(h, 0x2000).v) EXPECT_EQ(v.colour, 0x40201008u);
}

TEST_F(GrCloudTest, KillAndStickPlanes) {
    const float down[3] = {0, 0, -10};
    const float plane[1][4] = {{0, 0, 1, 1}};  // front where z > -1
    struct Case {
        uint32_t mode;
        bool survives;
    } cases[] = {{GrCloudKill, false}, {GrCloudStick, true}};
    for (const Case& k : cases) {
        HGrCloud h = Make(1, 5, 5);
        // With no loss, a stuck particle's zero velocity must come from the stick mode itself.
        const float loss = 0;
        ASSERT_EQ(GrCloudSetCollisionPlanes(h, 1, plane, &k.mode, &loss), 0);
        // An interval of 4 s yields just one particle within the test.
        ASSERT_EQ(Emitter(h, 4, down), 0);
        Update(h, 0.05f);  // z = -0.5: in front still
        ASSERT_EQ(C(h)->particles.Count(), 1u) << k.mode;
        const uint32_t off[1] = {0};
        // Without the plane the particle would go from -0.5 to -1.5. Emission is off, so the count
        // below can only concern that one particle.
        GrCloudUpdate(h, 0.1f, 1, off);  // crosses z = -1 in this update
        ASSERT_EQ(C(h)->particles.Count(), k.survives ? 1u : 0u) << k.mode;
        if (!k.survives) continue;
        const GrCloudParticle& p = C(h)->particles[0];
        EXPECT_FLOAT_EQ(p.position.z, -1);
        for (const Vec3& v : {p.velocity, p.acceleration}) EXPECT_EQ(Vec3LengthSquared(v), 0.0f);
        // At its old speed it would travel 5 units here, so staying at -1 shows that it remains
        // stuck in later updates.
        GrCloudUpdate(h, 0.5f, 1, off);
        EXPECT_FLOAT_EQ(C(h)->particles[0].position.z, -1);
    }
}

TEST_F(GrCloudTest, BouncePlaneReflects) {
    const float down[3] = {0, 0, -10};
    const float plane[1][4] = {{0, 0, 1, 1}};
    const uint32_t mode = GrCloudBounce;
    const float loss = 0.5f;
    HGrCloud h = Make(1, 5, 5);
    ASSERT_EQ(GrCloudSetCollisionPlanes(h, 1, plane, &mode, &loss), 0);
    ASSERT_EQ(Emitter(h, 4, down), 0);
    Update(h, 0.05f);
    const uint32_t off[1] = {0};
    GrCloudUpdate(h, 0.1f, 1, off);
    const GrCloudParticle& p = C(h)->particles[0];
    // -10 turns into 10 at the plane, and a loss of 0.5 leaves 5.
    EXPECT_FLOAT_EQ(p.velocity.z, 5);  // reflected, half lost
    EXPECT_GT(p.position.z, -1);
}

TEST_F(GrCloudTest, OutputCornersUvsAndIndices) {
    // Flags 2 act as 3: flat quads.
    HGrCloud flat = Make(2);
    EXPECT_EQ(C(flat)->flags, 3u);
    HGrCloud tri = Make(0);
    HGrCloud quad = Make(1);
    for (HGrCloud h : {flat, tri, quad}) {
        ASSERT_EQ(Emitter(h, 0.25f), 0);
        // At an interval of 0.25 s, births fall at 0, 0.25 and 0.5 s.
        Update(h, 0.6f);  // three particles
        ASSERT_EQ(C(h)->particles.Count(), 3u);
    }
    const Out t = Draw(tri);
    ASSERT_EQ(t.v.size(), 9u);
    EXPECT_TRUE(t.i.empty());
    // The triangle encloses the whole texture square. At v = 0 it is exactly as wide as u from 0
    // to 1, and at v = 1 it runs from -0.5 to 1.5, so the square lands where a quad of the same
    // size would be.
    const float uv[3][2] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
    const float xy[3][2] = {{0, 1.5f}, {1, -0.5f}, {-1, -0.5f}};  // size 1, identity view
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(t.v[k].u, uv[k][0]);
        EXPECT_EQ(t.v[k].v, uv[k][1]);
        EXPECT_NEAR(t.v[k].x - C(tri)->particles[0].position.x, xy[k][0], 1e-2f);
        EXPECT_NEAR(t.v[k].y - C(tri)->particles[0].position.y, xy[k][1], 1e-2f);
    }
    const Out q = Draw(quad);
    ASSERT_EQ(q.v.size(), 12u);
    // Each quad is two triangles, 0 1 3 and 3 1 2, and the next quad adds 4 to every index.
    const std::vector<uint16_t> expected = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6, 8, 9, 11, 11, 9, 10};
    EXPECT_EQ(q.i, expected);
    const float quadUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(q.v[k].u, quadUv[k][0]);
        EXPECT_EQ(q.v[k].v, quadUv[k][1]);
    }
    // Corner 0 is the upper left, half the size of 1 away from the centre on each axis.
    EXPECT_NEAR(q.v[0].x - C(quad)->particles[0].position.x, -0.5f, 1e-2f);
    EXPECT_NEAR(q.v[0].y - C(quad)->particles[0].position.y, 0.5f, 1e-2f);
    // Flat quads: corners on the ring, a quarter turn apart, in the x-y plane.
    const Out f = Draw(flat);
    const GrCloudParticle& p = C(flat)->particles[0];
    for (uint32_t k = 0; k < 4; ++k) {
        // The table is a circle of 16 steps, so 4 steps make the quarter turn and the modulo wraps
        // a start near the end. At size 1 the entries serve as offsets unscaled.
        const Vec3 ring = GrCloudRingTable()[(p.orientation + 4 * k) % 16];
        EXPECT_NEAR(f.v[k].x - p.position.x, ring.x, 1e-2f);
        EXPECT_NEAR(f.v[k].y - p.position.y, ring.y, 1e-2f);
        EXPECT_EQ(f.v[k].z, p.position.z);
    }
}

TEST_F(GrCloudTest, TextureAnimationPicksFrames) {
    HGrCloud h = Make(0, 5, 5);
    ASSERT_EQ(GrCloudSetTextureAnim(h, 4, 2, 1, 3, 10), 0);
    // The cloud was made as triangles; setting an animation switches it to quads, whose corners
    // can match a cell exactly.
    EXPECT_EQ(C(h)->flags & GrCloudQuads, GrCloudQuads);
    ASSERT_EQ(Emitter(h, 4), 0);
    Update(h, 0.1f);  // age 0.1: frame (1 + 1) mod 3 = 2, cell 3
    const Out o = Draw(h);
    // Cell 3 in a sheet of 4 by 2 is the last of the first row: u from 0.75 to 1 and v from 0 to
    // 0.5. Corners 0 and 2 are opposite, so they give both ends.
    EXPECT_FLOAT_EQ(o.v[0].u, 0.75f);
    EXPECT_FLOAT_EQ(o.v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(o.v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(o.v[2].v, 0.5f);
}

TEST_F(GrCloudTest, SortingPutsFarParticlesFirst) {
    HGrCloud h = Make(1, 5, 5);
    const float range[2] = {0, 20};
    ASSERT_EQ(Emitter(h, 0.01f, kZero3, GrCloudBall, range), 0);
    Update(h, 0.5f);
    ASSERT_GT(C(h)->particles.Count(), 20u);
    // The output is dropped: sorting reorders the cloud's own particle array, which the loop then
    // reads.
    Draw(h, 0x40000);
    // Key: the view's third row (identity: z); largest first.
    for (uint32_t i = 1; i < C(h)->particles.Count(); ++i)
        EXPECT_GE(C(h)->particles[i - 1].position.z, C(h)->particles[i].position.z);
}

TEST_F(GrCloudTest, SameSeedSameBytes) {
    // Each run reseeds and builds a new cloud, so nothing but the seed links the two results.
    auto run = [this] {
        GrFxRandSeed(7);
        HGrCloud h = Make(2, 1, 3);
        const float spread[2] = {0, 4}, ring[2] = {1, 2}, up[3] = {0, 0, 5};
        Emitter(h, 0.05f, up, GrCloudRing, ring, spread);
        Emitter(h, 0.07f, up, GrCloudRectangle, ring, spread);
        for (int i = 0; i < 10; ++i) Update(h, 0.1f);
        const Out o = Draw(h, 0x20000);
        // Vertex has six 4-byte fields and no padding, so comparing raw bytes reads no undefined
        // gaps.
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(o.v.data()),
                                   reinterpret_cast<const uint8_t*>(o.v.data() + o.v.size()));
        return bytes;
    };
    const std::vector<uint8_t> a = run(), b = run();
    // Two empty runs would compare equal and prove nothing.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST_F(GrCloudTest, BoundFollowsParticlesAndEmptiesWhenHuge) {
    HGrCloud h = Make(1, 5, 5);
    const float fast[3] = {1e8f, 0, 0};
    ASSERT_EQ(Emitter(h, 4), 0);
    Update(h, 0.1f);
    // There is only one particle, so this radius cannot come from the distance between particles.
    EXPECT_GT(C(h)->bound.radius, 0.0f);
    HGrCloud far = Make(1, 5, 5);
    ASSERT_EQ(Emitter(far, 4, fast), 0);
    // 1e8 units per second for 0.1 s puts the particle 1e7 units out, where the bound is given up
    // and its radius is 0.
    Update(far, 0.1f);
    EXPECT_EQ(C(far)->bound.radius, 0.0f);
}

// A model-surface emitter places its particles on the source part's vertices,
// offset (by a ball vector of the range) to the side the vertex normal points to.
TEST_F(GrCloudTest, ModelSurfaceEmitterUsesThePartsVertices) {
    FakeMaterials materials;
    // Each row is a position followed by its normal. The vertices lie far apart compared with the
    // offset range, so the nearest one is clearly the source.
    float vertices[3][6] = {{10, 0, 0, 0, 0, 1}, {0, 10, 0, 0, 0, 1}, {0, 0, 10, 0, 0, 1}};
    uint16_t indices[3] = {0, 1, 2};
    HGrGeoset g = GrGeosetCreate(3, 0x5, vertices, 3, indices, 0);
    HGrMaterial material = materials.Make();
    HGrModel model = GrModelCreate(1, &g, &material, nullptr, nullptr);
    HandleClose(g);
    HGrCloud h = Make(1, 5, 5);
    const float range[2] = {0, 0.5f};
    ASSERT_EQ(Emitter(h, 0.01f, kZero3, GrCloudModelSurface, range), 0);
    const uint32_t part = 0;
    GrCloudSetEmitterSource(h, 0, model, 1, &part);
    HandleClose(model);  // the cloud holds its own reference
    GrCloudSetEmitterSource(h, 7, nullptr, 1, &part);  // past the emitters: ignored
    Update(h, 0.2f);
    ASSERT_GT(C(h)->particles.Count(), 10u);
    for (const GrCloudParticle& p : C(h)->particles) {
        float best = 1e9f;
        for (const auto& v : vertices) best = std::min(best, Vec3LengthSquared(Vec3Sub(p.position, {v[0], v[1], v[2]})));
        // The largest offset is 0.5 and the distances are squared, hence 0.25 plus a little for
        // rounding.
        EXPECT_LE(best, 0.25f + 1e-4f);
        EXPECT_GE(p.position.z, 0.0f);  // normal (0, 0, 1): never below its vertex plane
    }
    GrCloudStopEmitters(h);  // releases the model
}

// Random definitions and updates, as model files could give them: refused or run
// with counts that match the output, never a fatal check.
TEST_F(GrCloudTest, RandomDefinitionsStayConsistent) {
    std::mt19937 rng(80);
    // Draws a value from lo to hi in 10001 even steps, both ends included, so the limits
    // themselves get tested.
    auto f = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 10001) / 10000.0f; };
    for (int round = 0; round < 300; ++round) {
        GrFxRandSeed(rng());
        // The ends may be negative or in reverse order, so creation is allowed to fail and the
        // round is then skipped.
        const float life[2] = {f(-0.5f, 2), f(-0.5f, 4)};
        const float force[3] = {f(-5, 5), f(-5, 5), f(-5, 5)}, gravity[3] = {0, 0, f(-20, 0)};
        HGrCloud h = GrCloudCreate(0, f(0, 3), force, gravity, f(0, 2), life, 0, nullptr, rng() % 4);
        if (!h) continue;
        handles.push_back(h);
        for (int e = int(rng() % 4); e > 0; --e) {
            const float shape[2] = {f(0, 2), f(0, 3)}, v[3] = {f(-3, 3), f(-3, 3), f(-3, 3)};
            const float inherit[2] = {f(0, 1), f(0, 2)}, radial[2] = {f(-1, 1), f(-1, 2)};
            const float spread[2] = {f(0, 1), f(0, 2)}, mass[2] = {f(-0.2f, 1), f(0, 2)};
            // The result is ignored on purpose: shape 5, an interval of 0 or less or a bad mass is
            // refused, and the cloud must go on working with the emitters it has.
            GrCloudAddEmitter(h, rng() % 6, f(-0.01f, 0.3f), shape, v, inherit, radial, spread, mass);
        }
        const float planes[2][4] = {{0, 0, 1, f(0, 3)}, {1, 0, 0, f(0, 3)}};
        // Only the first mode can reach 4, a refused value, so both accepted and refused plane
        // sets occur.
        const uint32_t modes[2] = {uint32_t(rng() % 5), uint32_t(rng() % 4)};
        const float losses[2] = {f(0, 1), f(0, 1)};
        GrCloudSetCollisionPlanes(h, 2, planes, modes, losses);
        // The second and third times can come out of order, and the key counts below run from 0 to
        // 3.
        const float times[3] = {0, f(0, 2), f(1, 3)}, sizes[3] = {f(0, 2), f(0, 2), f(0, 2)};
        const uint32_t colours[3] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
        GrCloudSetSizeCurve(h, rng() % 4, times, sizes);
        GrCloudSetColorCurve(h, rng() % 4, times, colours);
        if (rng() % 3 == 0) GrCloudSetTextureAnim(h, rng() % 4, rng() % 3, rng() % 5, rng() % 5, f(0, 30));
        for (int u = 0; u < 20; ++u) {
            const Vec3 move{f(-5, 5), f(-5, 5), f(-5, 5)};
            GrTransTranslate(2, &move);
            GrCloudCaptureEmitterTransform(h, 0);
            // About one update in seven may be a pause of up to 50 s, mixing long gaps with
            // ordinary frames.
            Update(h, rng() % 7 == 0 ? f(0, 50) : f(0, 0.1f));
            const uint32_t drawFlags = (rng() % 2 ? 0x20000 : 0) | (rng() % 2 ? 0x2000 : 0);
            const Out o = Draw(h, drawFlags);
            // Draw sized its buffer before the output ran, so this shows that drawing left the
            // vertex count unchanged.
            ASSERT_EQ(o.v.size(), C(h)->VertexCount());
        }
        if (rng() % 2) GrCloudStopEmitters(h);
    }
}

TEST_F(GrCloudTest, FileValuesThatWouldBreakTheCloudAreRefused) {
    // Created before the first refusal so that every message is caught and can be counted at the
    // end.
    LogLines log(2);
    const float badLife[2] = {0, 1};
    EXPECT_EQ(GrCloudCreate(0, 1, kZero3, kZero3, 0, badLife, 0, nullptr, 1), nullptr);
    HGrCloud h = Make();
    const float badMass[2] = {0, 1}, reversed[2] = {2, 1};
    EXPECT_EQ(GrCloudAddEmitter(h, GrCloudRing, 0, kZero2, kZero3, kZero2, kZero2, kZero2, kMass), -1);
    EXPECT_EQ(GrCloudAddEmitter(h, GrCloudRing, 1, kZero2, kZero3, kZero2, kZero2, kZero2, badMass), -1);
    EXPECT_EQ(GrCloudAddEmitter(h, 5, 1, kZero2, kZero3, kZero2, kZero2, kZero2, kMass), -1);
    EXPECT_EQ(GrCloudAddEmitter(h, GrCloudBall, 1, reversed, kZero3, kZero2, kZero2, kZero2, kMass), -1);
    // Life 2 s: an interval that would keep more than 16384 particles alive.
    EXPECT_EQ(GrCloudAddEmitter(h, GrCloudBall, 1e-5f, kZero2, kZero3, kZero2, kZero2, kZero2, kMass), -1);
    const float plane[1][4] = {{0, 0, 1, 0}};
    const uint32_t badMode = 4;
    const float loss = 0;
    EXPECT_EQ(GrCloudSetCollisionPlanes(h, 1, plane, &badMode, &loss), -1);
    // No columns here, and no frames in the next call; either count must be at least 1.
    EXPECT_EQ(GrCloudSetTextureAnim(h, 0, 1, 0, 1, 1), -1);
    EXPECT_EQ(GrCloudSetTextureAnim(h, 1, 1, 0, 0, 1), -1);
    EXPECT_EQ(GrCloudSetColorCurve(h, 0, nullptr, nullptr), -1);
    // A refused emitter leaves nothing behind in the cloud.
    EXPECT_EQ(C(h)->emitters.Count(), 0u);
    // One line for each refusal: the cloud, five emitters, the planes, two animations and the
    // colour curve make ten.
    EXPECT_EQ(log.Take().size(), 10u);
}

}  // namespace
