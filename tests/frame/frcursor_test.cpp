// Cursors: the show counter nests, a device with a hardware cursor is handed each new
// image once (and none while hidden), the software quad's offset puts the hot spot on the
// pointer, a frame follows the pointer (one at most), and an overlay on a frame without
// an image of its own lies on top of the arrow.
#include "frame/cursor/frcursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/support/recbackend.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"
#include "support/fatal.h"

namespace {

uint32_t PlainProc(const FrameMsg*, void*, void*) { return 0; }

// Start sets the screen to 1000 by 1000, so dividing by 1000 turns a pixel into the screen
// fraction the mouse code takes: At(250, 50) is 0.25, 0.05. Tests that use it must call Start
// first.
FrPointer At(float x, float y) { return {0, 0, x / 1000.0f, y / 1000.0f, 0, 0}; }

// Start is called by the tests themselves and not by SetUp, because each one chooses whether a
// device with a hardware cursor is present. Without one device_ stays null, and Sent, which
// submits that device, is not to be used.
class FrameCursor : public ::testing::Test {
protected:
    void Start(bool hardware) {
        if (hardware) {
            GrDevForgetApi();
            // The capability has to be in place before the device is created and FrCursorSetDevice
            // picks the kind of cursor.
            rec_.capsByApi[2] = rec_.capsByApi[3] = FrCursorDeviceCapHardware;
            device_ = GrDeviceCreate(3, 0, nullptr);
            ASSERT_NE(device_, nullptr);
        }
        FrCursorSetDevice(device_);
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        FrProcessPositionQueue();
        FrMouseReset();
        FrKeyReset();
        // Blocks recorded during the set-up are dropped, so the first call of Sent does not count
        // them.
        rec_.blocks.clear();
    }
    void TearDown() override {
        FrRootDestroy();
        FrMouseReset();
        FrKeyReset();
        FrRecycleIds();
        // The cursor code lets go of the device before its handle is closed.
        FrCursorSetDevice(nullptr);
        if (device_) {
            HandleClose(device_);
            GrDevForgetApi();
        }
    }
    static FrameId Make(float x, float y, float w, float h) {
        FrameId f = FrameCreate(0, 0, 0, PlainProc, nullptr, nullptr);
        FrameSetRect(f, x, y, w, h);
        // Tests move the pointer over the new frame straight away, so its rectangle must already
        // be in effect.
        FrProcessPositionQueue();
        return f;
    }
    // The cursor commands the device sent since the last call: texture id or -1 each.
    std::vector<int32_t> Sent() {
        // Submitting first brings commands still waiting in the device into rec_.blocks, where the
        // loop below finds them.
        GrDevSubmit(device_);
        std::vector<int32_t> ids;
        for (const RecBlock& b : rec_.blocks)
            for (const auto& cmd : RecCommands(b.bytes)) {
                DdiSetCursorCmd c;
                // Other commands can share this size, so the header's code is checked as well,
                // after the bytes are copied into a properly aligned struct.
                if (cmd.size() != sizeof c) continue;
                std::memcpy(&c, cmd.data(), sizeof c);
                if (c.header.code == DdiCmdSetCursor) ids.push_back(c.textureId);
            }
        rec_.blocks.clear();
        return ids;
    }
    RecBackEnd rec_;
    HGrDevice device_ = nullptr;
};

TEST_F(FrameCursor, ShowCounterNests) {
    Start(false);
    EXPECT_EQ(FrCursorShowCount(), 0);
    // Two hides need two shows: after the first show the count is still below 0, and only the
    // second brings it back to 0.
    FrCursorShow(0);
    FrCursorShow(0);
    FrCursorShow(1);
    EXPECT_LT(FrCursorShowCount(), 0);
    FrCursorShow(1);
    EXPECT_EQ(FrCursorShowCount(), 0);
    EXPECT_EQ(FrCursorCurrent().hardware, 0u);
}

TEST_F(FrameCursor, HardwareCursorGetsEachChangeOfImageOnce) {
    Start(true);
    ASSERT_EQ(FrCursorCurrent().hardware, 1u);
    FrameId own = Make(0, 0, 100, 100), plain = Make(200, 0, 100, 100);
    FrameSetCursor(own, FrCursorSizeVertical);
    // The steps build on each other: each starts with the pointer, counter and image the one
    // before left. sent is the number of cursor commands expected, and none says whether that
    // command carries -1, meaning no image. The move made while hidden puts the pointer on own, so
    // "shown" must send that frame's image, and replacing it in the last step takes effect at
    // once.
    struct Step {
        const char* what;
        void (*act)(FrameId own);
        size_t sent;
        bool none;
    };
    const Step steps[] = {
        {"start", [](FrameId) {}, 1, false},
        {"nothing changed", [](FrameId) {}, 0, false},
        {"over the frame with its own", [](FrameId) { FrMouseOnMove(At(50, 50)); }, 1, false},
        {"moved within it", [](FrameId) { FrMouseOnMove(At(60, 50)); }, 0, false},
        {"over a frame without", [](FrameId) { FrMouseOnMove(At(250, 50)); }, 1, false},
        {"onto nothing: the arrow again", [](FrameId) { FrMouseOnMove(At(700, 700)); }, 0, false},
        {"hidden", [](FrameId) { FrCursorShow(0); }, 1, true},
        {"hidden, moved", [](FrameId) { FrMouseOnMove(At(50, 50)); }, 0, false},
        {"shown", [](FrameId) { FrCursorShow(1); }, 1, false},
        {"own image replaced", [](FrameId f) { FrameSetCursor(f, FrCursorSizeHorizontal); }, 1, false},
    };
    for (const Step& s : steps) {
        s.act(own);
        FrCursorDeviceUpdate();
        FrCursorFrameUpdate();
        std::vector<int32_t> ids = Sent();
        EXPECT_EQ(ids.size(), s.sent) << s.what;
        if (s.sent == 1) {
            EXPECT_EQ(ids[0] == -1, s.none) << s.what;
        }
    }
    (void)plain;
}

// A frame's own image goes with the frame: the next frame given its id shows what a plain
// frame shows.
TEST_F(FrameCursor, AnOwnImageGoesWithItsFrame) {
    Start(false);
    const FrameId plain = Make(200, 0, 100, 100);
    FrMouseOnMove(At(250, 50));
    FrCursorFrameUpdate();
    // This texture, seen over a frame without an image, is what the reused id must show at the
    // end.
    const HGrTexture overPlain = FrCursorCurrent().texture;
    const FrameId gone = Make(0, 0, 100, 100);
    FrameSetCursor(gone, FrCursorSizeVertical);
    FrMouseOnMove(At(50, 50));
    FrCursorFrameUpdate();
    ASSERT_NE(FrCursorCurrent().texture, overPlain);
    FrMouseOnMove(At(700, 700));
    FrameDestroy(gone);
    FrRecycleIds();
    const FrameId next = Make(0, 0, 100, 100);
    // Without the same id the check below would prove nothing, as an image left behind under the
    // old id could not show up.
    ASSERT_EQ(next, gone);   // ids are handed out again, last freed first
    FrMouseOnMove(At(50, 50));
    FrCursorFrameUpdate();
    EXPECT_EQ(FrCursorCurrent().texture, overPlain);
    (void)plain;
}

TEST_F(FrameCursor, SoftwareQuadPutsTheHotSpotOnThePointer) {
    struct Case { int32_t hot[2]; float pixel, x, y; };
    // The expected values follow x = -(hot + 0.5) * pixel and y = -(31.5 - hot) * pixel for an
    // image 32 texels high. With hot spot 16 and pixel 2 that is -16.5 * 2 = -33 and -15.5 * 2 =
    // -31. The hot spot counts from the top while screen y grows upwards, hence the two forms.
    const Case cases[] = {
        {{0, 0}, 1.0f, -0.5f, -31.5f},
        {{16, 16}, 2.0f, -33.0f, -31.0f},
        {{31, 31}, 0.5f, -15.75f, -0.25f},
    };
    for (const Case& c : cases) {
        float out[2];
        FrCursorSoftwareOffset(out, c.hot, c.pixel);
        EXPECT_FLOAT_EQ(out[0], c.x);
        EXPECT_FLOAT_EQ(out[1], c.y);
    }
}

TEST_F(FrameCursor, OneFrameFollowsThePointer) {
    Start(false);
    FrMouseOnMove(At(500, 500));
    const float size[2] = {20, 10}, offset[2] = {5, 5};
    FrameId f = FrCursorFrameCreate(0, PlainProc, nullptr, size, offset);
    EXPECT_EQ(FrameSetMouseFlags(f, 0, 0), 0u);
    EXPECT_FATAL(FrCursorFrameCreate(0, PlainProc, nullptr, size, offset), "A frame already follows the pointer");
    FrProcessPositionQueue();
    float r[4];
    FrameGetOuterRect(r, f);
    // The offset is the point of the frame held under the pointer: 500 - 5 = 495 for left and
    // bottom, then the size 20 by 10 gives 515 and 505.
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{495, 495, 515, 505}));
    FrMouseOnMove(At(100, 900));
    FrProcessPositionQueue();
    FrameGetOuterRect(r, f);
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{95, 895, 115, 905}));
    // A finished drag closes it.
    FrameId source = Make(0, 0, 100, 100);
    FrameBeginDrag(source, 0, 0, 1, nullptr, 0);
    FrCancelDrag();
    EXPECT_FALSE(FrameIsValid(f));
    // The closed frame is also forgotten as the follower, so no stale id is left.
    EXPECT_EQ(FrCursorGetFrame(), 0u);
}

