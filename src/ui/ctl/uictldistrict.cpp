/*
 * Runs a district selector built on one drop list, and a picker dialog that composes a location
 * from region, language and number lists. The selector keeps a current location, set by
 * UiDistrictMsgSetLocation, and a pending one, the latest choice; list events pass through
 * DistrictChildNotify to DistrictChosen, which ends in a notice to the parent, a confirmation box
 * or the picker. Each reason to wait is a bit in busy, and the list is enabled only while none is
 * set. The picker answers with codes 64 to 66, handled by the same DistrictChildNotify. Both read
 * the client state through g_districtSource.
 */
#include "ui/ctl/uictldistrict.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/login/gclogin.h"
#include "client/pref/pref.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "game/lang/lang.h"
#include "game/mission/mscli.h"
#include "text/mission/constmission.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictllist.h"
#include "ui/pregame/uidistrictcounts.h"

namespace {

constexpr float kDistrictListWidth = 150;
constexpr uint32_t kDistrictConfirmStyle = 0x95000;
// 1040 is 16 plus 1024, the UiDistrictStyleFullWidth bit. The picker does not use that bit for
// width: its attach step reads it to choose the text of the OK button.
constexpr uint32_t kDistrictPickerStyle = 16, kDistrictPickerTravelStyle = 1040;
constexpr uint32_t kDistrictCodeChosen = 6;
// Done and show carry a pointer to a UiDistrictLocation; cancel carries null.
constexpr uint32_t kPickerCodeDone = 64, kPickerCodeCancel = 65, kPickerCodeShow = 66;

// State of one selector, allocated on attach and deleted on detach. The frame's param slot owns
// it.
struct District {
    FrameId frame = 0;
    uint32_t style = 0;
    UiDistrictLocation current;
    // The latest choice, kept while a confirmation is open. A map of UiDistrictNoMap means that
    // there is no choice to go back to, and current is used instead.
    UiDistrictLocation pending;
    // UiDistrictBusy bits. They are set and cleared one by one, so the end of one wait does not
    // enable the list while another is still running.
    uint32_t busy = 0;
};
// Finds a selector's state from its frame id outside message handling. The pointers are borrowed:
// detach erases the entry before it deletes the object.
std::unordered_map<FrameId, District*> g_districts;

UiDistrictLocation DistrictInstanceDefault() {
    return {MsCliGetMapId(), GcGetRegion(), MsCliGetCurrentLanguage(), uint32_t(MsCliGetCurrentDistrict())};
}

UiDistrictEnv DistrictEnvDefault(uint32_t map) {
    UiDistrictEnv env;
    env.territory = GcGetTerritory();
    env.textLanguage = uint32_t(TextGetLanguage());
    // A map number at or past ConstMissionCount has no mission record, so it gets kind 0 instead
    // of a table lookup.
    env.mapKind = map < ConstMissionCount ? ConstGetMission(map)->kind : 0;
    env.prefRegion = int32_t(PrefGetValue(6));
    env.prefLanguage = PrefGetValue(5);
    return env;
}

const UiDistrictSource kDistrictDefaultSource = {&DistrictInstanceDefault, &DistrictEnvDefault};
const UiDistrictSource* g_districtSource = &kDistrictDefaultSource;

// A location is named either by a single text or, when regionText is not 0, by a pattern that
// takes the region as segment 1 and the language as segment 2.
std::u16string DistrictLocationText(int32_t region, uint32_t language) {
    const UiDistrictNameTexts t = UiDistrictLocationName(region, language);
    if (!t.regionText) return TextEncodeString(t.text);
    const std::u16string regionText = TextEncodeString(t.regionText);
    const std::u16string languageName = TextEncodeString(t.languageName);
    return TextEncodeStringArgs(t.text, TextParamSeg1, regionText.c_str(), TextParamSeg2, languageName.c_str());
}

// Joins the location name and a second part with text 68159. An item for number 3 gets text 68157
// filled with 3 as its second part; other items that name a place get 68155. The item that only
// opens the picker has a text of its own and no location.
std::u16string DistrictItemText(uint32_t value) {
    const UiDistrictItem item = UiDistrictItemDecode(value);
    if (item.kind == UiDistrictItemOther) return TextEncodeString(68165);
    const std::u16string name = DistrictLocationText(item.region, item.language);
    const std::u16string second = item.kind == UiDistrictItemNumber
                                      ? std::u16string(TextEncodeStringArgs(68157, TextParamNum1, item.number))
                                      : std::u16string(TextEncodeString(68155));
    return TextEncodeStringArgs(68159, TextParamSeg1, name.c_str(), TextParamSeg2, second.c_str());
}

FrameId DistrictList(const District& d) { return FrameGetChild(d.frame, UiDistrictChildList); }

// Searches by item value, as positions change with each rebuild. Returns the first match, or -1 if
// the value is not listed or the list is empty.
int32_t DistrictFind(FrameId list, uint32_t value) {
    const uint32_t count = CtlQueryArgMsg68(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlQueryPairMsg72(list, int32_t(i)) == value) return int32_t(i);
    }
    return -1;
}

