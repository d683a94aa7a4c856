// The skill icon's decisions: frame quads and their atlas cells, the duration-bar
// colours, the status the badges show (target conditions and weapon requirements
// against doubles of the agent views and the item client's fixture), which overlays
// the arbitration shows, and the overlays' numbers.
#include "ui/skill/gmskrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

#include "game/chstate/chstatetest.h"
#include "support/fatal.h"
#include "ui/skill/gmskops.h"

namespace {

// A row of our own with the fields these rules read.
SkillRow SkrRowOf(uint32_t type, uint32_t flags = 0, uint8_t profession = 0, uint32_t conditions = 0,
                  uint32_t weapons = 0, uint8_t category = 0) {
    SkillRow r{};
    r.id = 1, r.type = type, r.flags = flags, r.profession = profession, r.value6 = conditions, r.value10 = weapons,
    r.value15 = category, r.attribute = 51, r.barCategory = 48;
    return r;
}

TEST(GmSkRules, FrameQuadFollowsStyleTypeProfessionAndFlag) {
    struct Case {
        SkillRow row;
        uint32_t typed, plain;  // quad with and without style 0x400
    };
    const Case cases[] = {
        {SkrRowOf(6, 0x4, 10), 11, 9}, {SkrRowOf(6, 0, 10), 10, 8}, {SkrRowOf(6, 0, 3), 2, 8},
        {SkrRowOf(6, 0x4, 3), 3, 9},   {SkrRowOf(4), 4, 8},          {SkrRowOf(4, 0x4), 5, 9},
        {SkrRowOf(8), 0, 8},           {SkrRowOf(8, 0x4), 1, 9},     {SkrRowOf(14), 6, 8},
        {SkrRowOf(14, 0x84), 7, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GmSkChooseQuadOf(&c.row, GmSkStyleTyped | 0x80), c.typed) << c.row.type << " " << c.row.flags;
        EXPECT_EQ(GmSkChooseQuadOf(&c.row, 0x880), c.plain) << c.row.type << " " << c.row.flags;
    }
    EXPECT_EQ(GmSkChooseQuad(0, GmSkStyleTyped), 8u);
    EXPECT_EQ(GmSkChooseQuadOf(nullptr, GmSkStyleTyped), 8u);
    // The table's rows go the same way.
    EXPECT_EQ(GmSkChooseQuad(11, GmSkStyleTyped), GmSkChooseQuadOf(ConstGetSkill(11), GmSkStyleTyped));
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
        SkillRow row;
        uint32_t style;
        ArgbColor colour;
    };
    const Case cases[] = {
        {SkrRowOf(4), 0, 0xFFC3C1BB},
        {SkrRowOf(4), GmSkStyleTyped, 0xFFE93DB5},
        {SkrRowOf(6, 0, 10), GmSkStyleTyped, 0xFFBE9F49},
        {SkrRowOf(6, 0, 2), GmSkStyleTyped, 0xFFA8D438},
        {SkrRowOf(8), GmSkStyleTyped, 0xFFDFB13E},
        {SkrRowOf(25), GmSkStyleTyped, 0xFF4E9C49},
    };
    for (const Case& c : cases) EXPECT_EQ(GmSkDurationColourOf(&c.row, c.style), c.colour) << std::hex << c.colour;
    EXPECT_EQ(GmSkDurationColourOf(nullptr, GmSkStyleTyped), 0xFFFFFFFFu);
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
        if (t < 6.0f - dt) {
            ASSERT_FALSE(changed) << t;
        }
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
    const SkillRow row = SkrRowOf(14, 0, 0, 0x2);
    const uint32_t kind = GmSkKindOf(&row);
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
             Case{1, 2, true, GmSkStyleLive, {kind, 6, 9, 0}},
             Case{1, 1, true, GmSkStyleLive, {kind, 1, 9, 1}},   // allegiance 1 meets nothing
             Case{1, 3, false, GmSkStyleLive, {kind, 1, 9, 1}},  // no valid target
             Case{1, 3, true, 0, {kind, 1, 9, 0}},               // not live: kept as computed, no warning
         }) {
        g_skrTarget.marker = c.marker, g_skrTarget.allegiance = c.allegiance, g_skrTarget.valid = c.valid;
        EXPECT_EQ(GmSkEvaluateStatusOf(&row, kSkrPlayer, c.style), c.want) << c.marker << " " << c.allegiance;
    }
    // The condition shown is the first of 0x2, 0x4, 0x1, 0x8, 0x10; flags meet 0x8 and 0x10.
    g_skrTarget.marker = 0, g_skrTarget.allegiance = 3, g_skrTarget.valid = true;
    for (const auto& [m, condition, flags, met] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t, bool>>{
             {0x6, 1, 0, false}, {0x5, 2, 0, false}, {0x19, 0, 0, false}, {0x18, 3, 0x880, true},
             {0x10, 4, 0x800, true}, {0x10, 4, 0x80, false}}) {
        g_skrTarget.flags = flags;
        const SkillRow r = SkrRowOf(14, 0, 0, m);
        const SkillIconStatus s = GmSkEvaluateStatusOf(&r, kSkrPlayer, 0);
        EXPECT_EQ(s.condition, condition) << std::hex << m;
        EXPECT_EQ(GmSkEvaluateStatusOf(&r, kSkrPlayer, GmSkStyleLive).warning, met ? 0u : 1u) << std::hex << m;
    }
    // Another owner than the player, or none, has no condition.
    const uint32_t live = GmSkStyleLive;
    EXPECT_EQ(GmSkEvaluateStatusOf(&row, kSkrPlayer + 1, live).condition, 6u);
    EXPECT_EQ(GmSkEvaluateStatusOf(&row, 0, live).condition, 6u);
    EXPECT_EQ(GmSkEvaluateStatusOf(nullptr, kSkrPlayer, live), GmSkStatusNone);
}

