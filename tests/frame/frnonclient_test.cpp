// Non-client parts: a window whose hit handling answers a title bar, a close box, four
// borders and four corners is dragged and resized by the pointer (threshold, limits, the
// opposite edge kept), its close box closes it only on a release over it, each part shows
// its cursor, and its title reads back empty until the text system has decoded it.
#include "frame/nonclient/frnonclient.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/cursor/frcursor.h"
#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"
#include "text/strings/strfile_fixture.h"

namespace {

std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> gHeard;   // message, pressed, hover
// A window that closes itself when told that no part of it is under the pointer any more.
FrameId gClosesWhenLeft = 0;

// Borders 5 wide; a title bar of 20 under the top border with a close box at its right.
uint32_t WindowProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgHitOuter) {
        auto* h = static_cast<FrameHitMsg*>(arg);
        // The answer arrives holding the result of the rectangle test. Anything but 1 is left
        // alone, so this procedure refines a hit and never creates one.
        if (*h->answer != 1) return 0;
        // y grows upwards, so the top border has the large values. In a window of 200 by 150 the
        // right border starts at x = 195 and the top border at y = 145.
        bool left = h->x < 5, right = h->x >= h->width - 5, bottom = h->y < 5, top = h->y >= h->height - 5;
        uint32_t part = FrPartClient;
        // Corners come before borders, because a point in a corner also passes both border tests.
        // The title is tried last, when the borders are already taken: at 200 by 150 it runs from
        // y = 125 to 145, with the close box from x = 175 to 195.
        if (top && left) part = FrPartCornerTopLeft;
        else if (top && right) part = FrPartCornerTopRight;
        else if (bottom && right) part = FrPartCornerBottomRight;
        else if (bottom && left) part = FrPartCornerBottomLeft;
        else if (top) part = FrPartTop;
        else if (right) part = FrPartRight;
        else if (bottom) part = FrPartBottom;
        else if (left) part = FrPartLeft;
        else if (h->y >= h->height - 25) part = h->x >= h->width - 25 ? FrPartClose : FrPartTitle;
        *h->answer = part;
    } else if (msg->msg == FrameMsgPartsChanged) {
        auto* m = static_cast<FrPartsMsg*>(arg);
        gHeard.emplace_back(msg->msg, m->pressed, m->hover);
        // Closes the frame from inside its own message, while the caller is still at work on it.
        // With gClosesWhenLeft at 0 this does not happen.
        if (msg->frame == gClosesWhenLeft && m->hover == 0 && m->pressed == 0) FrameClose(msg->frame);
    } else if (msg->msg >= FrameMsgMoveBegan && msg->msg <= FrameMsgResizeEnded) {
        // Relies on the move and resize messages having neighbouring numbers, each end right after
        // its beginning.
        gHeard.emplace_back(msg->msg, 0, 0);
    }
    return 0;
}

class FrameNonclient : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gHeard.clear();
        gClosesWhenLeft = 0;
        window_ = FrameCreate(0, 0, 0, WindowProc, nullptr, nullptr);
        FrameSetRect(window_, 100, 100, 200, 150);   // outer (100, 100)-(300, 250)
        FrProcessPositionQueue();
    }
    // The third argument is the held mask, and the button is the left one.
    static FrPointer At(float x, float y, uint32_t held = 0) { return Left(x, y, held); }
    std::vector<float> Outer() { return FrameRootTest::Outer(window_); }
    // Leaves the button down so that the caller can look at the state in mid-drag; the caller has
    // to send the release. The first move puts the part under the pointer before the press.
    void Drag(const float from[2], const float to[2]) {
        FrMouseOnMove(At(from[0], from[1]));
        FrMouseOnButtonDown(At(from[0], from[1], 1));
        FrMouseOnMove(At(to[0], to[1], 1));
    }
    FrameId window_ = 0;
};