// The list needs both an enabled selector and no busy bits. Call this after each change of d.busy,
// since nothing else carries the change to the list.
void DistrictUpdateEnable(const District& d) {
    if (const FrameId list = DistrictList(d)) FrameEnable(list, FrameIsEnabled(d.frame) && d.busy == 0);
}

void DistrictSelect(const District& d, const UiDistrictLocation& at) {
    const FrameId list = DistrictList(d);
    const int32_t index = DistrictFind(list, UiDistrictLocationValue(at));
    // The index travels in the pointer argument itself: 3 is sent as the pointer value 3, not as
    // an address. A location that is not listed leaves the old selection standing.
    if (index >= 0) FrameSendMsg(list, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{index}), nullptr);
}

// The list takes the width its items want (or the whole width with style 1024).
void DistrictLayoutIn(const District& d, float width, float height) {
    const FrameId list = DistrictList(d);
    float size[2] = {width, height};
    if (!(d.style & UiDistrictStyleFullWidth)) FrameMeasure(size, list, width, height);
    // The wanted width is capped by the space given. With 200 available, a list that wants 150
    // gets 150 and one that wants 260 gets 200. The height is always the full height given.
    FrameSetRect(list, 0, 0, std::min(size[0], width), height);
}

// Lays out again outside a size message, from the present client rectangle. A rectangle without
// area is skipped, so a selector that has no size yet is left alone.
void DistrictLayout(const District& d) {
    float c[4];
    FrameGetClientRect(c, d.frame);
    if (c[2] > c[0] && c[3] > c[1]) DistrictLayoutIn(d, c[2] - c[0], c[3] - c[1]);
}

// Refills the list for the present current and pending locations and keeps the selection where it
// can. The list must exist, and callers that want it open have to open it afterwards.
void DistrictRebuild(const District& d) {
    const FrameId list = DistrictList(d);
    const int32_t selected = CtlQueryArgMsg70(list);
    const bool remembered = selected >= 0;
    // The value is remembered, not the index, because the new items may put the same district
    // elsewhere: what stood at 2 can come back at 5. The 0 is only a filler, as remembered is
    // false then.
    const uint32_t keep = remembered ? CtlQueryPairMsg72(list, selected) : 0;
    FrameSendMsg(list, CtlMsgDropClear, nullptr, nullptr);
    for (uint32_t value : UiDistrictListItems(d.current, d.pending, g_districtSource->env(d.current.map))) {
        const std::u16string text = DistrictItemText(value);
        CtlDropListAddItem(list, text.c_str(), value);
    }
    int32_t index = remembered ? DistrictFind(list, keep) : -1;
    // The remembered item may be gone from the new list; the current location is the last
    // fallback, which is why it has to be among the items.
    if (index < 0) index = DistrictFind(list, UiDistrictLocationValue(d.current));
    ED_ASSERT_MSG(index >= 0, "UiCtlDistrict: the current location is not listed");
    FrameSendMsg(list, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{index}), nullptr);
    // New items may want another width: a list laid out before its texts decoded (the
    // string files still on their way) stayed as narrow as their undecoded forms.
    DistrictLayout(d);
}

