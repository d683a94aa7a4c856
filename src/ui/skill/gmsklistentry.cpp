// One skill in a group of the skill list: an icon (view modes 0 and 1) or a detailed
// row (mode 2) with its selection highlight, name and stat lines or tag.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/core/edassert.h"
#include "frame/ctltext/ctltext.h"
#include "frame/cursor/frcursor.h"
#include "frame/font/frfont.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "frame/tip/frtip.h"
#include "text/skill/constskill.h"
#include "text/text/text.h"
#include "ui/skill/gmskcard.h"
#include "ui/skill/gmskcardctl.h"
#include "ui/skill/gmskimage.h"
#include "ui/skill/gmsklist_internal.h"
#include "ui/skill/gmskobject.h"
#include "ui/skill/gmsklistkeys.h"
#include "ui/skill/gmskops.h"

namespace {

constexpr uint32_t kSleNameColourFlagged = 0xFFE6B932;
constexpr float kSleRowHeight = 26, kSleStatWidth = 52, kSleGap = 4;

struct SleEntry {
    FrameId frame = 0;
    uint32_t skill = 0, flags = 0, owner = 0;
    TArray<char16_t> name;
    uint32_t viewMode = 3;
    bool created = false;  // made: its list places it from here on
    bool tipFixed = false;  // its tip placed for an icon, which no move changes
};

// The entries by frame id, kept from their create message to their destroy message:
// ordering and regrouping read thousands of entries' names and items, and a frame's
// handler table is further away than this. With each, its item (fixed when it is made)
// and its name's first four code units (the first high, zeros past its end), which order
// most names without reading them.
struct SleKnown {
    const SleEntry* entry = nullptr;
    uint64_t head = 0;
    SkListItem item{0, 0};
};
// Never destroyed: frames destroyed at exit still leave it.
std::vector<SleKnown>& g_sleById = *new std::vector<SleKnown>;
// Whether the table has a place for FRAME, compared as addresses: the vector's count of
// these would be worked out by a division, and ordering asks thousands of times.
bool SleKnownHas(FrameId frame) {
    const auto at = reinterpret_cast<uintptr_t>(g_sleById.data()) + uintptr_t{frame} * sizeof(SleKnown);
    return at < reinterpret_cast<uintptr_t>(std::to_address(g_sleById.end()));
}
const SleKnown& SleKnownOf(FrameId frame) {
    static const SleKnown none;
    return SleKnownHas(frame) ? g_sleById.data()[frame] : none;
}
const SleEntry* SleOf(FrameId frame) { return SleKnownOf(frame).entry; }
const char16_t* SleName(const SleEntry* e) { return e && e->name.Count() ? e->name.Data() : u""; }
[[gnu::noinline]] void SleGrowKnown(FrameId frame) {
    g_sleById.resize(std::max<size_t>(frame + 1, 2 * g_sleById.size()));
}
// Kept again whenever the entry's name changes.
void SleSetOf(FrameId frame, const SleEntry* e) {
    if (!SleKnownHas(frame)) [[unlikely]] SleGrowKnown(frame);
    uint64_t head = 0;
    const char16_t* name = SleName(e);
    bool ended = false;
    for (uint32_t i = 0; i < 4; ++i) {
        ended = ended || !name[i];
        head = head << 16 | (ended ? 0u : uint32_t(name[i]));
    }
    g_sleById[frame] = {e, head, e ? SkListItem{e->skill, e->flags} : SkListItem{0, 0}};
}

// An entry let go is made as new but for its name's room.
void SleGiveBack(SleEntry* e) {
    TArray<char16_t> name = std::move(e->name);
    name.Truncate(0);
    *e = SleEntry{};
    e->name = std::move(name);
    TGmSkSpares<SleEntry>::Get().Give(e);
}

const SkillRow& SleRow(const SleEntry& e) { return *ConstGetSkill(e.skill); }

uint32_t SleUnavailable(const SleEntry& e) { return GmSkGame().isAllowedHere(e.skill) ? 0 : 1; }

// The icon is new: it starts neither veiled nor dimmed, so it is told only what differs.
void SleApplyNewIcon(const SleEntry& e, FrameId icon) {
    if (SleUnavailable(e)) FrameSendMsg(icon, GmSkImageMsgUnavailable, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    if (e.flags & 0x1) FrameSendMsg(icon, GmSkImageMsgDimmed, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    FrameSendMsg(icon, GmSkImageMsgSkill, reinterpret_cast<void*>(uintptr_t{e.skill}), nullptr);
}

void SleInstallTip(const SleEntry& e) {
    const FrameProc tip = GmSkGame().tipProc;
    if (!tip) return;
    uint32_t words[5] = {e.skill, 0, 0, e.owner, 0};
    if (!e.owner) words[2] = 1;
    FrameSetTip(e.frame, 0, tip, words, sizeof words);
}

void SlePlaceTip(SleEntry& e) {
    const float offset[2] = {0, 0};
    e.tipFixed = e.viewMode != 2;
    if (e.tipFixed) {
        FrameSetTipPlacement(e.frame, 12, 3, offset);
        return;
    }
    float r[4], centre[2], root[2], sw = 0, sh = 0;
    FrameGetClientRect(r, e.frame);
    centre[0] = (r[0] + r[2]) / 2, centre[1] = (r[1] + r[3]) / 2;
    FrameMapPoint(root, e.frame, centre, 0);
    FrGetScreenSize(&sw, &sh);
    if (root[0] > sw / 2)
        FrameSetTipPlacement(e.frame, 3, 12, offset);
    else
        FrameSetTipPlacement(e.frame, 5, 10, offset);
}

uint32_t SleTag(const SleEntry& e) { return GmSkTagText(e.flags); }

// The name's reference is encoded into one array kept for every entry (the decode copies
// it at once): a list filled with a thousand skills would take a text buffer for each
// until the frame ends.
void SleDecodeName(const SleEntry& e) {
    static TArray<char16_t> reference;
    FrameDecodeText(e.frame, TextEncodeStringTo(&reference, SleRow(e).name), 0);
}

void SleRefreshName(const SleEntry& e) {
    const FrameId text = FrameGetChild(e.frame, GmSkEntryChildName);
    if (!text) return;
    TArray<char16_t> literal;
    GmSkCopyText(&literal, e.name.Count() ? e.name.Data() : u"");
    const uint32_t tag = SleTag(e);
    if (tag && !(e.flags & 0x1)) {
        // The decoded name goes in as a literal so that markup in it stays text.
        TArray<char16_t> shown;
        TextEncodeStringArgsTo(&shown, 31485, TextParamStr1, literal.Data(), TextParamSeg1, TextEncodeString(tag));
        CtlTextSetText(text, shown.Data());
    } else {
        CtlTextSetTextMsg71(text, literal.Data());
    }
}

void SleBuildRow(SleEntry& e) {
    FrameSetChildOrder(FrameCreate(e.frame, 0, GmSkEntryChildSelection, &GmCtlSelectionProc, nullptr, nullptr), -1);
    const FrameId name = FrameCreate(e.frame, 0x20100, GmSkEntryChildName, &CtlTextProc, nullptr, nullptr);
    FrameSetFont(name, 0);
    if (SleRow(e).flags & 0x4) FrameSendMsg(name, CtlMsgTextSetColour, const_cast<uint32_t*>(&kSleNameColourFlagged), nullptr);
    if (const uint32_t tag = SleTag(e); tag && (e.flags & 0x1)) {
        const FrameId t = FrameCreate(e.frame, 0x22100, GmSkEntryChildTag, &CtlTextProc, nullptr, nullptr);
        FrameSetFont(t, 2);
        CtlTextSetText(t, TextEncodeString(tag));
    } else {
        uint32_t kinds[4];
        GmSkCardStatKinds(SleRow(e), kinds);
        for (uint32_t i = 0; i < 4; ++i) {
            if (kinds[i] == GmSkStatNone) continue;
            GmSkStatParam param{e.skill, kinds[i]};
            FrameSetMouseFlags(FrameCreate(e.frame, 0x100, 2 + i, &GmCtlSkStatProc, &param, nullptr), 0, ~0u);
        }
    }
    SleRefreshName(e);
}

void SleSetViewMode(SleEntry& e, uint32_t mode) {
    ED_ASSERT_MSG(mode < 3, "GmCtlSkListEntry: view mode above 2");
    if (mode == e.viewMode) return;
    const bool built = e.viewMode < 3;  // the entry is not being made
    e.viewMode = mode;
    if (built) FrameDestroyChildren(e.frame);
    const FrameId icon = FrameCreate(e.frame, 0, GmSkEntryChildIcon, &GmCtlSkImageProc, nullptr, nullptr);
    FrameSetMouseFlags(icon, 0, ~0u);
    if (mode == 2) SleBuildRow(e);
    SleApplyNewIcon(e, icon);
    SlePlaceTip(e);
    // A new entry's list follows it already (it is made through the list, which lays it
    // out): only a change of view asks the parents to follow the new size.
    if (built) FrameUpdatePosition(e.frame);
    FrameInvalidatePosition(e.frame);
}

[[gnu::noinline]] void SleLayout(const SleEntry& e, float w, float h) {
    const FrameId icon = FrameGetChild(e.frame, GmSkEntryChildIcon);
    if (e.viewMode != 2) {
        if (icon) FrameSetRect(icon, 0, 0, w, h);
        return;
    }
    if (const FrameId sel = FrameGetChild(e.frame, GmSkEntryChildSelection)) FrameSetRect(sel, 0, 0, w, h);
    if (icon) FrameSetRect(icon, 0, 0, h, h);
    // Stat lines from the right edge, the tag in their place, the name between.
    float right = w;
    for (uint32_t id = 5; id >= 2; --id)
        if (const FrameId stat = FrameGetChild(e.frame, id)) {
            right -= kSleStatWidth;
            FrameSetRect(stat, std::max(0.0f, right), 0, kSleStatWidth, h);
        }
    if (const FrameId tag = FrameGetChild(e.frame, GmSkEntryChildTag)) {
        float size[2] = {0, 0};
        FrameMeasure(size, tag, w, h);
        right -= size[0];
        FrameSetRect(tag, std::max(0.0f, right), 0, size[0], h);
    }
    if (const FrameId name = FrameGetChild(e.frame, GmSkEntryChildName))
        FrameSetRect(name, h + kSleGap, 0, std::max(0.0f, right - h - 2 * kSleGap), h);
}

void SleButtonDown(SleEntry& e, const FrMouseMsg& m) {
    if (m.button != 0) return;
    const FrameId frame = e.frame;
    FrameNotifyParent(frame, CtlItemAskSelect, nullptr, nullptr);
    if (!FrameIsValid(frame)) return;
    GmSkBeginSkillDrag(frame, m.button, e.skill, e.owner, GmSkEntryCodeMayDrag, GmSkEntryCodeDragSize,
                       e.flags & 0x1, SleUnavailable(e));
}

void SleSendToIconOrRow(const SleEntry& e, uint32_t iconMsg, uint32_t rowMsg, uint32_t flag) {
    void* word = reinterpret_cast<void*>(uintptr_t{flag});
    if (e.viewMode == 2)
        FrameSendMsg(FrameGetChild(e.frame, GmSkEntryChildSelection), rowMsg, word, nullptr);
    else if (e.viewMode < 2)
        FrameSendMsg(FrameGetChild(e.frame, GmSkEntryChildIcon), iconMsg, word, nullptr);
}

// An entry shown as an icon keeps its tip's placement wherever it goes, so a move places
// it again (which shows the tip anew) only while the entry owns the tip. A row's placement
// follows where the row is.
[[gnu::noinline]] void SleMoved(SleEntry& e) {
    if (!e.tipFixed || FrTipGetOwner() == e.frame) SlePlaceTip(e);
}

[[gnu::noinline]] void SleTextDecoded(SleEntry& e, const FrameTextDecoded* d) {
    if (!d) return;
    // The name it shows already (most often none, the answer of a failed decode) is not
    // kept again.
    if (std::u16string_view(SleName(&e)) != std::u16string_view(d->text ? d->text : u"")) {
        GmSkCopyText(&e.name, d->text);
        SleSetOf(e.frame, &e);
    }
    if (e.viewMode == 2) SleRefreshName(e);
    // A name known while the entry is being made needs no re-sort: its list places the
    // new item by it as soon as it is made.
    if (d->cookie == 0 && e.created) FrameNotifyParent(e.frame, GmSkEntryCodeResort, nullptr, nullptr);
}

// Apart from the procedure, so that the messages it ignores pay nothing of its frame.
[[gnu::noinline]] uint32_t SleProc(const FrameMsg* msg, void* arg, void* out);

}  // namespace

void GmSkEntrySize(uint32_t viewMode, float offeredWidth, float out[2]) {
    switch (viewMode) {
        case 0: out[0] = out[1] = 84; break;
        case 1: out[0] = out[1] = 44; break;
        case 2: out[0] = offeredWidth, out[1] = kSleRowHeight; break;
        default: out[0] = out[1] = 0; break;
    }
}

SkListItem GmSkEntryItemOf(FrameId entry) { return SleKnownOf(entry).item; }

const char16_t* GmSkEntryNameOf(FrameId entry) { return SleName(SleOf(entry)); }

int GmSkEntryCompareNames(FrameId a, FrameId b) {
    const SleKnown &ka = SleKnownOf(a), &kb = SleKnownOf(b);
    if (ka.head != kb.head) return ka.head < kb.head ? -1 : 1;
    // Alike so far: both ended within the four, or both go on past them.
    if (!(ka.head & 0xFFFF)) return 0;
    return GmSkListCompareText(SleName(ka.entry) + 4, SleName(kb.entry) + 4);
}

uint32_t GmCtlSkListEntryProc(const FrameMsg* msg, void* arg, void* out) {
    // An entry hears about ten messages in its life and acts on some: the commonest of
    // the others end here, and those it hears once each while it is made and placed go
    // straight to their work, past the large body's frame.
    switch (msg->msg) {
        case FrameMsgClassQuery:
        case FrameMsgMargins:
        case FrameMsgNotifyParent:
        case FrameMsgNotifySelf: return 0;
        case FrameMsgCreated:
            if (auto* e = GmSkSelf<SleEntry>(msg)) e->created = true;
            return 0;
        case FrameMsgMoved:
            if (auto* e = GmSkSelf<SleEntry>(msg)) SleMoved(*e);
            return 0;
        case FrameMsgSized:
            if (auto* e = GmSkSelf<SleEntry>(msg)) {
                const auto& s = *static_cast<const FrameSizedMsg*>(arg);
                SleLayout(*e, s.width, s.height);
            }
            return 0;
        case FrameMsgTextDecoded:
            if (auto* e = GmSkSelf<SleEntry>(msg)) SleTextDecoded(*e, static_cast<const FrameTextDecoded*>(arg));
            return 0;
        case FrameMsgMeasure:
            if (auto* e = GmSkSelf<SleEntry>(msg)) {
                const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
                GmSkEntrySize(e->viewMode, m.width, m.desired);
                return 1;
            }
            return 0;
        default: return SleProc(msg, arg, out);
    }
}

namespace {

uint32_t SleProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgAttach) {
        const auto* init = arg ? *static_cast<const GmSkEntryInit* const*>(arg) : nullptr;
        ED_ASSERT_MSG(init && init->item.skill && init->item.skill < ConstSkillCount, "GmCtlSkListEntry: no skill");
        auto* e = GmSkKeep(msg, TGmSkSpares<SleEntry>::Get().Take());
        e->frame = msg->frame, e->skill = init->item.skill, e->flags = init->item.flags, e->owner = init->owner;
        SleSetOf(msg->frame, e);
        SleDecodeName(*e);
        SleInstallTip(*e);
        FrameRegisterNotify(e->frame, FrNotifyLanguage);
        SleSetViewMode(*e, init->viewMode);
        return 0;
    }
    auto* e = GmSkSelf<SleEntry>(msg);
    if (msg->msg == FrameMsgDetach) {
        if (e) {
            SleSetOf(msg->frame, nullptr);
            SleGiveBack(e);
            *msg->param = nullptr;
        }
        return 0;
    }
    if (!e) return 0;
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case GmSkEntryMsgDeselect: SleSendToIconOrRow(*e, GmSkImageMsgSelected, GmSelectionMsgHighlight, 0); break;
        case GmSkEntryMsgSelect:
            if (!(msg->style & GmSkListStyleNoCard)) SleSendToIconOrRow(*e, GmSkImageMsgSelected, GmSelectionMsgHighlight, 1);
            break;
        case GmSkEntryMsgName: {
            GmSkCopyText(static_cast<TArray<char16_t>*>(out), e->name.Count() ? e->name.Data() : u"");
            break;
        }
        case GmSkEntryMsgItem: *static_cast<SkListItem*>(out) = {e->skill, e->flags}; break;
        case GmSkEntryMsgOwner:
            e->owner = word;
            SleInstallTip(*e);
            break;
        case GmSkEntryMsgViewMode: SleSetViewMode(*e, word); break;
        case FrameMsgHover:
            if (arg) SleSendToIconOrRow(*e, GmSkImageMsgHover, GmSelectionMsgStatus, *static_cast<const uint32_t*>(arg));
            break;
        case FrNotifyLanguage: SleDecodeName(*e); break;
        case FrameMsgButtonDown:
            if (arg) SleButtonDown(*e, *static_cast<const FrMouseMsg*>(arg));
            break;
        case FrameMsgDragEnded: FrCursorFrameClose(); break;
        default: break;
    }
    return 0;
}

}  // namespace
