#include "image/rect/imgbltrect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/blt/imgblt.h"
#include "image/mip/imgmip.h"
#include "image/support/imgtestlevels.h"

namespace {

// What the walk should have done, replayed on a copy of the target: conversions of
// whole blocks from the source and rebuilds of block rectangles from the level above.
class Model {
public:
    Model(const TestLevels& target, const TestLevels& source) : t_(target), s_(source) {
        side_ = ImgFmtFlags(t_.format) & ImgFormatFlagBlock ? 4 : 1;
        blockBytes_ = ImgFmtBitsPerPixel(t_.format) * side_ * side_ / 8;
    }

    // Blocks r of level `level` converted from source pixels at `from` ("ARGB 8888" source).
    void Direct(uint32_t level, ImgRect r, ImgPoint from) {
        const ImgSize px{(r.right - r.left) * side_, (r.bottom - r.top) * side_};
        const ImgSize sl = s_.LevelSize(level);
        std::vector<uint32_t> pixels(size_t{px.width} * px.height);
        for (uint32_t y = 0; y < px.height; ++y)
            std::memcpy(&pixels[size_t{y} * px.width], s_.data[level].data() + (size_t{from.y + y} * sl.width + from.x) * 4,
                        px.width * 4);
        std::vector<uint8_t> blocks((r.right - r.left) * (r.bottom - r.top) * blockBytes_);
        void* dst[1] = {blocks.data()};
        const void* src[1] = {pixels.data()};
        ImgBltImage(dst, nullptr, t_.format, nullptr, src, nullptr, ImgFormatArgb8888, nullptr, &px, 1, 0, nullptr);
        Put(level, r, blocks);
    }

    // Blocks r of level `level` rebuilt from the level above.
    void Rebuild(uint32_t level, ImgRect r) {
        const ImgSize above = t_.LevelSize(level - 1);
        const ImgSize fine{std::min((r.right - r.left) * side_ * 2, above.width),
                           std::min((r.bottom - r.top) * side_ * 2, above.height)};
        const ImgRect fr{2 * r.left, 2 * r.top, 2 * r.left + (fine.width + side_ - 1) / side_,
                         2 * r.top + (fine.height + side_ - 1) / side_};
        std::vector<uint8_t> finer = Get(level - 1, fr);
        const ImgSize coarse{std::max(1u, fine.width / 2), std::max(1u, fine.height / 2)};
        const ImgRect cr{r.left, r.top, r.left + (coarse.width + side_ - 1) / side_,
                         r.top + (coarse.height + side_ - 1) / side_};
        std::vector<uint8_t> out((cr.right - cr.left) * (cr.bottom - cr.top) * blockBytes_);
        void* const table[2] = {finer.data(), out.data()};
        ImgMipBuild(table, t_.format, &fine, nullptr, 1, 2);
        Put(level, cr, out);
    }

    const TestLevels& Expected() const { return t_; }

private:
    uint32_t Pitch(uint32_t level) const { return (t_.LevelSize(level).width + side_ - 1) / side_ * blockBytes_; }
    std::vector<uint8_t> Get(uint32_t level, ImgRect r) const {
        std::vector<uint8_t> out;
        for (uint32_t y = r.top; y < r.bottom; ++y) {
            const uint8_t* row = t_.data[level].data() + size_t{y} * Pitch(level) + size_t{r.left} * blockBytes_;
            out.insert(out.end(), row, row + (r.right - r.left) * blockBytes_);
        }
        return out;
    }
    void Put(uint32_t level, ImgRect r, const std::vector<uint8_t>& blocks) {
        const size_t rowBytes = (r.right - r.left) * blockBytes_;
        for (uint32_t y = r.top; y < r.bottom; ++y)
            std::memcpy(t_.data[level].data() + size_t{y} * Pitch(level) + size_t{r.left} * blockBytes_,
                        blocks.data() + (y - r.top) * rowBytes, rowBytes);
    }

