// The collision derivation of the props bloat: model outlines placed, rounded,
// renumbered and simplified, seen through the bloated data's path source, plane
// owners and radius fields.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "path/props/propcoll.h"
#include "path/props/props.h"
#include "path/propwriter.h"
#include "support/loglines.h"

namespace {

using propw::CollVertex;

// Runs placed models through the props bloat and checks the collision data that comes out. PcRun
// writes the placements, bloats them, reads the radii straight from the bytes, then imports those
// bytes to fetch points, portal lines and plane owners. The table cases pair such a run with a
// check of its PcResult, while the last test calls the simplifier directly. The models are built
// once and shared.
const MapRect kPcRect{-12288, -12288, 12288, 12288};

// When ok is false the vectors stay empty. Lines holds four floats per ground portal, the x, y of
// both ends; radii has one entry per placement.
struct PcResult {
    bool ok = false;
    std::vector<PathSourcePoint> points;
    std::vector<float> lines;
    std::vector<uint16_t> owners;
    std::vector<float> radii;
};

// Copied by bytes because the field need not be aligned: the first radius sits at offset 12 + 42 =
// 54.
float PcF(const uint8_t* at) {
    float f;
    std::memcpy(&f, at, 4);
    return f;
}

PcResult PcRun(const std::vector<std::u16string>& models, const propw::Stripped& s) {
    PcResult r;
    const std::u16string deps = propw::Deps(models);
    const propw::Bytes source = propw::WriteStripped(s);
    TArray<uint8_t> out;
    r.ok = PrBloat(source.data(), uint32_t(source.size()), deps.c_str(), nullptr, &out);
    if (!r.ok) return r;
    // Records start after 12 bytes. Each has 48 fixed bytes, with the radius at 42 and the number
    // of offsets at 47, then 8 bytes per offset. Three offsets make a record of 72 bytes, so the
    // next one starts at 84.
    size_t at = 12;
    for (size_t i = 0; i < s.placements.size(); ++i) {
        r.radii.push_back(PcF(out.Data() + at + 42));
        at += 48 + 8 * out[uint32_t(at + 47)];
    }
    PropsComponent* props = PrImport(kPcRect, out.Data(), out.Count(), deps.c_str(), 1);
    // An ASSERT cannot be used in a function that returns a value, hence the check and the early
    // return.
    EXPECT_NE(props, nullptr);
    if (!props) return r;
    TArray<PathSourcePoint> points;
    TArray<float> lines;
    PrGetPathSource(props, &points, &lines);
    r.points.assign(points.begin(), points.end());
    r.lines.assign(lines.begin(), lines.end());
    uint32_t count = 0;
    const uint16_t* owners = PrGetPlaneOwners(props, &count);
    // Copied out before PrDestroy, since the pointer was obtained from the component.
    r.owners.assign(owners, owners + count);
    PrDestroy(props);
    return r;
}

// The model number is an index into the list given to PcRun, so the same number can mean another
// model in another case.
propw::SourcePlacement PcAt(uint16_t model, float x, float y, uint8_t flags = 0) {
    propw::SourcePlacement p;
    p.model = model, p.x = x, p.y = y, p.flags = flags;
    return p;
}

// Keeps the points' order, so checks can compare whole outlines; plane 0 is the ground.
std::vector<std::pair<float, float>> PcXY(const PcResult& r, uint32_t plane) {
    std::vector<std::pair<float, float>> xy;
    for (const PathSourcePoint& p : r.points)
        if (p.plane == plane) xy.push_back({p.x, p.y});
    return xy;
}

// Models of the table, made once for the run.
struct PcModels {
    std::u16string ground, deck, planes13, line, lineBroken, roundSeed, roundBreak, groundPortal, radii;
    PcModels() {
        // Vertex fields are plane, flags, portal number, an unused 0 here, then x, y, z. Flag 2
        // ends a polyline.
        ground = propw::ArchiveModel({{0, 0, 0, 0, -50, -50, 0},
                                      {0, 0, 0, 0, 50, -50, 0},
                                      {0, 0, 0, 0, 50, 50, 0},
                                      {0, 2, 0, 0, -50, 50, 0}});
        // Walk plane 1 with two portals down to the ground.
        deck = propw::ArchiveModel({{1, 0x08, 1, 0, -40, -40, -20},
                                    {1, 0, 0, 0, 40, -40, -20},
                                    {1, 0x10, 2, 0, 40, 40, -20},
                                    {1, 2, 0, 0, -40, 40, -20}},
                                   {{0, 60.0f}});
        // Local plane 2 is left out on purpose, to show that the gap still takes a number.
        planes13 = propw::ArchiveModel({{1, 0, 0, 0, -10, -10, -5},
                                        {1, 2, 0, 0, 10, -10, -5},
                                        {3, 0, 0, 0, -10, 10, -30},
                                        {3, 2, 0, 0, 10, 10, -30}});
        // The middle point is 1.5 off the line between the ends, within the simplifier's
        // tolerance; the next model differs only in ending a polyline there.
        line = propw::ArchiveModel({{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 50, 1.5f, 0}, {0, 2, 0, 0, 100, 0, 0}});
        lineBroken = propw::ArchiveModel({{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 50, 1.5f, 0}, {0, 2, 0, 0, 100, 0, 0}});
        // The second point carries the seed flag, which does not save it from being dropped when
        // it rounds onto the first.
        roundSeed = propw::ArchiveModel({{0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0.3f, 0, 0}, {0, 2, 0, 0, 30, 40, 0}});
        roundBreak = propw::ArchiveModel({{0, 2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0.3f, 0, 0}, {0, 2, 0, 0, 30, 40, 0}});
        // A portal on the ground from the first point to the second; the last is flagged too.
        groundPortal = propw::ArchiveModel({{0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 100, 0, 0}, {0, 2, 2, 0, 100, 100, 0}});
        // Has no entry of kind 0, so the radius must come from the last entry, 7.
        radii = propw::ArchiveModel({{0, 2, 0, 0, 1, 1, 0}}, {{1, 5.0f}, {2, 7.0f}});
    }
};
const PcModels& PcM() {
    // Built on first use and never deleted, so the models last for the whole run.
    static const PcModels* m = new PcModels;
    return *m;
}

// Run and check are kept as functions so that the work happens inside the loop, under the trace
// that names the case.
struct PcCase {
    const char* name;
    std::function<PcResult()> run;
    std::function<void(const PcResult&)> check;
};

TEST(PropCollision, TheCasesOfTheDerivation) {
    const PcModels& m = PcM();
    const std::vector<PcCase> cases = {
        {"ground outline only: ground points, no plane",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 1000, 2000)};
             return PcRun({m.ground}, s);
         },
         [](const PcResult& r) {
             // Points are scaled, moved and rounded to whole units: 1000 - 50 * 1.0039063 is
             // 949.8, which becomes 950.
             EXPECT_EQ(PcXY(r, 0), (std::vector<std::pair<float, float>>{
                                       {950, 1950}, {1050, 1950}, {1050, 2050}, {950, 2050}}));
             EXPECT_EQ(r.points.size(), 4u);
             EXPECT_EQ(r.points.back().flags, 2u);
             EXPECT_TRUE(r.owners.empty());
         }},
        {"local planes 1 and 3 take three numbers, the middle one owned too",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 0, 0), PcAt(1, 500, 0), PcAt(1, 900, 0)};
             return PcRun({m.ground, m.planes13}, s);
         },
         [](const PcResult& r) {
             // Indexed by plane number, with entry 0 for the ground. Placement 1 holds planes 1 to
             // 3 and placement 2 holds 4 to 6, so local plane 3 of the second one becomes 6.
             EXPECT_EQ(r.owners, (std::vector<uint16_t>{0, 1, 1, 1, 2, 2, 2}));
             EXPECT_EQ(PcXY(r, 1).size(), 2u);
             EXPECT_EQ(PcXY(r, 3).size(), 2u);
             EXPECT_EQ(PcXY(r, 4).size(), 2u);
             EXPECT_EQ(PcXY(r, 6).size(), 2u);
             EXPECT_TRUE(PcXY(r, 2).empty());
             EXPECT_TRUE(PcXY(r, 5).empty());
             // Ground points come first, then the planes' in placement order.
             EXPECT_EQ(r.points[0].plane, 0u);
             EXPECT_EQ(r.points[4].plane, 1u);
             // Height is scaled but not rounded, unlike x and y.
             EXPECT_EQ(r.points[4].z, -5.0f * 1.0039063f);
         }},
        {"two decks of one model: consecutive planes, portal ids offset",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 0, 0), PcAt(0, 1000, 0)};
             return PcRun({m.deck}, s);
         },
         [](const PcResult& r) {
             EXPECT_EQ(r.owners, (std::vector<uint16_t>{0, 0, 1}));
             std::vector<std::pair<uint32_t, uint32_t>> portals;  // plane, id
             for (const PathSourcePoint& p : r.points)
                 if (p.flags & 4u) portals.push_back({p.plane, p.portalId});
             // The model has two portals, so the second placement's ids 1 and 2 are raised by 2,
             // to 3 and 4.
             EXPECT_EQ(portals, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 2}, {2, 3}, {2, 4}}));
             ASSERT_EQ(r.points.size(), 8u);
             // The derivation adds flag 4 to mark a portal point and keeps the model's own flag
             // beside it.
             EXPECT_EQ(r.points[0].flags, 0x08u | 4u);
             EXPECT_EQ(r.points[0].portalTarget, 0u);
             EXPECT_EQ(r.points[2].flags, 0x10u | 4u);
             // The first point of the second deck: 1000 - 40 * 1.0039063 is 959.8, rounded to 960.
             EXPECT_EQ(r.points[4].x, 960.0f);
             EXPECT_EQ(r.radii, (std::vector<float>{60 * 1.0039063f, 60 * 1.0039063f}));
         }},
        {"three points within 1.5 of a line become two",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 0, 0)};
             return PcRun({m.line}, s);
         },
         [](const PcResult& r) {
             EXPECT_EQ(PcXY(r, 0), (std::vector<std::pair<float, float>>{{0, 0}, {100, 0}}));
         }},
        {"the same three stay when the middle one ends its polyline",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 0, 0)};
             return PcRun({m.lineBroken}, s);
         },
         [](const PcResult& r) { EXPECT_EQ(PcXY(r, 0).size(), 3u); }},
        {"flag 0x01: the path points and no outline",
         [&] {
             propw::Stripped s;
             propw::SourcePlacement p = PcAt(0, 100, 100, 0x01);
             // Offsets are relative to the placement: (100,100) with (10,0) gives (110,100). The
             // second placement has the flag but no offsets, so it adds no points.
             p.offsets = {{0, 0}, {10, 0}, {10, 10}};
             s.placements = {p, PcAt(0, 500, 500, 0x01)};
             return PcRun({m.ground}, s);
         },
         [](const PcResult& r) {
             EXPECT_EQ(PcXY(r, 0), (std::vector<std::pair<float, float>>{{100, 100}, {110, 100}, {110, 110}}));
             ASSERT_EQ(r.points.size(), 3u);
             EXPECT_EQ(r.points[0].flags, 0u);
             // The last path point is given the flag that ends a polyline.
             EXPECT_EQ(r.points[2].flags, 2u);
         }},
        {"a point rounding onto the previous one disappears",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 0, 0)};
             return PcRun({m.roundSeed}, s);
         },
         [](const PcResult& r) {
             // 0.3 rounds to 0, the same place as the first point, so two points are left.
             EXPECT_EQ(PcXY(r, 0), (std::vector<std::pair<float, float>>{{0, 0}, {30, 40}}));
         }},
        {"unless the previous one ended its polyline",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 0, 0)};
             return PcRun({m.roundBreak}, s);
         },
         [](const PcResult& r) {
             EXPECT_EQ(PcXY(r, 0), (std::vector<std::pair<float, float>>{{0, 0}, {0, 0}, {30, 40}}));
         }},
        {"ground portals pair with the next ground point; the last has none",
         [&] {
             // The first portal point pairs with the next at model x = 100, which gives (10,20) to
             // (110,20). The second portal is on the last point, so no line is made for it.
             propw::Stripped s;
             s.placements = {PcAt(0, 10, 20)};
             return PcRun({m.groundPortal}, s);
         },
         [](const PcResult& r) { EXPECT_EQ(r.lines, (std::vector<float>{10, 20, 110, 20})); }},
        {"radius: a stream that does not open gives 0; else the first kind 0, or the last value",
         [&] {
             propw::Stripped s;
             s.placements = {PcAt(0, 0, 0), PcAt(1, 0, 0), PcAt(2, 0, 0)};
             // Makes the factor slightly less than one, where the default is slightly more, so the
             // expected radii differ in their multipliers.
             s.placements[2].scale = 127;
             return PcRun({u"pc_no_such_model.mdl", m.deck, m.radii}, s);
         },
         [](const PcResult& r) {
             // In placement order: the model that cannot be opened, the deck's kind 0 entry of 60,
             // and the last entry of 7.
             EXPECT_EQ(r.radii, (std::vector<float>{0.0f, 60 * 1.0039063f, 7 * 0.99612427f}));
         }},
        {"a rotated placement: forward (1, 0) turns model x onto -y",
         [&] {
             propw::Stripped s;
             propw::SourcePlacement p = PcAt(0, 0, 0);
             p.gamma = 64;  // forward (1, 0, 0)
             s.placements = {p};
             return PcRun({m.line}, s);
         },
         [](const PcResult& r) {
             // The model's (100,0) lands on (0,-100); the middle point is still simplified away
             // after the turn.
             EXPECT_EQ(PcXY(r, 0), (std::vector<std::pair<float, float>>{{0, 0}, {0, -100}}));
         }},
    };
    for (const PcCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so log lines of one case are kept apart from the next.
        LogLines quiet(2);
        const PcResult r = c.run();
        // Checks index into the result, so a failed bloat has to end the test here.
        ASSERT_TRUE(r.ok);
        c.check(r);
    }
}

