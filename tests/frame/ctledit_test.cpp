/*
 * Types, pastes, composes, moves the caret and scrolls in an edit control, then checks its text,
 * the codes its parent receives and what it asks to have painted. The edit runs EditSkinProc on
 * top of CtlEditProc, under a parent running EditParentProc, and these procs write to file-level
 * records that tests clear just before the step they check. Layout settles in
 * FrProcessPositionQueue and painting happens in FrContentUpdate, so one of these must run before
 * rectangles or paint records are read. CtlEdit and CtlEditHint both use the input helpers of
 * CtlEditTest.
 */
#include "frame/ctledit/ctledit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlime/ctlime.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"
#include "platform/clipboard/clipboard.h"
#include "support/fatal.h"
#include "support/rootfixture.h"
#include "text/strings/strfile_fixture.h"
#include "text/text/text.h"

namespace {

// Codes met in these tests: 6 after an edit by the user, 7 and 8 for focus gained and lost, 9 for
// Enter, 10 for Escape, 11 for Tab. CtlEditSetText adds none.
std::vector<uint32_t> gEditNotes;
uint32_t gEditDestroyOn = 0;   // the parent destroys the notifying edit on this code
// The rectangle is left, lower, right, upper with y growing upward, so a line further down the
// text has smaller values at 1 and 3.
struct EditPaint { uint32_t kind, layer; float rect[4]; };
std::vector<EditPaint> gEditPaints;
std::vector<float> gEditTextX;
std::u16string gEditTextHead;   // the first characters of the last text drawn
std::vector<std::vector<uint32_t>> gEditIme;
std::vector<std::pair<uint32_t, int32_t>> gEditBar;
// Null leaves the edit's own choice of scroll bar. Tests that want EditBarProc set this before
// they create the edit.
FrameProc gEditBarProc = nullptr;

uint32_t EditParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) gEditNotes.push_back(n->code);
        // The code is recorded first, so the last entry names the notification that ended the
        // edit. The edit is then destroyed while it is still inside its own notifying call.
        if (gEditDestroyOn && n->code == gEditDestroyOn) FrameDestroy(n->frame);
    }
    return FrameCallBase(msg, arg, out);
}

// Above the edit: records what it asks to be painted and where its text goes.
uint32_t EditSkinProc(const FrameMsg* msg, void* arg, void* out) {
    // Naming CtlEditProc as the base is what makes FrameCallBase below reach the real edit.
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditProc;
        return 0;
    }
    // Paint requests stop here, whereas text drawing is noted and then passed on to the edit.
    if (msg->msg == FrameMsgPaint) {
        const auto* p = static_cast<const FramePaintMsg*>(arg);
        gEditPaints.push_back({p->value0, p->value1, {p->rect[0], p->rect[1], p->rect[2], p->rect[3]}});
        return 0;
    }
    if (msg->msg == CtlMsgEditDrawText) {
        const auto* t = static_cast<const FrameDrawTextMsg*>(arg);
        gEditTextX.push_back(t->rect[0]);
        // A text under three characters leaves the head empty, so the copy cannot run past its
        // end.
        gEditTextHead.assign(t->text, std::char_traits<char16_t>::length(t->text) < 3 ? 0 : 3);
    }
    if (msg->msg == CtlMsgEditChildProcs && gEditBarProc) static_cast<CtlEditChildProcs*>(out)->scrollBar = gEditBarProc;
    return FrameCallBase(msg, arg, out);
}

// Stands in for the scroll bar and records what the edit tells it. 71 and 72 carry their number in
// the pointer itself, while 73 points to numbers of which the second is kept. It calls no base, so
// it has to answer the measuring message with a size of its own.
uint32_t EditBarProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == 71 || msg->msg == 72) gEditBar.emplace_back(msg->msg, int32_t(reinterpret_cast<intptr_t>(arg)));
    if (msg->msg == 73) {
        const auto* r = static_cast<const int32_t*>(arg);
        gEditBar.emplace_back(73, r[1]);
    }
    if (msg->msg == FrameMsgMeasure) {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        m->desired[0] = 10;
        m->desired[1] = 10;
    }
    return 0;
}

