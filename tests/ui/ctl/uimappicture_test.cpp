// The map picture asks for the map's file before opening it, falls back to a solid
// magenta square, and the sign-in panel keeps its button disabled while its dialog is
// open.
#include "ui/ctl/uimappicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/mission/constmission.h"
#include "ui/ctl/uireauth.h"
#include "ui/pregame/uilogindialog.h"

namespace {

// Checks the map picture through recording operations in place of real files, then the sign-in
// panel and dialog through live frames and notifications. The recorders append requests, opens and
// solid fills to one list, so the assertions see their order as well as their arguments. A parent
// procedure collects the codes a dialog sends up. The fixture sets the recording operations before
// any picture exists and drops them after the frames are gone.
std::vector<std::string> g_pictureCalls;
std::vector<uint32_t> g_loginCodes;

uint32_t LoginParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgNotifyParent) {
        const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
        // Keeps codes above FrameNotifyMouseDown, so that lower-numbered notifications do not
        // disturb the comparison with the dialog's codes.
        if (code > FrameNotifyMouseDown) g_loginCodes.push_back(code);
    }
    return 0;
}
uint32_t LoginInnerProc(const FrameMsg*, void*, void*) { return 0; }
class PictureObject : public RefObject {};

Handle PictureHandle() { return HandleCreate(new PictureObject(), "PictureTest", HandleKey("ptst"), nullptr, nullptr); }
void PictureRequestRecord(uint32_t file) { g_pictureCalls.push_back("request " + std::to_string(file)); }
// The call is logged before the result is chosen, so an open that fails is recorded too.
Handle PictureMaterialRecord(uint32_t file) {
    g_pictureCalls.push_back("open " + std::to_string(file));
    return file == 7777 ? nullptr : PictureHandle();  // 7777 cannot be opened
}
// The colour is written as eight hex digits, so a fill reads "solid FFFF00FF": 14 characters,
// which fit the buffer of 32.
Handle PictureSolidRecord(uint32_t argb) {
    char text[32];
    std::snprintf(text, sizeof text, "solid %08X", argb);
    g_pictureCalls.push_back(text);
    return PictureHandle();
}
const UiMapPictureOps kPictureRecordOps = {&PictureRequestRecord, &PictureMaterialRecord, &PictureSolidRecord};

class UiMapPictureTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_pictureCalls.clear();
        UiMapPictureSetOps(&kPictureRecordOps);
    }
    // The frames go first, while the recording operations are still set, so that a picture being
    // destroyed cannot reach other operations.
    void TearDown() override {
        FrameRootTest::TearDown();
        UiMapPictureSetOps(nullptr);
    }
};

TEST_F(UiMapPictureTest, FileIsAskedForFirstAndMissingPicturesAreMagenta) {
    // Map 0 has a file of its own, map 5 takes its file from the mission table, and 877 yields 0,
    // meaning no file.
    EXPECT_EQ(UiMapPictureFile(0), 164483u);
    EXPECT_EQ(UiMapPictureFile(5), ConstGetMission(5)->picture);
    EXPECT_EQ(UiMapPictureFile(877), 0u);
    const FrameId picture = FrameCreate(0, 0, 1, &UiMapPictureProc, nullptr, nullptr);  // map 0
    EXPECT_EQ(g_pictureCalls, (std::vector<std::string>{"request 164483", "open 164483"}));
    g_pictureCalls.clear();
    // Map 900 has no file, so neither a request nor an open is logged. The fill is opaque with
    // full red and blue and no green.
    FrameSendMsg(picture, UiMapPictureMsgShow, reinterpret_cast<void*>(uintptr_t{900}), nullptr);
    EXPECT_EQ(g_pictureCalls, (std::vector<std::string>{"solid FFFF00FF"}));
    EXPECT_NE(FrameGetChild(picture, UiMapPictureChildCaption), 0u);
    // 877 stands for no map at all, unlike 900 above: not even the magenta square is made, and the
    // list keeps its single entry.
    const FrameId bare = FrameCreate(0, UiMapPictureStyleNoCaption, 2, &UiMapPictureProc,
                                     reinterpret_cast<void*>(uintptr_t{877}), nullptr);
    EXPECT_EQ(FrameGetChild(bare, UiMapPictureChildCaption), 0u);
    EXPECT_EQ(g_pictureCalls.size(), 1u);  // no map: nothing shown
}


TEST_F(UiMapPictureTest, SignInButtonStaysDisabledWhileItsDialogIsOpen) {
    const FrameId panel = FrameCreate(0, 0, 1, &UiReauthProc, nullptr, nullptr);
    const FrameId button = FrameGetChild(panel, UiReauthChildButton);
    ASSERT_NE(button, 0u);
    EXPECT_TRUE(FrameIsEnabled(button));
    // The notification is sent in the button's name, so the panel reacts as it would to a click,
    // without any mouse input.
    FrameNotifyParent(button, 6, nullptr, nullptr);
    const FrameId dialog = FrameGetChild(panel, UiReauthChildDialog);
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameNotifyParent(button, 6, nullptr, nullptr);  // a second click opens nothing more
    EXPECT_EQ(FrameGetChild(panel, UiReauthChildDialog), dialog);
    // The dialog closing gives the button back.
    FrameDestroy(dialog);
    // The dialog was destroyed without sending a result, so the panel has to react to its child
    // going away, not to an answer.
    EXPECT_TRUE(FrameIsEnabled(button));
}

TEST_F(UiMapPictureTest, SignInDialogSwapsTheInnerCodesAndCloses) {
    // The stub does nothing by itself, so the codes below come from the test alone. It has to be
    // set before the dialog creates its inner frame.
    UiLoginDialogSetInnerProc(&LoginInnerProc);
    for (uint32_t code : {6u, 7u}) {
        g_loginCodes.clear();
        const FrameId parent = FrameCreate(0, 0, 1, &LoginParentProc, nullptr, nullptr);
        const FrameId dialog = UiLoginDialogCreate(parent, 2);
        const FrameId inner = FrameGetChild(dialog, 0);
        ASSERT_NE(inner, 0u);
        FrameNotifyParent(inner, code, nullptr, nullptr);
        // An inner 6 reaches the parent as 7, and an inner 7 as 6. The single entry also shows
        // that the inner code is not passed on unchanged beside the swapped one.
        EXPECT_EQ(g_loginCodes, (std::vector<uint32_t>{code == 6 ? 7u : 6u}));
        EXPECT_EQ(FrameGetChild(parent, 2), 0u);  // the dialog is gone
        FrameDestroy(parent);
    }
    // The inner procedure outlives the frames, so it is reset here for later tests.
    UiLoginDialogSetInnerProc(nullptr);
}

}  // namespace