TEST_F(FrameCursor, OverlayLiesOnTopOfTheArrow) {
    Start(false);
    // Transparent everywhere but the last block, which is opaque white.
    const ImgSize size{32, 32};
    ImgImage* pixels = ImgMemAlloc(ImgFormatDxt1, &size, 1, nullptr);
    auto* bytes = static_cast<uint8_t*>(pixels[0]);
    // A 32 by 32 DXT1 image is 8 by 8 blocks of 4 by 4 texels, 8 bytes each: 64 blocks, with block
    // 63 at the bottom right.
    for (uint32_t b = 0; b < 64; ++b) {
        const uint8_t clear[8] = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const uint8_t white[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        std::memcpy(bytes + 8 * b, b == 63 ? white : clear, 8);
    }
    uint8_t last[8];
    // The block is copied now because the pixels go to the texture with the hand-over flag; the
    // test neither reads nor frees them after that.
    std::memcpy(last, bytes + 63 * 8, 8);
    HGrTexture overlay = GrTextureCreate(pixels, ImgFormatDxt1, &size, 1, GrTexFlagHandOver);
    FrameId f = Make(0, 0, 100, 100);
    FrMouseOnMove(At(50, 50));
    FrameSetCursorOverlayImage(f, overlay);
    // No FrCursorFrameUpdate comes in between: setting the overlay on the frame under the pointer
    // changes the current cursor by itself.
    HGrTexture shown = FrCursorCurrent().texture;
    ASSERT_NE(shown, FrCursorStandardTexture(FrCursorArrow));
    GrTextureState state = GrTextureInspect(shown);
    ASSERT_NE(state.pixels, nullptr);
    const auto* out = static_cast<const uint8_t*>(state.pixels[0]);
    // The first 504 bytes must equal the built-in arrow exactly, so blocks under a transparent
    // overlay are kept as they are, and only the last 8 come from the overlay.
    EXPECT_EQ(std::memcmp(out, FrCursorBuiltInImage(), 63 * 8), 0);
    EXPECT_EQ(std::memcmp(out + 63 * 8, last, 8), 0);
    HandleClose(overlay);
}

}  // namespace
