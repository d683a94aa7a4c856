/*
 * Shows the credits in one of two forms, chosen by a frame style. The browsable form has a
 * campaign drop list above a scroll view; the other is a bare list that time steps push upward
 * until it has left the window. Both are filled by Show, which replaces the rows with those of one
 * category. In the rolling form, creation sets the start time, sizing sets the start place and end
 * offset, and each step advances the offset.
 */
#include "ui/ctl/uicredits.h"

#include "base/time/time.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctlview/ctlview.h"
#include "frame/loop/frloop.h"
#include "frame/margins/frmargins.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/catalog/constregion.h"
#include "text/char/constchar.h"
#include "text/text/text.h"
#include "ui/ctl/uictlinstance.h"
#include "ui/ctl/uictllist.h"
#include "ui/pregame/uicreditsline.h"

namespace {

constexpr uint32_t kCreditsViewStyle = 0x8000, kCreditsDropStyle = 0x100, kCreditsRollListStyle = 0x100;
constexpr uint32_t kCreditsDropPlace = MarginsTop | MarginsFillX | MarginsConsumeY;  // 0x130
constexpr uint32_t kCreditsViewPlace = MarginsFillX | MarginsFillY;                   // 0x60
// Height offered when measuring the rolling list, large enough that the window's height does not
// limit the result.
constexpr float kCreditsMeasureHeight = 1.0e6f;

uint32_t (*g_creditsClock)() = &TimeGetMs;

class CreditsCategory : public UiCtlInstance {
public:
    UiCreditsRoll roll;

    static bool IsOwnMessage(uint32_t id) { return id == CreditsMsgShow; }
    // The message parameter is the category number itself, not a pointer to it.
    void OnOwnMessage(uint32_t, void* param, void*) { Show(uint32_t(reinterpret_cast<uintptr_t>(param))); }

    void OnCreate(void*) override {
        if (Browsable()) {
            FrameChildSpec content{0, 0, &CtlFrameListProc, nullptr};
            FrameCreate(frameId, kCreditsViewStyle, CreditsChildList, &UiCtlScrollView, &content, nullptr);
            const FrameId drop = FrameCreate(frameId, kCreditsDropStyle, CreditsChildCampaigns, &UiCtlDropList,
                                             nullptr, nullptr);
            // Each item carries its campaign number as value, so item index i - 1 belongs to
            // campaign i; Show relies on this.
            for (uint32_t i = 1; i <= CreditsCampaignCount; ++i)
                CtlDropListAddItem(drop, TextEncodeCampaign(i), i);
            return;
        }
        const FrameId list = FrameCreate(frameId, kCreditsRollListStyle, CreditsChildList, &CtlFrameListProc,
                                         nullptr, nullptr);
        FrameSetMouseFlags(list, 0, ~0u);
        FrameSetMouseFlags(frameId, 0, ~0u);
        // Set before time steps are registered, otherwise the first step would count from an old
        // start time and jump ahead.
        roll.lastMs = g_creditsClock();
        FrameRegisterNotify(frameId, FrNotifyTimeStep);
    }
    void OnChildNotify(const FrameNotifyRecord* n) override {
        if (n->childId != CreditsChildCampaigns || n->code != CtlNotifyDropSelection) return;
        const FrameId drop = FrameGetChild(frameId, CreditsChildCampaigns);
        const int32_t index = CtlQueryArgMsg70(drop);
        // Passes on the item's stored value, the campaign number, and not its index. A negative
        // index means nothing is selected.
        if (index >= 0) Show(CtlQueryPairMsg72(drop, index));
    }
    void OnSizeChanged(const void* param) override {
        const auto& s = *static_cast<const FrameSizedMsg*>(param);
        if (Browsable()) {
            // Both placements share this rectangle. The drop list goes first and takes its height
            // out of it, and the view fills what is left.
            float rect[4] = {0, 0, s.width, s.height};
            if (const FrameId drop = FrameGetChild(frameId, CreditsChildCampaigns))
                MarginsPlace(drop, kCreditsDropPlace, rect, nullptr);
            if (const FrameId view = FrameGetChild(frameId, CreditsChildList))
                MarginsPlace(view, kCreditsViewPlace, rect, nullptr);
            return;
        }
        const FrameId list = FrameGetChild(frameId, CreditsChildList);
        if (!list) return;
        float size[2];
        FrameMeasure(size, list, s.width, kCreditsMeasureHeight);
        // Starts the list just below the window. A list 900 high in a window 600 high starts at y
        // = -900 and ends at offset 1500, when its bottom reaches the top edge at 600.
        FrameSetRect(list, 0, -size[1], size[0], size[1]);
        roll.endOffset = size[1] + s.height;
    }
    void OnTimeStep(const void*) override {
        const FrameId list = FrameGetChild(frameId, CreditsChildList);
        if (!list) return;
        // Once the roll is over the time step is unregistered and the list destroyed; later size
        // changes find no list and return.
        if (!UiCreditsRollStep(roll, g_creditsClock())) {
            FrameUnregisterNotify(frameId, FrNotifyTimeStep);
            FrameDestroy(list);
            return;
        }
        // The list is the roll's only child: moving the children moves the list.
        FrameSetChildOffset(frameId, 0, roll.offset);
    }

private:
    bool Browsable() const { return FrameTestStyle(frameId, CreditsStyleBrowsable) != 0; }
    static const char16_t* TextEncodeCampaign(uint32_t campaign) {
        return TextEncodeString(ConstGetChapterName(int32_t(campaign)));
    }
    // Fills the list with one category. Numbers from 1 to CreditsCampaignCount also select the
    // matching drop list item, at index category - 1; other categories leave the drop list alone.
    void Show(uint32_t category) {
        const FrameId drop = FrameGetChild(frameId, CreditsChildCampaigns);
        if (drop && category >= 1 && category <= CreditsCampaignCount)
            FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t(category) - 1), nullptr);
        const FrameId list = CreditsCategoryList(frameId);
        if (!list) return;
        // Without this the rows of the previous category would stay above the new ones.
        FrameSendMsg(list, CtlMsgListClear, nullptr, nullptr);
        uint32_t position = 0;
        while (const CreditRow* row = ConstNextCredit(category, &position))
            CtlFrameListAdd(list, 0, position - 1, &CreditsLineProc, const_cast<CreditRow*>(row));
    }
};

}  // namespace

// Moves the offset by the time passed since the last call and returns false once it is beyond the
// end. The unsigned difference survives a clock wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool UiCreditsRollStep(UiCreditsRoll& roll, uint32_t nowMs) {
    const uint32_t elapsed = nowMs - roll.lastMs;
    roll.lastMs = nowMs;
    roll.offset += float(elapsed) * UiCreditsUnitsPerMs;
    return roll.offset <= roll.endOffset;
}

uint32_t CreditsCategoryProc(const FrameMsg* msg, void* arg, void* out) {
    return UiCtlInstanceProc<CreditsCategory>(msg, arg, out);
}

// In the browsable form the child is a scroll view, so the list is that view's content; otherwise
// the child is the list. Returns the empty child id if there is none.
FrameId CreditsCategoryList(FrameId frame) {
    const FrameId child = FrameGetChild(frame, CreditsChildList);
    if (!child || !FrameTestStyle(frame, CreditsStyleBrowsable)) return child;
    return CtlViewGetContent(child);
}

// Passing null restores the normal clock. Change it before a roll is created, as its start time
// comes from the clock in use then.
void UiCreditsSetClock(uint32_t (*nowMs)()) { g_creditsClock = nowMs ? nowMs : &TimeGetMs; }
