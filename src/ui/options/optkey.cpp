/*
 * Rebinds keys through a map indexed by key, whose entries name the action a key performs. Notices
 * from the page's children arrive in KeyOnNotify, which changes the one shared model, g_keyModel,
 * and then refreshes what depends on it: the list of bound keys, the sentence about the captured
 * key and the state of the buttons. The capture field remembers only whether it shows a key and
 * reports captures and clearings to the page. The model is loaded when the page attaches and can
 * be reached from outside until it detaches.
 */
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
#include "frame/ctltextselectable/ctltextselectable.h"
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

constexpr uint32_t kKeyKeyEscape = 9, kKeyKeyBackspace = 18, kKeyKeyReturn = 20, kKeyKeyTab = 22;
constexpr uint32_t kKeyKeyF1 = 32, kKeyKeyF12 = 43;
constexpr uint32_t kKeyTextHeader = 38703, kKeyTextIntro = 167, kKeyTextNow = 168, kKeyTextBound = 169;
constexpr uint32_t kKeyTextBind = 20, kKeyTextUnbind = 21, kKeyTextDefault = 41930, kKeyTextUndo = 41982;
constexpr uint32_t kKeyTextNoKey = 1, kKeyTextDoes = 164, kKeyTextUnboundKey = 165;
constexpr uint32_t kKeyHeaderFont = 8;

// The first three rows stand above the actions list and the other five between the two lists.
// DlgKeyProc splits the table at index 3, so a row added to the upper part must move that split
// too.
constexpr OptRow kKeyRows[] = {{OptRowWide, 0}, {OptRowWide, 1}, {OptRowWide, 3}, {OptRowWide, 8},
                            {6, 7},          {OptRowWide, 4}, {9, 10},        {11, 12}};
constexpr uint32_t kKeyRowCount = sizeof kKeyRows / sizeof kKeyRows[0];
// The two lists share what the rows leave, the actions' list the larger part.
constexpr float kKeyLabelWidth = 162, kKeyListShare = 0.6f;

OptKeyModel g_keyModel;
uint32_t g_keyPages = 0;
// The key whose row is selected in the list of bound keys. It has to go back to OptKeyNone
// whenever that list is refilled, because Unbind uses it as a map index.
int32_t g_keySelectedKey = OptKeyNone;

void KeyStore(const OptKeyModel& m) { PrefReplaceKeyMap(ConstKeyCount, m.map); }

bool KeyIsAction(uint32_t word) { return word >= ConstActionFirst && word <= ConstActionLast; }

}  // namespace

// Snapshot and map start equal, so there is nothing to undo at first. The captured key and the
// chosen action are reset because the page's model is a global that outlives the page.
void OptKeyModel::Open() {
    std::memcpy(map, PrefGetKeyMap(), sizeof map);
    std::memcpy(snapshot, map, sizeof map);
    captured = OptKeyNone;
    action = ConstActionFirst;
}

// The map leads from key to action, so the reverse takes a full scan. Keys come out in ascending
// order, and an action may have several or none: if entries 40 and 57 hold the action, the result
// is {40, 57}.
std::vector<uint32_t> OptKeyModel::KeysOf(uint32_t a) const {
    std::vector<uint32_t> keys;
    for (uint32_t k = 0; k < ConstKeyCount; ++k)
        if (map[k] == a) keys.push_back(k);
    return keys;
}

// OptKeyNone must be ruled out first, since it is -1 and would index before the map. A key that
// already has the chosen action is refused, as binding it would change nothing.
bool OptKeyModel::CanBind() const {
    return captured != OptKeyNone && uint32_t(captured) != OptKeyIgnored && map[captured] != action;
}

void OptKeyModel::Bind() {
    ED_ASSERT_MSG(captured >= 0 && uint32_t(captured) < ConstKeyCount, "DlgKey: bind without a captured key");
    map[captured] = action;
    captured = OptKeyNone;
    KeyStore(*this);
}

// A key without an action holds its own number: unbinding key 40 writes map[40] = 40.
void OptKeyModel::Unbind(uint32_t key) {
    ED_ASSERT_MSG(key < ConstKeyCount, "DlgKey: unbind of a key outside the map");
    map[key] = key;
    KeyStore(*this);
}