void DistrictTravel(District& d, const UiDistrictLocation& at) {
    // The request lives on the stack, so a receiver that needs it after the notification must copy
    // it.
    UiDistrictChoice request{at, UiDistrictAvailability(at)};
    FrNotify(UiNotifyDistrictTravel, &request, nullptr);
    // This bit keeps the list disabled until a travel done, travel failed or reselect notice
    // clears it.
    d.busy |= UiDistrictBusyTravel;
    DistrictUpdateEnable(d);
}

// Puts the selection back on where the player is after a cancelled, refused or finished action.
// Callers clear their busy bit first, because the enable step reads it. The pending location is
// not reset.
void DistrictReselectCurrent(District& d) {
    DistrictUpdateEnable(d);
    DistrictSelect(d, d.current);
}

// Opens the picker as a child of the selector, starting at the given location. Only one may exist
// at a time, since it is found by its fixed child id.
void DistrictOpenPicker(District& d, const UiDistrictLocation& at) {
    ED_ASSERT_MSG(!FrameGetChild(d.frame, UiDistrictChildPicker), "UiCtlDistrict: the picker is open already");
    const uint32_t style = (d.style & UiDistrictStyleTravel) ? kDistrictPickerTravelStyle : kDistrictPickerStyle;
    const FrameId picker = FrameCreate(d.frame, style, UiDistrictChildPicker, &UiCtlDistrictPickerProc, nullptr,
                                       nullptr);
    d.busy |= UiDistrictBusyPicker;
    DistrictUpdateEnable(d);
    // Has to follow the creation: attaching makes the picker's state and empty lists, and this
    // message fills them. The picker stores its own checked location, so the caller's may be a
    // local variable.
    FrameSendMsg(picker, UiDistrictMsgSetLocation, const_cast<UiDistrictLocation*>(&at), nullptr);
}

// Turns the selected item into a location and acts on it. The number is 0 unless the item names
// one: an item for number 4 gives the current map, the item's region and language, and 4. Without
// a selection nothing happens.
void DistrictChosen(District& d) {
    const FrameId list = DistrictList(d);
    const int32_t index = CtlQueryArgMsg70(list);
    if (index < 0) return;
    const UiDistrictItem item = UiDistrictItemDecode(CtlQueryPairMsg72(list, index));
    UiDistrictLocation at{d.current.map, item.region, item.language, 0};
    bool picker = false;
    switch (item.kind) {
    case UiDistrictItemAnyPicker:
        picker = true;
        break;
    case UiDistrictItemOther:
        // This item carries no region or language to use, so the picker starts from the current
        // ones with number 0.
        at = {d.current.map, d.current.region, d.current.language, 0};
        picker = true;
        break;
    case UiDistrictItemNumber:
        at.number = item.number;
        break;
    default:
        break;
    }
    // The item that only opens the picker is not a place. It leaves pending unchanged, and the
    // list shows the earlier choice again, or the current location if there was none.
    if (item.kind != UiDistrictItemOther) {
        d.pending = at;
        DistrictSelect(d, d.pending);
    } else {
        DistrictSelect(d, d.pending.map == UiDistrictNoMap ? d.current : d.pending);
    }
    if (picker) {
        DistrictOpenPicker(d, at);
        return;
    }
    if (!(d.style & UiDistrictStyleTravel)) {
        // Without the travel style the selector decides nothing more: the parent gets the choice,
        // which is valid only during the call.
        UiDistrictChoice choice{at, UiDistrictAvailability(at)};
        FrameNotifyParent(d.frame, kDistrictCodeChosen, &choice, nullptr);
        return;
    }
    // Compares with the live location from the source, not with d.current, which changes only when
    // a set-location message arrives.
    if (at == g_districtSource->instance()) return;  // already there
    // The answer comes later through DistrictChildNotify, when the local location is gone;
    // d.pending, set above, carries the choice until then.
    const FrameId box = FrameCreate(d.frame, kDistrictConfirmStyle, UiDistrictChildConfirm, &DlgMsgProc,
                                    const_cast<char16_t*>(TextEncodeString(1144)), nullptr);
    FrameSendMsg(box, DlgMsgMsgButton6Text, const_cast<char16_t*>(TextEncodeString(25)), nullptr);
    FrameSendMsg(box, DlgMsgMsgButton4Text, const_cast<char16_t*>(TextEncodeString(26)), nullptr);
    d.busy |= UiDistrictBusyConfirm;
    DistrictUpdateEnable(d);
}

