// The skill icon's decisions: frame quads and their atlas cells, the duration-bar
// colours, the status the badges show (target conditions and weapon requirements
// against doubles of the agent views and the item client's fixture), which overlays
// the arbitration shows, and the overlays' numbers.
#include "ui/skill/gmskrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

#include "game/chstate/chstatetest.h"
#include "support/fatal.h"
#include "ui/skill/gmskops.h"

namespace {

// The first skill of the table the predicate accepts.
uint32_t SkrFind(const std::function<bool(const SkillRow&)>& want) {
    for (uint32_t id = 1; id < ConstSkillCount; ++id)
        if (want(*ConstGetSkill(id))) return id;
    return 0;
}

TEST(GmSkRules, FrameQuadFollowsStyleTypeProfessionAndFlag) {
    struct Case {
        const char* what;
        std::function<bool(const SkillRow&)> row;
        uint32_t typed, plain;  // quad with and without style 0x400
    };
    const bool alt = true;
    auto is = [](uint32_t type, bool flag, int profession) {
        return [=](const SkillRow& r) {
            return r.type == type && ((r.flags & 0x4) != 0) == flag && (profession < 0 || r.profession == profession);
        };
    };
    const Case cases[] = {
        {"type 6, profession 10, alternate", is(6, alt, 10), 11, 9},
        {"type 6, profession 10", is(6, !alt, 10), 10, 8},
        {"type 6, other profession", [](const SkillRow& r) { return r.type == 6 && !(r.flags & 4) && r.profession != 10; },
         2, 8},
        {"type 6, other profession, alternate",
         [](const SkillRow& r) { return r.type == 6 && (r.flags & 4) && r.profession != 10; }, 3, 9},
        {"type 4", is(4, !alt, -1), 4, 8},
        {"type 4, alternate", is(4, alt, -1), 5, 9},
        {"type 8", is(8, !alt, -1), 0, 8},
        {"type 8, alternate", is(8, alt, -1), 1, 9},
        {"type 14", is(14, !alt, -1), 6, 8},
        {"type 14, alternate", is(14, alt, -1), 7, 9},
    };
    for (const Case& c : cases) {
        const uint32_t skill = SkrFind(c.row);
        ASSERT_NE(skill, 0u) << c.what;
        EXPECT_EQ(GmSkChooseQuad(skill, GmSkStyleTyped | 0x80), c.typed) << c.what;
        EXPECT_EQ(GmSkChooseQuad(skill, 0x880), c.plain) << c.what;
    }
    EXPECT_EQ(GmSkChooseQuad(0, GmSkStyleTyped), 8u);
    EXPECT_EQ(GmSkQuadCell[11], 11u);
    EXPECT_EQ(GmSkQuadCell[9], 1u);
    EXPECT_EQ(GmSkQuadCell[8], 0u);
}

TEST(GmSkRules, AtlasCellsAreInsetByHalfATexel) {
    float uv[4];
    GmSkAtlasUv(0, uv);
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{0.5f / 256, 0.5f / 256, 55.5f / 256, 55.5f / 256}));
    GmSkAtlasUv(11, uv);  // column 3, row 2
    EXPECT_EQ(std::vector<float>(uv, uv + 4),
              (std::vector<float>{168.5f / 256, 112.5f / 256, 223.5f / 256, 167.5f / 256}));
    EXPECT_FATAL(GmSkAtlasUv(16, uv), nullptr);
}

TEST(GmSkRules, DurationBarColours) {
    struct Case {
        std::function<bool(const SkillRow&)> row;
        uint32_t style;
        ArgbColor colour;
    };
    const Case cases[] = {
        {nullptr, GmSkStyleTyped, 0xFFFFFFFF},
        {[](const SkillRow& r) { return r.type == 4; }, 0, 0xFFC3C1BB},
        {[](const SkillRow& r) { return r.type == 4; }, GmSkStyleTyped, 0xFFE93DB5},
        {[](const SkillRow& r) { return r.type == 6 && r.profession == 10; }, GmSkStyleTyped, 0xFFBE9F49},
        {[](const SkillRow& r) { return r.type == 6 && r.profession != 10; }, GmSkStyleTyped, 0xFFA8D438},
        {[](const SkillRow& r) { return r.type == 8; }, GmSkStyleTyped, 0xFFDFB13E},
        {[](const SkillRow& r) { return r.type == 25; }, GmSkStyleTyped, 0xFF4E9C49},
    };
    for (const Case& c : cases) {
        const uint32_t skill = c.row ? SkrFind(c.row) : 0;
        if (c.row) ASSERT_NE(skill, 0u);
        EXPECT_EQ(GmSkDurationColour(skill, c.style), c.colour) << std::hex << c.colour;
    }
}

