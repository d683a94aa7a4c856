// Post-processing's passes drawn on the GL layer. Each pass runs alone over small
// input textures into the back buffer, read back and compared with the pass's
// formula painted on the CPU (bilinear taps, clamped edges, the pixel program's
// clamping); the distortion's grid is checked where its vertices moved to. The
// composites as the screen gets them, over the sample scene, match golden images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/time/handle.h"
#include "graphics/d3d9/dx9golden.h"
#include "graphics/postproc/postproc.h"
#include "graphics/postproc/pppass.h"
#include "graphics/render/grsample.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/mem/imgmem.h"

namespace {

using PpRgba = std::array<float, 4>;

// A texture's texels as 0xAARRGGBB, with the sampling the passes' samplers do.
struct PpTexels {
    // Row by row from the top, w * h texels. Neither side may be 0, since At clamps to 0..w-1 and
    // 0..h-1.
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> argb;

    // Coordinates outside the texture read the nearest edge texel, so At(-1, 0) is At(0, 0). The
    // channels come out as red, green, blue, alpha: 0xFF204080 gives 0x20, 0x40, 0x80 and 0xFF,
    // each over 255.
    PpRgba At(int x, int y) const {
        x = std::clamp(x, 0, static_cast<int>(w) - 1);
        y = std::clamp(y, 0, static_cast<int>(h) - 1);
        const uint32_t p = argb[static_cast<size_t>(y) * w + x];
        return {float(p >> 16 & 0xFF) / 255, float(p >> 8 & 0xFF) / 255, float(p & 0xFF) / 255, float(p >> 24) / 255};
    }
    // Bilinear, clamped at the edges; (u, v) in 0..1 across the texture.
    PpRgba Sample(float u, float v) const {
        // Texel centres lie at (i + 0.5) / w, hence the half. With w = 64, u = 0.5 / 64 gives cx =
        // 0, which is texel 0 alone.
        const float cx = u * float(w) - 0.5f, cy = v * float(h) - 0.5f;
        // The floor matters at the left and top edges: u = 0 gives cx = -0.5, so x0 = -1 and fx =
        // 0.5. A plain cast would round towards zero and make the weight negative.
        const int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
        const float fx = cx - float(x0), fy = cy - float(y0);
        PpRgba out{};
        for (int k = 0; k < 4; ++k) {
            const PpRgba a = At(x0, y0), b = At(x0 + 1, y0), c = At(x0, y0 + 1), d = At(x0 + 1, y0 + 1);
            out[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
        }
        return out;
    }
};

// A busy pattern: neighbouring texels differ, so a tap in the wrong place shows.
PpTexels PpPattern(uint32_t w, uint32_t h, uint32_t seed) {
    PpTexels t{w, h, {}};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Each channel wraps at 256 and the seed shifts all three, so two textures of one test
            // differ. With seed 1, the texel (1, 0) is red 38, green 10, blue 6.
            const uint32_t r = (x * 37 + y * 11 + seed) & 0xFF, g = (x * 7 + y * 53 + seed * 3) & 0xFF;
            const uint32_t b = (x * x + y * 3 + seed * 5) & 0xFF;
            t.argb.push_back(0xFF000000u | r << 16 | g << 8 | b);
        }
    return t;
}

// A ramp: bilinear sampling of it is exact anywhere inside, so it tells where a
// pixel read from.
PpTexels PpRamp(uint32_t w, uint32_t h) {
    // Each texel holds the value of its centre. At 64 x 32 red is 4x + 2, from 2 to 254, and green
    // is 8y + 4, from 4 to 252, so a colour read back gives a column and a row.
    PpTexels t{w, h, {}};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            t.argb.push_back(0xFF000000u | (x * 256 / w + 128 / w) << 16 | (y * 256 / h + 128 / h) << 8 | 0x40);
    return t;
}

HGrTexture PpUpload(const PpTexels& t) {
    const ImgSize size{t.w, t.h};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    // Copies the one level in a single block, which relies on the image's rows following each
    // other without padding.
    memcpy(image[0], t.argb.data(), t.argb.size() * 4);
    // With the hand-over flag the texture takes the image, so it is not freed here.
    return GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
}

// The range that a ps_1_1 register is sure to hold; a step's result is cut to it before the next
// step uses it.
float PpClamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }
float PpLerp(float a, float b, float t) { return a + (b - a) * t; }
// The weights add up to 1, so a grey keeps its value.
float PpLuma(const PpRgba& c) { return 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2]; }

