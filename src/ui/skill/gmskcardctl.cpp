/*
 * Keeps one SkdCard per card frame and turns the messages it gets into child controls for the
 * icon, name, tag, description and stat lines. Attaching makes the fixed children once; a new
 * skill destroys and remakes only the stat lines, then refreshes the texts. A changed owner,
 * changed tag bits or a matching notification refreshes the texts alone. Setting a skill can be
 * re-entered while children are being made, so SkdSetSkill holds such a request back and runs it
 * at the end. Dragging goes through GmSkBeginSkillDrag, which asks the parent first.
 */
#include "ui/skill/gmskcardctl.h"

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/ctlview/ctlview.h"
#include "frame/cursor/frcursor.h"
#include "frame/font/frfont.h"
#include "frame/form/frform.h"
#include "frame/mouse/frmouse.h"
#include "frame/relation/frrelation.h"
#include "text/skill/constskill.h"
#include "text/text/text.h"
#include "ui/ctl/gmcharstat.h"
#include "ui/ctl/uictllist.h"
#include "ui/skill/gmskcard.h"
#include "ui/skill/gmskimage.h"
#include "ui/skill/gmskobject.h"
#include "ui/skill/gmskops.h"
#include "ui/skill/gmskrules.h"

namespace {

constexpr uint32_t kSkdConcisePref = 50;
constexpr const char16_t* kSkdFormTag = u"GmCtlSkList-Description-Tag";
constexpr const char16_t* kSkdFormNoTag = u"GmCtlSkList-Description-NoTag";
// Indexed like the kinds: entry i names child GmSkCardChildCost + i, so SkillStat2 belongs to
// child 1 and SkillStat1 to child 4.
constexpr const char16_t* kSkdStatNames[4] = {u"SkillStat2", u"SkillStat3", u"SkillStat4", u"SkillStat1"};

struct SkdCard {
    FrameId frame;
    uint32_t skill = 0, flags = 0, owner = 0;
    uint32_t tagText = 0;
    bool tagForm = false;
    // A skill asked for while the lines are being made, taken once they are done.
    bool building = false, asked = false;
    uint32_t askedSkill = 0;
};

// Guards the ConstGetSkill calls in this file: 0 means no skill, and ids from ConstSkillCount up
// have no row.
bool SkdValidSkill(uint32_t skill) { return skill && skill < ConstSkillCount; }

uint32_t SkdConcise() { return PrefGetFlag(kSkdConcisePref) ? 1 : 0; }

// With an owner the text is made for that agent's rank, so it goes stale when the rank changes;
// SkdNotice refreshes it then. An invalid skill gives text 1, as the name line does.
const char16_t* SkdDescription(const SkdCard& c) {
    if (!SkdValidSkill(c.skill)) return TextEncodeString(1);
    const GmSkGameOps& ops = GmSkGame();
    if (c.owner) return ops.descriptionAtRank(c.skill, SkdConcise(), ops.ownerRank(c.owner, c.skill));
    return ops.description(c.skill, SkdConcise());
}

// Rebuilds the texts from the card's current fields, so callers store the new owner, flags or
// skill before calling. The icon and the stat lines are not touched here.
void SkdRefresh(SkdCard& c) {
    if (const FrameId view = FrameGetChild(c.frame, GmSkCardChildDesc))
        if (const FrameId text = CtlViewGetContent(view)) CtlTextMlSetText(text, SkdDescription(c));
    const FrameId name = FrameGetChild(c.frame, GmSkCardChildName);
    CtlTextSetText(name, TextEncodeString(SkdValidSkill(c.skill) ? ConstGetSkill(c.skill)->name : 1));
    // An empty tag text (a language without it) shows no tag line.
    const uint32_t tag = GmSkTagText(c.flags);
    const char16_t* tagText = tag ? TextEncodeString(tag) : nullptr;
    const bool shown = tagText && tagText[0];
    const FrameId tagFrame = FrameGetChild(c.frame, GmSkCardChildTag);
    if (shown) CtlTextSetText(tagFrame, tagText);
    FrameShow(tagFrame, shown ? 1 : 0);
    c.tagText = shown ? tag : 0;
    // The form is loaded only when the tag appears or disappears. Going from flags 0 to 0x2 shows
    // text 903 and loads the tag form; going on to 0x4 swaps in text 904 and keeps the form.
    if (shown != c.tagForm) {
        c.tagForm = shown;
        FrameGetForm(c.frame, shown ? kSkdFormTag : kSkdFormNoTag);
    }
}

void SkdSetSkill(SkdCard& c, uint32_t skill) {
    // A text arriving while a line is made (its decode runs the arrivals) can reach the
    // card again: the line is not created yet and must not be destroyed under its maker.
    if (c.building) {
        c.asked = true, c.askedSkill = skill;
        return;
    }
    // Also ends the replay below when the held-back skill is the one just built.
    if (skill == c.skill) return;
    c.building = true;
    c.skill = skill;
    const FrameId icon = FrameGetChild(c.frame, GmSkCardChildIcon);
    FrameSendMsg(icon, GmSkImageMsgSkill, reinterpret_cast<void*>(uintptr_t{skill}), nullptr);
    // An empty card counts as available, so the icon without a skill gets no veil.
    const uint32_t unavailable = SkdValidSkill(skill) && !GmSkGame().isAllowedHere(skill) ? 1 : 0;
    FrameSendMsg(icon, GmSkImageMsgUnavailable, reinterpret_cast<void*>(uintptr_t{unavailable}), nullptr);
    // Runs from 4 down to 1 and stops at 0, the icon's id, which must survive. The unsigned
    // counter therefore never wraps.
    for (uint32_t id = GmSkCardChildFourth; id >= GmSkCardChildCost; --id)
        if (const FrameId old = FrameGetChild(c.frame, id)) FrameDestroy(old);
    if (SkdValidSkill(skill)) {
        uint32_t kinds[4];
        GmSkCardStatKinds(*ConstGetSkill(skill), kinds);
        for (uint32_t i = 0; i < 4; ++i) {
            if (kinds[i] == GmSkStatNone) continue;
            GmSkStatParam param{skill, kinds[i]};
            FrameCreate(c.frame, 0, GmSkCardChildCost + i, &GmCtlSkStatProc, &param, kSkdStatNames[i]);
        }
    }
    // Still inside the building span, so a skill asked for while the texts are set is held back
    // too.
    SkdRefresh(c);
    if (const FrameId view = FrameGetChild(c.frame, GmSkCardChildDesc)) CtlViewSetVScrollPos(view, 0);
    // Must be cleared before the replay, or the nested call would only store its request again.
    // Just the latest request is kept: if 5 and then 9 arrive while 3 is being built, 9 alone
    // follows.
    c.building = false;
    if (c.asked) {
        c.asked = false;
        SkdSetSkill(c, c.askedSkill);
    }
}

void SkdCreate(SkdCard& c) {
    const FrameId icon = FrameCreate(c.frame, 0, GmSkCardChildIcon, &GmCtlSkImageProc, nullptr, u"ImgIcon");
    FrameSetMouseFlags(icon, 0, ~0u);
    const FrameId view = FrameCreate(c.frame, 0x8000, GmSkCardChildDesc, &UiCtlScrollView, nullptr, u"TxtDesc");
    FrameChildSpec content{0, 0, &CtlTextMlProc, nullptr};
    FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
    FrameSetFont(FrameCreate(c.frame, 0x20000, GmSkCardChildName, &CtlTextProc, nullptr, u"TxtName"), 8);
    const FrameId tag = FrameCreate(c.frame, 0x22000, GmSkCardChildTag, &CtlTextProc, nullptr, u"TxtTag");
    FrameSetFont(tag, 2);
    FrameShow(tag, 0);
    // Matches the form loaded next, so SkdRefresh loads the other one only once a tag is really
    // shown.
    c.tagForm = false;
    FrameGetForm(c.frame, kSkdFormNoTag);
    FrameRegisterNotify(c.frame, UiNotifyAttribute);
    FrameRegisterNotify(c.frame, UiNotifyTitle);
    FrameRegisterNotify(c.frame, UiNotifyPrefFlag);
    SkdRefresh(c);
}

// Lets through only notices that can alter this card's texts; a card without a valid skill ignores
// them all.
void SkdNotice(SkdCard& c, uint32_t code, void* arg) {
    if (!SkdValidSkill(c.skill)) return;
    const SkillRow& row = *ConstGetSkill(c.skill);
    switch (code) {
        case UiNotifyAttribute: {
            const auto* n = static_cast<const GmAttribNotice*>(arg);
            // The rank enters the description only when there is an owner, so the agent and the
            // skill's attribute must both match.
            if (n && c.owner && n->agent == c.owner && n->attribute && *n->attribute == row.attribute) SkdRefresh(c);
            break;
        }
        case UiNotifyTitle:
            // Here arg is the title track number itself, not a pointer to a record.
            if (uint32_t(reinterpret_cast<uintptr_t>(arg)) == GmSkTitleTrack(row)) SkdRefresh(c);
            break;
        case UiNotifyPrefFlag:
            if (arg && static_cast<const PrefFlagNotice*>(arg)->index == kSkdConcisePref) SkdRefresh(c);
            break;
        default: break;
    }
}

}  // namespace

