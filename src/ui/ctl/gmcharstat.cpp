/*
 * Builds the attribute tooltip and the stat line of the character windows from values held by the
 * character client. Each frame procedure keeps its state in the frame's parameter slot: a heap
 * record for the tooltip, a plain number for the stat line. Attach fills the slot and registers
 * for notices, later notices refresh the text or number if they concern this frame, and detach
 * clears the slot. The stat line also gives its child a tip source, which composes its own text
 * and tells which progress changes affect it.
 */
#include "ui/ctl/gmcharstat.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/tip/frtip.h"
#include "game/chprogress/chprogress.h"
#include "game/chstate/chtopics.h"
#include "game/mission/mscli.h"
#include "text/char/constattrib.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictlsmall.h"

namespace {

// Both limits are inclusive: the attach asserts accept attribute 50 and stat 14.
constexpr uint32_t kCsAttributeLimit = 50, kCsStatLimit = 14;
constexpr uint32_t kCsTextBreak = 2, kCsTextNone = 3;
constexpr uint32_t kCsTextRank = 707, kCsTextRankChanged = 708, kCsTextLower = 709, kCsTextLowerHere = 710,
                   kCsTextRaise = 711, kCsTextShort = 712;
constexpr uint32_t kCsStatName9 = 768, kCsStatTip9 = 769, kCsStatName13 = 772, kCsStatTip13 = 773;

// Allocated at attach and deleted at detach; the frame's parameter slot holds the only pointer to
// it.
struct CsAttribTip {
    FrameId frame;
    uint32_t agent;
    uint32_t attribute;
};

// Puts two breaks between parts, and none before the first, so the text never opens with blank
// lines.
void CsBreak(TArray<char16_t>* out) {
    if (!out->Count()) return;
    TextAppendStringTo(out, kCsTextBreak);
    TextAppendStringTo(out, kCsTextBreak);
}

// CsBreak leaves an empty text empty, so the count checked after it still tells whether this is
// the first part. The first part starts the text with the encode call; later ones are appended.
template <class... A>
void CsPart(TArray<char16_t>* out, uint32_t id, A... args) {
    CsBreak(out);
    if (!out->Count())
        TextEncodeStringArgsTo(out, id, args...);
    else
        TextAppendStringArgsTo(out, id, args...);
}

// Composes the whole text again from the client's present values, so a notice needs to say only
// that something changed, not what the new value is.
void CsRebuild(FrameId frame, const CsAttribTip& t, uint32_t style) {
    TArray<char16_t> text;
    GmTipCharAttribText(&text, style, t.agent, t.attribute);
    if (const FrameId child = FrameGetChild(frame, UiTipChildText)) CtlTextMlSetText(child, text.Data());
}

// Only stats 9 and 13 have a name. Another index passes the attach assert but is logged and shown
// with the placeholder text.
uint32_t CsStatName(uint32_t stat) {
    if (stat == 9) return kCsStatName9;
    if (stat == 13) return kCsStatName13;
    LogPrintfA(2, "GmCharStat has no name for stat %u.", stat);
    return kCsTextNone;
}

// The cast relies on base being the first member of GmCharStatTipFactory, so that the address of
// the base is also that of the whole record with its stat.
UiTipSource* CsCreateStatSource(const UiTipSourceFactory* record) {
    return new GmCharStatTipSource(reinterpret_cast<const GmCharStatTipFactory*>(record)->stat);
}

}  // namespace

