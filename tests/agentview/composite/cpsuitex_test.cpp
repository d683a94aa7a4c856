// Item UI textures: a model's picture unchanged without a dye, a 64 x 64 "DXT3"
// blend with one, the fallback pair and its line for a model without a picture, and
// a white square for a composite without geometry.
#include <gtest/gtest.h>

#include "agentview/composite/cpstest.h"
#include "graphics/texture/grtex2d.h"
#include "model/modeltest.h"
#include "support/loglines.h"
#include "text/item/constitemcolor.h"

namespace {

using namespace cpstest;
using CompositeUiTextureTest = CpsTest;

TEST_F(CompositeUiTextureTest, APictureComesUnchangedWithoutADyeAndBlendedWithOne) {
    const uint32_t model = mdltest::FreshId();
    mdltest::WriteStream(model, 1, SolidDds(ImgFormatDxt5, 32, 32, 0xFF2080C0));
    // Both streams are 32 x 32, so the 64 x 64 size expected of the dyed texture cannot come from
    // copying either one.
    mdltest::WriteStream(model, 12, SolidDds(ImgFormatDxt5, 32, 32, 0xFFFFFFFF));
    LogLines log(2);
    HGrTexture plain = CpsLoadGeometryUiTexture(model);
    Pump();
    EXPECT_EQ(GrTextureInspect(plain).size.width, 32u);
    EXPECT_TRUE(Near(ArgbAt(plain, 5, 5), 0xFF2080C0));
    HGrTexture dyed = CpsLoadDyedUiTexture(model, 0, 0x1234, 0);
    Pump();
    const GrTextureState s = GrTextureInspect(dyed);
    EXPECT_EQ(s.size.width, 64u);
    EXPECT_EQ(s.size.height, 64u);
    EXPECT_EQ(s.format, ImgFormatDxt3);
    // The dyed result is a separate texture, not the plain one changed in place.
    EXPECT_NE(GrTextureFromHandle(dyed), GrTextureFromHandle(plain));
    // Taken after both loads, so neither may have logged a line.
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
    HandleClose(plain);
    HandleClose(dyed);
}

TEST_F(CompositeUiTextureTest, MissingPicturesAndGeometryAreToldAndStoodIn) {
    LogLines log(2);
    // The id is never written to, so the model has no picture at all.
    const uint32_t model = mdltest::FreshId();
    HGrTexture fallback = CpsLoadGeometryUiTexture(model);
    EXPECT_NE(fallback, nullptr);
    char hex[16];
    // The log prints the id in lower-case hex without padding, so 255 would read ff.
    std::snprintf(hex, sizeof hex, "%x", model);
    EXPECT_EQ(log.Take(), std::vector<std::string>{std::string("LoadUiTexture(): Model (fileId = 0x") + hex +
                                                   ") missing ui texture."});
    HandleClose(fallback);
    InstallSample();
    // The sample's highest record id is 2801, so 60000 has no record and no geometry.
    HGrTexture white = CpsLoadUiTexture(60000, 4);
    EXPECT_EQ(GrTextureInspect(white).size.width, 4u);
    const std::vector<std::string> lines = log.Take();
    // Other lines may come before the expected one, so only the last is compared, and the list
    // must not be empty when it is read.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "LoadUiTexture(): Composite 60000 does not have geometry.");
    HandleClose(white);
}

}  // namespace
