#include "ui/pregame/uiwindows.h"

#include <algorithm>
#include <vector>

#include "client/pref/pref.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "ui/ctl/uictldlg.h"
#include "ui/options/optnotify.h"

namespace {

struct WinsEntry {
    uint32_t childId, flags, record;
};
struct WinsRegistry {
    FrameId holder = 0;
    FrameId listener = 0;
    std::vector<WinsEntry> windows;
};
WinsRegistry g_winsReg;

void WinsFill(UiWindowList& list) {
    list.holder = g_winsReg.holder;
    list.count = 0;
    list.firstPlaceId = UiWindowPlaceFirstId;
    for (const WinsEntry& e : g_winsReg.windows) {
        if (list.count == UiWindowListMax) break;
        list.childIds[list.count] = e.childId;
        list.flags[list.count] = e.flags;
        list.records[list.count] = e.record;
        ++list.count;
    }
}

uint32_t WinsListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == OptNotifyWindowList && arg) {
        WinsFill(*static_cast<UiWindowList*>(arg));
    } else if (msg->msg == UiNotifyWindowMoved && arg) {
        const FrameId moved = *static_cast<const uint32_t*>(arg);
        if (FrameGetParent(moved) != g_winsReg.holder) return 0;
        const uint32_t child = FrameGetChildId(moved);
        for (const WinsEntry& e : g_winsReg.windows)
            if (e.childId == child) UiWindowSavePlace(moved, e.record);
    }
    return 0;
}

// One axis of an anchored place: the edges it gives in a parent `size` wide, moved (and
// shrunk only when larger) to lie inside it, written back in the same anchoring. A place
// with no extent yet (its size comes from measuring) keeps its anchor point inside.
void WinsFitAxis(bool nearAnchored, bool farAnchored, float size, float& nearValue, float& farValue) {
    float x0, x1;
    if (nearAnchored && farAnchored) x0 = nearValue, x1 = std::max(nearValue, size - farValue);
    else if (nearAnchored) x0 = nearValue, x1 = farValue;
    else if (farAnchored) x0 = size - nearValue, x1 = size - farValue;
    else x0 = size / 2 - nearValue, x1 = size / 2 + farValue;
    x1 = std::max(x0, x1);
    const float extent = std::min(x1 - x0, size);
    x0 = std::clamp(x0, 0.0f, size - extent);
    x1 = x0 + extent;
    if (nearAnchored && farAnchored) nearValue = x0, farValue = size - x1;
    else if (nearAnchored) nearValue = x0, farValue = x1;
    else if (farAnchored) nearValue = size - x0, farValue = size - x1;
    else nearValue = size / 2 - x0, farValue = x1 - size / 2;
}

}  // namespace

void UiWindowsStart(FrameId holder) {
    UiWindowsStop();
    g_winsReg.holder = holder;
    g_winsReg.listener = FrameCreate(0, FrameStyleStartHidden, 0, &WinsListenerProc, nullptr, nullptr);
    FrameRegisterNotify(g_winsReg.listener, OptNotifyWindowList);
    FrameRegisterNotify(g_winsReg.listener, UiNotifyWindowMoved);
}

void UiWindowsStop() {
    if (g_winsReg.listener && FrIsInitialized() && FrameIsValid(g_winsReg.listener)) FrameDestroy(g_winsReg.listener);
    g_winsReg = WinsRegistry{};
}

FrameId UiWindowsHolder() { return g_winsReg.holder; }

void UiWindowsRegister(uint32_t childId, uint32_t flags, uint32_t record) {
    UiWindowsUnregister(childId);
    g_winsReg.windows.push_back({childId, flags, record});
}

void UiWindowsUnregister(uint32_t childId) {
    std::erase_if(g_winsReg.windows, [&](const WinsEntry& e) { return e.childId == childId; });
}

// Record fields follow the frame position's order; the anchor bits are the frame's.
void UiWindowSavePlace(FrameId window, uint32_t record) {
    FramePosition pos{};
    FrameGetPosition(window, &pos);
    const PrefFramePosition p{pos.flags & 0x1Eu, pos.left, pos.bottom, pos.right, pos.top};
    PrefWindowRecord out{};
    PrefApplyWindowFlags(record, p, &out);
    PrefSetWindow(record, out);
}

void UiWindowApplyPlace(FrameId window, uint32_t record) {
    PrefWindowRecord r{};
    PrefGetWindow(record, &r);
    PrefFramePosition p{};
    PrefWindowToFramePosition(r, &p);
    if (!(p.anchors & 0x1Eu)) return;   // never placed: the window keeps its own place
    FramePosition pos{p.anchors & 0x1Eu, p.left, p.top, p.right, p.bottom};
    // A place saved under another interface size or screen may lie partly off this one.
    float parent[4];
    FrameGetClientRect(parent, FrameGetParent(window));
    const float pw = parent[2] - parent[0], ph = parent[3] - parent[1];
    if (pw > 0 && ph > 0) {
        WinsFitAxis(pos.flags & FramePosLeft, pos.flags & FramePosRight, pw, pos.left, pos.right);
        WinsFitAxis(pos.flags & FramePosBottom, pos.flags & FramePosTop, ph, pos.bottom, pos.top);
    }
    FrameSetPosition(window, pos);
}
