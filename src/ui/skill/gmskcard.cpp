/*
 * Turns a skill's row into stat lines of icon, value and tooltip, and supplies the layout of a
 * progress bar and the frame that draws selection art. A stat's kind number ties the first part
 * together: GmSkCardStatKinds picks the kinds a card shows, and the same number selects the icon
 * cell, the value text and the tooltip. GmCtlSkStatProc builds one such line from a skill and a
 * kind, with its icons coming from an image list that all stat frames share. The progress
 * functions are plain calculations, and GmCtlSelectionProc keeps its whole state as two bits in
 * the frame's parameter slot.
 */
#include "ui/skill/gmskcard.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctltext/ctltext.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/tip/frtip.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uitip.h"
#include "ui/pregame/uiart.h"
#include "ui/skill/gmskops.h"
#include "ui/skill/gmskrules.h"

namespace {

struct SkcStatDef {
    uint32_t cell, tip;
};
// Indexed by kind, so the order is fixed: kind 3 draws cell 1 and uses tooltip text 907. Text 3 is
// also what GmSkStatTipText gives for a kind out of range.
constexpr SkcStatDef kSkcStats[GmSkStatKinds] = {{8, 3},   {4, 905}, {5, 906}, {1, 907}, {7, 73188},
                                                 {2, 910}, {3, 908}, {0, 909}, {6, 3},   {10, 3}};

uint32_t SkcStatByteA(const SkillRow& r) { return r.value19; }
uint32_t SkcStatByteB(const SkillRow& r) { return r.value21; }
uint32_t SkcParam3First(const SkillRow& r) { return r.value25; }

// Skill id 0 is rejected as well as ids past the table.
const SkillRow& SkcRow(uint32_t skill) {
    ED_ASSERT_MSG(skill && skill < ConstSkillCount, "GmCtlSkStat: skill id out of range");
    return *ConstGetSkill(skill);
}

// ---- the stat line's live tooltip ----
class SkcStatTip : public UiTipSource {
public:
    SkcStatTip(uint32_t skill, uint32_t kind) : skill_(skill), kind_(kind) {}
    // Encoded anew from the skill's row at each request; text_ is a member so that the text
    // outlives the call.
    const char16_t* GetText() override { return GmSkStatTooltip(kind_, SkcRow(skill_), &text_); }
    uint32_t OnMessage(const FrameMsg*, void*, void*) override { return 0; }
    void GetNotifications(TArray<uint32_t>*) override {}

private:
    uint32_t skill_, kind_;
    TArray<char16_t> text_;
};
// The base must stay the first member, because SkcMakeStatTip casts a pointer to it back to the
// whole struct.
struct SkcStatTipFactory {
    UiTipSourceFactory base;
    uint32_t skill, kind;
};
UiTipSource* SkcMakeStatTip(const UiTipSourceFactory* f) {
    const auto* s = reinterpret_cast<const SkcStatTipFactory*>(f);
    return new SkcStatTip(s->skill, s->kind);
}

// Made on the first-use message and closed on the last-frame one, so single stat frames must not
// close it.
HFrameImageList g_skcStatList = nullptr;
constexpr float kSkcStatGap = 4.0f, kSkcStatIcon = 16.0f;

}  // namespace

uint32_t GmSkStatIconCell(uint32_t kind) { return kind < GmSkStatKinds ? kSkcStats[kind].cell : GmSkStatNone; }
uint32_t GmSkStatTipText(uint32_t kind) { return kind < GmSkStatKinds ? kSkcStats[kind].tip : 3; }

// Replaces whatever out held. Kinds without a case of their own, 0 and 8 among them, get text 3.
const char16_t* GmSkStatValueText(uint32_t kind, const SkillRow& r, TArray<char16_t>* out) {
    out->Truncate(0);
    switch (kind) {
        // Rounded up, so a partial point counts as a whole one: 110 gives 4.4 and shows 5.
        case 1: return TextEncodeStringArgsTo(out, 4, TextParamNum1, uint32_t(std::ceil(0.04 * GmSkAdrenaline(r))));
        case 2: {
            TArray<char16_t> five;
            TextEncodeStringArgsTo(&five, 4, TextParamNum1, 5);
            return TextEncodeStringArgsTo(out, 858, TextParamSeg1, five.Data());
        }
        case 3: return TextEncodeStringArgsTo(out, 4, TextParamNum1, ConstSkillValueFromIndex(GmSkEnergyIndex(r)));
        case 4: {
            // The number is encoded into its own buffer first, because it goes into text 858 as a
            // finished segment.
            TArray<char16_t> b;
            TextEncodeStringArgsTo(&b, 4, TextParamNum1, SkcStatByteB(r));
            return TextEncodeStringArgsTo(out, 858, TextParamSeg1, b.Data());
        }
        case 5: return TextConcatTo(out, GmSkGame().formatSeconds(GmSkActivation(r)));
        case 6: return TextEncodeStringArgsTo(out, 4, TextParamNum1, GmSkCountdownSeconds(r));
        case 7: return TextEncodeStringArgsTo(out, 5, TextParamNum1, 1);
        case 9: return TextEncodeStringArgsTo(out, 4, TextParamNum1, SkcStatByteA(r));
        default: return TextEncodeStringTo(out, 3);
    }
}

