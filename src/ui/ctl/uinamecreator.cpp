/*
 * Lets the player pick a script and type a name, and shows as they type which naming rules the
 * text meets. The creator frame owns the script list, edit field, hint, message and one rule line
 * for each rule in use. A change in the list or the edit runs the text through UiNameCheckText,
 * spreads the result to the message and the rule lines, stacks the children again and notifies the
 * parent. Rule lines are frames with their own procedure, driven by the script and satisfied
 * messages, and they share one icon list.
 */
#include "ui/ctl/uinamecreator.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "client/login/gclogin.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlimagelist/ctlimagelist.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictledit.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlart.h"

namespace {

constexpr uint32_t kNameChildStyle = 0x300;
// The guild tag's style is the name's style without the bits 0x3000.
constexpr uint32_t kNameEditStyle = 0x24B800, kNameTagEditStyle = 0x248800;
constexpr uint32_t kNameRuleTextStyle = 0x8300;
// Both text tables are indexed by script number. Entry 0 of the hints is only a filler, because
// script 0 shows no hint.
constexpr uint32_t kNameScriptTexts[5] = {1166, 1167, 1168, 1169, 1170};
constexpr uint32_t kNameHintTexts[5] = {0, 1175, 1176, 1177, 1178};
constexpr uint32_t kNameLabelText = 1165;
constexpr float kNameEditWidth = 250;
// The rule lines' icons: 32 x 32 cells over one 64 x 64 picture, shared by every line.
constexpr uint32_t kNameRuleIconFile = 157942, kNameRuleIconCell = 32, kNameRuleIconPage = 64;
constexpr uint32_t kNameRuleIconTexOp = 7, kNameRuleIconTexFlags = 26, kNameRuleIconCells = 4;
// Made at the rule line procedure's first use and closed with its last frame; null outside that
// span.
HFrameImageList g_nameRuleIcons = nullptr;

int32_t (*g_nameTerritory)() = &GcGetTerritory;

struct NameCreator {
    FrameId frame = 0;
    uint32_t purpose = 0;
    // Outcome of the latest NameCheck, 1 when no flag was raised. UiNameMsgIsValid answers from it
    // without checking again.
    uint32_t valid = 0;
};

// The defaults describe an unchecked line: satisfied 0 goes with the broken cell. The two must
// change together, since the satisfied message does nothing when the value stays the same.
struct NameRule {
    uint32_t purpose = 0, rule = 0;
    uint32_t satisfied = 0;
    uint32_t script = UiNameNoScript;
    uint32_t cell = UiNameRuleCellBroken;
};
// Lets UiNameRuleCell find a line's state from its frame. The pointers are borrowed: the frame's
// parameter slot owns the state, and detaching erases the entry before the delete.
std::unordered_map<FrameId, NameRule*> g_nameRules;

FrameId NameChild(FrameId frame, uint32_t id) { return FrameGetChild(frame, id); }

// Turns the list's selected index into the script number stored with that item. The two differ
// when some scripts are not allowed. A negative index means nothing is selected.
uint32_t NameScript(const NameCreator& n) {
    const FrameId list = NameChild(n.frame, UiNameChildScripts);
    const int32_t i = CtlQueryArgMsg70(list);
    return i >= 0 ? CtlQueryPairMsg72(list, i) : UiNameNoScript;
}

std::u16string NameEditText(FrameId edit) {
    const uint32_t length = CtlEditGetLength(edit);
    // One character more than the length leaves room for the terminator, which the resize below
    // cuts off again.
    std::u16string text(length + 1, u'\0');
    CtlEditGetText(edit, length + 1, text.data());
    text.resize(length);
    return text;
}

// Hides all six possible lines, then shows those the purpose and script call for. Lines are
// created when first needed and kept hidden afterwards, so switching back to a script reuses them.
void NameRebuildRules(NameCreator& n) {
    for (uint32_t rule = 0; rule <= 5; ++rule) {
        if (const FrameId line = NameChild(n.frame, UiNameChildFirstRule + rule)) FrameShow(line, 0);
    }
    const uint32_t script = NameScript(n);
    for (const UiNameRuleLine& l : UiNameRuleLines(n.purpose, script)) {
        FrameId line = NameChild(n.frame, UiNameChildFirstRule + l.rule);
        if (!line) {
            // May live on the stack, because the new line copies both values while it is being
            // attached.
            UiNameRuleInit init{l.rule, n.purpose};
            line = FrameCreate(n.frame, kNameChildStyle, UiNameChildFirstRule + l.rule, &UiNameRuleProc, &init,
                               nullptr);
        }
        FrameShow(line, 1);
        FrameSetSiblingPos(line, 1, 0);
        // Sent to reused lines as well, since a line's text depends on the script; a line that
        // already has this script ignores it.
        FrameSendMsg(line, UiNameRuleMsgScript, reinterpret_cast<void*>(uintptr_t{script}), nullptr);
    }
    FrameInvalidatePosition(n.frame);
    FrameUpdatePosition(n.frame);
}

void NameSetHint(NameCreator& n) {
    const FrameId hint = NameChild(n.frame, UiNameChildHint);
    const uint32_t script = NameScript(n);
    // Only scripts 1 to 4 have a hint, and the guild tag has none. The upper test also keeps
    // UiNameNoScript out of the table. Script 3, for example, shows text 1177.
    if (n.purpose == UiNameGuildTag || script == 0 || script >= 5) {
        FrameShow(hint, 0);
        return;
    }
    CtlTextSetText(hint, TextEncodeString(kNameHintTexts[script]));
    FrameShow(hint, 1);
}

void NameCheck(NameCreator& n) {
    const FrameId edit = NameChild(n.frame, UiNameChildEdit);
    const uint32_t script = NameScript(n);
    const std::u16string text = NameEditText(edit);
    // A single check supplies everything below, so the character styles, message, rule lines and
    // valid flag agree with each other.
    const UiNameCheck check = UiNameCheckText(n.purpose, script, text);
    if (!check.charStyles.empty()) CtlEditSetCharStyles(edit, uint32_t(check.charStyles.size()), check.charStyles.data());
    const FrameId message = NameChild(n.frame, UiNameChildMessage);
    // This is the message that takes a number, so it gets the check's count.
    if (check.messageText == 1171) {
        CtlTextMlSetText(message, TextEncodeStringArgs(1171, TextParamNum1, check.count));
    } else {
        CtlTextMlSetText(message, TextEncodeString(check.messageText));
    }
    for (const UiNameRuleLine& l : UiNameRuleLines(n.purpose, script)) {
        const FrameId line = NameChild(n.frame, UiNameChildFirstRule + l.rule);
        // A line is met when none of its bits is raised. With bits 0x6, flags 0x4 break it while
        // flags 0x1 leave it met.
        const uint32_t met = (check.flags & l.bits) == 0 ? 1 : 0;
        if (line) FrameSendMsg(line, UiNameRuleMsgSatisfied, reinterpret_cast<void*>(uintptr_t{met}), nullptr);
    }
    // Needs every flag clear, including any that no rule line covers.
    n.valid = check.flags == 0 ? 1 : 0;
}

void NameCreate(NameCreator& n) {
    const FrameId frame = n.frame;
    const FrameId list = FrameCreate(frame, kNameChildStyle, UiNameChildScripts, &UiCtlDropList, nullptr, nullptr);
    const uint32_t editStyle = (n.purpose == UiNameGuildTag ? kNameTagEditStyle : kNameEditStyle) | kNameChildStyle;
    FrameCreate(frame, editStyle, UiNameChildEdit, &UiCtlEditSkin, nullptr, nullptr);
    FrameCreate(frame, kNameChildStyle, UiNameChildHint, &CtlTextProc, nullptr, nullptr);
    const FrameId label = FrameCreate(frame, kNameChildStyle, UiNameChildLabel, &CtlTextProc, nullptr, nullptr);
    CtlTextSetText(label, TextEncodeString(kNameLabelText));
    FrameCreate(frame, kNameChildStyle, UiNameChildMessage, &CtlTextMlProc, nullptr, nullptr);
    const std::vector<uint32_t> scripts = UiNameAllowedScripts(n.purpose, g_nameTerritory());
    // The script number is stored with the item for NameScript to read back. A number beyond the
    // text table is labelled with entry 0 but keeps its own value.
    for (uint32_t s : scripts) CtlDropListAddItem(list, TextEncodeString(kNameScriptTexts[s < 5 ? s : 0]), s);
    FrameSendMsg(list, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{0}), nullptr);
    // With one script there is nothing to choose, so list and label are hidden. The list still
    // exists and holds the selection that NameScript reads.
    if (scripts.size() == 1) {
        FrameShow(list, 0);
        FrameShow(label, 0);
    }
    // Rule lines have to exist before the check, which sends each its result.
    NameRebuildRules(n);
    NameSetHint(n);
    NameCheck(n);
}

