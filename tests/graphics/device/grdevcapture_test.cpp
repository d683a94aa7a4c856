// The capture's conversion routine: the overlapping rectangle converted into packed
// rows, and a capture without pixels zeroing exactly the wanted image.
#include "graphics/device/grdevcapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/format/imgfmt.h"

namespace {

constexpr uint8_t kGuard = 0xAA;

TEST(GrDevCapture, WithoutPixelsTheWantedImageBecomesZero) {
    struct Case {
        uint32_t format, width, height, bytes;
    };
    const Case cases[] = {
        {ImgFormatRgb565, 5, 3, 30},
        {ImgFormatArgb8888, 5, 3, 60},
        {ImgFormatRgb888, 3, 2, 18},
        {ImgFormatL8, 7, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> target(c.bytes + 16, kGuard);
        GrDevCaptureConvert(target.data(), c.format, c.width, c.height, nullptr, ImgFormatXrgb8888, 640, 480, 2560);
        for (uint32_t i = 0; i < target.size(); ++i) ASSERT_EQ(target[i], i < c.bytes ? 0 : kGuard) << i;
    }
}

TEST(GrDevCapture, TheOverlapIsConvertedIntoPackedRows) {
    // A 6 x 2 back buffer with 8 bytes of padding per row, into a 4 x 3 image.
    const uint32_t pitch = 6 * 4 + 8;
    std::vector<uint8_t> back(pitch * 2, 0x55);
    const uint32_t colours[2][6] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 1, 2},
                                    {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 3, 4}};
    for (int y = 0; y < 2; ++y) memcpy(&back[y * pitch], colours[y], sizeof colours[y]);
    std::vector<uint16_t> target(4 * 3 + 4, 0xAAAA);
    GrDevCaptureConvert(target.data(), ImgFormatRgb565, 4, 3, back.data(), ImgFormatArgb8888, 6, 2, pitch);
    const std::vector<uint16_t> expected = {0xF800, 0x07E0, 0x001F, 0xFFFF,  // row 0
                                            0x0000, 0xF800, 0x07E0, 0x001F,  // row 1
                                            0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA,  // no captured row 2
                                            0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(target, expected);
}

}  // namespace
