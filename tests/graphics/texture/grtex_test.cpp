// Texture objects over shared data, the fallback order of pixel formats the back
// ends walk, and the callbacks that serve any texture id.
#include "graphics/texture/grtex.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/support/gfxtest.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using F = std::vector<ImgFormat>;

// Every row of the order as written down for the back ends; the first entry of
// each list after the format itself is attempt 1.
struct FallbackRow {
    std::vector<ImgFormat> formats;
    F order;
};
// Dxt1 is walked as Dxt1, Dxt3, Argb1555, Argb4444, Argb8888 and ends at attempt 5; Vu88 has no
// substitute and ends at attempt 1. The row of Al88 lists Al88 itself, so that format is offered
// twice.
const FallbackRow kFallbacks[] = {
    {{ImgFormatArgb8888}, {ImgFormatArgb4444}},
    {{ImgFormatXrgb8888},
     {ImgFormatRgb565, ImgFormatRgb555, ImgFormatArgb1555, ImgFormatArgb4444, ImgFormatRgb888, ImgFormatArgb8888}},
    {{ImgFormatR32F, ImgFormatDxtL, ImgFormatDxtN},
     {ImgFormatRgb565, ImgFormatRgb555, ImgFormatArgb1555, ImgFormatArgb4444, ImgFormatRgb888, ImgFormatXrgb8888,
      ImgFormatArgb8888}},
    {{ImgFormatArgb4444}, {ImgFormatArgb8888}},
    {{ImgFormatArgb1555}, {ImgFormatArgb4444, ImgFormatArgb8888}},
    {{ImgFormatRgb888}, {ImgFormatArgb8888, ImgFormatRgb565, ImgFormatRgb555, ImgFormatArgb1555, ImgFormatArgb4444}},
    {{ImgFormatRgb565},
     {ImgFormatRgb555, ImgFormatArgb1555, ImgFormatArgb4444, ImgFormatRgb888, ImgFormatXrgb8888, ImgFormatArgb8888}},
    {{ImgFormatRgb555},
     {ImgFormatArgb1555, ImgFormatRgb565, ImgFormatArgb4444, ImgFormatRgb888, ImgFormatXrgb8888, ImgFormatArgb8888}},
    {{ImgFormatAl88, ImgFormatAl44, ImgFormatAl8}, {ImgFormatAl88, ImgFormatArgb4444, ImgFormatArgb8888}},
    {{ImgFormatL8},
     {ImgFormatAl88, ImgFormatRgb565, ImgFormatRgb555, ImgFormatArgb1555, ImgFormatArgb4444, ImgFormatRgb888,
      ImgFormatXrgb8888, ImgFormatArgb8888}},
    {{ImgFormatA8, ImgFormatDxt2, ImgFormatDxt3, ImgFormatDxt4, ImgFormatDxt5}, {ImgFormatArgb4444, ImgFormatArgb8888}},
    {{ImgFormatP8}, {ImgFormatArgb1555, ImgFormatArgb4444, ImgFormatArgb8888}},
    {{ImgFormatVu88}, {}},
    {{ImgFormatDxt1}, {ImgFormatDxt3, ImgFormatArgb1555, ImgFormatArgb4444, ImgFormatArgb8888}},
    {{ImgFormatDxtA}, {ImgFormatDxt5, ImgFormatArgb4444, ImgFormatArgb8888}},
};

TEST(GrTexFallback, EveryFormatWalksItsOrderThenEnds) {
    uint32_t covered = 0;
    for (const FallbackRow& row : kFallbacks) {
        for (ImgFormat f : row.formats) {
            SCOPED_TRACE(f);
            ++covered;
            F seen;
            // Starts as a value the walk has to overwrite: with a format on success, with
            // ImgFormatNone on the call that ends it.
            ImgFormat out = 99;
            uint32_t attempt = 0;
            for (; GrTextureFallbackFormat(f, attempt, &out); ++attempt) {
                if (attempt == 0)
                    EXPECT_EQ(out, f);
                else
                    seen.push_back(out);
                // Stops a walk that does not end. The longest list, that of L8, has eight entries,
                // so a correct walk gets no further than attempt 8 here.
                ASSERT_LT(attempt, 16u);
            }
            EXPECT_EQ(seen, row.order);
            EXPECT_EQ(out, ImgFormatNone);
        }
    }
    // Ties the table to the format count: a format added without a row here makes this fail.
    EXPECT_EQ(covered, ImgFormatCount);
}

class GrTexTest : public GfxTest {
protected:
    // Creates a one-level texture that takes over its image. The pixels are left as allocated,
    // since these tests look at identity and formats, not content; the caller closes the handle.
    static HGrTexture Solid(ImgFormat format, uint32_t side, uint32_t flags) {
        const ImgSize size{side, side};
        ImgImage* image = ImgMemAlloc(format, &size, 1, nullptr);
        HGrTexture t = GrTextureCreate(image, format, &size, 1, flags | GrTexFlagHandOver);
        return t;
    }
    // Goes through the open handle, so a test that needs the id after closing has to fetch it
    // first.
    static uint32_t IdOf(HGrTexture t) { return GrTextureFromHandle(t)->data->Id(); }
};