// Handles what the children report, told apart by the child ids given at their creation: the list,
// the picker and the confirmation box.
void DistrictChildNotify(District& d, const FrameNotifyRecord& n) {
    const uint32_t child = FrameGetChildId(n.frame);
    if (child == UiDistrictChildList) {
        // An item's text decoded: the list, and so the selector, wants another width.
        if (n.code == FrameNotifyPosition) {
            DistrictLayout(d);
            FrameUpdatePosition(d.frame);
            return;
        }
        if (n.code == CtlNotifyDropOpened) {
            const FrameId list = DistrictList(d);
            if (UiDistrictCountsState(d.current.map, d.current.region) == UiDistrictCountsUsable) {
                // Opening is the moment when the counts matter, so the items are rebuilt from them
                // first and the list is opened again after the refill.
                DistrictRebuild(d);
                CtlDropListOpen(list);
            } else if (UiDistrictCountsRequest(d.current.map, d.current.region)) {
                // A request is on its way. The list closes and stays disabled until
                // UiNotifyDistrictCounts arrives, whose handler rebuilds and reopens it, so the
                // player need not click twice.
                CtlDropListClose(list);
                d.busy |= UiDistrictBusyCounts;
                DistrictUpdateEnable(d);
            } else {
                // Nobody can answer: the list opens with what is known.
                DistrictRebuild(d);
                CtlDropListOpen(list);
            }
        } else if (n.code == CtlNotifyDropSelection) {
            DistrictChosen(d);
        }
    } else if (child == UiDistrictChildPicker) {
        const auto* at = static_cast<const UiDistrictLocation*>(n.arg);
        // A done code without a location is ignored, and the picker bit then stays set.
        if (n.code == kPickerCodeDone && at) {
            d.busy &= ~UiDistrictBusyPicker;
            d.pending = *at;
            if (d.style & UiDistrictStyleTravel) {
                // A choice made in the picker travels at once; the confirmation box appears only
                // for choices made in the list.
                DistrictTravel(d, *at);
            } else {
                DistrictUpdateEnable(d);
                UiDistrictChoice choice{*at, UiDistrictAvailability(*at)};
                FrameNotifyParent(d.frame, kDistrictCodeChosen, &choice, nullptr);
            }
        } else if (n.code == kPickerCodeCancel) {
            d.busy &= ~UiDistrictBusyPicker;
            DistrictReselectCurrent(d);
        } else if (n.code == kPickerCodeShow && at) {
            // Previews what the picker shows at the moment. Neither pending nor the busy bits
            // change, so a later cancel can return to the current location.
            DistrictSelect(d, *at);
        }
    } else if (child == UiDistrictChildConfirm) {
        if (n.code == DlgMsgNotifyButton4) {
            d.busy &= ~UiDistrictBusyConfirm;
            DistrictReselectCurrent(d);
        } else if (n.code == DlgMsgNotifyButton6) {
            d.busy &= ~UiDistrictBusyConfirm;
            // Travels to the location stored before the box opened. The confirm bit is cleared
            // first, and DistrictTravel sets the travel bit before it updates the list, so the
            // list is not enabled in between.
            DistrictTravel(d, d.pending);
        }
    }
}

}  // namespace