    TestLevels t_;
    const TestLevels& s_;
    uint32_t side_, blockBytes_;
};

ImgBltRectArgs Args(TestLevels& target, ImgPoint at, TestLevels& source, ImgRect rect, uint32_t levels) {
    return {target.Levels(), nullptr, target.format, at, target.size, nullptr,
            source.Levels(), nullptr, source.format, rect, source.size, nullptr, levels, 0};
}

void ExpectLevels(const TestLevels& actual, const TestLevels& expected) {
    for (size_t i = 0; i < actual.data.size(); ++i) EXPECT_EQ(actual.data[i], expected.data[i]) << "level " << i;
}

// 64 x 64 at (64, 64) into "DXT1": levels 0-4 converted, level 4 a single block;
// levels 5 and 6 rebuilt from the level above.
TEST(ImgBltRect, AlignedRectangleConvertsUntilTheBlocksRunOut) {
    TestLevels target(ImgFormatDxt1, {256, 256}, 7, 1), source(ImgFormatArgb8888, {256, 256}, 7, 2);
    Model model(target, source);
    for (uint32_t i = 0; i <= 4; ++i)
        model.Direct(i, {16u >> i, 16u >> i, 32u >> i, 32u >> i}, {64u >> i, 64u >> i});
    model.Rebuild(5, {0, 0, 1, 1});
    model.Rebuild(6, {0, 0, 1, 1});
    uint32_t passes = 0;
    ImgBltRect(Args(target, {64, 64}, source, {64, 64, 128, 128}, 7), &passes);
    EXPECT_EQ(passes, 1u);
    ExpectLevels(target, model.Expected());
}

// The same at (4, 4): from level 1 the edges fall inside blocks, so the whole blocks
// are converted (the source lined up with them) and the strips rebuilt.
TEST(ImgBltRect, HalfBlockEdgesRebuildTheirStrips) {
    TestLevels target(ImgFormatDxt1, {256, 256}, 7, 3), source(ImgFormatArgb8888, {256, 256}, 7, 4);
    Model model(target, source);
    model.Direct(0, {1, 1, 17, 17}, {4, 4});
    model.Direct(1, {1, 1, 8, 8}, {4, 4});
    for (ImgRect strip : {ImgRect{0, 0, 9, 1}, ImgRect{0, 8, 9, 9}, ImgRect{0, 1, 1, 8}, ImgRect{8, 1, 9, 8}})
        model.Rebuild(1, strip);
    model.Direct(2, {1, 1, 4, 4}, {4, 4});
    for (ImgRect strip : {ImgRect{0, 0, 5, 1}, ImgRect{0, 4, 5, 5}, ImgRect{0, 1, 1, 4}, ImgRect{4, 1, 5, 4}})
        model.Rebuild(2, strip);
    model.Direct(3, {1, 1, 2, 2}, {4, 4});
    for (ImgRect strip : {ImgRect{0, 0, 3, 1}, ImgRect{0, 2, 3, 3}, ImgRect{0, 1, 1, 2}, ImgRect{2, 1, 3, 2}})
        model.Rebuild(3, strip);
    model.Rebuild(4, {0, 0, 2, 2});
    model.Rebuild(5, {0, 0, 1, 1});
    model.Rebuild(6, {0, 0, 1, 1});
    ImgBltRect(Args(target, {4, 4}, source, {4, 4, 68, 68}, 7), nullptr);
    ExpectLevels(target, model.Expected());
}

// Source at (0, 0), target point (4, 0): at level 3 the target's edge is at half a
// pixel and the source's at 0, so levels 3 and up are rebuilt whole.
TEST(ImgBltRect, DifferentPhasesStopTheWalk) {
    TestLevels target(ImgFormatArgb8888, {32, 32}, 6, 5), source(ImgFormatArgb8888, {32, 32}, 6, 6);
    Model model(target, source);
    for (uint32_t i = 0; i <= 2; ++i) model.Direct(i, {4u >> i, 0, 20u >> i, 16u >> i}, {0, 0});
    model.Rebuild(3, {0, 0, 3, 2});
    model.Rebuild(4, {0, 0, 2, 1});
    model.Rebuild(5, {0, 0, 1, 1});
    ImgBltRect(Args(target, {4, 0}, source, {0, 0, 16, 16}, 6), nullptr);
    ExpectLevels(target, model.Expected());
}

// A source rectangle wider than the room right of the target point is clipped;
// a pair without a direct blitter runs in two passes.
TEST(ImgBltRect, ClipsAtTheTargetEdgeAndReportsPasses) {
    TestLevels target(ImgFormatRgb565, {16, 16}, 1, 7), source(ImgFormatArgb8888, {32, 32}, 1, 8);
    Model model(target, source);
    model.Direct(0, {12, 4, 16, 8}, {0, 0});
    uint32_t passes = 0;
    ImgBltRect(Args(target, {12, 4}, source, {0, 0, 32, 4}, 1), &passes);
    ExpectLevels(target, model.Expected());
    EXPECT_EQ(passes, 1u);
    TestLevels dxt(ImgFormatDxt1, {16, 16}, 1, 9), argb4444(ImgFormatArgb4444, {16, 16}, 1, 10);
    ImgBltRect(Args(dxt, {0, 0}, argb4444, {0, 0, 8, 8}, 1), &passes);
    EXPECT_EQ(passes, 2u);
}

TEST(ImgBltRect, BrokenRulesAreReportedAndFatal) {
    TestLevels dxt(ImgFormatDxt1, {64, 64}, 1, 11), argb(ImgFormatArgb8888, {64, 64}, 1, 12);
    struct Case {
        ImgPoint at;
        ImgRect rect;
        uint32_t levels;
    };
    const Case bad[] = {
        {{0, 0}, {8, 8, 8, 16}, 1},   // zero width
        {{2, 0}, {0, 0, 8, 8}, 1},    // target point inside a block
        {{0, 0}, {0, 0, 8, 8}, 0},    // no levels
        {{0, 0}, {0, 0, 8, 8}, 13},   // more than 12
        {{0, 0}, {0, 0, 128, 8}, 1},  // beyond the source
        {{72, 0}, {0, 0, 8, 8}, 1},   // target point outside
        {{0, 0}, {0, 0, 8, 8}, 8},    // a 64 x 64 image has 7 levels
    };
    for (const Case& c : bad) {
        const ImgBltRectArgs args = Args(dxt, c.at, argb, c.rect, c.levels);
        EXPECT_NE(ImgBltRectProblem(args), nullptr) << c.at.x << " " << c.rect.right << " " << c.levels;
    }
    EXPECT_EQ(ImgBltRectProblem(Args(dxt, {4, 4}, argb, {4, 4, 12, 12}, 1)), nullptr);
    EXPECT_DEATH(ImgBltRect(Args(dxt, {2, 0}, argb, {0, 0, 8, 8}, 1), nullptr), "");
    EXPECT_DEATH(ImgBltRect(Args(dxt, {0, 0}, argb, {8, 8, 8, 16}, 1), nullptr), "");
}

}  // namespace