// An operation is kept as three numbers and the down/up hook as a single 100 or 101, so the two
// cannot be mistaken for each other. The remaining hooks do nothing.
const CtlImeOps kEditImeRecorder = {
    [](uint32_t op, uint32_t a, uint32_t b) { gEditIme.push_back({op, a, b}); },
    [](bool down) { gEditIme.push_back({down ? 100u : 101u}); },
    [](uint32_t, uint32_t) {},
    [](const char16_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {},
};

struct CtlEditTest {
    // Sends one message per UTF-16 unit, so a character outside the basic plane arrives as two
    // halves, as U+20000 does with D840 and then DC00.
    static void Type(FrameId e, const std::u16string& s) {
        for (char16_t c : s) {
            uint32_t words[3] = {c, 0, 0};
            FrameHandlerSend(e, FrameMsgChar, words, nullptr);
        }
    }
    // Sends the key press alone, with no character message after it. The modifiers are bits: 1
    // Alt, 2 Ctrl, 4 Shift. Codes used below: 18 Backspace, 19 Delete, 20 Enter, 22 Tab, 23 End,
    // 24 Home, 26 and 27 page down and up, 28 Down, 29 Left, 30 Right, 31 Up.
    static void Key(FrameId e, uint32_t code, uint32_t mods = 0) {
        FrKeyMsg k{code, 0, mods};
        FrameHandlerSend(e, FrameMsgKeyDown, &k, nullptr);
    }
    static std::u16string Text(FrameId e) {
        // Room for 255 characters and the null; the tests with longer texts compare lengths or
        // drawn heads instead.
        char16_t buffer[256];
        CtlEditGetText(e, 256, buffer);
        return buffer;
    }
};

class CtlEdit : public FrameRootTest, public CtlEditTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        // The records are globals and outlive a test, so what an earlier test left must go before
        // the first frame is made.
        gEditNotes.clear();
        gEditDestroyOn = 0;
        gEditPaints.clear();
        gEditTextX.clear();
        gEditTextHead.clear();
        gEditIme.clear();
        gEditBar.clear();
        gEditBarProc = nullptr;
        CtlImeSetOps(&kEditImeRecorder);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &EditParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
        // Keeps a paste from finding text that an earlier test copied.
        ClipboardSetText(u"");
    }
    void TearDown() override {
        // The recorder comes off before the root is destroyed, so nothing done while frames go
        // away is recorded.
        CtlImeSetOps(nullptr);
        FrameRootTest::TearDown();
    }
    FrameId Edit(uint32_t style, float width = 300) {
        // Counting up gives the edits of one test different child ids under their shared parent.
        const FrameId e = FrameCreate(parent, style, ++next, &EditSkinProc, nullptr, nullptr);
        FrameSetRect(e, 100, 100, width, 30);
        FrProcessPositionQueue();
        return e;
    }
    FrameId parent = 0;
    uint32_t next = 0;
};

TEST_F(CtlEdit, FiltersByStyle) {
    struct Case { uint32_t style; std::u16string typed, shown; };
    // Styles add up: digits with letters accepts both but still drops the space and "!". With one
    // space, the leading space goes, the double one shrinks and the trailing one is not read back.
    // With no style at all a tab turns into a space.
    const Case cases[] = {
        {CtlEditStyleCapitalise, u"hELLO wORLD", u"Hello World"},
        {CtlEditStyleLower, u"AbC", u"abc"},
        {CtlEditStyleUpper, u"aBc", u"ABC"},
        {CtlEditStyleOneSpace | CtlEditStyleLetters, u" ab  cd ", u"ab cd"},
        {CtlEditStyleNoWhiteSpace, u"a b\tc", u"abc"},
        {CtlEditStyleDigits, u"a1 b2", u"12"},
        {CtlEditStyleDigits | CtlEditStyleLetters, u"a1 b2!", u"a1b2"},
        {0, u"a\tb", u"a b"},
    };
    for (const Case& c : cases) {
        const FrameId e = Edit(c.style);
        Type(e, c.typed);
        EXPECT_EQ(Text(e), c.shown) << std::hex << c.style;
        FrameDestroy(e);
    }
}

TEST_F(CtlEdit, OneSpaceStyleReadsBackWithoutTheTrailingSpace) {
    const FrameId e = Edit(CtlEditStyleOneSpace | CtlEditStyleLetters);
    Type(e, u"  ab  ");
    EXPECT_EQ(Text(e), u"ab");
    EXPECT_EQ(CtlEditGetLength(e), 2u);
    gEditNotes.clear();
    // The trailing space was held back rather than lost: "c" brings it out in front of itself, and
    // the parent hears of one change, not two.
    Type(e, u"c");
    EXPECT_EQ(Text(e), u"ab c");
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6}));
}

