// Props drawn on the headless GL device and read back: a box prop standing between
// the camera and its target fades to a fifth of its colour over what lies behind it
// once it has hidden the target long enough, and the frame shows that blend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "drawn/drawn.h"
#include "graphics/model/grmodel.h"
#include "mapdrawn/mapdrawnfixture.h"
#include "path/props/proptestmodels.h"

namespace {

constexpr uint32_t kPdW = FrCanvas::kWidth, kPdH = FrCanvas::kHeight;
constexpr uint32_t kPdSky = 0xFF2060A0;

class PropsDrawn : public MapDrawnTest {
protected:
    // The centre pixel (0x00RRGGBB) of the models drawn from the eye towards the target.
    uint32_t Centre(const Vec3& eye, const Vec3& target, const TArray<HGrModel>& list) {
        const std::vector<uint32_t> shot = FrDrawnModels(device, eye, target, {0, 0, -1}, list.Count(), list.Data(), kPdSky);
        return shot[size_t{kPdH / 2} * kPdW + kPdW / 2];
    }
};

::testing::AssertionResult PdNear(uint32_t got, uint32_t want, int tolerance) {
    for (uint32_t s = 0; s < 24; s += 8) {
        const int a = (got >> s) & 0xFF, b = (want >> s) & 0xFF;
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got " << got << ", want " << want;
    }
    return ::testing::AssertionSuccess();
}

uint32_t PdBlend(uint32_t front, uint32_t back, float a) {
    uint32_t out = 0;
    for (uint32_t s = 0; s < 24; s += 8) {
        const float f = float((front >> s) & 0xFF), b = float((back >> s) & 0xFF);
        out |= uint32_t(f * a + b * (1.0f - a) + 0.5f) << s;
    }
    return out;
}

}  // namespace

TEST_F(PropsDrawn, AHidingPropFadesToAFifthOverTheBackground) {
    propw::SourcePlacement at;
    prtm::PropMap m{{at}};
    ASSERT_NE(m.props, nullptr);
    const Vec3 eye{-600, 0, -50}, target{300, 0, -50};
    uint32_t stamp = 1;
    m.View(eye, target);
    m.Render(stamp++, 1.0f / 30);
    ASSERT_GT(m.list.Count(), 0u);
    const uint32_t prop = Centre(eye, target, m.list);
    const uint32_t sky = Centre(eye, target, TArray<HGrModel>());
    ASSERT_FALSE(PdNear(prop, sky, 24)) << "the box must stand out from the sky";
    // 1.9 s of frames: 1.5 s before the fade starts, 0.4 s down to the floor of 0.2, and
    // one frame more: in float steps of 1/30 the timer is a hair above 0 after 45.
    for (int frame = 1; frame < 58; ++frame) {
        m.View(eye, target);
        m.Render(stamp++, 1.0f / 30);
    }
    EXPECT_NEAR(m[0]->opacity, 0.2f, 1e-6f);
    // A model takes the opacity it is given at its next update: one frame more shows it.
    m.View(eye, target);
    m.Render(stamp++, 1.0f / 30);
    EXPECT_TRUE(PdNear(Centre(eye, target, m.list), PdBlend(prop, sky, 0.2f), 8))
        << std::hex << "prop " << prop << ", sky " << sky << ", " << m.list.Count() << " models";
    // The view clears: back to full colour.
    const Vec3 aside{-600, 600, -50}, aim{300, 600, -50};
    for (int frame = 0; frame < 40; ++frame) {
        m.View(aside, aim);
        m.Render(stamp++, 1.0f / 30);
    }
    EXPECT_EQ(m[0]->opacity, 1.0f);
    EXPECT_TRUE(PdNear(Centre(eye, target, m.list), prop, 8));
}