TEST_F(FrameNonclient, DraggingPartsMovesAndResizesTheWindow) {
    struct Case {
        const char* what;
        uint32_t minW, minH, maxW, maxH;
        float from[2], to[2];
        std::vector<float> outer;
        uint32_t began;   // 0: no drag began
    };
    // Rectangles read left, bottom, right, top. The squared distances are 2*2 + 2*2 = 8 and 2*2 +
    // 3*3 = 13, and neither begins a drag. Once one begins, the whole distance counts: the
    // bottom-right corner moves by (52, -50), so right goes from 300 to 352 and bottom from 100 to
    // 50. At a limit the opposite edge stays: with a minimum width of 50 the left edge stops at
    // 300 - 50 = 250. A minimum of 0 still stops at 10, and a maximum of 0 sets no limit.
    const Case cases[] = {
        {"corner moved by d^2 = 8", 0, 0, 0, 0, {298, 102}, {300, 104}, {100, 100, 300, 250}, 0},
        {"corner moved by d^2 = 13", 0, 0, 0, 0, {298, 102}, {296, 105}, {100, 100, 300, 250}, 0},
        {"bottom-right corner", 0, 0, 0, 0, {298, 102}, {350, 52}, {100, 50, 352, 250}, FrameMsgResizeBegan},
        {"top-left corner grows", 0, 0, 0, 0, {102, 248}, {80, 270}, {78, 100, 300, 272}, FrameMsgResizeBegan},
        {"top-left shrinks to 10", 0, 0, 0, 0, {102, 248}, {600, -100}, {290, 100, 300, 110}, FrameMsgResizeBegan},
        {"top-left shrinks to the minimum", 50, 40, 0, 0, {102, 248}, {600, -100}, {250, 100, 300, 140},
         FrameMsgResizeBegan},
        {"bottom-left past the right edge", 0, 0, 0, 0, {102, 102}, {500, 102}, {290, 100, 300, 250},
         FrameMsgResizeBegan},
        {"right edge stops at the maximum", 0, 0, 220, 0, {298, 175}, {400, 175}, {100, 100, 320, 250},
         FrameMsgResizeBegan},
        {"top edge", 0, 0, 0, 0, {200, 248}, {210, 300}, {100, 100, 300, 302}, FrameMsgResizeBegan},
        {"left edge", 0, 0, 0, 0, {102, 175}, {52, 175}, {50, 100, 300, 250}, FrameMsgResizeBegan},
        {"title bar", 0, 0, 0, 0, {150, 235}, {190, 205}, {140, 70, 340, 220}, FrameMsgMoveBegan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same rectangle, and zeros in the table take away the limits of
        // the case before. The queue must run before the drag, which measures from the rectangle
        // in force.
        FrameSetRect(window_, 100, 100, 200, 150);
        FrameSetMinSize(window_, c.minW, c.minH);
        FrameSetMaxSize(window_, c.maxW, c.maxH);
        FrProcessPositionQueue();
        gHeard.clear();
        Drag(c.from, c.to);
        EXPECT_EQ(Outer(), c.outer);
        // With no drag expected this picks the resizing bit, which must then be clear.
        uint32_t state = c.began == FrameMsgMoveBegan ? FrameStateMoving : FrameStateResizing;
        EXPECT_EQ(FrameGetState(window_) & state, c.began ? state : 0);
        FrMouseOnButtonUp(At(c.to[0], c.to[1]));
        EXPECT_EQ(FrameGetState(window_) & (FrameStateMoving | FrameStateResizing), 0u);
        std::vector<uint32_t> messages;
        for (auto& [m, p, h] : gHeard)
            if (m != FrameMsgPartsChanged) messages.push_back(m);
        std::vector<uint32_t> expected;
        // The end message is the number after the beginning. A press that stayed under the
        // threshold must give neither of them.
        if (c.began) expected = {c.began, c.began + 1};
        EXPECT_EQ(messages, expected);
        // Off the window, so that the next case begins with no part under the pointer.
        FrMouseOnMove(At(700, 700));
    }
}

TEST_F(FrameNonclient, CloseBoxClosesOnlyWhenReleasedOverIt) {
    // Inside the window this is (190, 135), in the close box. The later point (200, 180) is (100,
    // 80), in the client area.
    FrMouseOnMove(At(290, 235));
    FrMouseOnButtonDown(At(290, 235, 1));
    FrMouseOnMove(At(200, 180, 1));
    FrMouseOnButtonUp(At(200, 180));
    EXPECT_TRUE(FrameIsValid(window_));
    // While pressed, the hover part follows the pointer so the box can show itself released.
    EXPECT_EQ(gHeard, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
                          {FrameMsgPartsChanged, 0, FrPartClose},
                          {FrameMsgPartsChanged, FrPartClose, FrPartClose},
                          {FrameMsgPartsChanged, FrPartClose, FrPartClient},
                          {FrameMsgPartsChanged, 0, FrPartClient}}));
    // Starting from 9 shows that the call really writes both values.
    uint32_t pressed = 9, hover = 9;
    FrNonclientGetParts(window_, &pressed, &hover);
    EXPECT_EQ(std::make_pair(pressed, hover), std::make_pair(0u, uint32_t(FrPartClient)));
    FrMouseOnMove(At(290, 235));
    FrMouseOnButtonDown(At(290, 235, 1));
    FrMouseOnButtonUp(At(290, 235));
    EXPECT_FALSE(FrameIsValid(window_));
}