// Children stacked from the top with the gaps of a line height's fractions.
void NameLayout(const NameCreator& n, float width, float height, float out[2], bool place) {
    // Positions count up from the bottom, so stacking starts at the full height and goes down.
    // With height 200, a label of 20 and a list of 24 land at 180 and 156, and the gap of 4 leaves
    // top at 152.
    float top = height;
    float used = 0;
    const float line = 16;
    // Missing and hidden children take no room. A fixed width replaces the measured one, and the
    // widest child sets the width reported.
    auto put = [&](FrameId child, float fixedWidth) {
        if (!child || !FrameIsVisible(child)) return;
        float size[2];
        FrameMeasure(size, child, fixedWidth > 0 ? fixedWidth : width, height);
        if (fixedWidth > 0) size[0] = fixedWidth;
        top -= size[1];
        if (place) FrameSetRect(child, 0, top, size[0], size[1]);
        used = std::max(used, size[0]);
    };
    auto gap = [&](float g) { top -= g; };
    const FrameId list = NameChild(n.frame, UiNameChildScripts);
    // The label is shown and hidden together with the list, so one test covers both and the gap
    // below them.
    if (FrameIsVisible(list)) {
        put(NameChild(n.frame, UiNameChildLabel), 0);
        put(list, 0);
        gap(line / 4);
    }
    put(NameChild(n.frame, UiNameChildEdit), kNameEditWidth);
    gap(line / 2);
    put(NameChild(n.frame, UiNameChildMessage), 0);
    const FrameId hint = NameChild(n.frame, UiNameChildHint);
    if (FrameIsVisible(hint)) {
        gap(line);
        put(hint, 0);
    }
    for (FrameId c = FrameGetRelative(n.frame, FrRelCreatedFirst, 0); c;
         c = FrameGetRelative(n.frame, FrRelCreatedNext, c)) {
        const uint32_t id = FrameGetChildId(c);
        // Rule lines are recognised by their ids, which start at UiNameChildFirstRule; the other
        // children have been placed above.
        if (id < UiNameChildFirstRule || !FrameIsVisible(c)) continue;
        gap(line / 2);
        put(c, 0);
    }
    out[0] = used;
    // The height used, gaps included: 200 - 152 = 48 in the example above.
    out[1] = height - top;
}