// Offsets in texels along the blur's axis. Three of them fall between two texels, so the bilinear
// filter reads both: at scale 1 the four taps cover the seven texels from -3 to 3.
constexpr float kPpBlurOffsets[4] = {-2.24766f, -0.444672f, 1.33924f, 3};
// They add up to 1 within rounding, so the blur keeps the brightness.
constexpr float kPpBlurWeights[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};

// Sets up a small device for one pass at a time. A test opens it, uploads its inputs, sets the
// pass's constants, and gives the frame from Run to ExpectPainted together with the same formula
// written for the CPU.
class PostProcDrawn : public Dx9GoldenTest {
protected:
    static constexpr uint32_t kW = 64, kH = 32;  // textures are powers of two

    void TearDown() override {
        // The device goes last, after the passes, the targets and the textures made on it. It is
        // null if it could not be created.
        PostProcReleasePasses();
        PostProcShutdown();
        PostProcFadeOut(0);
        PostProcUpdate(1000);
        for (HGrTexture t : textures_) HandleClose(t);
        if (device_) HandleClose(device_);
        Dx9GoldenTest::TearDown();
    }
    // A kW x kH device with post-processing on.
    bool OpenSmall() {
        device_ = GrDeviceCreate(Api(), 0, nullptr);
        if (!device_) return false;
        GrDevSetMode(device_, 2);
        GrDevSetModeValue(device_, 2, 10, kW);
        GrDevSetModeValue(device_, 2, 11, kH);
        if (!GrDevValidate(device_)) return false;
        GrDevSetDefault(device_);
        PostProcInitialize();
        // Initialising does not report a device that fails to qualify; the missing target does.
        return PostProcGetTarget(3) != nullptr;
    }
    // Keeps the handle for the tear-down, so callers must not close it.
    HGrTexture Texture(const PpTexels& t) { return textures_.emplace_back(PpUpload(t)); }
    // One pass into the cleared back buffer; the frame as 0x00RRGGBB.
    std::vector<uint32_t> Run(PostProcImage image, uint32_t count, const HGrTexture* inputs, bool grid,
                              uint32_t clear = 0xFF000000) {
        std::vector<uint32_t> frame(kW * kH);
        const ImgSize size{kW, kH};
        // The clear colour is also what a blending pass mixes with, so it has to be laid down
        // before the pass. The constants must be set by then too.
        GrDevClear(device_, 3, &clear);
        // The grid flag picks both the slot, 1 or 0, and the geometry. The last argument is the
        // target, 0 for the back buffer.
        PostProcRunPass(grid ? 1 : 0, image, count, inputs, grid, 0);
        // Captured before the present, after which the back buffer need not keep its contents.
        GrDevCaptureScreen(device_, ImgFormatXrgb8888, &size, frame.data());
        GrDevPresent(device_);
        for (uint32_t& p : frame) p &= 0xFFFFFF;
        return frame;
    }
    // Every pixel within 3 of the painted colour (rgb in 0..1, clamped).
    static void ExpectPainted(const std::vector<uint32_t>& frame, const std::function<PpRgba(float, float)>& paint) {
        uint32_t off = 0;
        std::string first;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                // The formula gets the pixel's top left corner, not its centre. Each formula adds
                // its own half texel, as the pass under test does.
                const PpRgba want = paint(float(x) / kW, float(y) / kH);
                const uint32_t got = frame[y * kW + x];
                for (int k = 0; k < 3; ++k) {
                    const int g = static_cast<int>(got >> (16 - 8 * k) & 0xFF);
                    const int w = static_cast<int>(std::lround(std::clamp(want[k], 0.0f, 1.0f) * 255));
                    if (std::abs(g - w) > 3) {
                        // Counts every channel that is off but describes only the first, so that a
                        // wholly wrong frame still gives one short message.
                        if (!off++)
                            first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                    std::to_string(k) + ": " + std::to_string(g) + ", painted " + std::to_string(w);
                    }
                }
            }
        EXPECT_EQ(off, 0u) << "first " << first;
    }

    HGrDevice device_ = nullptr;
    std::vector<HGrTexture> textures_;
};

