#include "frame/ctleditautocomplete/ctleditautocomplete.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/charclass/charclass.h"
#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/core/str.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctlview/ctlview.h"
#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

constexpr uint32_t kAcDown = 28, kAcUp = 31;
// Frame-list messages.
enum : uint32_t {
    kListAdd = CtlMsgListAdd,
    kListRemove = CtlMsgListRemove,
    kListFindEnabled = CtlMsgListFindEnabled,
    kListGetItem = CtlMsgListGetItem,
    kListOrder = CtlMsgListSetOrder,
    kListEnable = CtlMsgListEnable,
    kListClearSelection = CtlMsgListUnselect,
    kListGetSelection = CtlMsgListGetSelection,
    kListSelect = CtlMsgListSelect,
};

struct Entry {
    std::u16string text;
    uint32_t generation = 0;
    uint32_t id = 0;
    THashLink<Entry> link;
};

struct AutoComplete {
    AutoComplete() { entries.HashSetup(&Entry::link, 8); }
    ~AutoComplete() {
        for (Entry* e = entries.First(); e;) {
            Entry* next = entries.Next(e);
            entries.Remove(e);
            delete e;
            e = next;
        }
    }
    std::u16string last;
    THash<Entry> entries;
    uint32_t nextId = 1;
    uint32_t generation = 0;
};

uint32_t BlindHash(const std::u16string& s) { return StrHashI(s.c_str(), uint32_t(s.size())); }

bool SameBlind(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (CharToLowerAscii(a[i]) != CharToLowerAscii(b[i])) return false;
    return true;
}

bool StartsBlind(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && SameBlind(text.substr(0, prefix.size()), prefix);
}

Entry* Find(AutoComplete& ac, const std::u16string& text) {
    return ac.entries.FindIf(BlindHash(text), [&text](const Entry& e) { return SameBlind(e.text, text); });
}

CtlAcConfig Config(FrameId frame) {
    CtlAcConfig c{&CtlTextSelectableProc, &CtlViewProc, 0, 0, 0, 0, 100};
    FrameSendMsg(frame, CtlMsgAcConfig, nullptr, &c);
    return c;
}

