/*
 * Builds and runs a small window holding a district selector and a guild tabard.
 * GmStatusExtrasStart installs the district counts, then creates the window hidden; the map-load
 * notification makes ExtrasProc read the current location, and GmStatusExtrasSetLocation passes it
 * to the selector and shows the window. Layout runs again when the window is sized or a direct
 * child reports a position change.
 */
#include "ui/game/gmstatusextras.h"

#include <algorithm>

#include "base/diag/log.h"
#include "client/login/gclogin.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "game/mission/mscli.h"
#include "ui/ctl/uictldistrict.h"
#include "ui/ctl/uitabard.h"
#include "ui/pregame/uidistrictcounts.h"
#include "ui/pregame/uipregame.h"

namespace {

constexpr float kExtrasWidth = 230, kExtrasHeight = 72, kExtrasTabardWidth = 32, kExtrasGap = 6;

UiDistrictLocation ExtrasCurrentLocation() {
    return {MsCliGetMapId(), GcGetRegion(), MsCliGetCurrentLanguage(), uint32_t(MsCliGetCurrentDistrict())};
}

// The tabard is measured first because the selector gets what is left: with a 230 wide window and
// a 32 wide tabard that is 230 - 32 - 6 = 192. Without a tabard its size stays 0 and only the gap
// is taken off.
void ExtrasArrange(FrameId window, float width, float height) {
    const FrameId tabard = FrameGetChild(window, GmStatusExtrasTabardId);
    float size[2] = {0, 0};
    if (tabard) {
        FrameMeasure(size, tabard, kExtrasTabardWidth, height);
        FrameSetRect(tabard, width - size[0], height - size[1], size[0], size[1]);
    }
    if (const FrameId district = FrameGetChild(window, GmStatusExtrasDistrictId)) {
        float list[2];
        const float room = std::max(0.0f, width - size[0] - kExtrasGap);
        FrameMeasure(list, district, room, height);
        FrameSetRect(district, 0, height - list[1], std::min(room, list[0]), list[1]);
    }
}

uint32_t ExtrasProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        ExtrasArrange(msg->frame, s.width, s.height);
        return 0;
    }
    case FrameMsgNotifyParent: {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        // The selector measured before its texts decoded: arranged again at its new width.
        if (n.code == FrameNotifyPosition && n.frame && FrameGetParent(n.frame) == msg->frame) {
            float c[4];
            FrameGetClientRect(c, msg->frame);
            ExtrasArrange(msg->frame, c[2] - c[0], c[3] - c[1]);
            return 0;
        }
        // Code 6 from the selector carries a UiDistrictChoice in arg; the choice is only logged,
        // and a null arg is ignored.
        if (FrameGetChildId(n.frame) == GmStatusExtrasDistrictId && n.code == 6 && n.arg) {
            const auto& choice = *static_cast<const UiDistrictChoice*>(n.arg);
            LogPrintfA(1, "District chosen: map %u, region %d, language %u, district %u", choice.location.map,
                       choice.location.region, choice.location.language, choice.location.number);
        }
        return 0;
    }
    case UiPregameNotifyMapLoad:
        GmStatusExtrasSetLocation(msg->frame, ExtrasCurrentLocation());
        return 0;
    default:
        return FrameCallBase(msg, arg, out);
    }
}

FrameId g_extrasStarted = 0;

}  // namespace

FrameId GmStatusExtrasStart() {
    UiDistrictCountsInstall();
    g_extrasStarted = GmStatusExtrasCreate();
    return g_extrasStarted;
}

// The stored id can outlive its frame, so it is checked on each call.
FrameId GmStatusExtrasStarted() { return g_extrasStarted && FrameIsValid(g_extrasStarted) ? g_extrasStarted : 0; }

FrameId GmStatusExtrasCreate() {
    const FrameId window = FrameCreate(0, FrameStyleTopLevel | FrameStyleStartHidden, 0, &ExtrasProc, nullptr, nullptr);
    FrameCreate(window, 0, GmStatusExtrasDistrictId, &UiCtlDistrictProc, nullptr, nullptr);
    FrameCreate(window, UiTabardStyleOwnGuild, GmStatusExtrasTabardId, &UiTabardProc, nullptr, nullptr);
    FrameRegisterNotify(window, UiPregameNotifyMapLoad);
    float screen[2];
    FrGetScreenSize(&screen[0], &screen[1]);
    // Clamping at 0 keeps the window's origin on a small screen: a width of 200 gives x 0, not
    // -30.
    FrameSetRect(window, std::max(0.0f, screen[0] - kExtrasWidth), std::max(0.0f, screen[1] - kExtrasHeight),
                 kExtrasWidth, kExtrasHeight);
    return window;
}

// UiDistrictNoMap leaves the window as it was, hidden or shown. Otherwise the selector gets its
// location before the window is shown.
void GmStatusExtrasSetLocation(FrameId window, const UiDistrictLocation& at) {
    if (!window || !FrameIsValid(window) || at.map == UiDistrictNoMap) return;
    UiDistrictLocation copy = at;
    FrameSendMsg(FrameGetChild(window, GmStatusExtrasDistrictId), UiDistrictMsgSetLocation, &copy, nullptr);
    FrameShow(window, 1);
}