TEST_F(PostProcDrawn, CopyAndMotionBlurReadTheirTexels) {
    ASSERT_TRUE(OpenSmall());
    const PpTexels scene = PpPattern(kW, kH, 1);
    const HGrTexture input = Texture(scene);
    const float dx = 1.0f / kW, dy = 1.0f / kH;
    // The half texel puts each tap on a texel centre: pixel 5 reads at 5.5 / 64, texel 5 alone, so
    // the copy is exact.
    PostProcSetConst(PostProcConstScreenDimsInv, dx, dy, 0, 0);
    ExpectPainted(Run(PostProcImageCopy, 1, &input, false),
                  [&](float u, float v) { return scene.Sample(u + dx / 2, v + dy / 2); });

    // Zoomed about the centre and laid at alpha a over what the back buffer holds.
    for (float z : {1.0f, 1.25f}) {
        SCOPED_TRACE(z);
        const float a = 0.25f;
        // The constant holds an offset and a scale. For z = 1.25 they are 0.125 and 0.75, so 0..1
        // maps to 0.125..0.875 and the centre 0.5 stays put; z = 1 changes nothing.
        PostProcSetConst(PostProcConstMotionBlur, (z - 1) / 2, 2 - z, 0, a);
        // Must be the same colour as the clear value 0xFF204080 passed to Run below.
        const PpRgba under{0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f, 1};
        ExpectPainted(Run(PostProcImageMotionBlur, 1, &input, false, 0xFF204080), [&](float u, float v) {
            const PpRgba t = scene.Sample((2 - z) * (u + dx / 2) + (z - 1) / 2, (2 - z) * (v + dy / 2) + (z - 1) / 2);
            PpRgba out;
            for (int k = 0; k < 4; ++k) out[k] = a * t[k] + (1 - a) * under[k];
            return out;
        });
    }
}

TEST_F(PostProcDrawn, DownsampleWeighsTheMeanOfFourTapsByItsLuminance) {
    ASSERT_TRUE(OpenSmall());
    // A source four times the size, as the scene is to the glow.
    const PpTexels scene = PpPattern(kW * 4, kH * 4, 2);
    const HGrTexture input = Texture(scene);
    const float dx = 1.0f / (kW * 4), dy = 1.0f / (kH * 4);
    PostProcSetConst(PostProcConstScreenDimsInv, dx, dy, 0, 0);
    ExpectPainted(Run(PostProcImageDownsample, 1, &input, false), [&](float u, float v) {
        // A pixel covers 4 x 4 texels of the source, and two texels in is the middle of that
        // block. One texel to either side is a corner shared by four texels, so each bilinear tap
        // averages 2 x 2 and the four taps take in all sixteen.
        const float px = u + 2 * dx, py = v + 2 * dy;
        const PpRgba taps[4] = {scene.Sample(px - dx, py - dy), scene.Sample(px + dx, py - dy),
                                scene.Sample(px - dx, py + dy), scene.Sample(px + dx, py + dy)};
        PpRgba m{};
        for (const PpRgba& t : taps)
            for (int k = 0; k < 4; ++k) m[k] += t[k] / 4;
        // Scaling by its own luminance dims a dark colour more than a bright one: a grey of 0.5
        // becomes 0.25, while 0.9 becomes 0.81.
        const float l = PpLuma(m);
        for (float& c : m) c *= l;
        return m;
    });
}

TEST_F(PostProcDrawn, BlursTakeFourWeightedTapsAlongTheirAxis) {
    ASSERT_TRUE(OpenSmall());
    const PpTexels glow = PpPattern(kW, kH, 3);
    const HGrTexture input = Texture(glow);
    const float dx = 1.0f / kW, dy = 1.0f / kH;
    for (float s : {1.0f, 2.0f})
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " scale " + std::to_string(s));
            // The first two values are the texel's size and the last one is the scale, which
            // stretches the offsets: at 2 the farthest tap lies 6 texels away. Near the border
            // such taps read the clamped edge.
            PostProcSetConst(PostProcConstBlurParams, dx, dy, 0, s);
            const auto frame = Run(vertical ? PostProcImageBlurY : PostProcImageBlurX, 1, &input, false);
            ExpectPainted(frame, [&](float u, float v) {
                PpRgba out{};
                for (int i = 0; i < 4; ++i) {
                    // The offset is added along one axis only; the other keeps just its half
                    // texel.
                    const float o = kPpBlurOffsets[i] * s;
                    const PpRgba t = vertical ? glow.Sample(u + dx / 2, v + dy / 2 + o * dy)
                                              : glow.Sample(u + dx / 2 + o * dx, v + dy / 2);
                    for (int k = 0; k < 4; ++k) out[k] += kPpBlurWeights[i] * t[k];
                }
                return out;
            });
        }
}

