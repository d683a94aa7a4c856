/*
 * Fills a scrolling list with a sample of every text style, a description under each, and then one
 * line per named markup colour. The attach message builds the view and the list inside it; the
 * created message adds the dialog handler and the title; measuring is passed on to the view. The
 * describing functions are plain string builders that need no window. Out-of-range names come back
 * as empty strings, so unknown indices still print.
 */
#include "ui/dialogs/dlgdevtext.h"

#include <cstdio>

#include "frame/ctldef/ctldef.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/ctlview/ctlview.h"
#include "frame/font/frfont.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/keys/constkey.h"
#include "text/text/text.h"
#include "text/txtstyle/consttxtstyle.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictllist.h"
#include "ui/dialogs/dlgliteral.h"

namespace {

constexpr const char* kDevTextStyleNames[12] = {"BODY",    "BODY_EMPHASIS", "BODY_DEEMPHASIS", "CONTROL",
                                         "CONTROL_DISABLED", "CONTROL_HIGHLIGHT", "TITLEBAR", "HEADER_1",
                                         "HEADER_2", "BANNER_SUB", "BANNER", "CINECAPTION"};
constexpr const char* kDevTextFontNames[8] = {"BODY",     "BODY_EMPHASIS", "TITLEBAR",   "HEADER_1",
                                       "HEADER_2", "CINECAPTION",   "BANNER_SUB", "BANNER"};
// The position is the bit number in the effects word: Bold is 0x1, Hotkey 0x2, Underline 0x100.
constexpr const char* kDevTextEffectNames[9] = {"Bold",          "Hotkey",      "Inverse",   "Outline",  "Shadow",
                                         "Shadow Inverse", "Shadow Soft", "Strikeout", "Underline"};
constexpr const char* kDevTextMarkupNames[DlgDevTextMarkupCount] = {
    "@CinName",   "@ItemCommon", "@ItemEnhance", "@ItemUncommon", "@ItemRare",
    "@ItemUnique", "@ItemDull",  "@ItemBasic",   "@ItemBonus",    "@ItemAssign",
    "@ItemCustom", "@ItemRestrict", "@Label",    "@Quest",        "@Warning"};

constexpr uint32_t kDevTextSampleText = 41;
constexpr uint32_t kDevTextDescriptionColour = 0xFFC7F0FE;
constexpr int32_t kDevTextMarkupFont = 9;
constexpr uint32_t kDevTextViewStyle = 0x8380;
constexpr uint32_t kDevTextDlgFlags = 89;

// Takes its text either as an encoded string at creation or as a literal set afterwards. The id is
// advanced through the reference, so consecutive calls never reuse one in the list.
void DevTextAddLine(FrameId list, uint32_t& id, int32_t font, const char16_t* encoded, const std::string* literal,
             const uint32_t* colour) {
    const FrameId line = CtlFrameListAdd(list, 0, id++, &CtlTextProc, const_cast<char16_t*>(encoded));
    FrameSetFont(line, font);
    if (literal) CtlTextSetTextMsg71(line, DlgWide(*literal).c_str());
    if (colour) FrameSendMsg(line, CtlMsgTextSetColour, const_cast<uint32_t*>(colour), nullptr);
}

void DevTextBuild(FrameId frame) {
    const FrameId view = FrameCreate(frame, kDevTextViewStyle, 0, &UiCtlScrollView, nullptr, nullptr);
    FrameChildSpec content{0, 0, &CtlFrameListProc, nullptr};
    // The view creates its content from this spec, so the list's frame id has to be asked back
    // before lines can be added.
    FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
    FrameId list = 0;
    FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &list);
    uint32_t id = 0;
    for (uint32_t i = 0; i < ConstTextStyleCount; ++i) {
        // The sample is drawn in the style it demonstrates, its description in font 0. Style i
        // therefore takes the line ids 2i and 2i + 1, and the markup lines follow on from there.
        DevTextAddLine(list, id, int32_t(i), TextEncodeString(kDevTextSampleText), nullptr, nullptr);
        const TextStyleRow* row = ConstGetTextStyle(i);
        float height = 0;
        // Looked up by the style index i, not by the row's fontStyle.
        FrFontGet(i, nullptr, &height, nullptr);
        const std::string text =
            DlgDevTextDescribe({i, row->fontStyle, row->flags, row->red, row->green, row->blue, height});
        DevTextAddLine(list, id, 0, nullptr, &text, &kDevTextDescriptionColour);
    }
    for (uint32_t i = 0; i < DlgDevTextMarkupCount; ++i) {
        char markup[64];
        // The name serves as both the colour and the visible text, as in <c=@Quest>@Quest</c>. The
        // longest names have 13 characters and need 34 in all, well within the buffer.
        snprintf(markup, sizeof markup, "<c=%s>%s</c>", kDevTextMarkupNames[i], kDevTextMarkupNames[i]);
        const FrameId line = CtlFrameListAdd(list, 0, id++, &CtlTextMlProc, nullptr);
        FrameSetFont(line, kDevTextMarkupFont);
        CtlTextMlSetLiteral(line, DlgWide(markup).c_str());
    }
}

}  // namespace