TEST(PropCollision, AModelFileMissingFromTheArchiveFailsTheBloat) {
    // A well-formed file id with no file behind it fails the whole bloat, while the plain unknown
    // name in the radius case only gives a radius of 0.
    const uint32_t id = mdltest::FreshId();  // nothing written under it
    propw::Stripped s;
    s.placements = {PcAt(0, 0, 0)};
    LogLines log(2);
    const PcResult r = PcRun({FileIdName(id)}, s);
    EXPECT_FALSE(r.ok);
    char line[32];
    std::snprintf(line, sizeof line, "Prop FileExists: %08x", id);
    const std::vector<std::string> lines = log.Take();
    // Searched for rather than compared by position, because a failed bloat can log more than one
    // line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(line)), lines.end());
    // The process goes on: the next bloat of a present file succeeds.
    EXPECT_TRUE(PcRun({PcM().ground}, s).ok);
}

TEST(PropCollision, PlacementsThatCannotBeBuiltFailTheBloat) {
    propw::Stripped s;
    // Far beyond the map rectangle; the bloat must refuse it rather than write the point.
    s.placements = {PcAt(0, 3.0e6f, 0)};
    LogLines log(2);
    EXPECT_FALSE(PcRun({PcM().ground}, s).ok);
    // Index 1 with a single dependency is one past the end. The run after it has an empty list,
    // where the same index is out of range too.
    s.placements = {PcAt(1, 0, 0)};
    EXPECT_FALSE(PcRun({PcM().ground}, s).ok);
    EXPECT_FALSE(PcRun({}, s).ok);
    const std::vector<std::string> lines = log.Take();
    // Three failed runs log two lines each, so the reasons of the first two are at 0 and 2.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "PrCollisionBuild: placement 0: an outline point lies too far out");
    EXPECT_EQ(lines[2], "PrCollisionBuild: placement 0: model file index beyond the dependency list");
}

