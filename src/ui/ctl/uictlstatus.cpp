#include "ui/ctl/uictlstatus.h"

#include <algorithm>
#include <vector>

#include "base/diag/log.h"
#include "client/download/dnapi.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/nonclient/frnonclient.h"
#include "graphics/texture/grtex2d.h"
#include "text/text/text.h"
#include "ui/ctl/uictlartlist.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictlhideui.h"
#include "ui/ctl/uictlstatusitems.h"
#include "ui/ctl/uictlstatusskills.h"
#include "ui/ctl/uidlgwait.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/uistatus.h"

namespace {

struct Dress {
    FrameId panel = 0;
    FrameId watcher = 0;
    bool dressed = false;
};
Dress g_dress;
bool (*g_artCheck)() = &UiCtlArtInArchive;

bool Waiting(UiPregameStep step) {
    return step != UiPregameStep::Idle && step != UiPregameStep::InGame && step != UiPregameStep::Failed &&
           step != UiPregameStep::Left;
}

// The art is fetched like any other file, but never beside the map's download: the
// download progress counts every file in flight, and a cancelled request's files may
// stay in its count. So it is asked for only while the flow does not wait for the
// servers (in the map, or with no flow), set aside when another map file is asked for,
// and asked for again once that map is in.
struct ArtFetch {
    FcRequestHandle request = DnNoRequest;
    bool asked = false;
};
ArtFetch g_artFetch;

void ArtStepAsideForMap() {
    if (g_artFetch.request != DnNoRequest) {
        if (DnIsEnabled()) FcRequestCancel(g_artFetch.request);
        LogPrintfA(1, "Status: the art waits for the map's download");
    }
    g_artFetch = ArtFetch{};
}

void FetchArt() {
    if (g_artCheck != &UiCtlArtInArchive || !DnIsEnabled()) return;
    if (!UiCtlOwnFetchAllowed()) return;
    if (!g_artFetch.asked) {
        g_artFetch.asked = true;
        uint32_t count = 0;
        const UiCtlArtEntry* list = UiCtlArtList(&count);
        std::vector<uint32_t> ids;
        ids.reserve(count);
        for (uint32_t i = 0; i < count; ++i) ids.push_back(list[i].fileId);
        if (!ids.empty()) g_artFetch.request = DnFileCacheRequest(uint32_t(ids.size()), ids.data(), 0);
        LogPrintfA(1, "Status: asking for the game's art (%u files)", count);
    }
    if (g_artFetch.request == DnNoRequest) return;
    DnArchivePump();
    if (FcRequestStatus(g_artFetch.request) == FcStatusFinished) g_artFetch.request = DnNoRequest;
}

constexpr uint32_t kDressFlags =
    UiCtlDlgClose | UiCtlDlgNoEscape | UiCtlDlgSizeWidth | UiCtlDlgSizeHeight | UiCtlDlgCaption;
// The plain window's own title strip, outline and title; the dialog frame draws its own.
constexpr uint32_t kPlainTitleLayers = (1u << 2) | (1u << 3);
// The dressed window at least this size: the skinned Leave button's row, the download
// bar's row of the same height and three lines of the in-game step above them.
constexpr float kDressedMinSize[2] = {300, 180};
// The hide-interface button in the caption strip at its right end, 4 before the close
// box, and clear of the title at its left (client units, from the right and top edges).
constexpr FramePosition kHidePlace{FramePosRight | FramePosTop, 14 + 110, -11, 14, -29};

// The close button ends the run as the Leave button does; the window itself stays. The
// plain look's title strip would stand over the dialog frame's caption and the hide
// button: it is not built any more.
uint32_t DressedProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == 7 && out) {
        *static_cast<uint32_t*>(out) = 1;
        UiPregameLeave();
        return 0;
    }
    if (msg->msg == FrameMsgBuildLayers) {
        FrameBuildMsg build = *static_cast<const FrameBuildMsg*>(arg);
        build.mask &= ~kPlainTitleLayers;
        return FrameCallBase(msg, &build, out);
    }
    return FrameCallBase(msg, arg, out);
}