const char* DlgDevTextStyleName(uint32_t index) { return index < 12 ? kDevTextStyleNames[index] : ""; }
const char* DlgDevTextFontName(uint32_t index) { return index < 8 ? kDevTextFontNames[index] : ""; }
const char* DlgDevTextMarkupName(uint32_t index) { return index < DlgDevTextMarkupCount ? kDevTextMarkupNames[index] : ""; }

// Lists the set bits by name: 0x5 ends in "0x5 (Bold, Inverse)". Zero returns early, without
// parentheses.
std::string DlgDevTextEffects(uint32_t effects) {
    char head[48];
    snprintf(head, sizeof head, "    * Effects: %#x", effects);
    std::string text = head;
    if (!effects) return text;
    text += " (";
    uint32_t rest = effects;
    bool first = true;
    for (uint32_t bit = 0; bit < 9; ++bit) {
        if (!(effects & (1u << bit))) continue;
        if (!first) text += ", ";
        text += kDevTextEffectNames[bit];
        first = false;
        // Named bits are struck out one by one, so what remains has no name: 0x201 gives "(Bold,
        // ?)" and 0x200 gives "(?)".
        rest &= ~(1u << bit);
    }
    // Bits without a name show as a question mark in the list.
    if (rest) text += first ? "?" : ", ?";
    return text + ")";
}

std::string DlgDevTextColour(uint32_t red, uint32_t green, uint32_t blue) {
    char text[64];
    snprintf(text, sizeof text, "0x%X%X%X (%u, %u, %u)", red, green, blue, red, green, blue);
    return text;
}

// The two fixed buffers hold just the parts of bounded length; the effects list varies with the
// bits set and is joined as a string.
std::string DlgDevTextDescribe(const DlgDevTextStyle& s) {
    char head[160];
    snprintf(head, sizeof head, "    * Style: %s (%d)\n    * Font: %s (%d)\n", DlgDevTextStyleName(s.index),
             int(s.index), DlgDevTextFontName(s.font), int(s.font));
    char tail[48];
    snprintf(tail, sizeof tail, "    * Height: %.1f\n\n", double(s.height));
    return std::string(head) + DlgDevTextEffects(s.effects) + "\n    * Color (RGB): " +
           DlgDevTextColour(s.red, s.green, s.blue) + "\n" + tail;
}

// Answers each message with 0 and does not call the base handler itself.
uint32_t DlgDevTextProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            *static_cast<FrameClassQuery*>(arg)->style |= FrameStyleTopLevel;
            return 0;
        case FrameMsgAttach:
            DevTextBuild(msg->frame);
            return 0;
        case FrameMsgCreated:
            // Pushed once the chain is attached, so the dialog frame sits on top.
            if (FrameIsValid(msg->frame)) {
                FrameAddHandler(msg->frame, &UiCtlDlg, kDevTextDlgFlags);
                FrameSetNonclientText(msg->frame, DlgLiteralText(u"DlgDevText"));
            }
            return 0;
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            // Child 0 is the scroll view made on attach, so the dialog takes the size its view
            // asks for.
            FrameMeasure(m.desired, FrameGetChild(msg->frame, 0), m.width, m.height);
            return 0;
        }
        default:
            (void)out;
            return 0;
    }
}