TEST_F(FrameNonclient, EachPartShowsItsCursorAndAHoveredFrameItsOwn) {
    struct Case { float x, y; uint32_t part, cursor; };
    // Opposite corners share a diagonal cursor, 5 for one pair and 4 for the other. Top and bottom
    // share 3, left and right share 2, and the title shows the same cursor as the client area.
    const Case cases[] = {
        {102, 248, FrPartCornerTopLeft, 5},  {298, 248, FrPartCornerTopRight, 4},
        {298, 102, FrPartCornerBottomRight, 5}, {102, 102, FrPartCornerBottomLeft, 4},
        {200, 248, FrPartTop, 3},            {298, 175, FrPartRight, 2},
        {200, 102, FrPartBottom, 3},         {102, 175, FrPartLeft, 2},
        {150, 235, FrPartTitle, 0},          {200, 150, FrPartClient, 0},
    };
    for (const Case& c : cases) {
        FrMouseOnMove(At(c.x, c.y));
        EXPECT_EQ(FrNonclientPartCursor(c.part), c.cursor) << c.part;
        EXPECT_EQ(FrCursorCurrent().texture, FrCursorStandardTexture(c.cursor)) << c.part;
    }
    // The frame's own cursor while it hovers; the border's when the pointer moves onto it.
    FrameSetCursor(window_, FrCursorSizeVertical);
    FrMouseOnMove(At(200, 150));
    EXPECT_EQ(FrGetHoverFrame(), window_);
    HGrTexture own = FrCursorCurrent().texture;
    // Although it was asked for by a standard number, the frame's own cursor has a texture apart
    // from the standard ones. That lets the checks below tell it from a border's cursor.
    for (uint32_t i = 0; i < FrCursorCount; ++i) EXPECT_NE(own, FrCursorStandardTexture(i));
    FrMouseOnMove(At(298, 175));
    EXPECT_EQ(FrCursorCurrent().texture, FrCursorStandardTexture(FrCursorSizeHorizontal));
    FrMouseOnMove(At(200, 150));
    EXPECT_EQ(FrCursorCurrent().texture, own);
}

TEST_F(FrameNonclient, LeavingOrLosingThePointerFrameGivesTheArrowBack) {
    FrMouseOnMove(At(298, 175));
    FrMouseOnMove(At(700, 700));
    EXPECT_EQ(FrCursorCurrent().texture, FrCursorStandardTexture(FrCursorArrow));
    FrMouseOnMove(At(298, 175));
    EXPECT_EQ(FrCursorCurrent().texture, FrCursorStandardTexture(FrCursorSizeHorizontal));
    // No pointer event follows, so destroying the frame must itself bring the arrow back.
    // FrNonclientGetParts is then asked about the dead frame and has to report no parts.
    FrameDestroy(window_);
    uint32_t pressed = 9, hover = 9;
    FrNonclientGetParts(window_, &pressed, &hover);
    EXPECT_EQ(pressed + hover, 0u);
    EXPECT_EQ(FrCursorCurrent().texture, FrCursorStandardTexture(FrCursorArrow));
}