TEST(GmSkRules, ArbitrationDecidesWhichOverlaysShow) {
    constexpr uint32_t A = 1u << 1, V = 1u << 4, N = 1u << 9, C = 1u << 12, S = 1u << 13;
    struct Case {
        uint32_t present;
        bool warning;
        uint32_t idle;
        uint32_t shown;
        bool idleMark;
    };
    for (const Case& c : {
             Case{V | A, false, 0, V, false},           // the veil hides the adrenaline
             Case{C | A, false, 0, C | A, false},       // countdown and adrenaline together
             Case{V | C | N, false, 0, V, false},       // the veil wins over both
             Case{N | A, false, 0, N, false},           // the animated mark hides the adrenaline
             Case{C | N, false, 0, C, false},
             Case{A, false, 1, A, false},               // something shown: no idle mark
             Case{S, true, 1, 0, false},                // a warning blocks the idle mark
             Case{S, false, 1, 0, true},
             Case{0, false, 0, 0, false},
         }) {
        const GmSkArbitration a = GmSkArbitrate(c.present, c.warning, c.idle);
        EXPECT_EQ(a.shown, c.shown) << std::hex << c.present;
        EXPECT_EQ(a.idleMark, c.idleMark) << std::hex << c.present;
    }
}

TEST(GmSkRules, OverlayCellsAndRectangles) {
    for (const auto& [key, cell] : std::vector<std::pair<uint32_t, uint32_t>>{
             {49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21},
             {44, GmSkNoCell}, {117, GmSkNoCell}, {0, GmSkNoCell}, {58, GmSkNoCell}})
        EXPECT_EQ(GmSkHotKeyCell(key), cell) << key;
    EXPECT_EQ(GmSkKindBadgeCell(0), 3u);
    EXPECT_EQ(GmSkKindBadgeCell(6), GmSkNoCell);
    EXPECT_EQ(GmSkWeaponBadgeCell(5), 7u);
    EXPECT_EQ(GmSkWeaponBadgeCell(9), GmSkNoCell);
    EXPECT_EQ(GmSkConditionBadgeCell(2), 1u);
    EXPECT_EQ(GmSkConditionBadgeCell(6), GmSkNoCell);
    // A 56-unit control at (0, 0): the kind badge in the lower right 4/7, the weapon
    // badge taller than the icon on the left, the condition badge lower left.
    const float r[4] = {0, 0, 56, 56};
    float out[4];
    GmSkKindBadgeRect(r, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{24, 24, 56, 56}));
    GmSkWeaponBadgeRect(r, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, -8, 21, 56}));
    GmSkConditionBadgeRect(r, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 24, 32, 56}));
}