// Message procedure of the selector. Attach and detach come in a switch of their own because they
// create and delete the state; the messages after it need that state and return 0 without it.
uint32_t UiCtlDistrictProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    District* d = msg->param ? static_cast<District*>(*msg->param) : nullptr;
    switch (msg->msg) {
    case FrameMsgAttach: {
        d = new District();
        d->frame = frame;
        d->style = msg->style;
        *msg->param = d;
        g_districts[frame] = d;
        const FrameId list = FrameCreate(frame, 0, UiDistrictChildList, &UiCtlDropList, nullptr, nullptr);
        CtlSendRefMsg74(list, kDistrictListWidth);
        // These notices are broadcast, not sent by a child, so the frame has to register for each
        // of them to leave its busy states.
        for (uint32_t code : {UiNotifyDistrictTravelDone, UiNotifyDistrictReselect, UiNotifyDistrictCounts,
                              UiNotifyDistrictTravelFailed})
            FrameRegisterNotify(frame, code);
        DistrictUpdateEnable(*d);
        return 0;
    }
    case FrameMsgDetach:
        // Erased before the delete, so that UiCtlDistrictBusy cannot reach a deleted object.
        g_districts.erase(frame);
        delete d;
        *msg->param = nullptr;
        return 0;
    default:
        break;
    }
    if (!d) return 0;
    switch (msg->msg) {
    case FrameMsgEnable:
        DistrictUpdateEnable(*d);
        break;
    case UiDistrictMsgSetLocation: {
        // Where the player is comes from the server (login territory, travel answer).
        const UiDistrictLocation at =
            UiDistrictLocationChecked(*static_cast<const UiDistrictLocation*>(arg), "UiCtlDistrict::SetLocation()");
        // The same location again changes nothing, so an open list and its selection survive a
        // repeated message.
        if (at == d->current) return 0;
        d->current = at;
        // The first known location also becomes the pending one. Later ones leave pending as it
        // is, so a choice under way is not overwritten.
        if (d->pending.map == UiDistrictNoMap) d->pending = at;
        CtlDropListClose(DistrictList(*d));
        DistrictRebuild(*d);
        // A disabled list means a wait is running or the selector is off; the selection made by
        // the rebuild then stays.
        if (FrameIsEnabled(DistrictList(*d))) DistrictSelect(*d, d->pending);
        return 0;
    }
    case FrameMsgNotifyParent:
        DistrictChildNotify(*d, *static_cast<const FrameNotifyRecord*>(arg));
        return 0;
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        DistrictLayoutIn(*d, s.width, s.height);
        return 0;
    }
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        float size[2] = {m.width, m.height};
        FrameMeasure(size, DistrictList(*d), m.width, m.height);
        // With the full width style the selector claims all the width offered, while the height is
        // still the one the list wants.
        if (msg->style & UiDistrictStyleFullWidth) size[0] = m.width;
        if (m.desired) {
            m.desired[0] = size[0];
            m.desired[1] = size[1];
        }
        return 0;
    }
    case UiNotifyDistrictTravelDone:
    case UiNotifyDistrictTravelFailed:
        // Both outcomes only end the wait. A new location does not come with this notice but
        // through UiDistrictMsgSetLocation.
        d->busy &= ~UiDistrictBusyTravel;
        DistrictReselectCurrent(*d);
        return 0;
    case UiNotifyDistrictReselect:
        // A null argument or a first word of 0 asks for the reselect; other values are ignored.
        if (!arg || *static_cast<const uint32_t*>(arg) == 0) {
            d->busy &= ~UiDistrictBusyTravel;
            DistrictReselectCurrent(*d);
        }
        return 0;
    case UiNotifyDistrictCounts: {
        const auto* words = static_cast<const uint32_t*>(arg);
        // The notice is broadcast, so it may answer someone else's request. It counts only for
        // this map and region, and only while this selector is waiting.
        if (!words || words[0] != d->current.map || int32_t(words[1]) != d->current.region ||
            !(d->busy & UiDistrictBusyCounts))
            return 0;
        d->busy &= ~UiDistrictBusyCounts;
        DistrictUpdateEnable(*d);
        DistrictRebuild(*d);
        // Finishes the opening that was put off when the counts were requested.
        CtlDropListOpen(DistrictList(*d));
        return 0;
    }
    default:
        break;
    }
    return 0;
}