std::u16string EditText(FrameId edit) {
    std::u16string text(size_t{CtlEditGetLength(edit)} + 1, u'\0');
    CtlEditGetText(edit, uint32_t(text.size()), text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

std::u16string ItemText(FrameId item) {
    TArray<char16_t> text;
    CtlTextSelectableGetText(item, &text);
    return text.Count() ? std::u16string(text.Data()) : std::u16string();
}

// The container (child 0) and the list inside it: the scroll view's content, or the
// container itself when it is the list.
FrameId Container(FrameId edit) { return FrameGetChild(edit, 0); }
FrameId AcList(FrameId edit) {
    const FrameId container = Container(edit);
    if (!container) return 0;
    const FrameId content = CtlViewGetContent(container);
    return content ? content : container;
}

// The view scrolls so that the item is visible; nothing when the container is no view.
void Reveal(FrameId edit, FrameId item) {
    const FrameId container = Container(edit), list = AcList(edit);
    if (!item || list == container) return;
    float r[4], l[4];
    FrameGetOuterRect(r, item);
    FrameGetOuterRect(l, list);
    const float rect[4] = {r[0] - l[0], r[1] - l[1], r[2] - l[0], r[3] - l[1]};
    CtlViewShowRect(container, rect);
}

FrameId AcItem(FrameId list, uint32_t id) {
    FrameId item = 0;
    FrameSendMsg(list, kListGetItem, reinterpret_cast<void*>(uintptr_t{id}), &item);
    return item;
}

void AddItem(FrameId list, const CtlAcConfig& c, const Entry& e) {
    FrameChildSpec spec{CtlAcItemStyle, e.id, c.item, nullptr};
    FrameId item = 0;
    FrameSendMsg(list, kListAdd, &spec, &item);
    if (!item) item = AcItem(list, e.id);
    // Suggestions come from outside: shown as they are, never decoded.
    if (item) FrameSendMsg(item, CtlMsgSelSetLiteral, const_cast<char16_t*>(e.text.c_str()), nullptr);
}

void EnableItem(FrameId list, uint32_t id, bool on) {
    uint32_t pair[2] = {id, on ? 1u : 0u};
    FrameSendMsg(list, kListEnable, pair, nullptr);
}

// Enables exactly the items whose text starts with the edit's text; items without text
// are left alone.
void Filter(FrameId list, AutoComplete& ac, const std::u16string& typed) {
    for (Entry* e = ac.entries.First(); e; e = ac.entries.Next(e)) {
        const FrameId item = AcItem(list, e->id);
        if (!item) continue;
        const std::u16string text = ItemText(item);
        if (text.empty()) continue;
        EnableItem(list, e->id, StartsBlind(text, typed));
    }
}

// {mode, child id, out item, out child id}: 0 next, 1 previous, 2 first, 3 last enabled.
FrameId FindEnabled(FrameId list, uint32_t mode, uint32_t id) {
    FrameId item = 0;
    CtlListFind query{mode, id, &item, nullptr};
    FrameSendMsg(list, kListFindEnabled, &query, nullptr);
    return item;
}

bool AcSelection(FrameId list, uint32_t* id) {
    uint32_t answer[2] = {0, 0};
    FrameSendMsg(list, kListGetSelection, nullptr, answer);
    *id = answer[1];
    return answer[0] != 0;
}

void Place(FrameId edit) {
    const FrameId list = Container(edit);
    if (!list) return;
    const CtlAcConfig c = Config(edit);
    float outer[4], client[4], margins[4];
    FrameGetOuterRect(outer, edit);
    FrameGetClientRect(client, edit);
    FrameGetMargins(margins, edit);
    const float width = std::max(0.0f, (outer[2] - outer[0]) - c.xOffset + c.extraWidth);
    float size[2];
    FrameMeasure(size, list, width, c.height);
    // Positions are in the edit's client space: its outer edges lie a margin outside.
    const float x = (outer[0] - client[0]) + c.xOffset;
    const float below = (outer[1] - client[1]) + c.shiftBelow - size[1];
    const float above = (outer[3] - client[1]) + c.gapAbove;
    const bool offScreen = client[1] + below < 0;
    FrameSetRect(list, x, offScreen ? above : below, width, size[1]);
}

// The frame list's order procedure: non-zero when a stands after b.
uint32_t Greater(FrameId a, FrameId b) { return CtlTextSelectableGreater(a, b) ? 1 : 0; }

void Open(FrameId edit, AutoComplete& ac) {
    ED_ASSERT(!Container(edit));
    const CtlAcConfig c = Config(edit);
    if (!c.container || !FrameIsValid(edit)) return;
    // The default container, the scroll view, makes a selectable frame list its content.
    FrameChildSpec content{0, 0, &CtlFrameListSelectableProc, nullptr};
    const FrameId container = FrameCreate(edit, CtlAcListStyle, 0, c.container, &content, nullptr);
    if (!container) return;
    FrameSetSiblingPos(container, 1, 0);
    const FrameId list = AcList(edit);
    for (Entry* e = ac.entries.First(); e; e = ac.entries.Next(e)) AddItem(list, c, *e);
    CtlFrameListOrderProc order = &Greater;
    FrameSendMsg(list, kListOrder, reinterpret_cast<void*>(order), nullptr);
    Place(edit);
}

void SetEditText(FrameId edit, const std::u16string& text, uint32_t caret, uint32_t anchor) {
    CtlEditSetText(edit, text.c_str());
    const uint32_t length = CtlEditGetLength(edit);
    CtlEditSetSelection(edit, std::min(caret, length), std::min(anchor, length));
}

void TextChanged(FrameId edit, uint32_t style, AutoComplete& ac) {
    const std::u16string typed = EditText(edit);
    if (typed.empty() && !(style & CtlAcStyleOpenOnFocus)) {
        if (const FrameId container = Container(edit)) FrameDestroy(container);
        ac.last = typed;
        return;
    }
    if (FrameHasFocus(edit)) {
        if (const FrameId list = AcList(edit)) Filter(list, ac, typed);
        else Open(edit, ac);
        if (const FrameId list = AcList(edit)) Filter(list, ac, typed);
    }
    const FrameId list = AcList(edit);
    if (list && FrameIsValid(edit)) {
        if (typed.size() > ac.last.size()) {
            const FrameId first = FindEnabled(list, 2, 0);
            if (first) {
                const std::u16string text = ItemText(first);
                if (text.size() >= typed.size())
                    SetEditText(edit, text, uint32_t(text.size()), uint32_t(typed.size()));
            }
        } else {
            FrameSendMsg(list, kListClearSelection, nullptr, nullptr);
        }
    }
    ac.last = typed;
}

void Walk(FrameId edit, AutoComplete& ac, bool down) {
    const FrameId list = AcList(edit);
    if (!list) return;
    uint32_t id = 0;
    FrameId taken;
    if (AcSelection(list, &id)) {
        taken = FindEnabled(list, down ? 0 : 1, id);
        if (!taken) {
            FrameSendMsg(list, kListClearSelection, nullptr, nullptr);
            SetEditText(edit, ac.last, uint32_t(ac.last.size()), uint32_t(ac.last.size()));
            return;
        }
    } else {
        taken = FindEnabled(list, down ? 2 : 3, 0);
        if (!taken) return;
    }
    FrameSendMsg(list, kListSelect, reinterpret_cast<void*>(uintptr_t{FrameGetChildId(taken)}), nullptr);
    const std::u16string text = ItemText(taken);
    SetEditText(edit, text, uint32_t(text.size()), uint32_t(text.size()));
    Reveal(edit, taken);
}

void NewSet(FrameId edit, AutoComplete& ac, const CtlAcSuggestions& set) {
    const uint32_t generation = ~ac.generation;
    const FrameId list = AcList(edit);
    const CtlAcConfig c = list ? Config(edit) : CtlAcConfig{};
    const char16_t* p = set.strings;
    const char16_t* end = set.strings ? set.strings + set.count : nullptr;
    while (p && p < end) {
        const char16_t* stop = std::find(p, end, u'\0');
        const std::u16string text(p, stop);
        p = stop + 1;
        if (text.empty()) continue;
        if (Entry* known = Find(ac, text)) {
            known->generation = generation;
            continue;
        }
        auto* entry = new Entry;
        entry->text = text;
        entry->generation = generation;
        entry->id = ac.nextId++;
        ac.entries.Add(entry, BlindHash(text));
        if (!list) continue;
        AddItem(list, c, *entry);
        // A literal text brings no decode notification: the item is judged at once.
        EnableItem(list, entry->id, StartsBlind(text, EditText(edit)));
    }
    for (Entry* e = ac.entries.First(); e;) {
        Entry* next = ac.entries.Next(e);
        if (e->generation != generation) {
            if (list && AcItem(list, e->id)) FrameSendMsg(list, kListRemove, reinterpret_cast<void*>(uintptr_t{e->id}), nullptr);
            ac.entries.Remove(e);
            delete e;
        }
        e = next;
    }
    ac.generation = generation;
}

void ListNotify(FrameId edit, const FrameNotifyRecord& n) {
    if (n.childId != 0 || n.code != 6 || !n.arg) return;
    const auto& item = *static_cast<const FrameNotifyRecord*>(n.arg);
    if (item.code == CtlNotifySelActivate) {
        const std::u16string text = ItemText(item.frame);
        SetEditText(edit, text, uint32_t(text.size()), 0);
        if (const FrameId container = Container(edit)) FrameDestroy(container);
    } else if (item.code == CtlNotifySelDecoded && reinterpret_cast<uintptr_t>(item.arg) == 0) {
        const FrameId list = AcList(edit);
        if (!list) return;
        const std::u16string text = ItemText(item.frame);
        EnableItem(list, item.childId, StartsBlind(text, EditText(edit)));
        FrameSendMsg(list, 75, reinterpret_cast<void*>(uintptr_t{item.childId}), nullptr);
    }
}

}  // namespace

uint32_t CtlEditAutoCompleteProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditProc;
            return 0;
        case FrameMsgAttach:
            ED_ASSERT(msg->param && !*msg->param);
            *msg->param = new AutoComplete;
            return 0;
        case FrameMsgDetach:
            delete CtlTakeObject<AutoComplete>(msg);
            return 0;
        default:
            break;
    }
    AutoComplete* ac = CtlObject<AutoComplete>(msg);
    if (!ac) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgKeyDown: {
            const auto* key = static_cast<const FrKeyMsg*>(arg);
            if (key->code == kAcDown || key->code == kAcUp) {
                Walk(frame, *ac, key->code == kAcDown);
                return 1;
            }
            break;
        }
        case FrameMsgFocus: {
            const uint32_t gained = *static_cast<const uint32_t*>(arg);
            const uint32_t result = FrameCallBase(msg, arg, out);
            if (!FrameIsValid(frame)) return result;
            if (!gained) {
                if (const FrameId container = Container(frame)) FrameDestroy(container);
            } else if ((msg->style & CtlAcStyleOpenOnFocus) && !Container(frame)) {
                Open(frame, *ac);
                if (const FrameId list = AcList(frame)) Filter(list, *ac, EditText(frame));
            }
            return result;
        }
        case FrameMsgNotifyParent:
            ListNotify(frame, *static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case FrameMsgNotifySelf: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            if (n->code == CtlNotifyEditChanged) {
                TextChanged(frame, msg->style, *ac);
                if (!FrameIsValid(frame)) return 0;
            }
            // The notification still reaches the parent.
            break;
        }
        case FrameMsgSized: {
            const uint32_t result = FrameCallBase(msg, arg, out);
            if (FrameIsValid(frame)) Place(frame);
            return result;
        }
        case CtlMsgAcSetSuggestions:
            ED_ASSERT(arg);
            NewSet(frame, *ac, *static_cast<const CtlAcSuggestions*>(arg));
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlEditAutoCompleteSet(FrameId edit, const char16_t* strings, uint32_t count) {
    CtlAcSuggestions set{strings, count};
    FrameSendMsg(edit, CtlMsgAcSetSuggestions, &set, nullptr);
}