TEST_F(CtlEdit, PasteBecomesOneLineAndIsCutToTheRoom) {
    const FrameId e = Edit(0);
    ClipboardSetText(u"a\tb\nc");
    Key(e, 'V', 2);
    EXPECT_EQ(Text(e), u"a b c");
    const FrameId small = Edit(0);
    // The maximum counts the ending null, so 6 means five characters. After "abc" two are free,
    // and "12345" is cut to "12".
    FrameSendMsg(small, CtlMsgEditSetMaxCount, reinterpret_cast<void*>(uintptr_t{6}), nullptr);
    Type(small, u"abc");
    ClipboardSetText(u"12345");
    Key(small, 'V', 2);
    EXPECT_EQ(Text(small), u"abc12");
    // No paste at all with style 0x4000.
    const FrameId none = Edit(CtlEditStyleNoPaste);
    Key(none, 'V', 2);
    EXPECT_EQ(Text(none), u"");
}

TEST_F(CtlEdit, DefaultMaximumHolds65534Characters) {
    const FrameId e = Edit(0);
    const std::u16string full(65534, u'x');
    CtlEditSetText(e, full.c_str());
    EXPECT_EQ(CtlEditGetLength(e), 65534u);
    gEditNotes.clear();
    // A full edit refuses the key without a notification, while a text set from code is cut to
    // fit.
    Type(e, u"y");
    EXPECT_EQ(CtlEditGetLength(e), 65534u);
    EXPECT_TRUE(gEditNotes.empty());
    const std::u16string over(65535, u'x');
    CtlEditSetText(e, over.c_str());
    EXPECT_EQ(CtlEditGetLength(e), 65534u);
}

// U+20000 is the pair D840 DC00: every edit takes or keeps it whole.
TEST_F(CtlEdit, SurrogatePairsAreOneCharacter) {
    const std::u16string ext = u"\U00020000", face = u"\U0001F600";
    struct Case {
        const char* what;
        uint32_t maxCount;   // 0: the default
        std::u16string set;  // set first, caret at the end
        std::vector<uint32_t> keys;
        std::u16string typed;
        std::u16string pasted;
        std::u16string want;
    };
    // With a maximum of 4 there is room for three units, so after "ab" one is free and a pair is
    // refused whole; with 5 both halves fit. The cut paste has room for two units, "c" and half of
    // the face, and drops that half instead of keeping it.
    const Case cases[] = {
        {"Backspace after a pair", 0, u"a" + ext, {18}, u"", u"", u"a"},
        {"Delete before a pair", 0, u"a" + ext + u"b", {24, 30, 19}, u"", u"", u"ab"},
        {"Left steps over a pair", 0, u"a" + ext, {29, 18}, u"", u"", ext},
        {"Right steps over a pair", 0, ext + u"b", {24, 30, 19}, u"", u"", ext},
        {"typed pair with room for one unit", 4, u"ab", {}, ext, u"", u"ab"},
        {"typed pair with room for both", 5, u"ab", {}, ext, u"", u"ab" + ext},
        {"a second half without its first", 0, u"ab", {}, u"\xDC00", u"", u"ab"},
        {"paste cut inside a pair", 5, u"ab", {}, u"", u"c" + face, u"abc"},
        {"text set longer than the maximum", 4, u"ab" + ext, {}, u"", u"", u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameId e = Edit(0);
        // The maximum has to be in force before the text is set, since the last case checks how
        // setting cuts it.
        if (c.maxCount) FrameSendMsg(e, CtlMsgEditSetMaxCount, reinterpret_cast<void*>(uintptr_t{c.maxCount}), nullptr);
        CtlEditSetText(e, c.set.c_str());
        Key(e, 23);
        for (uint32_t k : c.keys) Key(e, k);
        Type(e, c.typed);
        if (!c.pasted.empty()) {
            ClipboardSetText(c.pasted.c_str());
            Key(e, 'V', 2);
        }
        EXPECT_EQ(Text(e), c.want);
        FrameDestroy(e);
    }
}

TEST_F(CtlEdit, KeysMoveEditAndNotify) {
    const FrameId e = Edit(0);
    Key(e, 18);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6}));   // nothing deleted, still notified
    CtlEditSetText(e, u"one  two three");
    Key(e, 29, 2);   // Ctrl+Left from the end: start of "three"
    Key(e, 18);
    EXPECT_EQ(Text(e), u"one  twothree");
    // Home and Ctrl+Right put the caret before "two", so Delete takes its "t".
    Key(e, 24);
    Key(e, 30, 2);   // past "one" and its spaces
    Key(e, 19);
    EXPECT_EQ(Text(e), u"one  wothree");
    // Two Shift+Left from the end select "ee", which one Delete removes.
    Key(e, 23);
    Key(e, 29, 4);   // Shift keeps the anchor at the end
    Key(e, 29, 4);
    Key(e, 19);
    EXPECT_EQ(Text(e), u"one  wothr");
    Key(e, 'A', 2);
    // Were Alt+A typed as a letter, it would replace the selection and the Delete after it would
    // not leave an empty text.
    Key(e, 'A', 1);   // Alt: nothing
    Key(e, 19);
    EXPECT_EQ(Text(e), u"");
    gEditNotes.clear();
    // Enter has two codes, 20 and 105, and both report 9.
    Key(e, 20);
    Key(e, 105);
    Key(e, 9);
    Key(e, 22);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{9, 9, 10, 11}));
}