// The parent runs its own code in both questions and may destroy the frame, hence the validity
// test after each. A parent that doesn't answer the first leaves may at 0, and no drag starts.
void GmSkBeginSkillDrag(FrameId frame, uint32_t button, uint32_t skill, uint32_t owner, uint32_t mayDragCode,
                        uint32_t sizeCode, uint32_t dimmed, uint32_t unavailable) {
    uint32_t may = 0;
    FrameNotifyParent(frame, mayDragCode, nullptr, &may);
    if (!may || !FrameIsValid(frame)) return;
    // Stands when the parent gives no size; the offset is then 28 by 28, half the image.
    float size[2] = {56, 56};
    FrameNotifyParent(frame, sizeCode, nullptr, size);
    if (!FrameIsValid(frame)) return;
    const float offset[2] = {size[0] / 2, size[1] / 2};
    if (const FrameId icon = FrCursorFrameCreate(0, &GmCtlSkImageProc, nullptr, size, offset)) {
        FrameSendMsg(icon, GmSkImageMsgUnavailable, reinterpret_cast<void*>(uintptr_t{unavailable}), nullptr);
        FrameSendMsg(icon, GmSkImageMsgDimmed, reinterpret_cast<void*>(uintptr_t{dimmed}), nullptr);
        FrameSendMsg(icon, GmSkImageMsgSkill, reinterpret_cast<void*>(uintptr_t{skill}), nullptr);
    }
    const GmSkDragData data{skill, owner, GmSkDragValue};
    FrameBeginDrag(frame, button, 0, GmSkDragValue, &data, sizeof data);
}