void OptKeyModel::Default() {
    std::memcpy(map, ConstGetDefaultKeyMap(), sizeof map);
    KeyStore(*this);
}

// The snapshot itself is left alone, so this also reverses Default and can be repeated.
void OptKeyModel::Undo() {
    std::memcpy(map, snapshot, sizeof map);
    KeyStore(*this);
}

bool OptKeyModel::DefaultEnabled() const { return std::memcmp(map, ConstGetDefaultKeyMap(), sizeof map) != 0; }
bool OptKeyModel::UndoEnabled() const { return std::memcmp(map, snapshot, sizeof map) != 0; }

// Escape, Return and Tab serve two purposes. An empty field captures them, so they can be bound
// like other keys; once a key is shown they go on to the edit control's usual handling. Tab
// pressed twice in an empty field is therefore captured first and passed on second. Backspace is
// likewise captured by an empty field but clears a filled one.
OptKeyFieldAct OptKeyFieldKeyDown(bool showsKey, uint32_t key) {
    if (key == OptKeyIgnored) return OptKeyFieldAct::Ignore;
    if (key == kKeyKeyEscape || key == kKeyKeyReturn || key == kKeyKeyTab)
        return showsKey ? OptKeyFieldAct::Pass : OptKeyFieldAct::Capture;
    if (key == kKeyKeyBackspace) return showsKey ? OptKeyFieldAct::Clear : OptKeyFieldAct::Capture;
    return OptKeyFieldAct::Capture;
}

OptKeyModel* OptKeyGetModel() { return g_keyPages ? &g_keyModel : nullptr; }

// ---- the capture field: its slot word says whether it shows a key ----

uint32_t OptKeyFieldProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    // The slot holds a bare 1 or null, not an allocation, so there is nothing to free. A null
    // msg->param reads as an empty field.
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
                    // The page uses the captured number as a map index without checking its upper
                    // end, so codes past the map stop here.
                    if (key >= ConstKeyCount) return 0;
                    setShows(true);
                    // The name is put into the edit by the FrameMsgTextDecoded case, not here.
                    FrameDecodeText(frame, ConstGetKeyName(key), key);
                    FrameNotifyParent(frame, OptKeyNotifyCaptured, reinterpret_cast<void*>(intptr_t{key}), nullptr);
                    return 0;
            }
            return 0;
        }
        case FrameMsgFocus: {
            const bool gained = arg && *static_cast<const uint32_t*>(arg);
            // Escape and F1 to F12 are claimed only while the field has focus. Release mirrors
            // registration key for key and flag for flag, so change both branches together.
            if (gained) {
                FrameRegisterKey(frame, kKeyKeyEscape, FrKeyPreferred);
                for (uint32_t k = kKeyKeyF1; k <= kKeyKeyF12; ++k) FrameRegisterKey(frame, k, FrKeyAnyModifiers);
            } else {
                FrameUnregisterKey(frame, kKeyKeyEscape, FrKeyPreferred);
                for (uint32_t k = kKeyKeyF1; k <= kKeyKeyF12; ++k) FrameUnregisterKey(frame, k, FrKeyAnyModifiers);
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

FrameId KeyChild(FrameId page, uint32_t id) { return FrameGetChild(page, id); }

FrameId KeyText(FrameId page, uint32_t id, uint32_t style, const char16_t* encoded) {
    return FrameCreate(page, style, id, &CtlTextProc, const_cast<char16_t*>(encoded), nullptr);
}

FrameId KeyButton(FrameId page, uint32_t id, uint32_t style, uint32_t text) {
    return FrameCreate(page, style, id, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(text)), nullptr);
}

void KeySelectable(FrameId item) { FrameSendMsg(item, CtlMsgSelSetSelectable, reinterpret_cast<void*>(uintptr_t{1}), nullptr); }

FrameId KeyListOf(FrameId view) {
    FrameId list = 0;
    FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &list);
    return list;
}