TEST_F(CtlEdit, TabMovesFocusInsideAGroup) {
    // The group handler on the parent is what moves the focus; the edit itself only reports Tab.
    FrameAddHandler(parent, &CtlDefGroupProc, 0);
    const FrameId a = Edit(0), b = Edit(0);
    FrameSetFocus(a);
    gEditNotes.clear();
    Key(a, 22);
    EXPECT_EQ(FrameGetFocus(), b);
    // The order matters: the Tab report comes first, then the old edit loses the focus, then the
    // new one gains it.
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{11, 8, 7}));
}

TEST_F(CtlEdit, ClipboardRespectsPasswordsAndCuts) {
    const FrameId pw = Edit(CtlEditStylePassword);
    Type(pw, u"secret");
    Key(pw, 'A', 2);
    ClipboardSetText(u"before");
    Key(pw, 'C', 2);
    Key(pw, 'X', 2);
    TArray<char16_t> clip;
    ClipboardGetText(64, &clip);
    // Neither copy nor cut may touch the clipboard for a password, and the cut must not delete the
    // text either.
    EXPECT_EQ(std::u16string(clip.Data()), u"before");
    EXPECT_EQ(CtlEditGetLength(pw), 6u);
    const FrameId e = Edit(0);
    Type(e, u"cut me");
    Key(e, 'A', 2);
    Key(e, 'X', 2);
    clip.Truncate(0);
    ClipboardGetText(64, &clip);
    EXPECT_EQ(std::u16string(clip.Data()), u"cut me");
    EXPECT_EQ(Text(e), u"");
}

TEST_F(CtlEdit, FocusSelectsAllAndLosingItCollapses) {
    const FrameId e = Edit(0), keep = Edit(CtlEditStyleKeepSelection);
    CtlEditSetText(e, u"abc");
    CtlEditSetText(keep, u"abc");
    FrameSetFocus(e);
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{7}));
    Type(e, u"x");   // replaces the whole selection
    EXPECT_EQ(Text(e), u"x");
    FrameSetFocus(keep);
    Type(keep, u"x");
    // With this style focus selects nothing, so "x" goes in at the caret behind "abc" instead of
    // replacing it.
    EXPECT_EQ(Text(keep), u"abcx");
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{7, 6, 8, 7, 6}));
}