TEST_F(PostProcDrawn, CompositesMixTheSceneAndTheGlow) {
    ASSERT_TRUE(OpenSmall());
    const PpTexels scene = PpPattern(kW, kH, 4), glow = PpPattern(kW / 4, kH / 4, 5);
    const HGrTexture inputs[2] = {Texture(scene), Texture(glow)};
    const float dx = 1.0f / kW, dy = 1.0f / kH;
    // These come to b = 0.302 and s = 0.596. Both lie inside 0..1, so the scene, its grey and the
    // glow all have a visible share in the result.
    const float b = 0.3f * 0.98f + 0.008f, s = 0.6f * 0.98f + 0.008f, k = 0.7f;
    const float tint[3] = {1.0f, 0.5f, 0.25f};
    PostProcSetConst(PostProcConstScreenDimsInv, dx, dy, 0, 0);
    PostProcSetConst(PostProcConstBloomAmount, b, b, b, b);
    PostProcSetConst(PostProcConstSaturation, s, s, s, s);
    PostProcSetConst(PostProcConstTintColor, tint[0], tint[1], tint[2], k);
    // The complement is a constant of its own and has to be kept in step with the tint: here 0,
    // 0.5 and 0.75, with the same strength k.
    PostProcSetConst(PostProcConstTintColorComp, 1 - tint[0], 1 - tint[1], 1 - tint[2], k);
    // The pixel programs' arithmetic, clamped to [-1, 1] at each step as ps_1_1 does.
    struct Case {
        const char* name;
        PostProcImage image;
        // Takes the scene's channel, the glow's channel already scaled, the scene's luminance and
        // the channel's number.
        std::function<float(float, float, float, int)> mix;
    } cases[] = {
        {"additive", PostProcImageAdditive, [](float t0, float g2b, float, int) { return t0 + g2b; }},
        {"screen", PostProcImageScreen, [](float t0, float g2b, float, int) { return 1 - (1 - g2b) * (1 - t0); }},
        {"saturation", PostProcImageSaturation,
         [&](float t0, float g2b, float g, int) { return PpLerp(g, t0, std::clamp(s, 0.0f, 1.0f)) + g2b; }},
        {"tint", PostProcImageTint,
         [&](float t0, float g2b, float g, int c) {
             // First the scene is drawn towards its grey, then tinted by multiplying (m) and by
             // screening (q). The square of the luminance chooses between them, so dark parts
             // multiply and bright parts screen. With p, tint and g all 0.5, m = 0.25 and q = 0.75
             // mix to 0.375, and k = 0.7 leaves 0.4125 before the glow is added.
             const float p = PpLerp(g, t0, s);
             const float m = p * tint[c], q = 1 - (1 - p) * (1 - tint[c]);
             return PpLerp(p, PpLerp(m, q, g * g), k) + g2b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPainted(Run(c.image, 2, inputs, false), [&](float u, float v) {
            const PpRgba t0 = scene.Sample(u + dx / 2, v + dy / 2), t1 = glow.Sample(u + dx / 8, v + dy / 8);
            const float g = PpLuma(t0);
            PpRgba out{};
            // The glow is doubled and clamped before it is mixed in. The sum may exceed 1;
            // ExpectPainted cuts it to the range of the screen.
            for (int ch = 0; ch < 3; ++ch) out[ch] = c.mix(t0[ch], PpClamp1(2 * b * t1[ch]), g, ch);
            return out;
        });
    }
}

// Where the distortion's program moves the grid vertex (x, y): the ripple of three
// waves, faded at the edges, a third of it.
std::array<float, 2> PpDisplaced(float x, float y, float a, float f, float phase) {
    // At the exact centre r would be 0 and the division below undefined. The grid has 40 vertices
    // a side, so no vertex falls on 0.5.
    const float qx = x - 0.5f, qy = y - 0.5f, r = std::sqrt(qx * qx + qy * qy);
    const float s2 = std::sqrt(2.0f);
    // The first wave runs outwards from the centre, the other two along the diagonals. The signs
    // below follow from that: u2 pushes x and y the same way, u3 pushes them apart.
    const float u1 = a * std::sin(f * r + phase), u2 = a * std::sin(f * s2 * (qx + qy) + phase);
    const float u3 = a * std::sin(f * s2 * (qy - qx) + phase);
    const float dx = u1 * qx / r + s2 * u2 - s2 * u3, dy = u1 * qy / r + s2 * u2 + s2 * u3;
    const float ex = std::min(x, 1 - x), ey = std::min(y, 1 - y);
    // The movement grows from nothing at the border to its full size a tenth of the way in: x =
    // 0.05 at mid-height gives 0.5. The small cut-off then holds the border exactly still.
    float fade = std::min(10 * ex, 1.0f) * std::min(10 * ey, 1.0f);
    if (fade < 0.001f) fade = 0;
    return {x + fade * dx / 3, y + fade * dy / 3};
}

TEST_F(PostProcDrawn, DistortionMovesTheGridVerticesByTheRipple) {
    ASSERT_TRUE(OpenSmall());
    const PpTexels ramp = PpRamp(kW, kH), glow = PpPattern(kW / 4, kH / 4, 0);
    const HGrTexture inputs[2] = {Texture(ramp), Texture(glow)};
    const float dx = 1.0f / kW, dy = 1.0f / kH;
    // No glow, no grading: the composite shows the scene as it is.
    PostProcSetConst(PostProcConstScreenDimsInv, dx, dy, 0, 0);
    PostProcSetConst(PostProcConstBloomAmount, 0, 0, 0, 0);
    PostProcSetConst(PostProcConstSaturation, 1, 1, 1, 1);
    PostProcSetConst(PostProcConstTintColor, 1, 1, 1, 0);
    PostProcSetConst(PostProcConstTintColorComp, 0, 0, 0, 0);

    // Frequency and phase are set but the amplitude is 0, so any movement in this frame would not
    // come from the ripple.
    PostProcSetConst(PostProcConstDistortAft, 0, 3 * 3.14159265f, 0.7f, 0);
    const auto flat = Run(PostProcImageDistortion, 2, inputs, true);
    PostProcSetConst(PostProcConstDistortAft, 0, 0, 0, 0);
    // Without amplitude the grid lies flat: the tint composite's picture.
    const auto still = [&](float u, float v) { return ramp.Sample(u + dx / 2, v + dy / 2); };
    // Drawn with the quad, this shows what the composite alone does; the flat grid has to give the
    // same picture.
    ExpectPainted(Run(PostProcImageTint, 2, inputs, false), still);
    ExpectPainted(flat, still);

    const float amplitude = 0.03f, frequency = 3, phase = 0.7f;
    PostProcSetConst(PostProcConstDistortAft, amplitude, frequency * 3.14159265f, phase, 0);
    const auto rippled = Run(PostProcImageDistortion, 2, inputs, true);
    uint32_t moved = 0, checked = 0;
    // The outermost vertices do not move, so only the 38 x 38 = 1444 inner ones are looked at.
    for (uint32_t j = 1; j + 1 < PostProcGridSide; ++j)
        for (uint32_t i = 1; i + 1 < PostProcGridSide; ++i) {
            const float x = float(i) / (PostProcGridSide - 1), y = float(j) / (PostProcGridSide - 1);
            const auto to = PpDisplaced(x, y, amplitude, frequency * 3.14159265f, phase);
            const long px = std::lround(to[0] * kW), py = std::lround(to[1] * kH);
            // A vertex pushed onto or past the frame's edge has no pixel to check. This also keeps
            // the index below from going negative.
            if (px < 1 || py < 1 || px >= long{kW} - 1 || py >= long{kH} - 1) continue;
            // The ramp's red and green there are those of where the vertex came from.
            const uint32_t got = rippled[static_cast<size_t>(py) * kW + static_cast<size_t>(px)];
            // A vertex keeps its texture coordinates when it moves, so the pixel it lands on shows
            // the ramp's colour from its old place.
            const PpRgba want = ramp.Sample(x + dx / 2, y + dy / 2);
            const float offX = std::abs(float(got >> 16 & 0xFF) - want[0] * 255);
            const float offY = std::abs(float(got >> 8 & 0xFF) - want[1] * 255);
            // Half a pixel of rounding is two or three steps of the ramp.
            EXPECT_LE(offX, 5.0f) << "vertex " << i << ", " << j;
            // Green climbs 8 a row where red climbs 4 a column, so the same error in position
            // weighs more here.
            EXPECT_LE(offY, 7.0f) << "vertex " << i << ", " << j;
            ++checked;
            moved += std::abs(to[0] - x) * kW > 1 || std::abs(to[1] - y) * kH > 1;
        }
    // Guards the test itself: without these counts it would also pass if nearly all vertices were
    // skipped or hardly any had moved.
    EXPECT_GT(checked, 1000u);
    EXPECT_GT(moved, 200u) << "vertices moved by more than a pixel";
    uint32_t changed = 0;
    for (size_t p = 0; p < flat.size(); ++p) changed += flat[p] != rippled[p];
    // A quarter of 64 x 32 pixels is 512, so the ripple must reach well beyond a few spots.
    EXPECT_GT(changed, flat.size() / 4);
    // The border rows stay where they are.
    for (uint32_t x = 0; x < kW; ++x) EXPECT_EQ(rippled[x], flat[x]) << x;
}

// The sample scene through the whole frame: the glow, its blurs and a composite.
class PostProcGolden : public Dx9GoldenTest {
protected:
    void TearDown() override {
        // Frame has normally shut down by itself, but a failed assertion can leave the test's loop
        // before the fades are settled, and their state is global.
        PostProcShutdown();
        PostProcFadeOut(0);
        PostProcUpdate(1000);
        Dx9GoldenTest::TearDown();
    }
    std::vector<uint32_t> Frame(const std::function<void()>& effects) {
        HGrDevice device = Open();
        if (!device) return {};
        GrDevSetDefault(device);
        PostProcInitialize();
        EXPECT_NE(PostProcGetTarget(3), nullptr);
        // Runs once the passes exist and before the first frame, so the outputs that the callback
        // works out hold for each frame drawn.
        effects();
        GrSampleScene scene;
        EXPECT_TRUE(GrSampleSceneCreate(&scene));
        const auto frame = Frames(device, [&] {
            GrSampleCamera();
            GrTransLoadIdentity(GrTransWorld);
            const Vec3 axis{0, 0, 1};
            GrTransRotate(GrTransWorld, &axis, 0.6f);
            // The model takes the world transform current at this moment, so the rotation has to
            // be complete before it.
            GrModelSetTransform(scene.model, 0);
            GrModelCaptureView(scene.model);
            // Built anew for each frame, because PostProcRender gets a pointer it may change the
            // list through.
            std::vector<HGrModel> models{scene.model};
            const ArgbColor clear = GrSampleClearColour;
            PostProcRender(&models, nullptr, 1, &clear);
        });
        // The scene goes before the device it was made on.
        GrSampleSceneDestroy(&scene);
        PostProcShutdown();
        HandleClose(device);
        return frame;
    }
};

TEST_F(PostProcGolden, CompositesOverTheSampleScene) {
    const ArgbColor warm = 0xFFFFC080;
    struct Case {
        const char* golden;
        std::function<void()> effects;
    } cases[] = {
        {"pp_additive", [] { PostProcSetBloomBase(0, 0.6f); }},
        {"pp_screen", [] { PostProcSetBloomBase(1, 0.6f); }},
        {"pp_saturation", [&] { PostProcSetColorBase(&warm, 0, 0.3f); }},
        {"pp_tint", [&] { PostProcSetColorBase(&warm, 0.8f, 0.7f); }},
        {"pp_distortion",
         [] {
             PostProcSetBloomBase(0, 0.3f);
             PostProcFadeIn(0.01f);
             PostProcSetDistortion(0.02f, 4, 1);
             // Eight steps of 0.25 add up to 2, far beyond the fade of 0.01, so the ripple is
             // fully in and has moved on before the picture is taken.
             for (int i = 0; i < 8; ++i) PostProcUpdate(0.25f);
         }},
    };
    // Taken first, with no effect set yet, as the picture that each composite must differ from.
    std::vector<uint32_t> plain;
    {
        SCOPED_TRACE("no effect");
        plain = Frame([] {});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const auto frame = Frame([&] {
            c.effects();
            // Turns the settings into outputs; without it the render would still see the state
            // from before the effects were set.
            PostProcUpdate(1.0f / 64);
            EXPECT_NE(PostProcGetOutputs().active, 0u);
        });
        ASSERT_EQ(frame.size(), plain.size());
        ExpectGolden(c.golden, frame);
        uint32_t changed = 0;
        // A golden image alone could have been made from a frame without the effect; a quarter of
        // the pixels has to differ from the plain one.
        for (size_t p = 0; p < frame.size(); ++p) changed += frame[p] != plain[p];
        EXPECT_GT(changed, frame.size() / 4) << "the effect shows";
        // Settles the fades and then clears the base settings, so that the next row starts from
        // the same state as the plain frame.
        PostProcFadeOut(0);
        PostProcUpdate(1000);
        PostProcReset();
    }
}

}  // namespace
