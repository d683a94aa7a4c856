#include "ui/options/optkey.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "client/pref/pref.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctlview/ctlview.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"
#include "text/text/text.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictledit.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlpanel.h"
#include "ui/options/optlayout.h"
#include "frame/rect/frrect.h"

namespace {

constexpr uint32_t kKeyEscape = 9, kKeyBackspace = 18, kKeyReturn = 20, kKeyTab = 22;
constexpr uint32_t kKeyF1 = 32, kKeyF12 = 43;
constexpr uint32_t kTextHeader = 38703, kTextIntro = 167, kTextNow = 168, kTextBound = 169;
constexpr uint32_t kTextBind = 20, kTextUnbind = 21, kTextDefault = 41930, kTextUndo = 41982;
constexpr uint32_t kTextNoKey = 1, kTextDoes = 164, kTextUnboundKey = 165;
constexpr uint32_t kHeaderFont = 8;

constexpr OptRow kRows[] = {{OptRowWide, 0}, {OptRowWide, 1}, {OptRowWide, 3}, {OptRowWide, 8},
                            {6, 7},          {OptRowWide, 4}, {9, 10},        {11, 12}};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];
// The two lists share what the rows leave, the actions' list the larger part.
constexpr float kLabelWidth = 162, kListShare = 0.6f;

OptKeyModel g_model;
uint32_t g_pages = 0;
int32_t g_selectedKey = OptKeyNone;

void Store(const OptKeyModel& m) { PrefReplaceKeyMap(ConstKeyCount, m.map); }

bool IsAction(uint32_t word) { return word >= ConstActionFirst && word <= ConstActionLast; }

}  // namespace

void OptKeyModel::Open() {
    std::memcpy(map, PrefGetKeyMap(), sizeof map);
    std::memcpy(snapshot, map, sizeof map);
    captured = OptKeyNone;
    action = ConstActionFirst;
}

std::vector<uint32_t> OptKeyModel::KeysOf(uint32_t a) const {
    std::vector<uint32_t> keys;
    for (uint32_t k = 0; k < ConstKeyCount; ++k)
        if (map[k] == a) keys.push_back(k);
    return keys;
}

bool OptKeyModel::CanBind() const {
    return captured != OptKeyNone && uint32_t(captured) != OptKeyIgnored && map[captured] != action;
}

void OptKeyModel::Bind() {
    ED_ASSERT_MSG(captured >= 0 && uint32_t(captured) < ConstKeyCount, "DlgKey: bind without a captured key");
    map[captured] = action;
    captured = OptKeyNone;
    Store(*this);
}

void OptKeyModel::Unbind(uint32_t key) {
    ED_ASSERT_MSG(key < ConstKeyCount, "DlgKey: unbind of a key outside the map");
    map[key] = key;
    Store(*this);
}

void OptKeyModel::Default() {
    std::memcpy(map, ConstGetDefaultKeyMap(), sizeof map);
    Store(*this);
}

void OptKeyModel::Undo() {
    std::memcpy(map, snapshot, sizeof map);
    Store(*this);
}

bool OptKeyModel::DefaultEnabled() const { return std::memcmp(map, ConstGetDefaultKeyMap(), sizeof map) != 0; }
bool OptKeyModel::UndoEnabled() const { return std::memcmp(map, snapshot, sizeof map) != 0; }

OptKeyFieldAct OptKeyFieldKeyDown(bool showsKey, uint32_t key) {
    if (key == OptKeyIgnored) return OptKeyFieldAct::Ignore;
    if (key == kKeyEscape || key == kKeyReturn || key == kKeyTab)
        return showsKey ? OptKeyFieldAct::Pass : OptKeyFieldAct::Capture;
    if (key == kKeyBackspace) return showsKey ? OptKeyFieldAct::Clear : OptKeyFieldAct::Capture;
    return OptKeyFieldAct::Capture;
}

OptKeyModel* OptKeyGetModel() { return g_pages ? &g_model : nullptr; }

// ---- the capture field: its slot word says whether it shows a key ----