// A check changes the message and the rule lines' texts, and so their heights: the
// children are stacked again in the frame's client area.
void NameRelayout(const NameCreator& n) {
    float c[4];
    FrameGetClientRect(c, n.frame);
    float size[2];
    // Skips a frame that has no area yet; the sized message will lay it out later.
    if (c[2] > c[0] && c[3] > c[1]) NameLayout(n, c[2] - c[0], c[3] - c[1], size, true);
}

void NameRuleSetIcon(FrameId line, const NameRule& r) {
    if (!g_nameRuleIcons) return;
    CtlImageListCell cell{g_nameRuleIcons, r.cell};
    FrameSendMsg(FrameGetChild(line, 0), CtlMsgImageListSet, &cell, nullptr);
}

void NameRuleSetText(FrameId line, const NameRule& r) {
    const UiNameRuleText t = UiNameRuleLineText(r.purpose, r.rule, r.script, r.satisfied != 0);
    const FrameId text = FrameGetChild(line, 1);
    // A negative number marks a text without a number in it.
    if (t.number >= 0) {
        CtlTextSetText(text, TextEncodeStringArgs(t.textId, TextParamNum1, uint32_t(t.number)));
    } else {
        CtlTextSetText(text, TextEncodeString(t.textId));
    }
}

}  // namespace