// The dialog frame's borders and caption are wider than the plain ones: the window grows
// by the difference, so its client area keeps the room it had, and at least to the
// dressed size.
void GrowForTheFrame(FrameId panel) {
    float outer[4], plain[4], dressed[4];
    FrameGetOuterRect(outer, panel);
    FrameGetMargins(plain, panel);
    UiCtlDlgMargins(kDressFlags, dressed);
    const float w = outer[2] - outer[0] + (dressed[0] + dressed[2]) - (plain[0] + plain[2]);
    const float h = outer[3] - outer[1] + (dressed[1] + dressed[3]) - (plain[1] + plain[3]);
    FrameSetSize(panel, std::max(w, kDressedMinSize[0]), std::max(h, kDressedMinSize[1]));
}

void DressNow(FrameId panel) {
    GrowForTheFrame(panel);
    FrameAddHandler(panel, &DressedProc, 0);
    FrameSetNonclientText(panel, TextEncodeString(UiStatusTitleText));
    // Escape stays with the leave question.
    FrameAddHandler(panel, &UiCtlDlg, kDressFlags);
    if (const FrameId leave = FrameGetChild(panel, UiStatusLeaveId)) FrameAddHandler(leave, &UiCtlBtn, 0);
    const FrameId hide = FrameCreate(panel, 0, UiStatusHideUiId, &UiCtlHideUi, nullptr, nullptr);
    FrameSetPosition(hide, kHidePlace);
    LogPrintfA(1, "Status: the window takes the game's look");
}

void FollowFlow(FrameId panel) {
    const FrameId box = FrameGetChild(panel, UiStatusNetWaitId);
    const bool waiting = Waiting(UiPregameGetStep());
    if (waiting && !box) {
        FrameCreate(panel, 0, UiStatusNetWaitId, &DlgNetCancel, nullptr, nullptr);
        LogPrintfA(1, "Status: waiting for the servers");
    } else if (!waiting && box) {
        FrameDestroy(box);
        LogPrintfA(1, "Status: the wait for the servers is over");
    }
}

uint32_t WatcherProc(const FrameMsg* msg, void*, void*) {
    if (msg->msg != FrNotifyUpdate) return 0;
    Dress& d = g_dress;
    if (!d.panel || !FrameIsValid(d.panel)) return 0;
    if (!d.dressed) {
        if (!g_artCheck()) {
            FetchArt();
            return 0;
        }
        d.dressed = true;
        DressNow(d.panel);
    }
    FollowFlow(d.panel);
    UiCtlStatusItemsFollow(d.panel);
    UiCtlStatusSkillsFollow(d.panel);
    return 0;
}

}  // namespace

bool UiCtlOwnFetchAllowed() { return !Waiting(UiPregameGetStep()) && !UiPregameGetMapProgress(nullptr); }

bool UiCtlArtInArchive() {
    const GrTexFileOps* files = GrTextureFileLayerOps();
    uint32_t count = 0;
    const UiCtlArtEntry* list = UiCtlArtList(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (!files->archiveHasStream(list[i].fileId, 0)) return false;
    return true;
}

void UiCtlStatusSetArtCheck(bool (*check)()) { g_artCheck = check ? check : &UiCtlArtInArchive; }

void UiCtlStatusDress(FrameId panel) {
    if (!panel || !FrameIsValid(panel)) return;
    g_dress = Dress{panel, 0, false};
    g_artFetch = ArtFetch{};
    UiPregameSetBeforeMapDownload(&ArtStepAsideForMap);
    // A hidden child of the window: it goes with the window.
    g_dress.watcher = FrameCreate(panel, FrameStyleStartHidden, 0x7FFF, &WatcherProc, nullptr, nullptr);
    FrameRegisterNotify(g_dress.watcher, FrNotifyUpdate);
}