// Adds one part for each style bit set, in the order rank, lower, raise. The encoded name is built
// first because the parts embed it as a segment. The text goes into the caller's array, and the
// returned pointer is valid only until that array changes or is destroyed.
const char16_t* GmTipCharAttribText(TArray<char16_t>* out, uint32_t style, uint32_t agent, uint32_t attribute) {
    out->Truncate(0);
    const uint32_t nameId = ConstGetAttributeName(attribute);
    TArray<char16_t> name;
    TextEncodeStringTo(&name, nameId);
    const ChCliAttribEntry* e = ChCliGetAttribute(agent, attribute);
    const uint32_t styles = style & (GmTipAttribStyleRank | GmTipAttribStyleLower | GmTipAttribStyleRaise);
    if (e && styles) {
        // A negative effective rank is shown as 0. With base 0 and effective -1, current becomes
        // 0, equals the base, and the plain rank text is used instead of the changed one.
        const int32_t base = e->base, current = e->effective < 0 ? 0 : e->effective;
        if (style & GmTipAttribStyleRank)
            CsPart(out, current != base ? kCsTextRankChanged : kCsTextRank, TextParamNum1, base, TextParamNum2, current,
                 TextParamSeg1, name.Data());
        if (style & GmTipAttribStyleLower) {
            CsPart(out, kCsTextLower, TextParamNum1, e->refund, TextParamNum2, base, TextParamNum3, base - 1, TextParamSeg1,
                 name.Data());
            // This extra part appears only when the instance type is non-zero and the game is not
            // active.
            if (MsCliGetInstanceType() != 0 && MsCliIsGameActive() == 0) CsPart(out, kCsTextLowerHere);
        }
        if (style & GmTipAttribStyleRaise) {
            CsPart(out, kCsTextRaise, TextParamNum1, e->nextCost, TextParamNum2, base, TextParamNum3, base + 1,
                 TextParamSeg1, name.Data());
            // The shortfall is the next rank's cost less the free points: a cost of 7 with 4
            // points free reports 3 missing. With enough points the part is left out.
            const int32_t free = ChCliGetFreeAttributePoints(agent);
            if (free < e->nextCost)
                CsPart(out, kCsTextShort, TextParamSeg1, name.Data(), TextParamNum1, e->nextCost - free);
        }
    } else {
        // No rank known (or no style asks for one): the name and what it does.
        TextEncodeStringTo(out, nameId);
        TextAppendStringTo(out, kCsTextBreak);
        TextAppendStringTo(out, ConstGetAttributeDescription(attribute));
    }
    return out->Data();
}

// Gives UiCtlTip as the base class, and answers that query before looking at the slot, so it needs
// none. Other messages without a slot go straight to the base.
uint32_t GmTipCharAttribProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlTip;
        return 0;
    }
    if (!msg->param) return FrameCallBase(msg, arg, out);
    // A reference into the frame's slot, not a copy: assigning self at attach and clearing it at
    // detach changes what the next message finds.
    auto*& self = reinterpret_cast<CsAttribTip*&>(*msg->param);
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach: {
            // The argument points to a pointer to the parameter record, hence the double step.
            // Agent and attribute are copied, so the record need not outlive the attach.
            const auto* p = arg ? *static_cast<const GmTipCharAttribParam* const*>(arg) : nullptr;
            ED_ASSERT_MSG(p, "GmTipCharAttribProc: no parameter");
            ED_ASSERT_MSG(p->attribute <= kCsAttributeLimit, "GmTipCharAttribProc: attribute out of range");
            self = new CsAttribTip{frame, p->agent, p->attribute};
            // The text child has to exist before CsRebuild, which does nothing when it cannot find
            // one.
            UiTipCreateText(frame, nullptr);
            CsRebuild(frame, *self, msg->style);
            FrameRegisterNotify(frame, UiNotifyAttributePoints);
            FrameRegisterNotify(frame, UiNotifyAttribute);
            break;
        }
        case FrameMsgDetach:
            delete self;
            self = nullptr;
            break;
        case FrameMsgMeasure: {
            // The base handles the measure first and its result is returned, while UiTipMeasure
            // then works on the same argument. Returning here keeps the base from being called a
            // second time below.
            const uint32_t r = FrameCallBase(msg, arg, out);
            UiTipMeasure(frame, 400, arg);
            return r;
        }
        case UiNotifyAttributePoints:
            // The notice carries a pointer to the agent's id. Free points decide the shortfall
            // part, so the text is rebuilt even though the attribute itself did not change.
            if (self && arg && *static_cast<const uint32_t*>(arg) == self->agent) CsRebuild(frame, *self, msg->style);
            break;
        case UiNotifyAttribute:
            if (self && arg) {
                const auto& n = *static_cast<const GmAttribNotice*>(arg);
                // The attribute is passed by pointer and may be null, so it is tested before being
                // read.
                if (n.agent == self->agent && n.attribute && *n.attribute == self->attribute)
                    CsRebuild(frame, *self, msg->style);
            }
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// The text is kept in a member, so the returned pointer stays good until the next GetText or the
// end of the source.
const char16_t* GmCharStatTipSource::GetText() {
    text_.Truncate(0);
    if (stat_ == 9) {
        TextEncodeStringTo(&text_, kCsStatTip9);
    } else if (stat_ == 13) {
        // Shows what is still missing and the full amount: with 300 in stat 13 and 1000 in stat 14
        // the text gets 700 and 1000.
        const uint32_t have = ChCliGetPlayerStat(13), need = ChCliGetPlayerStat(14);
        TextEncodeStringArgsTo(&text_, kCsStatTip13, TextParamNum1, need - have, TextParamNum2, need);
    } else {
        TextEncodeStringTo(&text_, kCsTextNone);
    }
    return text_.Data();
}