TEST_F(GrTexTest, LevelFormatCallbackAnswersTheOrderOfTheDataFormat) {
    HGrTexture t = Solid(ImgFormatAl88, 8, 0);
    const uint32_t id = IdOf(t);
    struct Case {
        uint32_t attempt, result, format, bits;
    } cases[] = {
        {0, 1, ImgFormatAl88, 16},
        {1, 1, ImgFormatAl88, 16},  // offers itself again
        {2, 1, ImgFormatArgb4444, 16},
        {3, 1, ImgFormatArgb8888, 32},
        {4, 0, ImgFormatNone, 0},
    };
    for (const Case& c : cases) {
        // The preset 7s show that both outputs are written even when the answer is 0: attempt 4 is
        // past Argb8888 and gives ImgFormatNone with 0 bits.
        uint32_t format = 7, bits = 7;
        EXPECT_EQ(DdiGetTextureLevelFormat(id, c.attempt, &format, &bits), c.result) << c.attempt;
        EXPECT_EQ(format, c.format) << c.attempt;
        EXPECT_EQ(bits, c.bits) << c.attempt;
    }
    HandleClose(t);
}

TEST_F(GrTexTest, ExistsAnswersWithoutFailingOnEmptySlots) {
    HGrTexture t = Solid(ImgFormatArgb8888, 4, 0);
    const uint32_t id = IdOf(t);
    EXPECT_EQ(DdiTextureExists(id), 1u);
    EXPECT_EQ(DdiGetTextureKind(id), 0u);
    HandleClose(t);
    // Starts after the close, to show that asking about a freed id, id 0 or one as large as 1 <<
    // 30 logs nothing.
    LogLines log;
    EXPECT_EQ(DdiTextureExists(id), 0u);
    EXPECT_EQ(DdiTextureExists(0), 0u);
    EXPECT_EQ(DdiTextureExists(1u << 30), 0u);
    EXPECT_TRUE(log.Take().empty());
}

// Without the flag the duplicate is a second handle to the one object; with it, a separate object
// over the same data, which a later change can split off.
TEST_F(GrTexTest, DuplicatesShareOrSplitTheObjectByFlag40) {
    for (uint32_t flags : {0u, uint32_t{GrTexFlagModifiable}}) {
        SCOPED_TRACE(flags);
        HGrTexture first = Solid(ImgFormatArgb8888, 8, flags);
        CGrTexture* object = GrTextureFromHandle(first);
        CIGrTextureData* data = object->data;
        HGrTexture second = GrTextureDuplicate(first);
        CGrTexture* other = GrTextureFromHandle(second);
        EXPECT_EQ(other == object, flags == 0);
        EXPECT_EQ(other->data, data);
        // The first handle goes; the texture lives on through the second.
        HandleClose(first);
        EXPECT_EQ(DdiTextureExists(data->Id()), 1u);
        EXPECT_EQ(GrTextureFromHandle(second)->data, data);
        // Read before the last close, since the data goes with that handle and could no longer be
        // asked.
        const uint32_t id = data->Id();
        HandleClose(second);
        EXPECT_EQ(DdiTextureExists(id), 0u);
    }
}

TEST_F(GrTexTest, MakePrivateClonesSharedDataAndCountsTheChange) {
    HGrTexture first = Solid(ImgFormatArgb8888, 8, GrTexFlagModifiable);
    HGrTexture second = GrTextureDuplicate(first);
    CGrTexture* a = GrTextureFromHandle(first);
    CGrTexture* b = GrTextureFromHandle(second);
    // The counter belongs to no single texture, so only the difference is checked: the first call
    // clones and adds 1, the second finds b alone on its data and adds 0.
    const uint32_t before = GrTextureGetChangeCount();
    GrTextureMakePrivate(b);
    EXPECT_NE(a->data, b->data);
    EXPECT_EQ(GrTextureGetChangeCount(), before + 1);
    // Alone on its data now: nothing more to do.
    GrTextureMakePrivate(b);
    EXPECT_EQ(GrTextureGetChangeCount(), before + 1);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(GrTexTest, ReleaseCallbackRunsWhenTheObjectGoes) {
    HGrTexture t = Solid(ImgFormatArgb8888, 4, 0);
    int calls = 0;
    // The lambda captures nothing, so the counter comes in as the user pointer; it has to outlive
    // the texture, which the close below ensures.
    GrTextureSetReleaseCallback(GrTextureFromHandle(t), [](CGrTexture*, void* user) { ++*static_cast<int*>(user); },
                                &calls);
    HandleClose(t);
    EXPECT_EQ(calls, 1);
}

}  // namespace