// Returns 0 for an idle selector and also for a frame that is not a selector.
uint32_t UiCtlDistrictBusy(FrameId frame) {
    const auto it = g_districts.find(frame);
    return it == g_districts.end() ? 0 : it->second->busy;
}

void UiDistrictSetSource(const UiDistrictSource* source) {
    // Only the pointer is kept, so the source must live as long as it is set.
    g_districtSource = source ? source : &kDistrictDefaultSource;
}

// ---- the picker ----

namespace {

// Child ids of the picker, used both to create its controls and to tell their notifications apart.
enum : uint32_t { kPickOk = 0, kPickCancel = 1, kPickNumbers = 2, kPickLanguages = 3, kPickRegions = 4 };

struct Picker {
    FrameId frame = 0;
    // The location being composed. The lists show it, their events change it, and it is what goes
    // to the parent.
    UiDistrictLocation at;
    int32_t territory = 0;
    // Set while the counts are awaited; all three lists are disabled then.
    bool busy = false;
};

FrameId PickerChild(const Picker& p, uint32_t id) { return FrameGetChild(p.frame, id); }

// Returns the value of the selected item, or 0 without a selection. An item may also have the
// value 0, so the result does not tell the two cases apart.
uint32_t PickerValue(FrameId list) {
    const int32_t i = CtlQueryArgMsg70(list);
    return i >= 0 ? CtlQueryPairMsg72(list, i) : 0;
}

// Selects the wanted value or, if it is not listed, the first item: 5 in a list of 0, 1 and 2
// selects index 0. The selected value can therefore differ from the one asked for.
void PickerSelect(FrameId list, uint32_t value) {
    int32_t index = DistrictFind(list, value);
    if (index < 0) index = CtlQueryArgMsg68(list) ? 0 : -1;
    if (index < 0) {
        // A territory the server gave that may enter no region leaves the lists empty.
        LogPrintfA(2, "UiCtlDistrictPicker::Select(): nothing to choose from (value %u)", value);
        return;
    }
    FrameSendMsg(list, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{index}), nullptr);
}

void PickerEnable(const Picker& p) {
    const uint32_t kind = PickerValue(PickerChild(p, kPickRegions));
    for (uint32_t id : {kPickNumbers, kPickLanguages, kPickRegions}) {
        const FrameId list = PickerChild(p, id);
        // A list with fewer than two items leaves nothing to choose, so it is disabled. This
        // depends on the item counts, which is why the fill functions run first when a choice
        // changes.
        bool on = !p.busy && CtlQueryArgMsg68(list) >= 2;
        if (id == kPickLanguages && kind == UiDistrictKindInternational) on = false;
        FrameEnable(list, on);
    }
}

// Keeps the present region if it is already of the chosen kind; otherwise takes the one that
// belongs to the player's territory.
int32_t PickerRegion(const Picker& p, uint32_t kind) {
    if (UiDistrictRegionKind(p.at.region) == kind) return p.at.region;
    return UiDistrictRegionOfKind(p.territory, kind);
}

// The numbers depend on the location composed so far, so region and language have to be settled
// first. A value of 0 is shown with text 68155 instead of a number.
void PickerFillNumbers(Picker& p) {
    const FrameId list = PickerChild(p, kPickNumbers);
    FrameSendMsg(list, CtlMsgDropClear, nullptr, nullptr);
    for (uint32_t n : UiDistrictPickerNumbers(p.at)) {
        const std::u16string text = n ? std::u16string(TextEncodeStringArgs(68157, TextParamNum1, n))
                                      : std::u16string(TextEncodeString(68155));
        CtlDropListAddItem(list, text.c_str(), n);
    }
    PickerSelect(list, p.at.number);
}