TEST(GmSkRules, AdrenalineFillAndBlinking) {
    // The split is measured from the rectangle's top, also where it does not start at 0.
    for (const auto& [y0, fraction, split] : std::vector<std::tuple<float, float, float>>{
             {0, 0.25f, 10}, {20, 0.25f, 30}, {20, 1.0f, 60}, {20, 0.0f, 20}}) {
        const float r[4] = {0, y0, 40, y0 + 40};
        EXPECT_EQ(GmSkAdrenalineSplit(r, fraction, false), split) << y0 << " " << fraction;
        EXPECT_EQ(GmSkAdrenalineSplit(r, fraction, true), y0);
    }
    // A 10-s timer: steady for 6 s, then toggles with half-periods t/8 in [1/16, 1/3],
    // and hidden at the end.
    GmSkBlink b;
    b.Start(10);
    const float dt = 1.0f / 128;
    float t = 0, lastToggle = -1;
    std::vector<float> gaps;
    bool hidden = false;
    while (t < 10.5f) {
        const bool changed = b.Step(dt);
        t += dt;
        if (t < 6.0f - dt) ASSERT_FALSE(changed) << t;
        if (changed && b.hidden != hidden && t < 10.0f - dt) {
            if (lastToggle >= 0) gaps.push_back(t - lastToggle);
            lastToggle = t;
        }
        hidden = b.hidden;
    }
    EXPECT_TRUE(b.hidden);
    ASSERT_GT(gaps.size(), 10u);
    for (float g : gaps) {
        EXPECT_GE(g, 1.0f / 16 - 2 * dt);
        EXPECT_LE(g, 1.0f / 3 + 2 * dt);
    }
    EXPECT_GT(gaps.front(), gaps.back());  // faster toward the end
    // A timer of 0 neither blinks nor hides; +infinity (the start) nothing.
    GmSkBlink zero;
    zero.Start(0);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(zero.Step(0.1f));
    EXPECT_FALSE(zero.hidden);
    GmSkBlink never;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(never.Step(0.1f));
}

TEST(GmSkRules, DurationBarSettings) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float remaining, total;
        uint32_t value;
        float rate;
    };
    for (const Case& c : {Case{inf, 7, 10000, 0}, Case{5, 10, 5000, -1000}, Case{3, 0, 0, 0}, Case{0, 4, 0, -2500},
                          Case{12, 10, 10000, -1000}}) {
        const GmSkDurationSetting s = GmSkDuration(c.remaining, c.total, 10000);
        EXPECT_EQ(s.value, c.value) << c.remaining << "/" << c.total;
        EXPECT_EQ(s.rate, c.rate) << c.remaining << "/" << c.total;
    }
}

TEST(GmSkRules, FlourishBrightAfterPointThreeUntilTwoPointSeven) {
    for (const auto& [t, v] : std::vector<std::pair<float, uint32_t>>{
             {0, 0}, {0.15f, 127}, {0.3f, 255}, {1.5f, 255}, {2.7f, 255}, {2.85f, 127}, {3.0f, 0}, {5.0f, 0}})
        EXPECT_NEAR(double(GmSkFlourishBrightness(t)), double(v), 1.0) << t;
    float k, a;
    GmSkFlourishQuad(3.0f, 2, &k, &a);
    EXPECT_FLOAT_EQ(k, 0.75f);
    EXPECT_FLOAT_EQ(a, std::numbers::pi_v<float> / 2);
    GmSkFlourishQuad(1.5f, 1, &k, &a);
    EXPECT_FLOAT_EQ(k, 0.875f);
    EXPECT_FLOAT_EQ(a, -0.3f * std::numbers::pi_v<float>);
}

// ---- the status against doubles of the agent views ----
struct SkrTarget {
    AgentId id = 0;
    bool valid = true;
    uint32_t allegiance = 3, marker = 0, flags = 0;
};
SkrTarget g_skrTarget;
const GmSkAgentOps kSkrAgentOps{
    [] { return g_skrTarget.id; },
    [](AgentId a) { return a == g_skrTarget.id && g_skrTarget.valid; },
    [](AgentId) { return g_skrTarget.allegiance; },
    [](AgentId) { return g_skrTarget.marker; },
    [](AgentId) { return g_skrTarget.flags; },
};

class GmSkStatus : public chstatetest::ChStateTest {
protected:
    void SetUp() override {
        chstatetest::ChStateTest::SetUp();
        g_skrTarget = {};
        GmSkSetAgentOps(&kSkrAgentOps);
    }
    void TearDown() override {
        GmSkSetAgentOps(nullptr);
        chstatetest::ChStateTest::TearDown();
    }
};

constexpr AgentId kSkrPlayer = 30, kSkrTargetId = 44;