uint32_t OptKeyFieldProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    auto shows = [&] { return msg->param && *msg->param != nullptr; };
    auto setShows = [&](bool on) {
        if (msg->param) *msg->param = on ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr;
    };
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlEditSkin;
            return 0;
        case FrameMsgChar:
            return 0;  // typed characters never enter the field
        case FrameMsgKeyDown: {
            const uint32_t key = static_cast<const FrKeyMsg*>(arg)->code;
            switch (OptKeyFieldKeyDown(shows(), key)) {
                case OptKeyFieldAct::Ignore: return 0;
                case OptKeyFieldAct::Pass: return FrameCallBase(msg, arg, out);
                case OptKeyFieldAct::Clear:
                    setShows(false);
                    CtlEditSetText(frame, u"");
                    FrameNotifyParent(frame, OptKeyNotifyCaptured, reinterpret_cast<void*>(intptr_t{-1}), nullptr);
                    return 0;
                case OptKeyFieldAct::Capture:
                    if (key >= ConstKeyCount) return 0;
                    setShows(true);
                    FrameDecodeText(frame, ConstGetKeyName(key), key);
                    FrameNotifyParent(frame, OptKeyNotifyCaptured, reinterpret_cast<void*>(intptr_t{key}), nullptr);
                    return 0;
            }
            return 0;
        }
        case FrameMsgFocus: {
            const bool gained = arg && *static_cast<const uint32_t*>(arg);
            if (gained) {
                FrameRegisterKey(frame, kKeyEscape, FrKeyPreferred);
                for (uint32_t k = kKeyF1; k <= kKeyF12; ++k) FrameRegisterKey(frame, k, FrKeyAnyModifiers);
            } else {
                FrameUnregisterKey(frame, kKeyEscape, FrKeyPreferred);
                for (uint32_t k = kKeyF1; k <= kKeyF12; ++k) FrameUnregisterKey(frame, k, FrKeyAnyModifiers);
            }
            return FrameCallBase(msg, arg, out);
        }
        case FrameMsgTextDecoded:
            CtlEditSetText(frame, static_cast<const FrameTextDecoded*>(arg)->text);
            return 0;
        case FrameMsgDetach:
            setShows(false);
            return FrameCallBase(msg, arg, out);
        default:
            return FrameCallBase(msg, arg, out);
    }
}

// ---- the page ----

namespace {

FrameId Child(FrameId page, uint32_t id) { return FrameGetChild(page, id); }

FrameId Text(FrameId page, uint32_t id, uint32_t style, const char16_t* encoded) {
    return FrameCreate(page, style, id, &CtlTextProc, const_cast<char16_t*>(encoded), nullptr);
}

FrameId Button(FrameId page, uint32_t id, uint32_t style, uint32_t text) {
    return FrameCreate(page, style, id, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(text)), nullptr);
}

FrameId ListOf(FrameId view) {
    FrameId list = 0;
    FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &list);
    return list;
}

void RefreshCapture(FrameId page, bool afterChange) {
    const OptKeyModel& m = g_model;
    FrameEnable(Child(page, OptKeyChildBind), m.CanBind());
    const char16_t* now;
    if (m.captured == OptKeyNone) {
        now = TextEncodeString(kTextNoKey);
    } else {
        const uint32_t word = m.map[m.captured];
        const char16_t* what = IsAction(word) ? ConstGetKeyName(word) : TextEncodeString(kTextUnboundKey);
        now = TextEncodeStringArgs(kTextDoes, TextParamSeg1, what);
    }
    CtlTextSetText(Child(page, OptKeyChildCaptureText), now);
    if (afterChange) {
        FrameEnable(Child(page, OptKeyChildDefault), m.DefaultEnabled());
        FrameEnable(Child(page, OptKeyChildUndo), m.UndoEnabled());
    }
}

void FillBound(FrameId page) {
    const FrameId list = ListOf(Child(page, OptKeyChildBound));
    FrameDestroyChildren(list);
    for (uint32_t k : g_model.KeysOf(g_model.action))
        CtlFrameListAdd(list, 0, k, &UiCtlTextSel, const_cast<char16_t*>(ConstGetKeyName(k)));
    g_selectedKey = OptKeyNone;
    FrameEnable(Child(page, OptKeyChildUnbind), 0);
}

void SelectAction(FrameId page, uint32_t action) {
    g_model.action = action;
    CtlTextSetText(Child(page, OptKeyChildDescription), ConstGetActionDescription(action));
    FillBound(page);
    RefreshCapture(page, false);
}

// The field clears itself on Backspace while it shows a key, and tells the page.
void ClearField(FrameId page) {
    FrKeyMsg backspace{kKeyBackspace, 0, 0};
    FrameSendMsg(Child(page, OptKeyChildField), FrameMsgKeyDown, &backspace, nullptr);
}