TEST(PropCollision, HostileModelStreamsFailTheBloatOrCountAsNoSize) {
    // A coordinate that is not a number is refused with the same message as one that is too far
    // out.
    const std::u16string nanOutline =
        propw::ArchiveModel({{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, std::nanf(""), 5, 0}});
    const std::u16string hugeRadius = propw::ArchiveModel({{0, 2, 0, 0, 1, 1, 0}}, {{0, 1e30f}});
    const std::u16string negativeRadius = propw::ArchiveModel({{0, 2, 0, 0, 1, 1, 0}}, {{0, -4.0f}});
    propw::Stripped s;
    s.placements = {PcAt(0, 0, 0)};
    LogLines log(2);
    EXPECT_FALSE(PcRun({nanOutline}, s).ok);
    EXPECT_EQ(log.Take().front(), "PrCollisionBuild: placement 0: an outline point lies too far out");
    s.placements = {PcAt(0, 0, 0), PcAt(1, 10, 10)};
    const PcResult r = PcRun({hugeRadius, negativeRadius}, s);
    ASSERT_TRUE(r.ok);
    // Unusable sizes do not fail the bloat: both the huge and the negative radius are stored as 0.
    EXPECT_EQ(r.radii, (std::vector<float>{0.0f, 0.0f}));
}