// The sentence depends on the map as well as on the captured key. Callers pass afterChange as
// false when only the capture or the chosen action moved: the map is then unchanged, and so are
// the states of Default and Undo.
void KeyRefreshCapture(FrameId page, bool afterChange) {
    const OptKeyModel& m = g_keyModel;
    FrameEnable(KeyChild(page, OptKeyChildBind), m.CanBind());
    const char16_t* now;
    if (m.captured == OptKeyNone) {
        now = TextEncodeString(kKeyTextNoKey);
    } else {
        const uint32_t word = m.map[m.captured];
        const char16_t* what = KeyIsAction(word) ? ConstGetKeyName(word) : TextEncodeString(kKeyTextUnboundKey);
        now = TextEncodeStringArgs(kKeyTextDoes, TextParamSeg1, what);
    }
    CtlTextSetText(KeyChild(page, OptKeyChildCaptureText), now);
    if (afterChange) {
        FrameEnable(KeyChild(page, OptKeyChildDefault), m.DefaultEnabled());
        FrameEnable(KeyChild(page, OptKeyChildUndo), m.UndoEnabled());
    }
}

// Each row carries its key as the child id. Refilling destroys the old rows and the selection with
// them, so the selected key is forgotten and Unbind is disabled.
void KeyFillBound(FrameId page) {
    const FrameId list = KeyListOf(KeyChild(page, OptKeyChildBound));
    FrameDestroyChildren(list);
    for (uint32_t k : g_keyModel.KeysOf(g_keyModel.action)) KeySelectable(CtlFrameListAdd(list, 0, k, &UiCtlTextSel, const_cast<char16_t*>(ConstGetKeyName(k))));
    g_keySelectedKey = OptKeyNone;
    FrameEnable(KeyChild(page, OptKeyChildUnbind), 0);
}

void KeySelectAction(FrameId page, uint32_t action) {
    g_keyModel.action = action;
    CtlTextSetText(KeyChild(page, OptKeyChildDescription), ConstGetActionDescription(action));
    KeyFillBound(page);
    KeyRefreshCapture(page, false);
}

// The field clears itself on Backspace while it shows a key, and tells the page.
void KeyClearField(FrameId page) {
    // This needs a field that shows a key, because an empty one would capture Backspace instead.
    // The press goes through OptKeyFieldProc, whose notice carries -1 back to KeyOnNotify.
    FrKeyMsg backspace{kKeyKeyBackspace, 0, 0};
    FrameHandlerSend(KeyChild(page, OptKeyChildField), FrameMsgKeyDown, &backspace, nullptr);
}

void KeyBuild(FrameId page) {
    ED_ASSERT_MSG(g_keyPages == 0, "DlgKey: a second key-binding page");
    ++g_keyPages;
    g_keyModel.Open();
    FrameSetFont(KeyText(page, 0, 0, TextEncodeString(kKeyTextHeader)), kKeyHeaderFont);
    KeyText(page, 1, 0, TextEncodeString(kKeyTextIntro));
    for (uint32_t id : {uint32_t(OptKeyChildActions), uint32_t(OptKeyChildBound)}) {
        const FrameId view = FrameCreate(page, 0x8000, id, &UiCtlScrollView, nullptr, nullptr);
        FrameAddHandler(view, &UiCtlPanelBack, 0);
        FrameChildSpec content{0, 0, &CtlFrameListSelectableProc, nullptr};
        FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
    }
    const FrameId actions = KeyListOf(KeyChild(page, OptKeyChildActions));
    for (uint32_t a = ConstActionFirst; a <= ConstActionLast; ++a)
        KeySelectable(CtlFrameListAdd(actions, 4096, a, &UiCtlTextSel, const_cast<char16_t*>(ConstGetKeyName(a))));
    KeyText(page, OptKeyChildDescription, 65792, nullptr);
    FrameCreate(page, 0, OptKeyChildField, &OptKeyFieldProc, nullptr, nullptr);
    KeyText(page, 6, 0, TextEncodeString(kKeyTextNow));
    KeyText(page, OptKeyChildCaptureText, 65792, nullptr);
    KeyText(page, 4, 0, TextEncodeString(kKeyTextBound));
    KeyButton(page, OptKeyChildBind, 561410, kKeyTextBind);
    KeyButton(page, OptKeyChildUnbind, 557314, kKeyTextUnbind);
    KeyButton(page, OptKeyChildDefault, 0x88100, kKeyTextDefault);
    KeyButton(page, OptKeyChildUndo, 0x88100, kKeyTextUndo);
    FrameEnable(KeyChild(page, OptKeyChildUndo), 0);
    FrameEnable(KeyChild(page, OptKeyChildDefault), g_keyModel.DefaultEnabled());
    // This must follow the creation of the children: it fills the bound list and sets the
    // description, the capture sentence and the states of Bind and Unbind.
    KeySelectAction(page, ConstActionFirst);
    FrameSendMsg(FrameGetChild(actions, ConstActionFirst), CtlMsgSelSelect, nullptr, nullptr);
}