void Build(FrameId page) {
    ED_ASSERT_MSG(g_pages == 0, "DlgKey: a second key-binding page");
    ++g_pages;
    g_model.Open();
    FrameSetFont(Text(page, 0, 0, TextEncodeString(kTextHeader)), kHeaderFont);
    Text(page, 1, 0, TextEncodeString(kTextIntro));
    for (uint32_t id : {uint32_t(OptKeyChildActions), uint32_t(OptKeyChildBound)}) {
        const FrameId view = FrameCreate(page, 0x8000, id, &UiCtlScrollView, nullptr, nullptr);
        FrameAddHandler(view, &UiCtlPanelBack, 0);
        FrameChildSpec content{0, 0, &CtlFrameListSelectableProc, nullptr};
        FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
    }
    const FrameId actions = ListOf(Child(page, OptKeyChildActions));
    for (uint32_t a = ConstActionFirst; a <= ConstActionLast; ++a)
        CtlFrameListAdd(actions, 4096, a, &UiCtlTextSel, const_cast<char16_t*>(ConstGetKeyName(a)));
    Text(page, OptKeyChildDescription, 65792, nullptr);
    FrameCreate(page, 0, OptKeyChildField, &OptKeyFieldProc, nullptr, nullptr);
    Text(page, 6, 0, TextEncodeString(kTextNow));
    Text(page, OptKeyChildCaptureText, 65792, nullptr);
    Text(page, 4, 0, TextEncodeString(kTextBound));
    Button(page, OptKeyChildBind, 561410, kTextBind);
    Button(page, OptKeyChildUnbind, 557314, kTextUnbind);
    Button(page, OptKeyChildDefault, 0x88100, kTextDefault);
    Button(page, OptKeyChildUndo, 0x88100, kTextUndo);
    FrameEnable(Child(page, OptKeyChildUndo), 0);
    FrameEnable(Child(page, OptKeyChildDefault), g_model.DefaultEnabled());
    SelectAction(page, ConstActionFirst);
}

void OnNotify(FrameId page, const FrameNotifyRecord& n) {
    const auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(n.arg));
    switch (n.childId) {
        case OptKeyChildActions:
            if (n.code == CtlListNotifySelected && IsAction(uint32_t(value))) SelectAction(page, uint32_t(value));
            return;
        case OptKeyChildBound:
            if (n.code == CtlListNotifySelected) g_selectedKey = value;
            if (n.code == CtlListNotifyUnselected) g_selectedKey = OptKeyNone;
            FrameEnable(Child(page, OptKeyChildUnbind), g_selectedKey != OptKeyNone);
            return;
        case OptKeyChildField:
            if (n.code != OptKeyNotifyCaptured) return;
            g_model.captured = value < 0 ? OptKeyNone : value;
            RefreshCapture(page, false);
            return;
        default:
            break;
    }
    if (n.code != CtlNotifyClick) return;
    switch (n.childId) {
        case OptKeyChildBind:
            if (!g_model.CanBind()) return;
            g_model.Bind();
            ClearField(page);
            FillBound(page);
            break;
        case OptKeyChildUnbind:
            if (g_selectedKey == OptKeyNone) return;
            g_model.Unbind(uint32_t(g_selectedKey));
            FillBound(page);
            break;
        case OptKeyChildDefault:
            g_model.Default();
            FillBound(page);
            break;
        case OptKeyChildUndo:
            g_model.Undo();
            FillBound(page);
            break;
        default:
            return;
    }
    RefreshCapture(page, true);
}

}  // namespace

uint32_t DlgKeyProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgAttach:
            Build(msg->frame);
            break;
        case FrameMsgDetach:
            ED_ASSERT_MSG(g_pages == 1, "DlgKey: page count out of step");
            --g_pages;
            break;
        case FrameMsgNotifyParent:
            OnNotify(msg->frame, *static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            const FrameId page = msg->frame;
            float upper[2], lower[2];
            OptMeasureRows(page, kRows, 3, s.width, upper);
            OptMeasureRows(page, kRows + 3, kRowCount - 3, s.width, lower);
            const float lists = std::max(s.height - upper[1] - lower[1], 0.0f);
            const float actions = lists * kListShare, top = s.height - upper[1];
            OptLayoutRows(page, kRows, 3, s.width, s.height, kLabelWidth, 0);
            FrameSetRect(FrameGetChild(page, OptKeyChildActions), 0, top - actions, s.width, actions);
            OptLayoutRows(page, kRows + 3, kRowCount - 3, s.width, top - actions, kLabelWidth, 0);
            FrameSetRect(FrameGetChild(page, OptKeyChildBound), 0, 0, s.width, lists - actions);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