const char16_t* GmSkStatTooltip(uint32_t kind, const SkillRow& r, TArray<char16_t>* out) {
    // A separate buffer, since out is emptied for the tooltip while the value is still needed as
    // its segment.
    TArray<char16_t> value;
    GmSkStatValueText(kind, r, &value);
    out->Truncate(0);
    return TextEncodeStringArgsTo(out, GmSkStatTipText(kind), TextParamSeg1, value.Data());
}

// Fills four fixed slots: cost, activation, countdown and one extra. A slot with nothing to show
// holds GmSkStatNone, so the others do not move up.
void GmSkCardStatKinds(const SkillRow& r, uint32_t out[4]) {
    // Our table gives many skills both an energy and an adrenaline cost: energy is shown.
    out[0] = ConstSkillValueFromIndex(GmSkEnergyIndex(r)) != 0 ? 3 : GmSkAdrenaline(r) != 0 ? 1 : GmSkStatNone;
    out[1] = GmSkActivation(r) != 0.0f ? 5 : GmSkStatNone;
    const uint32_t countdown = GmSkCountdownSeconds(r);
    // Both 0 and 0x7FFFFFFF leave the slot empty.
    out[2] = countdown != 0 && countdown != 0x7FFFFFFF ? 6 : GmSkStatNone;
    // The order decides which value wins the single extra slot. If value21 and value19 are both
    // set, kind 4 is chosen and value19 is not shown; value19 also needs flag 0x1.
    if (SkcParam3First(r) == 0x20000) {
        ED_ASSERT_MSG(!SkcStatByteB(r), "GmCtlSkCard: a fourth line with two values");
        out[3] = 7;
    } else if (SkcStatByteB(r)) {
        out[3] = 4;
    } else if (SkcStatByteA(r) && (r.flags & 0x1)) {
        out[3] = 9;
    } else {
        out[3] = GmSkStatNone;
    }
}

// Bit 0x2 wins when both are set, so flags 0x6 give 903; 0 means no tag.
uint32_t GmSkTagText(uint32_t itemFlags) {
    if (itemFlags & 0x2) return 903;
    if (itemFlags & 0x4) return 904;
    return 0;
}

// The first switch serves messages that can come without stored parameters, the second those that
// need them. The frame owns a copy of its GmSkStatParam from attach to detach.
uint32_t GmCtlSkStatProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgFirstUse: {
            ED_ASSERT_MSG(!g_skcStatList, "GmCtlSkStat: stat list made twice");
            // The sheet holds 8 by 2 cells, 16 in all, which covers the highest cell in kSkcStats,
            // 10.
            const ImgSize cell{16, 16}, sheet{128, 32};
            g_skcStatList = FrImageListCreate(ImgFormatArgb8888, 7, 0, &cell, &sheet, UiArtName(GmSkStatIconFile), 11);
            return 0;
        }
        case FrameMsgLastFrame:
            ED_ASSERT_MSG(g_skcStatList, "GmCtlSkStat: stat list missing");
            HandleClose(g_skcStatList);
            g_skcStatList = nullptr;
            return 0;
        case FrameMsgAttach: {
            // The argument points to a pointer to the parameters, hence the double step.
            const auto* p = arg ? *static_cast<const GmSkStatParam* const*>(arg) : nullptr;
            ED_ASSERT_MSG(p && p->kind < GmSkStatKinds, "GmCtlSkStat: bad parameter");
            if (msg->param) *msg->param = new GmSkStatParam(*p);
            TArray<char16_t> value;
            GmSkStatValueText(p->kind, SkcRow(p->skill), &value);
            // Child id 1 is how the sizing and measuring cases below find this text again.
            const FrameId text = FrameCreate(msg->frame, 0x22300, 1, &CtlTextProc, nullptr, nullptr);
            CtlTextSetText(text, value.Data());
            const SkcStatTipFactory factory{{&SkcMakeStatTip}, p->skill, p->kind};
            FrameSetTip(msg->frame, 0, &UiTipSourceProc, &factory, sizeof factory);
            return 0;
        }
        case FrameMsgDetach:
            if (msg->param) {
                delete static_cast<GmSkStatParam*>(*msg->param);
                *msg->param = nullptr;
            }
            return 0;
        default: break;
    }
    // Null after detach, or if the frame has no parameter slot; the remaining messages are then
    // ignored.
    const auto* p = msg->param ? static_cast<const GmSkStatParam*>(*msg->param) : nullptr;
    if (!p) return 0;
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            const float* r = b.clientRect;
            const float icon[4] = {r[0], r[1], r[0] + kSkcStatIcon, r[1] + kSkcStatIcon};
            if ((b.mask & 0x20) && g_skcStatList)
                FrameSetLayerImageCell(msg->frame, icon, g_skcStatList, GmSkStatIconCell(p->kind), 5, nullptr);
            break;
        }
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            // The text starts at 20, after icon and gap. In a frame 12 wide its width would be -8,
            // so it is held at 0.
            if (const FrameId text = FrameGetChild(msg->frame, 1))
                FrameSetRect(text, kSkcStatIcon + kSkcStatGap, 0, std::max(0.0f, s.width - kSkcStatIcon - kSkcStatGap),
                             s.height);
            break;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            float text[2] = {0, 0};
            if (const FrameId t = FrameGetChild(msg->frame, 1)) FrameMeasure(text, t, m.width, m.height);
            // A text measuring 30 by 12 asks for 50 by 16, the icon setting the least height.
            m.desired[0] = kSkcStatIcon + kSkcStatGap + text[0];
            m.desired[1] = std::max(kSkcStatIcon, text[1]);
            return 1;
        }
        default: break;
    }
    (void)out;
    return 0;
}