// A parent may destroy the edit on any notification: the edit stops there.
TEST_F(CtlEdit, ParentDestroyingTheEditOnANotification) {
    struct Case {
        const char* what;
        uint32_t style, code;
        void (*act)(FrameId);
    };
    // Enter in a multi-line edit reports 6 for the new line and then 9, so it is tried twice:
    // destroyed on 6 it must not go on to 9, and destroyed on 9 it has already changed its text.
    const Case cases[] = {
        {"typing", 0, 6, [](FrameId e) { Type(e, u"a"); }},
        {"backspace", 0, 6, [](FrameId e) { Key(e, 18); }},
        {"enter", 0, 9, [](FrameId e) { Key(e, 20); }},
        {"escape", 0, 10, [](FrameId e) { Key(e, 9); }},
        {"tab", 0, 11, [](FrameId e) { Key(e, 22); }},
        {"multi-line enter types", CtlEditStyleMultiLine, 6, [](FrameId e) { Key(e, 20); }},
        {"multi-line enter", CtlEditStyleMultiLine, 9, [](FrameId e) { Key(e, 20); }},
        {"focus", 0, 7, [](FrameId e) { FrameSetFocus(e); }},
        {"blur", 0, 8, [](FrameId e) { FrameSetFocus(e); FrameSetFocus(0); }},
        {"composition", 0, 6, [](FrameId e) {
             uint32_t lang[2] = {4, 1};
             FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
             FrImeCompositionMsg c{{0, 1, 1, 1, 0}, u"k", 1, nullptr, 0};
             FrameHandlerSend(e, FrameMsgImeComposition, &c, nullptr);
         }},
    };
    for (const Case& c : cases) {
        const FrameId e = Edit(c.style);
        CtlEditSetText(e, u"ab");
        // Cleared after the text is set and before the code is armed, so the notes hold just what
        // the action caused.
        gEditNotes.clear();
        gEditDestroyOn = c.code;
        c.act(e);
        gEditDestroyOn = 0;
        EXPECT_FALSE(FrameIsValid(e)) << c.what;
        ASSERT_FALSE(gEditNotes.empty()) << c.what;
        // Being last shows that the edit sent nothing more once it was gone.
        EXPECT_EQ(gEditNotes.back(), c.code) << c.what;
        // One more update pass, so that work still queued for the destroyed frame would show up
        // here.
        FrContentUpdate(0.01f);
    }
}

// Read-only boxes keep their selection on focus; losing focus collapses it onto the caret.
TEST_F(CtlEdit, ReadOnlyFocusAndCollapse) {
    const FrameId ro = Edit(0), e = Edit(0);
    CtlEditSetText(ro, u"abc");
    CtlEditSetSelection(ro, 1, 1);
    CtlSendMsg69(ro, 1);
    EXPECT_EQ(CtlQueryMsg64(ro), 1u);
    FrameSetFocus(ro);
    CtlSendMsg69(ro, 0);
    Type(ro, u"x");
    // The caret was between "a" and "b". Had the focus selected everything, as it does in a
    // writable edit, the text would now be "x".
    EXPECT_EQ(Text(ro), u"axbc");
    CtlEditSetText(e, u"abc");
    FrameSetFocus(e);
    FrameSetFocus(0);
    Type(e, u"x");
    // Focus had selected "abc"; losing it leaves the caret at the end, so "x" is added instead of
    // replacing the text.
    EXPECT_EQ(Text(e), u"abcx");
}

TEST_F(CtlEdit, CompositionIsFiltered) {
    const FrameId e = Edit(CtlEditStyleUpper);
    uint32_t lang[2] = {4, 1};
    FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
    FrImeCompositionMsg c{{0, 2, 2, 1, 0}, u"ab", 2, nullptr, 0};
    FrameHandlerSend(e, FrameMsgImeComposition, &c, nullptr);
    EXPECT_EQ(Text(e), u"AB");
    // Without the indicator, or read-only, a composition is ignored.
    const FrameId off = Edit(0);
    // The same composition as above, but this edit never got the language message that turns the
    // indicator on.
    FrameHandlerSend(off, FrameMsgImeComposition, &c, nullptr);
    EXPECT_EQ(Text(off), u"");
}

// The offset moves in whole steps of 80 until the caret is in view, then stays within
// the text.
TEST_F(CtlEdit, OneLineScrollsInStepsOf80) {
    const FrameId e = Edit(0, 208);   // client width 200
    std::u16string wide(200, u'm');
    CtlEditSetText(e, wide.c_str());
    FrContentUpdate(0.01f);
    ASSERT_FALSE(gEditTextX.empty());
    const float atEnd = gEditTextX.back();
    // Text starts at x = 4 when not scrolled, so a left edge below -196 means it has moved by more
    // than the visible width.
    EXPECT_LT(atEnd, 4 - 200);   // scrolled to show the end
    Key(e, 24);   // Home
    FrContentUpdate(0.01f);
    EXPECT_FLOAT_EQ(gEditTextX.back(), 4);
    for (int i = 0; i < 40; ++i) Key(e, 30);
    FrContentUpdate(0.01f);
    const float offset = gEditTextX.back() - 4;
    EXPECT_LT(offset, 0);
    // A whole number of steps is unchanged by the cast: an offset of -160 gives -2 on both sides,
    // one of -100 would give -1.25 against -1.
    EXPECT_FLOAT_EQ(offset / 80, float(int(offset / 80)));
}