void PickerFillLanguages(Picker& p) {
    const FrameId list = PickerChild(p, kPickLanguages);
    FrameSendMsg(list, CtlMsgDropClear, nullptr, nullptr);
    const uint32_t kind = UiDistrictRegionKind(p.at.region);
    for (uint32_t l : UiDistrictPickerLanguages(p.territory, kind)) {
        // For the international kind an entry gets text 3 instead of a language name, though the
        // item still holds its language value.
        const uint32_t text = kind == UiDistrictKindInternational ? 3 : LangGetNameTextId(l);
        CtlDropListAddItem(list, TextEncodeString(text), l);
    }
    PickerSelect(list, p.at.language);
    // Read back from the list, because PickerSelect may have fallen back to the first item when
    // the old language is not offered here.
    p.at.language = PickerValue(list);
}

// Fills from the widest choice to the narrowest: the languages depend on the region, the numbers
// on both, and the enable step on how many items each list got.
void PickerFill(Picker& p) {
    const FrameId regions = PickerChild(p, kPickRegions);
    FrameSendMsg(regions, CtlMsgDropClear, nullptr, nullptr);
    const std::vector<uint32_t> kinds = UiDistrictPickerRegionKinds(p.territory);
    for (uint32_t kind : kinds) CtlDropListAddItem(regions, TextEncodeString(UiDistrictRegionKindText(kind)), kind);
    const uint32_t kind = UiDistrictRegionKind(p.at.region);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        LogPrintfA(2, "UiCtlDistrictPicker::Fill(): region %d is not offered to territory %d", p.at.region,
                   p.territory);
    PickerSelect(regions, kind);
    PickerFillLanguages(p);
    PickerFillNumbers(p);
    PickerEnable(p);
}

void PickerTell(const Picker& p, uint32_t code) {
    // The parent gets a copy, so it cannot change the picker's own location through the pointer.
    // The copy lasts only for the call.
    UiDistrictLocation at = p.at;
    FrameNotifyParent(p.frame, code, &at, nullptr);
}

// Handles the controls' notifications. A change in one list refills those that depend on it, then
// tells the parent so that the selector can show the choice.
void PickerNotify(Picker& p, const FrameNotifyRecord& n) {
    switch (FrameGetChildId(n.frame)) {
    case kPickOk:
        if (n.code != 6) return;
        // An incomplete location keeps the dialog open, and the parent is not told.
        if (p.at.map == UiDistrictNoMap || p.at.language == UiDistrictNoLanguage) {
            LogPrintfA(2, "UiCtlDistrictPicker::Done(): no map or language to travel to (map %u)", p.at.map);
            return;
        }
        // The parent is told while the frame still exists, because it looks up the child id from
        // it. Destroying comes last, as detaching deletes p, and nothing may use p after that.
        PickerTell(p, kPickerCodeDone);
        FrameDestroy(p.frame);
        return;
    case kPickCancel:
        if (n.code != 6) return;
        FrameNotifyParent(p.frame, kPickerCodeCancel, nullptr, nullptr);
        FrameDestroy(p.frame);
        return;
    case kPickNumbers:
        if (n.code == CtlNotifyDropSelection) {
            p.at.number = PickerValue(PickerChild(p, kPickNumbers));
            PickerTell(p, kPickerCodeShow);
        } else if (n.code == CtlNotifyDropOpened) {
            const FrameId list = PickerChild(p, kPickNumbers);
            if (UiDistrictCountsState(p.at.map, p.at.region) == UiDistrictCountsUsable) {
                PickerFillNumbers(p);
                CtlDropListOpen(list);
            } else if (UiDistrictCountsRequest(p.at.map, p.at.region)) {
                // Waits for the counts as the selector does; the notice handler in
                // UiCtlDistrictPickerProc reopens the list.
                CtlDropListClose(list);
                p.busy = true;
                PickerEnable(p);
            } else {
                PickerFillNumbers(p);
                CtlDropListOpen(list);
            }
        }
        return;
    case kPickLanguages:
        if (n.code != CtlNotifyDropSelection) return;
        p.at.language = PickerValue(PickerChild(p, kPickLanguages));
        PickerFillNumbers(p);
        PickerEnable(p);
        PickerTell(p, kPickerCodeShow);
        return;
    case kPickRegions:
        if (n.code != CtlNotifyDropSelection) return;
        p.at.region = PickerRegion(p, PickerValue(PickerChild(p, kPickRegions)));
        // The languages come before the numbers because this step may replace p.at.language, on
        // which the numbers depend.
        PickerFillLanguages(p);
        PickerFillNumbers(p);
        PickerEnable(p);
        PickerTell(p, kPickerCodeShow);
        return;
    default:
        return;
    }
}

}  // namespace

