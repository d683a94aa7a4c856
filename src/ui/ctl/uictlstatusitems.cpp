/*
 * Builds a strip of equipment icons and a health bar under a panel and keeps it in step with the
 * game by polling. UiCtlStatusItemsFollow drives it: it makes the strip on the first call that
 * finds an inventory, then compares each slot's equipped item with the one remembered in g_si and
 * touches only icons that differ or still lack their tooltip. Health comes through a replaceable
 * source function and is read on each such pass. SiStripProc clears the remembered slots when the
 * strip is detached, so a later pass can build a new one.
 */
#include "ui/ctl/uictlstatusitems.h"

#include <string>

#include "agentview/char/avchardata.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/tip/frtip.h"
#include "game/char/chquery.h"
#include "game/item/item.h"
#include "text/text/text.h"
#include "ui/ctl/uiprogress.h"
#include "ui/ctl/uitip.h"
#include "ui/item/gmitemimage.h"

namespace {

constexpr float kSiIcon = 36, kSiIconHeight = 40, kSiGap = 2, kSiBar = 18;
constexpr uint32_t kSiHealthKind = 2;
constexpr uint32_t kSiTipStyle = 1024;

struct SiState {
    FrameId strip = 0;
    ItemId shown[UiStatusItemsSlots] = {};
    bool tipped[UiStatusItemsSlots] = {};  // the shown item's tip is set (its details were there)
    UiStatusHealthSource health = &UiCtlStatusItemsRecordHealth;
};
SiState g_si;

uint32_t SiStripProc(const FrameMsg* msg, void*, void*) {
    // The health source is left out of the reset because it outlives the strip. If shown and
    // tipped kept their values, a rebuilt strip would stay blank for items that had not changed.
    if (msg->msg == FrameMsgDetach && msg->frame == g_si.strip) {
        g_si.strip = 0;
        for (ItemId& id : g_si.shown) id = 0;
        for (bool& tipped : g_si.tipped) tipped = false;
    }
    return 0;
}

// With nine slots the strip is 9 * (36 + 2) = 342 wide and 40 + 2 + 18 = 60 high. Icons get the
// child id slot + 1, by which the follow pass finds them again; the bar's id, 100, is clear of
// those.
void SiMake(FrameId panel) {
    const float width = UiStatusItemsSlots * (kSiIcon + kSiGap);
    const float height = kSiIconHeight + kSiGap + kSiBar;
    g_si.strip = FrameCreate(panel, 0, UiStatusItemsId, &SiStripProc, nullptr, nullptr);
    // Below the window: children are not cut to their parent.
    FrameSetRect(g_si.strip, 0, -(height + 16), width, height);
    for (uint32_t slot = 0; slot < UiStatusItemsSlots; ++slot) {
        GmItemImageInit init{GmItemImageQuantity, 0, 0, GmItemImageNone};
        const FrameId icon = FrameCreate(g_si.strip, 0, slot + 1, &GmCtlItemImageProc, &init, nullptr);
        // The icons stand over the bar, at 18 + 2 = 20; slot 3 lands at x = 3 * 38 = 114.
        FrameSetRect(icon, slot * (kSiIcon + kSiGap), kSiBar + kSiGap, kSiIcon, kSiIconHeight);
    }
    const FrameId bar = FrameCreate(g_si.strip, CtlProgressStyleRatio, UiStatusItemsHealthId, &UiCtlProgressProc,
                                    nullptr, nullptr);
    FrameSetRect(bar, 0, 0, width - kSiGap, kSiBar);
    FrameSendMsg(bar, UiProgressMsg76, reinterpret_cast<void*>(uintptr_t{kSiHealthKind}), nullptr);
    CtlProgressSetMax(bar, 100);
    CtlProgressSetValue(bar, 100);
    LogPrintfA(1, "Status: the character's equipment and health are shown");
}

// The item's own lines as its tooltip, while the item windows' tooltips are not there.
// The names are among the item's details, which the server may send after the item:
// false while they are not there yet.
bool SiTip(FrameId icon, ItemId item) {
    if (!item) {
        FrameClearTip(icon);
        return true;
    }
    if (!ItCliHasItemDetails(item)) return false;
    const char16_t* text = nullptr;
    const char16_t* description = nullptr;
    ItCliGetItemText(item, 0xFD, 0, 0, &text, &description);
    // An item that has its details but no text counts as done, so it is not asked for again at
    // each step.
    if (!text || !text[0]) return true;
    std::u16string tip(text);
    if (description && description[0]) {
        const std::u16string line = TextEncodeString(2);
        tip = TextConcat(tip.c_str(), line.c_str());
        tip = TextConcat(tip.c_str(), description);
    }
    // The size is in bytes and counts the terminator: 10 characters give (10 + 1) * 2 = 22.
    FrameSetTip(icon, kSiTipStyle, &UiTipProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(char16_t)));
    const float offset[2] = {0, 0};
    FrameSetTipPlacement(icon, 12, 3, offset);
    return true;
}

}  // namespace

void UiCtlStatusItemsSetHealthSource(UiStatusHealthSource source) {
    g_si.health = source ? source : &UiCtlStatusItemsRecordHealth;
}

bool UiCtlStatusItemsRecordHealth(uint32_t* value, uint32_t* maximum) {
    const AgentId own = ChCliGetControlledAgentId();
    const IAgentView::CCharData* record = own ? AvFindCharData(own) : nullptr;
    if (!record) return false;
    // The result is rounded to whole points: a fraction of 0.333 without a known maximum gives
    // 33.3 + 0.5, cut to 33.
    const CharBarState bar = CharBarStateOf(record, CharBarHealth);
    // Before the server names a maximum the bar still shows the fraction, out of 100.
    *maximum = bar.maxUnits ? bar.maxUnits : 100;
    *value = uint32_t(bar.fraction * float(*maximum) + 0.5f);
    return true;
}

void UiCtlStatusItemsFollow(FrameId panel) {
    // Only a thread with the game's contexts has an item client to ask.
    if (!panel || !PropGet(PropSlotItem) || !ItCliHasInventory() || !ItCliGetInventoryOwner()) return;
    if (!g_si.strip || !FrameIsValid(g_si.strip)) SiMake(panel);
    const uint32_t owner = ItCliGetInventoryOwner();
    for (uint32_t slot = 0; slot < UiStatusItemsSlots; ++slot) {
        uint32_t usable = 0;
        const ItemId item = ItCliGetEquippedItem(owner, slot, &usable);
        const bool changed = item != g_si.shown[slot];
        // An unchanged slot is still visited until its tip is set, since the details may arrive
        // some steps after the item.
        if (!changed && g_si.tipped[slot]) continue;
        g_si.shown[slot] = item;
        const FrameId icon = FrameGetChild(g_si.strip, slot + 1);
        if (!icon) continue;
        if (changed) {
            GmItemImageItem set{0, item, item ? uint32_t(GmItemImageInventory) : uint32_t(GmItemImageNone)};
            FrameSendMsg(icon, GmItemImageMsgSetItem, &set, nullptr);
        }
        g_si.tipped[slot] = SiTip(icon, item);
    }
    uint32_t value = 0, maximum = 0;
    if (g_si.health && g_si.health(&value, &maximum))
        if (const FrameId bar = FrameGetChild(g_si.strip, UiStatusItemsHealthId)) {
            CtlProgressSetMax(bar, maximum);
            CtlProgressSetValue(bar, value);
        }
}