TEST_F(GmSkStatus, TargetConditionTwoWaitsForMarkerOne) {
    chstatetest::SetControlled(kSkrPlayer);
    const uint32_t skill = SkrFind([](const SkillRow& r) {
        return (GmSkTargetConditions(r) & 0x1F) == 0x2 && GmSkWeaponTypes(r) == 0;
    });
    ASSERT_NE(skill, 0u);
    const uint32_t kind = GmSkKind(skill);
    g_skrTarget.id = kSkrTargetId;
    struct Case {
        uint32_t marker, allegiance;
        bool valid;
        uint32_t style;
        SkillIconStatus want;
    };
    for (const Case& c : {
             Case{0, 3, true, GmSkStyleLive, {kind, 1, 9, 1}},
             Case{2, 2, true, GmSkStyleLive, {kind, 1, 9, 1}},
             Case{1, 3, true, GmSkStyleLive, {kind, 6, 9, 0}},   // met: no badge
             Case{1, 1, true, GmSkStyleLive, {kind, 1, 9, 1}},   // allegiance 1 meets nothing
             Case{1, 3, false, GmSkStyleLive, {kind, 1, 9, 1}},  // no valid target
             Case{1, 3, true, 0, {kind, 1, 9, 0}},               // not live: kept as computed, no warning
         }) {
        g_skrTarget.marker = c.marker, g_skrTarget.allegiance = c.allegiance, g_skrTarget.valid = c.valid;
        EXPECT_EQ(GmSkEvaluateStatus(skill, kSkrPlayer, c.style), c.want) << c.marker << " " << c.allegiance;
    }
    // Another owner than the player, or none, has no condition.
    g_skrTarget.marker = 0;
    EXPECT_EQ(GmSkEvaluateStatus(skill, kSkrPlayer + 1, GmSkStyleLive).condition, 6u);
    EXPECT_EQ(GmSkEvaluateStatus(skill, 0, GmSkStyleLive).condition, 6u);
    EXPECT_EQ(GmSkEvaluateStatus(0, kSkrPlayer, GmSkStyleLive), GmSkStatusNone);
}

TEST_F(GmSkStatus, WeaponRequirementWithoutAnActiveItemWarns) {
    chstatetest::SetControlled(kSkrPlayer);
    const uint32_t skill = SkrFind([](const SkillRow& r) {
        const uint32_t w = GmSkWeaponTypes(r);
        return (w & 0x46) == 0x46 && (w & 0xB9) != 0xB9 && (GmSkTargetConditions(r) & 0x1F) == 0;
    });
    ASSERT_NE(skill, 0u);
    const uint32_t kind = GmSkKind(skill);
    // Without the item windows' table there is no item container: no active item.
    EXPECT_EQ(GmSkEvaluateStatus(skill, kSkrPlayer, GmSkStyleLive), (SkillIconStatus{kind, 6, 5, 1}));
    EXPECT_EQ(GmSkEvaluateStatus(skill, kSkrPlayer, 0), (SkillIconStatus{kind, 6, 9, 0}));
    EXPECT_EQ(GmSkWeaponBit(22), 0x4u);
    EXPECT_EQ(GmSkWeaponBit(26), 0x4u);
    EXPECT_EQ(GmSkWeaponBit(27), 0x80u);
    EXPECT_EQ(GmSkWeaponBit(3), 0u);
}

TEST(GmSkRulesKind, KindByCategoryThenType) {
    struct Case {
        std::function<bool(const SkillRow&)> row;
        uint32_t kind;
    };
    for (const Case& c : {
             Case{[](const SkillRow& r) { return GmSkCategory(r) == 1; }, 1},
             Case{[](const SkillRow& r) { return GmSkCategory(r) == 2; }, 2},
             Case{[](const SkillRow& r) { return GmSkCategory(r) == 3; }, 0},
             Case{[](const SkillRow& r) { return GmSkCategory(r) == 0 && r.type == 4; }, 4},
             Case{[](const SkillRow& r) { return GmSkCategory(r) == 0 && r.type == 6; }, 3},
             Case{[](const SkillRow& r) { return GmSkCategory(r) == 0 && r.type == 25; }, 5},
             Case{[](const SkillRow& r) { return GmSkCategory(r) == 0 && r.type == 14; }, 6},
         }) {
        const uint32_t skill = SkrFind(c.row);
        ASSERT_NE(skill, 0u) << c.kind;
        EXPECT_EQ(GmSkKind(skill), c.kind);
    }
    EXPECT_EQ(GmSkKind(0), 6u);
}

}  // namespace
