// The tabard: shared cache entries and textures by the whole emblem, id reuse, the
// window's 1 : 2 size and picture, and the quarter turn of the stored picture.
#include "ui/ctl/uitabard.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

#include <vector>

#include "base/time/handle.h"
#include "frame/support/rootfixture.h"

namespace {

constexpr uint32_t kTabardCape[7] = {3, 5, 7, 1, 2, 3, 4};

class TabardRef : public RefObject {};
Handle TabardHandle(TabardRef* object) {
    return HandleCreate(object, "TabardTest", HandleKey("tbrd"), nullptr, nullptr);
}

class UiTabardTest : public FrameRootTest {};

TEST_F(UiTabardTest, SameEmblemSharesOneEntryAndIdsAreReused) {
    const uint32_t before = UiTabardCacheCount();
    const UiTabardEmblem e = UiTabardEmblemFor(0, kTabardCape, 0);
    UiTabardEmblem other = e;
    other.cape[6] = 9;  // one word differs
    const uint32_t a = UiTabardCacheAcquire(e), b = UiTabardCacheAcquire(e), c = UiTabardCacheAcquire(other);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(UiTabardCacheCount(), before + 2);
    EXPECT_EQ(*UiTabardCacheGetEmblem(c), other);
    UiTabardCacheRelease(a);
    EXPECT_EQ(UiTabardCacheCount(), before + 2);  // one holder left
    UiTabardCacheRelease(b);
    EXPECT_EQ(UiTabardCacheCount(), before + 1);
    UiTabardEmblem third = e;
    third.teamColor = 2;
    EXPECT_EQ(UiTabardCacheAcquire(third), a);  // the released id first
    UiTabardCacheRelease(a);
    UiTabardCacheRelease(c);
    EXPECT_FATAL(UiTabardCacheRelease(c), nullptr);
}

TEST_F(UiTabardTest, TwoWindowsOfOneGuildShareEntryAndTexture) {
    const UiTabardShow show{0, kTabardCape};
    const FrameId one = FrameCreate(0, 0, 1, &UiTabardProc, const_cast<UiTabardShow*>(&show), nullptr);
    const FrameId two = FrameCreate(0, 0, 2, &UiTabardProc, nullptr, nullptr);
    FrameSendMsg(two, UiTabardMsgShow, const_cast<UiTabardShow*>(&show), nullptr);
    const uint32_t id = UiTabardGetId(one);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(UiTabardGetId(two), id);
    auto* picture = new TabardRef();
    const Handle texture = TabardHandle(picture);
    UiTabardCacheSetTexture(id, texture);
    HandleClose(texture);
    // Closing one window keeps the entry and its texture for the other.
    FrameDestroy(one);
    const Handle again = UiTabardCacheGetTexture(id);
    EXPECT_EQ(HandleGet(again, HandleKey("tbrd")), picture);
    HandleClose(again);
    // Showing the same emblem again keeps the entry (acquired before the old release).
    FrameSendMsg(two, UiTabardMsgShow, const_cast<UiTabardShow*>(&show), nullptr);
    EXPECT_EQ(UiTabardGetId(two), id);
    const Handle still = UiTabardCacheGetTexture(id);
    EXPECT_NE(still, Handle(0));
    HandleClose(still);
    // Style flags and a missing record are part of the emblem.
    EXPECT_EQ(UiTabardEmblemFor(0, nullptr, UiTabardStyleOverlay | UiTabardStyleLowQuality).flags,
              UiTabardNoCape | UiTabardOverlay | UiTabardLowQuality);
    FrameDestroy(two);
}

TEST(UiTabardGeometry, MeasureAndPictureKeepOneToTwo) {
    struct Case {
        float w, h, mw, mh;
    };
    const Case cases[] = {{40, 200, 40, 80}, {200, 100, 50, 100}, {200, 300, 64, 128}, {10, 10, 5, 10}};
    for (const Case& c : cases) {
        float m[2];
        UiTabardMeasure(c.w, c.h, m);
        EXPECT_FLOAT_EQ(m[0], c.mw) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(m[1], c.mh) << c.w << "x" << c.h;
    }
    float r[4];
    UiTabardPictureRect(200, 100, r);  // wide: whole height, centred
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{75, 0, 125, 100}));
    UiTabardPictureRect(40, 200, r);  // tall: whole width
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0, 60, 40, 140}));
    // The transform takes the picture's u axis to -v and v to u: a quarter turn.
    float t[16];
    UiTabardTextureTransform(t);
    const float u[4] = {1, 0, 0, 1};
    float out[4] = {};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) out[col] += u[row] * t[row * 4 + col];
    EXPECT_EQ(std::vector<float>(out, out + 2), (std::vector<float>{0, -1}));
}

}  // namespace