// The argument is the changed stat's number itself, not a pointer to it. Both 13 and 14 count,
// because the text is computed from both; the tip for stat 9 is a fixed text.
uint32_t GmCharStatTipSource::OnMessage(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != UiNotifyProgressValue || stat_ != 13) return 0;
    const uintptr_t changed = reinterpret_cast<uintptr_t>(arg);
    return changed == 13 || changed == 14 ? 1 : 0;
}

void GmCharStatTipSource::GetNotifications(TArray<uint32_t>* ids) { ids->Add(UiNotifyProgressValue); }

GmCharStatTipFactory GmCharStatTipFactoryFor(uint32_t stat) { return GmCharStatTipFactory{{&CsCreateStatSource}, stat}; }

// The child line does the drawing of label and number; this frame keeps the stat, feeds the line
// and takes its size from it. Without a slot everything goes to the base.
uint32_t GmCharStatProc(const FrameMsg* msg, void* arg, void* out) {
    if (!msg->param) return FrameCallBase(msg, arg, out);
    const FrameId frame = msg->frame;
    uintptr_t& stat = reinterpret_cast<uintptr_t&>(*msg->param);
    switch (msg->msg) {
        case FrameMsgAttach: {
            const auto* p = arg ? *static_cast<const uint32_t* const*>(arg) : nullptr;
            ED_ASSERT_MSG(p, "GmCharStatProc: no stat");
            const uint32_t index = *p;
            ED_ASSERT_MSG(index <= kCsStatLimit, "GmCharStatProc: stat out of range");
            // The slot keeps the index, one above so that 0 stays "not attached".
            stat = index + 1;
            const FrameId line = FrameCreate(frame, 0x280, GmCharStatChildLine, &UiCtlStatProc, nullptr, nullptr);
            FrameSendMsg(line, UiCtlMsgStatLabel, const_cast<char16_t*>(TextEncodeString(CsStatName(index))), nullptr);
            const GmCharStatTipFactory factory = GmCharStatTipFactoryFor(index);
            // The size passed is that of the whole factory, so the stat behind the base record is
            // included for CsCreateStatSource to read.
            FrameSetTip(line, 0, &UiTipSourceProc, &factory, sizeof factory);
            FrameSendMsg(line, UiCtlMsgStatNumber, reinterpret_cast<void*>(intptr_t(ChCliGetPlayerStat(index))),
                         nullptr);
            FrameRegisterNotify(frame, UiNotifyProgressValue);
            break;
        }
        case UiNotifyProgressValue:
            // The slot is one above the index, so stat 13 is stored as 14 and matches a notice for
            // 13. A zero slot is tested first because subtracting one from it would wrap.
            if (stat && reinterpret_cast<uintptr_t>(arg) == stat - 1)
                if (const FrameId line = FrameGetChild(frame, GmCharStatChildLine))
                    FrameSendMsg(line, UiCtlMsgStatNumber,
                                 reinterpret_cast<void*>(intptr_t(ChCliGetPlayerStat(uint32_t(stat - 1)))), nullptr);
            break;
        case FrameMsgMeasure:
            // The line's measured size becomes this frame's own, without asking the base. Only
            // when there is no line does the base measure.
            if (const FrameId line = FrameGetChild(frame, GmCharStatChildLine)) {
                auto& m = *static_cast<FrameMeasureMsg*>(arg);
                FrameMeasure(m.desired, line, m.width, m.height);
                return 0;
            }
            break;
        case FrameMsgDetach:
            stat = 0;
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