TEST_F(CtlEdit, MultiLineScrollBarRangeAndPage) {
    gEditBarProc = &EditBarProc;
    const FrameId e = Edit(CtlEditStyleMultiLine, 300);
    FrameSetRect(e, 100, 100, 300, 200);
    FrProcessPositionQueue();
    CtlEditSetText(e, u"one\ntwo\nthree");
    gEditBar.clear();
    FrContentUpdate(0.01f);
    // Three lines fit in the box, so the position sent with 72 stays 0. The order of the three
    // messages is checked too.
    EXPECT_EQ(gEditBar, (std::vector<std::pair<uint32_t, int32_t>>{{71, 3}, {73, 2}, {72, 0}}));
    std::u16string many;
    for (int i = 0; i < 40; ++i) many += u"line\n";
    CtlEditSetText(e, many.c_str());
    gEditBar.clear();
    FrContentUpdate(0.01f);
    ASSERT_FALSE(gEditBar.empty());
    EXPECT_EQ(gEditBar[0], std::make_pair(71u, 1));
    gEditNotes.clear();
    Key(e, 20);
    // Here Enter first types a line break, an edit that reports 6, and then reports 9 as a
    // one-line edit does.
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6, 9}));
}

// Forty labelled lines "l00\n".."l39\n" and the label of line i.
std::u16string EditLabelled() {
    std::u16string text;
    for (int i = 0; i < 40; ++i) text += u"l" + std::u16string(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10) + u"\n";
    return text;
}
std::u16string EditLabel(int i) { return u"l" + std::u16string(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10); }

// Scrolling right after an edit, with no drawing between, shows what the edited text
// holds at that place.
TEST_F(CtlEdit, MultiLineScrollingKeepsItsRangesAcrossEdits) {
    gEditBarProc = &EditBarProc;
    const FrameId e = Edit(CtlEditStyleMultiLine, 300);
    FrameSetRect(e, 100, 100, 300, 200);
    FrProcessPositionQueue();
    float client[4];
    FrameGetClientRect(client, e);
    // Whole lines that fit in the box. The limits below keep 41 - 2 * rows at 1 or more, so the
    // page up near the end stays inside the text.
    const int rows = int((client[3] - client[1]) / FrameGetFontHeight(e));
    ASSERT_GE(rows, 2);
    ASSERT_LE(rows, 20);
    const FrameId bar = FrameGetChild(e, CtlEditChildScroll);
    ASSERT_NE(bar, 0u);
    // The drawn text begins with the top visible line, so its head tells how far the edit has
    // scrolled. Calling this forces a redraw, which is why it is left out between an edit and the
    // scroll being tested.
    const auto drawnHead = [] {
        FrContentUpdate(0.01f);
        return gEditTextHead;
    };

    CtlEditSetText(e, EditLabelled().c_str());   // 41 lines, the caret on the last
    EXPECT_EQ(drawnHead(), EditLabel(41 - rows));
    Key(e, 24, 2);   // Ctrl+Home, then a page down
    Key(e, 26);
    EXPECT_EQ(drawnHead(), EditLabel(rows));
    // A line typed at the top of the page; one line down shows the pushed label.
    Type(e, u"x");
    Key(e, 20);
    // Code 6 from the bar moves down one line. "x" took line rows and pushed that line's label to
    // rows + 1, so the new top shows label rows; line positions from before the edit would show
    // another.
    FrameNotifyParent(bar, 6, nullptr, nullptr);
    EXPECT_EQ(drawnHead(), EditLabel(rows));
    Key(e, 27);   // page up: line 1, the caret at its start
    EXPECT_EQ(drawnHead(), EditLabel(1));
    // Joining lines 0 and 1 then one line down by the wheel shows "l02" on top.
    Key(e, 18);
    const int32_t down = -120;
    FrameHandlerSend(e, FrameMsgWheel, const_cast<int32_t*>(&down), nullptr);
    EXPECT_EQ(drawnHead(), EditLabel(2));
    const int32_t up = 120;
    FrameHandlerSend(e, FrameMsgWheel, const_cast<int32_t*>(&up), nullptr);
    EXPECT_EQ(drawnHead(), u"l00");
    // Still 41 lines: line 0 joined, "x" at rows - 1, the labels match from rows on.
    const auto head = [rows](int k) { return k == rows - 1 ? std::u16string(u"x\nl") : EditLabel(k < rows ? k + 1 : k); };
    Key(e, 23, 2);
    gEditBar.clear();
    EXPECT_EQ(drawnHead(), EditLabel(41 - rows));
    EXPECT_EQ(gEditBar, (std::vector<std::pair<uint32_t, int32_t>>{{71, 1}, {73, 41 - rows}, {72, 41 - rows}}));
    FrameNotifyParent(bar, 9, nullptr, nullptr);   // a page up from the bar
    EXPECT_EQ(drawnHead(), head(41 - 2 * rows));
    // Code 10 carries a line number to jump to, here 5.
    FrameNotifyParent(bar, 10, reinterpret_cast<void*>(intptr_t{5}), nullptr);
    EXPECT_EQ(drawnHead(), head(5));
}

