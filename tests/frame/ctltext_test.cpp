/*
 * Drives a text control under a top-level parent and checks what it stores, measures and reports.
 * ParentProc appends the control's notifications to the global gNotes, and the tests empty that
 * list with Take between phases, so each comparison covers one phase only. Get reads back either
 * the shown text or its source, which differ when a decoded text is refused.
 */
#include "frame/ctltext/ctltext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ctldef/ctldef.h"
#include "frame/font/frfont.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "support/fatal.h"
#include "support/rootfixture.h"
#include "text/text/text.h"

namespace {

struct Note {
    uint32_t code;
    uintptr_t arg;
    bool operator==(const Note&) const = default;
};
std::vector<Note> gNotes;

// Codes below 6 are dropped, so the exact list comparisons hold only the control's own
// notifications. The message still goes on to FrameCallBase.
uint32_t ParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) gNotes.push_back({n->code, reinterpret_cast<uintptr_t>(n->arg)});
    }
    return FrameCallBase(msg, arg, out);
}

std::u16string Get(FrameId f, bool source) {
    TArray<char16_t> text;
    if (source) {
        CtlTextGetSource(f, &text);
    } else {
        CtlTextGetText(f, &text);
    }
    return text.Count() ? std::u16string(text.Data()) : u"<none>";
}

class CtlText : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gNotes.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &ParentProc, nullptr, nullptr);
    }
    FrameId Text(uint32_t style = 0) { return FrameCreate(parent, style, 1, &CtlTextProc, nullptr, nullptr); }
    // Swapping hands over the notes and leaves gNotes empty in one step.
    static std::vector<Note> Take() {
        std::vector<Note> out;
        out.swap(gNotes);
        return out;
    }
    FrameId parent = 0;
};

TEST_F(CtlText, StyleBitsBecomeLayoutFlags) {
    struct Case { uint32_t style, flags; };
    // The order is not that of the bits: bit 15 gives 4 and bit 14 gives 8. The sixth row sets
    // bits 12 to 17 and expects 1 + 2 + 4 + 8 + 16 = 31, so bit 16 adds nothing. The last row's
    // bits lie outside that range and give 0.
    const Case cases[] = {{1u << 12, 1}, {1u << 13, 2}, {1u << 15, 4}, {1u << 14, 8}, {1u << 17, 16},
                          {0x3F000 | (1u << 17), 31}, {0x400 | 0x40000, 0}};
    for (const Case& c : cases) EXPECT_EQ(CtlTextLayoutFlags(c.style), c.flags) << std::hex << c.style;
}

TEST_F(CtlText, ModelColourNeedsTheModelKeepingStyle) {
    const uint32_t colour = 0xFF102030;
    const FrameId plain = Text();
    EXPECT_FATAL(FrameSendMsg(plain, CtlMsgTextSetModelColour, const_cast<uint32_t*>(&colour), nullptr), "");
    const FrameId kept = Text(CtlTextStyleKeepModels);
    FrameSendMsg(kept, CtlMsgTextSetModelColour, const_cast<uint32_t*>(&colour), nullptr);
    EXPECT_FATAL(CtlTextSetText(kept, nullptr), "");
    EXPECT_FATAL(CtlTextSetTextMsg71(kept, nullptr), "");
}

// A decoded text notifies 6 with its cookie; notification 58 decodes again with the
// cookie it carries, a literal text never.
TEST_F(CtlText, DecodedTextsNotifyAndDecodeAgain) {
    const FrameId t = Text();
    const char16_t* refused = TextFromOutside(u"from a server", "test");
    CtlTextSetText(t, refused);   // refused texts answer at once, as nothing
    EXPECT_EQ(Take(), (std::vector<Note>{{6, 0}}));
    EXPECT_EQ(Get(t, false), u"");
    EXPECT_EQ(Get(t, true), std::u16string(refused));

    // The second word is the cookie: 42 comes back as the argument of notification 6.
    uint32_t words[2] = {3, 42};
    FrNotifyDispatch(FrNotifyLanguage, words, nullptr);
    EXPECT_EQ(Take(), (std::vector<Note>{{6, 42}}));

    CtlTextSetTextMsg71(t, u"Literal");
    FrNotifyDispatch(FrNotifyLanguage, words, nullptr);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Get(t, false), u"Literal");
    EXPECT_EQ(Get(t, true), u"Literal");
}

TEST_F(CtlText, EmptyMeasureColoursAndMouse) {
    const float fh = FrameGetFontHeight(parent);
    // 0x20000 is bit 17, layout flag 16. With it an empty text still measures one font height;
    // without it the height is 0.
    const FrameId single = Text(0x20000), plain = Text();
    float size[2];
    FrameMeasure(size, single, 0, 0);
    EXPECT_FLOAT_EQ(size[0], 0);
    EXPECT_FLOAT_EQ(size[1], fh);
    FrameMeasure(size, plain, 0, 0);
    EXPECT_FLOAT_EQ(size[1], 0);
    EXPECT_EQ(Get(plain, false), u"");   // an empty string when none
    EXPECT_EQ(CtlQueryMsg65(plain), 0u);
    const uint32_t colour = 0xFF00FF00;
    FrameSendMsg(plain, CtlMsgTextSetColour, const_cast<uint32_t*>(&colour), nullptr);
    EXPECT_EQ(CtlQueryMsg65(plain), colour);
    EXPECT_EQ(FrameSetMouseFlags(plain, 0, 0), 0u);   // takes no mouse input
}

}  // namespace