// Attach and detach are handled first because they make and free the state. Everything after the
// null test may rely on it.
uint32_t UiNameCreatorProc(const FrameMsg* msg, void* arg, void* out) {
    NameCreator* n = msg->param ? static_cast<NameCreator*>(*msg->param) : nullptr;
    switch (msg->msg) {
    case FrameMsgAttach: {
        // The argument points to the create parameter, which in turn points to the purpose. The
        // value is copied, so the caller's variable need not outlive the call.
        const auto* purposeParam = *static_cast<const uint32_t* const*>(arg);
        ED_ASSERT_MSG(purposeParam, "UiNameCreator: no purpose");
        const uint32_t purpose = *purposeParam;
        ED_ASSERT_MSG(purpose <= UiNameGuildTag, "UiNameCreator: purpose out of range");
        // Stored in the frame's slot before the children are made, so that a message arriving
        // during creation finds the state.
        n = new NameCreator{msg->frame, purpose, 0};
        *msg->param = n;
        NameCreate(*n);
        return 0;
    }
    case FrameMsgDetach:
        delete n;
        *msg->param = nullptr;
        return 0;
    default:
        break;
    }
    if (!n) return 0;
    switch (msg->msg) {
    // Passes the creator's own enabled state on to each child.
    case FrameMsgEnable: {
        const uint32_t on = FrameIsEnabled(n->frame);
        for (FrameId c = FrameGetRelative(n->frame, FrRelCreatedFirst, 0); c;
             c = FrameGetRelative(n->frame, FrRelCreatedNext, c))
            FrameEnable(c, on);
        return 0;
    }
    case FrameMsgNotifyParent: {
        const auto& r = *static_cast<const FrameNotifyRecord*>(arg);
        const uint32_t child = FrameGetChildId(r.frame);
        // A new script changes which rules apply, so the lines are rebuilt before the check fills
        // them in. The parent is told last and can then query a valid flag that is up to date.
        if (child == UiNameChildScripts && r.code == CtlNotifyDropSelection) {
            NameRebuildRules(*n);
            NameSetHint(*n);
            NameCheck(*n);
            NameRelayout(*n);
            FrameNotifyParent(n->frame, 6, nullptr, nullptr);
        } else if (child == UiNameChildEdit && r.code == CtlNotifyEditChanged) {
            NameCheck(*n);
            NameRelayout(*n);
            FrameNotifyParent(n->frame, 6, nullptr, nullptr);
        }
        return 0;
    }
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        float size[2];
        NameLayout(*n, s.width, s.height, size, true);
        return 0;
    }
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        float size[2];
        // The same pass as for placing, with the rectangles left untouched, so the size asked for
        // matches the later layout.
        NameLayout(*n, m.width, m.height, size, false);
        if (m.desired) {
            m.desired[0] = size[0];
            m.desired[1] = size[1];
        }
        return 0;
    }
    // The argument is the buffer size handed to the edit. As NameEditText does, ask for the length
    // first and add one for the terminator.
    case UiNameMsgGetText: {
        ED_ASSERT_MSG(out, "UiNameCreator: no buffer");
        CtlEditGetText(NameChild(n->frame, UiNameChildEdit), uint32_t(reinterpret_cast<uintptr_t>(arg)),
                       static_cast<char16_t*>(out));
        return 0;
    }
    case UiNameMsgGetLength: {
        const uint32_t length = CtlEditGetLength(NameChild(n->frame, UiNameChildEdit));
        if (out) *static_cast<uint32_t*>(out) = length;
        return length;
    }
    case UiNameMsgIsValid:
        if (out) *static_cast<uint32_t*>(out) = n->valid;
        return n->valid;
    default:
        return 0;
    }
}