// Whole milliseconds, rounded up so that a very short time does not become 0: 0.0004 seconds gives
// 1. The result is unsigned, so seconds must not be negative.
GmSkProgressFill GmSkProgressTimedFill(float seconds) {
    return {uint32_t(std::ceil(1000.0 * double(seconds))), 1000.0f};
}

// Rectangles are x, y, width and height, and the bar is never taller than h. For 100 by 20 with a
// bar height of 8, the bar is 0, 6, 100, 8 without an icon; with one, the icon is a square of 20
// and the bar is 20, 6, 80, 8. Without an icon, out.icon stays all zero.
GmSkProgressRects GmSkProgressLayout(float w, float h, float barHeight, bool withIcon, bool placement) {
    GmSkProgressRects out{};
    const float bh = std::min(barHeight, h);
    if (!withIcon) {
        const float bar[4] = {0, (h - bh) / 2, w, bh};
        std::copy(bar, bar + 4, out.bar);
        return out;
    }
    const float g = std::min(w, h);
    const float icon[4] = {0, 0, g, g};
    std::copy(icon, icon + 4, out.icon);
    if (w / h >= 1.2f) {
        const float bar[4] = {g, (h - bh) / 2, w - g, bh};
        std::copy(bar, bar + 4, out.bar);
    } else {
        const float bar[4] = {0, placement ? h : h - g - bh, g, bh};
        std::copy(bar, bar + 4, out.bar);
    }
    return out;
}

// Bit 0 is the status and bit 1 the highlight, as GmCtlSelectionProc stores them: bits 2 ask for
// UiArtFile(1, 0).
uint32_t GmSelectionArtFile(uint32_t bits) { return UiArtFile((bits >> 1) & 1, bits & 1); }

uint32_t GmCtlSelectionProc(const FrameMsg* msg, void* arg, void* out) {
    // The slot itself holds the bits, not a pointer to them, so there is nothing to free on
    // detach.
    uintptr_t* bits = msg->param ? reinterpret_cast<uintptr_t*>(msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgAttach:
            if (bits) *bits = 0;
            // Clears every mouse flag, so this frame asks for no mouse input of its own.
            FrameSetMouseFlags(msg->frame, 0, ~0u);
            break;
        case GmSelectionMsgStatus:
        case GmSelectionMsgHighlight: {
            if (!bits) break;
            const uintptr_t bit = msg->msg == GmSelectionMsgStatus ? 1 : 2;
            const uintptr_t next = arg ? (*bits | bit) : (*bits & ~bit);
            // Redraws only on a real change, so repeating the same state costs nothing.
            if (next != *bits) {
                *bits = next;
                FrameInvalidate(msg->frame);
            }
            break;
        }
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            // With both bits clear no art is drawn.
            if (bits && (b.mask & 0x1) && *bits) UiArtDraw(msg->frame, b.clientRect, 0, (*bits >> 1) & 1, *bits & 1, nullptr);
            break;
        }
        default: break;
    }
    // Messages handled above also go on to the base.
    return FrameCallBase(msg, arg, out);
}