bool GmSkCardInspect(FrameId card, GmSkCardState* out) {
    // The inspect message has meaning for this procedure alone, so frames with another handler are
    // turned away before it is sent.
    const FrameId top = card && FrameHasHandler(card, &GmCtlSkCardProc) ? card : 0;
    if (!top) return false;
    uint32_t words[5] = {};
    FrameSendMsg(card, FrameMsgFirstUser + 0x7000, nullptr, words);
    *out = {words[0], words[1], words[2], words[3], words[4] != 0};
    return true;
}

uint32_t GmCtlSkCardProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgAttach) {
        auto* c = GmSkKeep(msg, new SkdCard{msg->frame});
        SkdCreate(*c);
        return 0;
    }
    auto* c = GmSkSelf<SkdCard>(msg);
    if (msg->msg == FrameMsgDetach) {
        GmSkFree<SkdCard>(msg);
        return 0;
    }
    if (!c) return 0;
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case GmSkCardMsgOwner:
            if (word != c->owner) {
                c->owner = word;
                SkdRefresh(*c);
            }
            break;
        case GmSkCardMsgFlags: {
            // Only the bits that differ cause work: going from 0x1 to 0x3 gives 0x2, which
            // refreshes the tag and sends nothing to the icon.
            const uint32_t changed = word ^ c->flags;
            c->flags = word;
            if (changed & 0x1)
                FrameSendMsg(FrameGetChild(c->frame, GmSkCardChildIcon), GmSkImageMsgDimmed,
                             reinterpret_cast<void*>(uintptr_t{word & 0x1}), nullptr);
            if (changed & 0x6) SkdRefresh(*c);
            break;
        }
        case GmSkCardMsgSkill: SkdSetSkill(*c, word); break;
        case FrameMsgButtonDown: {
            const auto* m = static_cast<const FrMouseMsg*>(arg);
            if (!m || m->button != 0 || !SkdValidSkill(c->skill)) break;
            // Asked afresh at the press, since the answer given when the skill was set may no
            // longer hold.
            const uint32_t unavailable = GmSkGame().isAllowedHere(c->skill) ? 0 : 1;
            GmSkBeginSkillDrag(c->frame, m->button, c->skill, c->owner, GmSkNotifyMayDrag, GmSkNotifyDragSize,
                               c->flags & 0x1, unavailable);
            break;
        }
        // Takes down the pointer image that GmSkBeginSkillDrag put up.
        case FrameMsgDragEnded: FrCursorFrameClose(); break;
        case UiNotifyAttribute:
        case UiNotifyTitle:
        case UiNotifyPrefFlag: SkdNotice(*c, msg->msg, arg); break;
        case FrameMsgFirstUser + 0x7000: {
            auto* words = static_cast<uint32_t*>(out);
            words[0] = c->skill, words[1] = c->flags, words[2] = c->owner, words[3] = c->tagText;
            words[4] = c->tagForm ? 1 : 0;
            break;
        }
        default: break;
    }
    return 0;
}