TEST(PropCollision, SimplifyKeepsRunEndsAndChangesOfKind) {
    // The arguments are x, y, flags, plane, portal, while the struct starts with plane. So v(50,
    // 0, 0, 1) is a plain vertex on plane 1, not one with a flag.
    const auto v = [](float x, float y, uint8_t flags = 0, uint8_t plane = 0, uint8_t portal = 0) {
        return PrCollVertex{plane, flags, portal, 0, x, y, 0};
    };
    struct Case {
        const char* name;
        std::vector<PrCollVertex> in;
        uint32_t kept;
    };
    // These go straight to the simplifier, with no scaling or rounding, so the distances are
    // exact: 0.5 off the line is dropped and 2.2 is kept. In the seed case the middle point lies
    // right on the line and still stays, because the run may not start at a seed.
    const std::vector<Case> cases = {
        {"a straight run keeps its ends", {v(0, 0), v(10, 0.5f), v(20, -0.5f), v(30, 0), v(40, 0, 2)}, 2},
        {"beyond 2 units is kept", {v(0, 0), v(50, 2.2f), v(100, 0, 2)}, 3},
        {"a seed vertex is never the start of a drop", {v(0, 0, 1), v(50, 0), v(100, 0, 2)}, 3},
        {"another plane stops the scan", {v(0, 0), v(50, 0, 0, 1), v(100, 0, 2, 1)}, 3},
        {"another portal number stops the scan", {v(0, 0), v(50, 0, 0, 0, 1), v(100, 0, 2)}, 3},
        {"a repeated point is dropped", {v(0, 0), v(0, 0), v(100, 0, 2)}, 2},
        {"the last vertex stays", {v(0, 0)}, 1},
    };
    for (const Case& c : cases) {
        TArray<PrCollVertex> out;
        PrCollisionSimplify(c.in.data(), uint32_t(c.in.size()), &out);
        EXPECT_EQ(out.Count(), c.kept) << c.name;
        // Last() is dereferenced next, so an empty result must stop the test first.
        ASSERT_GT(out.Count(), 0u) << c.name;
        EXPECT_EQ(out.Last()->x, c.in.back().x) << c.name;
    }
}

}  // namespace