TEST_F(GmSkStatus, WeaponRequirementWithoutAnActiveItemWarns) {
    chstatetest::SetControlled(kSkrPlayer);
    const SkillRow row = SkrRowOf(14, 0, 0, 0, 0x46);
    const uint32_t kind = GmSkKindOf(&row);
    // Without the item windows' table there is no item container: no active item.
    EXPECT_EQ(GmSkEvaluateStatusOf(&row, kSkrPlayer, GmSkStyleLive), (SkillIconStatus{kind, 6, 5, 1}));
    EXPECT_EQ(GmSkEvaluateStatusOf(&row, kSkrPlayer, 0), (SkillIconStatus{kind, 6, 9, 0}));
    EXPECT_EQ(GmSkEvaluateStatusOf(&row, 0, GmSkStyleLive), (SkillIconStatus{kind, 6, 9, 0}));
    // The requirement is the first pattern that applies.
    for (const auto& [w, requirement] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0xFF, 4}, {0xB9, 4}, {0x46, 5}, {0x47, 5}, {0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6},
             {0x40, 7}, {0x80, 8}, {0x100, 9}}) {
        const SkillRow r = SkrRowOf(14, 0, 0, 0, w);
        EXPECT_EQ(GmSkEvaluateStatusOf(&r, kSkrPlayer, GmSkStyleLive).requirement, requirement) << std::hex << w;
    }
    EXPECT_EQ(GmSkWeaponBit(22), 0x4u);
    EXPECT_EQ(GmSkWeaponBit(26), 0x4u);
    EXPECT_EQ(GmSkWeaponBit(27), 0x80u);
    EXPECT_EQ(GmSkWeaponBit(3), 0u);
}

TEST(GmSkRulesKind, KindByCategoryThenType) {
    struct Case {
        SkillRow row;
        uint32_t kind;
    };
    for (const Case& c : {Case{SkrRowOf(4, 0, 0, 0, 0, 1), 1}, Case{SkrRowOf(4, 0, 0, 0, 0, 2), 2},
                          Case{SkrRowOf(4, 0, 0, 0, 0, 3), 0}, Case{SkrRowOf(4), 4}, Case{SkrRowOf(6), 3},
                          Case{SkrRowOf(25), 5}, Case{SkrRowOf(14), 6}})
        EXPECT_EQ(GmSkKindOf(&c.row), c.kind) << c.row.type << " " << uint32_t(c.row.value15);
    EXPECT_EQ(GmSkKind(0), 6u);
}

}  // namespace