// Runs one rule line: an icon child 0 and a text child 1, both redrawn from the NameRule state
// when a message changes it.
uint32_t UiNameRuleProc(const FrameMsg* msg, void* arg, void* out) {
    NameRule* r = msg->param ? static_cast<NameRule*>(*msg->param) : nullptr;
    const FrameId frame = msg->frame;
    switch (msg->msg) {
    case FrameMsgFirstUse: {
        // A 64 x 64 page of 32 x 32 cells gives 2 x 2 = 4 cells.
        const ImgSize cell{kNameRuleIconCell, kNameRuleIconCell}, page{kNameRuleIconPage, kNameRuleIconPage};
        g_nameRuleIcons = FrImageListCreate(ImgFormatArgb8888, kNameRuleIconTexOp, kNameRuleIconTexFlags, &cell, &page,
                                            UiArtName(kNameRuleIconFile).text, kNameRuleIconCells);
        return 0;
    }
    case FrameMsgLastFrame:
        HandleCloseSafe(g_nameRuleIcons);
        g_nameRuleIcons = nullptr;
        return 0;
    case FrameMsgAttach: {
        const auto* initParam = *static_cast<const UiNameRuleInit* const*>(arg);
        ED_ASSERT_MSG(initParam, "UiNameRule: no create parameter");
        const UiNameRuleInit& init = *initParam;
        ED_ASSERT_MSG(init.rule <= 5, "UiNameRule: rule number out of range");
        ED_ASSERT_MSG(init.purpose <= UiNameGuildTag, "UiNameRule: purpose out of range");
        r = new NameRule();
        r->rule = init.rule;
        r->purpose = init.purpose;
        *msg->param = r;
        g_nameRules[frame] = r;
        // Both children have to exist before the icon and text are set, as those helpers look them
        // up by the ids 0 and 1.
        FrameCreate(frame, kNameChildStyle, 0, &CtlImageListProc, nullptr, nullptr);
        FrameCreate(frame, kNameRuleTextStyle, 1, &CtlTextProc, nullptr, nullptr);
        // Unchecked, a line looks broken: its icon as well as its text.
        NameRuleSetIcon(frame, *r);
        NameRuleSetText(frame, *r);
        return 0;
    }
    case FrameMsgDetach:
        g_nameRules.erase(frame);
        delete r;
        *msg->param = nullptr;
        return 0;
    default:
        break;
    }
    if (!r) return 0;
    switch (msg->msg) {
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        // The icon takes a square as wide as the line is high and the text gets the rest: 300 x 20
        // gives 20 and 280. The clamp keeps the text width from going negative in a narrow line.
        const float icon = s.height;
        FrameSetRect(FrameGetChild(frame, 0), 0, 0, icon, s.height);
        FrameSetRect(FrameGetChild(frame, 1), icon, 0, std::max(0.0f, s.width - icon), s.height);
        return 0;
    }
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        float text[2];
        FrameMeasure(text, FrameGetChild(frame, 1), m.width, m.height);
        if (m.desired) {
            // Adds the text height as the width of the square icon: a text of 120 x 16 asks for
            // 136 x 16.
            m.desired[0] = text[0] + text[1];
            m.desired[1] = text[1];
        }
        return 0;
    }
    case UiNameRuleMsgScript: {
        const uint32_t script = uint32_t(reinterpret_cast<uintptr_t>(arg));
        ED_ASSERT_MSG(script <= UiNameNoScript, "UiNameRule: script out of range");
        // An unchanged script is skipped, which spares setting the text again on every rebuild.
        if (script != r->script) {
            r->script = script;
            NameRuleSetText(frame, *r);
        }
        return 0;
    }
    case UiNameRuleMsgSatisfied: {
        // Any nonzero argument counts as met and is reduced to 1, so the comparison below works.
        const uint32_t met = reinterpret_cast<uintptr_t>(arg) ? 1 : 0;
        if (met != r->satisfied) {
            r->satisfied = met;
            r->cell = met ? UiNameRuleCellMet : UiNameRuleCellBroken;
            NameRuleSetIcon(frame, *r);
            NameRuleSetText(frame, *r);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Gives 0 for a frame that is not a live rule line.
uint32_t UiNameRuleCell(FrameId line) {
    const auto it = g_nameRules.find(line);
    return it == g_nameRules.end() ? 0 : it->second->cell;
}

// Null restores the login service's territory. The source is read while a creator is being made,
// so a change does not affect creators that already exist.
void UiNameCreatorSetTerritorySource(int32_t (*territory)()) {
    g_nameTerritory = territory ? territory : &GcGetTerritory;
}
