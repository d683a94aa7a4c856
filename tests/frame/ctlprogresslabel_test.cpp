// The progress bar's own label: decoded, shown as its text, replaced and removed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "support/ctllistfixture.h"

namespace {

// Shared by the handler and the test: it grows with each draw-text message, so the test empties it
// before each phase.
std::vector<std::u16string> gLabelTexts;

// Returning 0 without FrameCallBase ends the draw-text message here, so the handlers below never
// see it. Other messages pass on, and the bar keeps working as usual.
uint32_t LabelSkinProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgProgressDrawText) {
        gLabelTexts.emplace_back(static_cast<const FrameDrawTextMsg*>(arg)->text);
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}

using CtlProgressLabel = CtlListTextTest;

TEST_F(CtlProgressLabel, DecodedLabelIsTheText) {
    gLabelTexts.clear();
    const FrameId bar = FrameCreate(0, FrameStyleTopLevel, 1, &CtlProgressProc, nullptr, nullptr);
    FrameAddHandler(bar, &LabelSkinProc, 0);
    FrameSetRect(bar, 10, 10, 200, 30);
    FrameSendMsg(bar, CtlMsgProgressSetLabel, const_cast<char16_t*>(Text(u"Loading")), nullptr);
    Settle();
    EXPECT_EQ(gLabelTexts, std::vector<std::u16string>{u"Loading"});
    // The same label again changes nothing; null removes it.
    gLabelTexts.clear();
    FrameSendMsg(bar, CtlMsgProgressSetLabel, const_cast<char16_t*>(Text(u"Loading")), nullptr);
    Settle();
    EXPECT_TRUE(gLabelTexts.empty());
    FrameSendMsg(bar, CtlMsgProgressSetLabel, nullptr, nullptr);
    // Forces a repaint, so the empty list proves that the label is gone and not merely that
    // nothing was drawn.
    FrameInvalidate(bar);
    Settle();
    EXPECT_TRUE(gLabelTexts.empty());
}

}  // namespace
