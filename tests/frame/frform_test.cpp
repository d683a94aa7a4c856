/*
 * Checks that forms, whether parsed from profile text or registered from code, place a parent's
 * child frames by name or id. The usual path is to load the form text, create a parent and a
 * child, apply the form by name to the parent, drain the position queue, then compare the child's
 * outer rectangle. The form table and the frame tree are global, so the fixture clears them around
 * each test. Other cases compare the exact log lines for rejected input and check that what was
 * accepted still binds.
 */
#include "frame/form/frform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time/handle.h"
#include "frame/rect/frrect.h"
#include "support/loglines.h"

namespace {

uint32_t ProcF(const FrameMsg*, void*, void*) { return 0; }

// Forms outlive a single load, so they are cleared on both sides of a test; otherwise a name used
// earlier would count as a duplicate.
class FrameForms : public ::testing::Test {
protected:
    void SetUp() override {
        FrFormClear();
        FrRootCreate();
        FrSetScreenSize(1024, 768);
        // Settles positions left pending by the set-up, so a test's own drain deals with its own
        // frames.
        FrProcessPositionQueue();
    }
    void TearDown() override {
        FrRootDestroy();
        // Ids are recycled only after the root and its frames are gone.
        FrRecycleIds();
        FrFormClear();
    }
    static void Load(const std::u16string& body) {
        // The parser is given UTF-16 text with a leading byte order mark, and the size passed
        // below counts that mark too, in 16-bit units.
        std::u16string text = u"\xFEFF" + body;
        HProfile profile = ProfileCreate();
        ProfileParseText(profile, text.data(), uint32_t(text.size()));
        FrFormLoadProfile(profile);
        // The forms are used after this close, so the table must not depend on the open profile.
        HandleClose(profile);
    }
    // Returns left, bottom, right, top, with y growing upward, which is the order of the expected
    // values in the tests.
    static std::vector<float> Outer(FrameId f) {
        float r[4];
        FrameGetOuterRect(r, f);
        return {r[0], r[1], r[2], r[3]};
    }
};

TEST_F(FrameForms, ControlsScaleWithTheirParentByTheirAnchors) {
    // The parent is three times as wide and twice as high as DefSize, so each anchor set gives a
    // different result. Both keeps its 10 unit margins and stretches from 80 to 280 wide, while
    // Right keeps its width and its margin of 100 - 10 - 80 = 10, giving 210 to 290.
    Load(u"[Win]\r\nDefSize=100,50\r\nBoth=10,5,80,20,LRT\r\nRight=10,5,80,20,RT\r\n"
         u"Centre=0,5,20,20,T\r\nBottom=10,5,80,20,LB\r\n");
    struct Case { const char16_t* name; std::vector<float> outer; };
    // Parent 300 x 100 at the origin; form y counts down from the top edge.
    const Case cases[] = {
        {u"Both", {10, 75, 290, 95}},
        {u"Right", {210, 75, 290, 95}},
        {u"Centre", {100, 75, 120, 95}},   // 10 + 0 + 150 - 50 - 10
        {u"Bottom", {10, 25, 90, 45}},     // 100 + 5 + 20 - 50 - 20 = 55 down from the top
    };
    for (const Case& c : cases) {
        FrameId parent = FrameCreate(0, 0, 0, ProcF, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 300, 100);
        FrameId child = FrameCreate(parent, 0, 0, ProcF, nullptr, c.name);
        // The section is written Win, so this lookup also shows that form names ignore case.
        EXPECT_EQ(FrameGetForm(parent, u"win"), 1u);
        // Rectangles are read only after the queue has run, since applying a form leaves the new
        // position pending.
        FrProcessPositionQueue();
        EXPECT_EQ(Outer(child), c.outer) << std::string(c.name, c.name + 3);
        FrameDestroy(parent);
    }
    EXPECT_EQ(FrameGetForm(0, u"Nope"), 0u);
}

TEST_F(FrameForms, FormsRegisteredFromCodeMatchChildIds) {
    FrameId parent = FrameCreate(0, 0, 0, ProcF, nullptr, nullptr);
    FrameSetRect(parent, 0, 0, 200, 100);
    FrameId child = FrameCreate(parent, 0, 42, ProcF, nullptr, nullptr);
    // The form and the parent are both 200 x 100, so nothing scales. The top edge lies at 100 - 10
    // = 90 and the bottom at 90 - 30 = 60, while the minimum of 60 replaces the width of 50.
    const FrFormControl controls[] = {{42, 10, 10, 50, 30, FrFormLeft | FrFormTop, 60, 0}};
    EXPECT_EQ(FrameRegisterForm(parent, u"Code", 200, 100, 1, controls), 1u);
    FrProcessPositionQueue();
    EXPECT_EQ(Outer(child), (std::vector<float>{10, 60, 70, 90}));   // 60 wide: the minimum
    uint32_t minSize[2];
    FrameGetMinSize(minSize, child);
    EXPECT_EQ(minSize[0], 60u);
}

TEST_F(FrameForms, BadFormFilesAreLoggedAndLoadingGoesOn) {
    LogLines log(2);
    // An axis needs DefSize when the control is centred on it or anchored to its far edge. A is
    // centred across and tied to the bottom, Free is tied to the right and centred vertically, so
    // both lack two values. Screen and Corner draw no complaint.
    Load(u"[Main]\r\nA=0,0,10,10,B\r\n[NoSize]\r\nFree=0,0,1,1,R\r\nScreen=0,0,1,1,S\r\n"
         u"Corner=0,0,1,1,LT\r\n");
    std::vector<std::string> want = {
        "Control 'A' in form 'Main' requires a non-zero 'DefSize' width value",
        "Control 'A' in form 'Main' requires a non-zero 'DefSize' height value",
        "Control 'Free' in form 'NoSize' requires a non-zero 'DefSize' width value",
        "Control 'Free' in form 'NoSize' requires a non-zero 'DefSize' height value",
    };
    EXPECT_EQ(log.Take(), want);
    // A second file naming the form in other letters adds nothing.
    Load(u"[MAIN]\r\nB=1\r\n");
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Frame: Form 'MAIN' hashes to same value as an existing form."}));
    FrFormLoad(u"/nonexistent/forms.ini");
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Frame: Failed to load form file /nonexistent/forms.ini"}));
    // The first Main stays registered despite its bad control, the duplicate and the failed load.
    EXPECT_EQ(FrameGetForm(0, u"main"), 1u);
}

// Forms of two files merge into one table: every form of either binds its own control,
// and a name the second file repeats keeps the first file's form.
TEST_F(FrameForms, ManySectionsOfTwoFilesEachBindTheirOwnControls) {
    constexpr uint32_t kForms = 3000;
    std::u16string first, second;
    for (uint32_t i = 0; i < kForms; ++i) {
        // The x position i % 40 marks which form was applied, so a control bound to the wrong
        // section shows up in the left edge.
        const std::string section = "[F" + std::to_string(i) + "]\r\nDefSize=100,50\r\nC=" + std::to_string(i % 40) +
                                    ",5,10,10,LT\r\n";
        (i % 2 ? second : first).append(section.begin(), section.end());
    }
    // The repeated F0 uses x = 77, a value no other form has; the check for i = 0 expects 0, so
    // the first file's form must win.
    second += u"[F0]\r\nDefSize=100,50\r\nC=77,5,10,10,LT\r\n";
    LogLines log(2);
    Load(first);
    Load(second);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Frame: Form 'F0' hashes to same value as an existing form."}));
    // An odd step alternates between even and odd forms, and so between the two files.
    for (uint32_t i = 0; i < kForms; i += 7) {
        const FrameId parent = FrameCreate(0, 0, 0, ProcF, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 100, 50);
        const FrameId child = FrameCreate(parent, 0, 0, ProcF, nullptr, u"C");
        const std::string name = "F" + std::to_string(i);
        const std::u16string wide(name.begin(), name.end());
        ASSERT_EQ(FrameGetForm(parent, wide.c_str()), 1u) << name;
        FrProcessPositionQueue();
        EXPECT_EQ(Outer(child)[0], float(i % 40)) << name;
        FrameDestroy(parent);
    }
}

TEST_F(FrameForms, ControlTableStopsBeforeItsIndexesWrap) {
    std::u16string body = u"[Big]\r\nDefSize=10,10\r\n";
    // K0 to K65534 fill the 65535 places. Two more keys follow, so the single expected log line
    // also proves that the rest are skipped without a message each.
    for (uint32_t i = 0; i < 65537; ++i) {
        std::string key = "K" + std::to_string(i) + "=1,1,1,1,LT\r\n";
        body.append(key.begin(), key.end());
    }
    LogLines log(2);
    Load(body);
    auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Frame: Form file holds more than 65535 controls; 'K65535' in form 'Big' and the rest are skipped.");
    // The last control that fitted still binds.
    FrameId child = FrameCreate(0, 0, 0, ProcF, nullptr, u"K65534");
    EXPECT_EQ(FrameGetForm(0, u"Big"), 1u);
    FrProcessPositionQueue();
    EXPECT_EQ(Outer(child)[2] - Outer(child)[0], 1.0f);
}

}  // namespace
