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

struct Entry {
    uint32_t childId, flags, record;
};
struct Registry {
    FrameId holder = 0;
    FrameId listener = 0;
    std::vector<Entry> windows;
};
Registry g_reg;

void Fill(UiWindowList& list) {
    list.holder = g_reg.holder;
    list.count = 0;
    list.firstPlaceId = UiWindowPlaceFirstId;
    for (const Entry& e : g_reg.windows) {
        if (list.count == UiWindowListMax) break;
        list.childIds[list.count] = e.childId;
        list.flags[list.count] = e.flags;
        list.records[list.count] = e.record;
        ++list.count;
    }
}

uint32_t ListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == OptNotifyWindowList && arg) {
        Fill(*static_cast<UiWindowList*>(arg));
    } else if (msg->msg == UiNotifyWindowMoved && arg) {
        const FrameId moved = *static_cast<const uint32_t*>(arg);
        if (FrameGetParent(moved) != g_reg.holder) return 0;
        const uint32_t child = FrameGetChildId(moved);
        for (const Entry& e : g_reg.windows)
            if (e.childId == child) UiWindowSavePlace(moved, e.record);
    }
    return 0;
}

}  // namespace

void UiWindowsStart(FrameId holder) {
    UiWindowsStop();
    g_reg.holder = holder;
    g_reg.listener = FrameCreate(0, FrameStyleStartHidden, 0, &ListenerProc, nullptr, nullptr);
    FrameRegisterNotify(g_reg.listener, OptNotifyWindowList);
    FrameRegisterNotify(g_reg.listener, UiNotifyWindowMoved);
}

void UiWindowsStop() {
    if (g_reg.listener && FrIsInitialized() && FrameIdIsValid(g_reg.listener)) FrameDestroy(g_reg.listener);
    g_reg = Registry{};
}

FrameId UiWindowsHolder() { return g_reg.holder; }

void UiWindowsRegister(uint32_t childId, uint32_t flags, uint32_t record) {
    UiWindowsUnregister(childId);
    g_reg.windows.push_back({childId, flags, record});
}

void UiWindowsUnregister(uint32_t childId) {
    std::erase_if(g_reg.windows, [&](const Entry& e) { return e.childId == childId; });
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
    FrameSetPosition(window, FramePosition{p.anchors & 0x1Eu, p.left, p.top, p.right, p.bottom});
}