void KeyOnNotify(FrameId page, const FrameNotifyRecord& n) {
    if (n.code <= FrameNotifyMouseDown) return;  // the engine's own notices
    const auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(n.arg));
    switch (n.childId) {
        case OptKeyChildActions:
            if (n.code == CtlListNotifySelected && KeyIsAction(uint32_t(value))) KeySelectAction(page, uint32_t(value));
            return;
        case OptKeyChildBound:
            if (n.code == CtlListNotifySelected) g_keySelectedKey = value;
            if (n.code == CtlListNotifyUnselected) g_keySelectedKey = OptKeyNone;
            FrameEnable(KeyChild(page, OptKeyChildUnbind), g_keySelectedKey != OptKeyNone);
            return;
        case OptKeyChildField:
            if (n.code != OptKeyNotifyCaptured) return;
            g_keyModel.captured = value < 0 ? OptKeyNone : value;
            KeyRefreshCapture(page, false);
            return;
        default:
            break;
    }
    if (n.code != CtlNotifyClick) return;
    switch (n.childId) {
        case OptKeyChildBind:
            if (!g_keyModel.CanBind()) return;
            // The field is cleared while it still shows the key just bound, and the list is
            // refilled only after the map has changed, so that the new key appears in it.
            g_keyModel.Bind();
            KeyClearField(page);
            KeyFillBound(page);
            break;
        case OptKeyChildUnbind:
            if (g_keySelectedKey == OptKeyNone) return;
            g_keyModel.Unbind(uint32_t(g_keySelectedKey));
            KeyFillBound(page);
            break;
        case OptKeyChildDefault:
            g_keyModel.Default();
            KeyFillBound(page);
            break;
        case OptKeyChildUndo:
            g_keyModel.Undo();
            KeyFillBound(page);
            break;
        default:
            return;
    }
    // Unbind, Default and Undo keep the captured key but may change what it does, so its sentence
    // is rebuilt too.
    KeyRefreshCapture(page, true);
}

}  // namespace

uint32_t DlgKeyProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgAttach:
            KeyBuild(msg->frame);
            break;
        case FrameMsgDetach:
            ED_ASSERT_MSG(g_keyPages == 1, "DlgKey: page count out of step");
            --g_keyPages;
            break;
        case FrameMsgNotifyParent:
            KeyOnNotify(msg->frame, *static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            const FrameId page = msg->frame;
            float upper[2], lower[2];
            OptMeasureRows(page, kKeyRows, 3, s.width, upper);
            OptMeasureRows(page, kKeyRows + 3, kKeyRowCount - 3, s.width, lower);
            // The lists get the height the rows leave, never less than zero. With a height of 600,
            // upper rows of 100 and lower rows of 200, 300 remain: the actions list takes 180 and
            // spans 320 to 500, the lower rows run from 320 down to 120, and the bound list fills
            // 0 to 120.
            const float lists = std::max(s.height - upper[1] - lower[1], 0.0f);
            const float actions = lists * kKeyListShare, top = s.height - upper[1];
            OptLayoutRows(page, kKeyRows, 3, s.width, s.height, kKeyLabelWidth, 0);
            FrameSetRect(FrameGetChild(page, OptKeyChildActions), 0, top - actions, s.width, actions);
            OptLayoutRows(page, kKeyRows + 3, kKeyRowCount - 3, s.width, top - actions, kKeyLabelWidth, 0);
            FrameSetRect(FrameGetChild(page, OptKeyChildBound), 0, 0, s.width, lists - actions);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