// The window closes itself as it hears that the pointer left it, while mouse routing is
// making another frame (or none) the pointer frame; the frame under the pointer then takes
// the press.
TEST_F(FrameNonclient, AWindowClosingItselfAsThePointerLeavesGoesQuietly) {
    struct Case { const char* what; float x, y; bool press; };
    const Case cases[] = {
        {"press over another window", 500, 500, true},
        {"move over another window", 500, 500, false},
        {"move off every window", 800, 800, false},
        {"press off every window", 800, 800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lies exactly over the fixture's own window, which stays behind it for the whole loop.
        const FrameId window = FrameCreate(0, 0, 0, WindowProc, nullptr, nullptr);
        FrameSetRect(window, 100, 100, 200, 150);
        const FrameId other = FrameCreate(0, 0, 0, WindowProc, nullptr, nullptr);
        FrameSetRect(other, 450, 450, 100, 100);
        FrProcessPositionQueue();
        FrMouseOnMove(At(150, 235));   // over the title
        uint32_t pressed = 9, hover = 9;
        FrNonclientGetParts(window, &pressed, &hover);
        // Without a part under the pointer there would be nothing to leave, and the rest of the
        // case would prove nothing.
        ASSERT_EQ(hover, uint32_t(FrPartTitle));
        // Set only once the pointer is over the title, so the next pointer event is the one that
        // closes the window.
        gClosesWhenLeft = window;
        if (c.press) FrMouseOnButtonDown(At(c.x, c.y, 1));
        else FrMouseOnMove(At(c.x, c.y));
        EXPECT_FALSE(FrameIsValid(window));
        // The other window spans 450 to 550, so the cases at 500 end on it and the cases at 800 on
        // no frame.
        EXPECT_EQ(FrGetHoverFrame(), c.x < 600 ? other : 0u);
        if (c.press) FrMouseOnButtonUp(At(c.x, c.y));
        // Returns to the place where the closed window was, which now belongs to the fixture's
        // window. The closed one must not pick up its parts again.
        FrMouseOnMove(At(150, 235));
        FrNonclientGetParts(window, &pressed, &hover);
        EXPECT_EQ(pressed + hover, 0u);
        gClosesWhenLeft = 0;
        FrameDestroy(other);
        // Takes the pointer off the fixture's window, so the next case enters its new window from
        // outside.
        FrMouseOnMove(At(900, 900));
    }
}

// Built on the string fixture, so it sets up the frame root itself. Frames are destroyed before
// the string system goes down, because they may still have titles waiting to be decoded.
class FrameNonclientText : public texttest::StringFileTest {
protected:
    void SetUp() override {
        StringFileTest::SetUp();
        FrRootCreate();
        FrMouseReset();
    }
    void TearDown() override {
        FrRootDestroy();
        FrMouseReset();
        FrRecycleIds();
        StringFileTest::TearDown();
    }
};

TEST_F(FrameNonclientText, TitleReadsEmptyUntilDecodedAndAgainAfterALanguageChange) {
    SetFiles(0, 1, 16);
    SetFiles(1, 1, 16);
    FrameId a = FrameCreate(0, 0, 0, WindowProc, nullptr, nullptr);
    FrameId b = FrameCreate(0, 0, 0, WindowProc, nullptr, nullptr);
    // The number is an index into the records below: 3 becomes Inventory, 4 the key text I, and 5
    // Map.
    FrameSetNonclientText(a, TextEncodeString(3));
    FrameSetNonclientKeyText(a, TextEncodeString(4));
    FrameSetNonclientText(b, TextEncodeString(5));
    // Still empty because no block has been supplied for the string to be decoded from.
    EXPECT_EQ(std::u16string(FrameGetNonclientText(a)), u"");
    EXPECT_EQ(std::u16string(FrameGetNonclientKeyText(b)), u"");   // never set
    std::vector<strfile::Bytes> records(16);
    records[3] = strfile::Utf16Text(u"Inventory");
    records[4] = strfile::Utf16Text(u"I");
    records[5] = strfile::Utf16Text(u"Map");
    PutBlock(0, 0, records, 16);
    // Gives the frame a size and builds its content, so that its invalid mask is 0. Only then does
    // the full mask further down show that the arriving title caused the rebuild.
    FrSetScreenSize(1000, 1000);
    FrameSetRect(a, 0, 0, 100, 100);
    FrProcessPositionQueue();
    FrContentUpdate(0.01f);
    ASSERT_EQ(FrContentInvalidMask(a), 0u);
    // Waits for b alone, whose title was asked for last; the texts of a are then read without a
    // wait of their own.
    ASSERT_TRUE(Pump([&] { return std::u16string(FrameGetNonclientText(b)) == u"Map"; }));
    EXPECT_EQ(std::u16string(FrameGetNonclientText(a)), u"Inventory");
    // The arrived title is drawn: the frame's layers are built again.
    EXPECT_EQ(FrContentInvalidMask(a), 0x3FFu);
    EXPECT_EQ(std::u16string(FrameGetNonclientKeyText(a)), u"I");
    // A frame destroyed with its decode pending is never called back.
    records[5] = strfile::Utf16Text(u"Karte");
    records[3] = strfile::Utf16Text(u"Inventar");
    records[4] = strfile::Utf16Text(u"U");
    TextSetLanguage(1);
    // Asks for the texts again in the new language. Its block is not there yet, so the title reads
    // empty instead of keeping the old word.
    FrNonclientRefreshTexts();
    EXPECT_EQ(std::u16string(FrameGetNonclientText(a)), u"");
    // Comes after the new request and before its data, so the decode of record 5 is still open
    // when its frame goes.
    FrameDestroy(b);
    PutBlock(1, 0, records, 16);
    ASSERT_TRUE(Pump([&] { return std::u16string(FrameGetNonclientText(a)) == u"Inventar"; }));
    EXPECT_EQ(std::u16string(FrameGetNonclientKeyText(a)), u"U");
}

}  // namespace