// Up and Down keep the column of the first vertical move; Home and End stay on the line.
TEST_F(CtlEdit, MultiLineLineKeys) {
    const FrameId e = Edit(CtlEditStyleMultiLine, 300);
    FrameSetRect(e, 100, 100, 300, 200);
    FrProcessPositionQueue();
    CtlEditSetText(e, u"abcdef\nab\nabcdef");
    Key(e, 24, 2);
    for (int i = 0; i < 5; ++i) Key(e, 30);
    // Column 5 does not exist in "ab", so the caret stops at its end but the wanted column stays
    // 5. Taken anew from "ab" it would be 2, and "#" would land after the second letter.
    Key(e, 28);   // to the end of "ab", then back out to the column of five
    Key(e, 28);
    Type(e, u"#");
    EXPECT_EQ(Text(e), u"abcdef\nab\nabcde#f");
    Key(e, 24);
    Type(e, u"<");
    Key(e, 31);
    Key(e, 23);
    Type(e, u">");
    EXPECT_EQ(Text(e), u"abcdef\nab>\n<abcde#f");
    Key(e, 24, 2);
    Type(e, u"!");
    EXPECT_EQ(Text(e), u"!abcdef\nab>\n<abcde#f");
}

// A style run and a composition clause that wrap paint one rectangle per line, each the
// line's full height; the indicator is asked for beside the caret's line.
TEST_F(CtlEdit, MultiLineRunsAndClausesCoverEveryLine) {
    const FrameId e = Edit(CtlEditStyleMultiLine, 300);
    FrameSetRect(e, 100, 100, 120, 200);
    FrProcessPositionQueue();
    uint32_t lang[2] = {4, 1};
    FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
    const std::u16string text = u"one two three four five six";
    // Characters 4 up to 18 are "two three four". The style run below covers 0 up to 18, so both
    // end at the same place and wrap on the same lines, and just the first rectangle differs at
    // its left.
    const FrImeClause clauses[1] = {{4, 18, 2}};
    FrImeCompositionMsg c{{0, 0, 18, 1, 0}, text.c_str(), uint32_t(text.size()), clauses, 1};
    FrameHandlerSend(e, FrameMsgImeComposition, &c, nullptr);
    const std::vector<uint32_t> values(18, 1);
    // The text comes from the composition, so the styles can be set only after it.
    CtlEditSetCharStyles(e, uint32_t(values.size()), values.data());
    gEditPaints.clear();
    FrContentUpdate(0.01f);
    const float fh = FrameGetFontHeight(e);
    std::vector<EditPaint> runs, clause, indicator;
    for (const EditPaint& p : gEditPaints) {
        if (p.kind == 3) runs.push_back(p);
        // The clause's last number picks the paint kind: 2 gives 7 here, and 1 gives 6 in the
        // one-line test below.
        if (p.kind == 7) clause.push_back(p);
        if (p.kind == CtlEditPaintIndicator) indicator.push_back(p);
    }
    ASSERT_GE(runs.size(), 2u);
    ASSERT_EQ(clause.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].layer, 4u);
        EXPECT_FLOAT_EQ(runs[i].rect[3] - runs[i].rect[1], fh);
        EXPECT_FLOAT_EQ(clause[i].rect[1], runs[i].rect[1]);
        if (i) {
            EXPECT_FLOAT_EQ(runs[i].rect[3], runs[i - 1].rect[1]);   // the next line down
        }
    }
    EXPECT_LT(runs[0].rect[0], clause[0].rect[0]);   // the clause starts at "two"
    EXPECT_FLOAT_EQ(runs[1].rect[0], clause[1].rect[0]);   // both from the text's left end
    ASSERT_EQ(indicator.size(), 1u);
    EXPECT_EQ(indicator[0].layer, 9u);
    const float mid = (indicator[0].rect[1] + indicator[0].rect[3]) / 2;
    // The indicator's middle may lie from one line height below the last run up to that run's
    // upper edge.
    EXPECT_GT(mid, runs.back().rect[1] - fh);   // beside the line holding the caret (18)
    EXPECT_LT(mid, runs.back().rect[3]);
}