// Message procedure of the picker, based on UiCtlDlg. Cases that break go on to the base, so the
// dialog also sees attach and detach; cases that return 0 end here.
uint32_t UiCtlDistrictPickerProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    Picker* p = msg->param ? static_cast<Picker*>(*msg->param) : nullptr;
    switch (msg->msg) {
    case FrameMsgClassQuery: {
        auto* q = static_cast<FrameClassQuery*>(arg);
        if (q->style) *q->style |= FrameStyleTopLevel;
        q->baseProc = &UiCtlDlg;
        return 0;
    }
    case FrameMsgAttach: {
        p = new Picker();
        p->frame = frame;
        // Only the territory is needed, so no map is given. It is read once and holds for the life
        // of the dialog.
        p->territory = g_districtSource->env(UiDistrictNoMap).territory;
        *msg->param = p;
        const FrameId ok = FrameCreate(frame, 0x9300, kPickOk, &UiCtlBtn, nullptr, nullptr);
        CtlBtnSetText(ok, TextEncodeString((msg->style & UiDistrictStyleFullWidth) ? 687 : 35));
        const FrameId cancel = FrameCreate(frame, 0x8b00, kPickCancel, &UiCtlBtn, nullptr, nullptr);
        CtlBtnSetText(cancel, TextEncodeString(24));
        const FrameId numbers = FrameCreate(frame, 0, kPickNumbers, &UiCtlDropList, nullptr, nullptr);
        CtlSendRefMsg74(numbers, kDistrictListWidth);
        FrameCreate(frame, 0, kPickLanguages, &UiCtlDropList, nullptr, nullptr);
        FrameCreate(frame, 0, kPickRegions, &UiCtlDropList, nullptr, nullptr);
        FrameRegisterNotify(frame, UiNotifyDistrictCounts);
        break;
    }
    case FrameMsgDetach:
        delete p;
        *msg->param = nullptr;
        break;
    case UiDistrictMsgSetLocation:
        if (!p) return 0;
        p->at = UiDistrictLocationChecked(*static_cast<const UiDistrictLocation*>(arg),
                                          "UiCtlDistrictPicker::SetLocation()");
        PickerFill(*p);
        return 0;
    case FrameMsgNotifyParent:
        if (p) PickerNotify(*p, *static_cast<const FrameNotifyRecord*>(arg));
        return 0;
    case UiNotifyDistrictCounts: {
        const auto* words = static_cast<const uint32_t*>(arg);
        // Counts for another map, or ones that this picker is not waiting for, are ignored.
        if (!p || !words || words[0] != p->at.map || !p->busy) return 0;
        p->busy = false;
        PickerEnable(*p);
        PickerFillNumbers(*p);
        CtlDropListOpen(PickerChild(*p, kPickNumbers));
        return 0;
    }
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}