TEST_F(CtlEdit, CompositionReplacesTextDrawsClausesAndPressFinishesIt) {
    const FrameId e = Edit(0);
    uint32_t lang[2] = {4, 1};
    FrameHandlerSend(e, FrameMsgImeLanguage, lang, nullptr);
    const FrImeClause clauses[1] = {{1, 3, 1}};
    // The length of 4 takes in the ending null, yet the text reads back as three letters.
    FrImeCompositionMsg c{{1, 3, 3, 1, 0}, u"abc", 4, clauses, 1};
    gEditNotes.clear();
    FrameHandlerSend(e, FrameMsgImeComposition, &c, nullptr);
    EXPECT_EQ(Text(e), u"abc");
    EXPECT_EQ(gEditNotes, (std::vector<uint32_t>{6}));
    gEditPaints.clear();
    FrContentUpdate(0.01f);
    bool clause = false;
    for (const EditPaint& p : gEditPaints) clause = clause || (p.kind == 6 && p.layer == 4);
    EXPECT_TRUE(clause);
    FrMouseOnButtonDown(Left(150, 110, 1));
    ASSERT_FALSE(gEditIme.empty());
    // Just the last entry counts, since the edit may have called other operations earlier.
    EXPECT_EQ(gEditIme.back(), (std::vector<uint32_t>{CtlImeFinishComposition, 0, 0}));
}

// The string files exist but hold nothing yet: the hint's decode waits for the test.
class CtlEditHint : public texttest::StringFileTest {
protected:
    void SetUp() override {
        // The string files come first and go last, so they are there for as long as any frame is.
        StringFileTest::SetUp();
        SetFiles(0, 1, 16);
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        FrProcessPositionQueue();
        gEditPaints.clear();
        CtlImeSetOps(&kEditImeRecorder);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &EditParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        CtlImeSetOps(nullptr);
        FrRootDestroy();
        FrRecycleIds();
        StringFileTest::TearDown();
    }
    FrameId parent = 0;
};

TEST_F(CtlEditHint, ShowsSelectedAndIsReplacedByTyping) {
    const FrameId e = FrameCreate(parent, 0, 1, &EditSkinProc, nullptr, nullptr);
    FrameSetRect(e, 100, 100, 300, 30);
    FrProcessPositionQueue();
    // Kept in a named string so that the pointer handed to the edit stays valid until the test
    // ends.
    const std::u16string encoded = TextEncodeString(3);
    FrameSendMsg(e, CtlMsgEditSetHint, const_cast<char16_t*>(encoded.c_str()), nullptr);
    FrameTextDecoded decoded{0, u"Your name"};
    // Delivers the decoded text by hand, in place of the string files.
    FrameHandlerSend(e, FrameMsgTextDecoded, &decoded, nullptr);
    FrameSetFocus(e);
    gEditPaints.clear();
    FrContentUpdate(0.01f);
    bool selection = false, caretAtStart = false;
    for (const EditPaint& p : gEditPaints) {
        // Wider than 20 means that the hint is really covered, not marked by an empty sliver.
        if (p.kind == CtlEditPaintSelection) selection = p.rect[2] - p.rect[0] > 20;
        // The hint is selected with the caret at its front, within 2 of the text's left edge at 4.
        if (p.kind == CtlEditPaintCaret) caretAtStart = p.rect[0] < 4 + 2;
    }
    EXPECT_TRUE(selection);
    EXPECT_TRUE(caretAtStart);
    CtlEditTest::Key(e, 'C', 2);
    TArray<char16_t> clip;
    ClipboardGetText(64, &clip);
    EXPECT_EQ(std::u16string(clip.Data()), u"Your name");
    // The hint gives way as a whole, so none of "Your name" is left around the typed letter.
    CtlEditTest::Type(e, u"A");
    EXPECT_EQ(CtlEditTest::Text(e), u"A");
}

}  // namespace
