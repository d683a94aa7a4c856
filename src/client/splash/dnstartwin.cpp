// The start window and the install-and-patch window.
#include <cstdio>

#include "base/time/exetime.h"
#include "client/download/dnapi.h"
#include "client/dntrack/dntrack.h"
#include "client/fcclient/fcapi.h"
#include "client/filesrv/fcsrv.h"
#include "client/splash/dnsplash_internal.h"
#include "client/splash/dnsplashdraw.h"
#include "client/startup/dnerrorbox.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr int32_t kW = 512, kH = 360;
constexpr uint32_t kRefreshMs = 200;
constexpr uint32_t kGlintAfterMs = 750, kMoveOnMs = 500;

// Start window ids.
constexpr uint32_t kBarPercent = 2, kTextStatus = 3, kTextFiles = 4, kStartOk = 6;
// Install window ids.
constexpr uint32_t kGlint = 1, kChange = 2, kLocationOk = 3, kErrorOk = 4, kBar = 5;

const char* Text(uint32_t row) { return ConstGetEmbeddedText(row); }

// Used for both the emblem and the glint over it, so the band's diagonals start at the emblem's
// corner. It measures 80 x 64, which is whole 4 x 4 blocks.
const OsRect kEmblemRect{415, 292, 495, 356};

}  // namespace

// ---- the start window ----

CStartWindow::~CStartWindow() {
    // Tracking starts with the first Update, so a window destroyed before that has nothing to end.
    if (tracking_) DnTrackEnd();
}

void CStartWindow::OnActivate(DnControl& c) {
    if (c.id == kStartOk) finished_ = true;
}

// The first call builds the page and starts tracking; later calls refresh it until an error shows.
// Returns 1 to be called again and 0 once OK was pressed or the window is gone.
uint32_t CStartWindow::Update(uint32_t status) {
    if (!built_) {
        built_ = true;
        Add(DnBackground({0, 0, kW, kH}));
        Add(DnLogo());
        Add(DnText({28, 234, 484, 254}, DnRgb(224, 224, 224), 0x20, Text(14), kTextStatus));
        Add(DnText({28, 234, 484, 254}, DnRgb(224, 224, 224), 0x22, "", kTextFiles));
        Add(DnPercentBar(kBarPercent, {28, 254, 484, 278}, DnRgb(70, 70, 70), DnRgb(224, 224, 224)));
        DnTrackBegin(false, false);
        tracking_ = true;
    } else if (!error_) {
        Refresh();
    }
    // error_ latches, so the panel is added once and Refresh stops, even if the status changes
    // later.
    if (status == FcSrvNoServer && !error_) {
        error_ = true;
        Add(DnPanel({20, 180, 492, 340}, DnRgb(192, 32, 64, 192)));
        Add(DnFrame({20, 180, 492, 340}, DnRgb(192, 32, 64)));
        Add(DnText({24, 184, 470, 334}, DnRgb(255, 255, 224), 0x30, Text(8)));
        Add(DnButton(kStartOk, {400, 308, 484, 332}, DnRgb(224, 224, 192, 224), DnRgb(32, 32, 32, 32), Text(13),
                     DnCtlDefault));
    }
    if (finished_ || !Pump()) return 0;
    DnRunPumpHook(this);
    // Both conditions are read again because a press handled during the pump sets finished_
    // through OnActivate, and the window may have closed.
    return finished_ || !Exists() ? 0 : 1;
}

void CStartWindow::Refresh() {
    DnTrackReading r{};
    DnPollProgress(&r);
    const uint32_t now = ExeTimeGetMs();
    // After the first refresh, an unchanged key skips the redraw, and so does a gap under 200 ms
    // unless the reading is at 100 percent. At 120 ms a new key with 40 percent waits; with 100
    // percent it shows at once.
    if (refreshed_ && ((now - lastRefresh_ < kRefreshMs && r.percent != 100) || r.changeKey == lastKey_)) return;
    refreshed_ = true;
    lastRefresh_ = now;
    lastKey_ = r.changeKey;
    SetValue(kBarPercent, r.percent);
    char text[160];
    DnTrackStatusText(r.stage, r.bytes, r.rate, text, sizeof text);
    SetText(kTextStatus, text);
    DnTrackFilesText(r.filesRemaining, text, sizeof text);
    SetText(kTextFiles, text);
}

// ---- the install-and-patch window ----

CInstallWindow::~CInstallWindow() {
    if (tracking_) DnTrackEnd();
}

// Page builders start here: the old controls go, so values and texts set on them are lost and must
// be set again.
void CInstallWindow::Page() {
    RemoveAll();
    Add(DnBackground({0, 0, kW, kH}));
    Add(DnLogo());
}

void CInstallWindow::ConnectingPage() {
    Page();
    Add(DnText({60, 298, 502, 326}, DnRgb(70, 70, 70), 0x100, Text(15)));
    Add(DnBar(kBar, {80, 330, 404, 334}, DnRgb(70, 70, 70)));
    // Time base for the creeping bar and for the shortest time this page stays up.
    pageStart_ = ExeTimeGetMs();
    glint_ = false;
}

void CInstallWindow::LocationPage() {
    Page();
    Add(DnImageCtl(kEmblemRect, DnImageId::Emblem));
    Add(DnImageCtl({0, 214, 512, 298}, DnImageId::Band, true));
    Add(DnPanel({15, 230, 404, 254}, DnRgb(212, 208, 200)));
    Add(DnFrame({15, 230, 404, 254}, DnRgb(64, 64, 64)));
    Add(DnImageCtl({22, 234, 38, 252}, DnImageId::Folder));
    Add(DnText({42, 234, 402, 252}, DnRgb(0, 0, 0), 0, DnNarrow(folder_).c_str()));
    Add(DnButton(kLocationOk, {417, 258, 496, 282}, DnRgb(212, 208, 200), DnRgb(0, 0, 0), Text(13), DnCtlDefault));
    Add(DnButton(kChange, {417, 230, 496, 254}, DnRgb(212, 208, 200), DnRgb(0, 0, 0), Text(12)));
    // This page sets its own state, whereas callers of DownloadPage and ErrorPage must set theirs.
    state_ = 2;
}

void CInstallWindow::DownloadPage() {
    Page();
    Add(DnImageCtl(kEmblemRect, DnImageId::Emblem));
    Add(DnText({60, 298, 502, 326}, DnRgb(70, 70, 70), 0x100, Text(16)));
    Add(DnBar(kBar, {80, 330, 404, 334}, DnRgb(70, 70, 70)));
}

void CInstallWindow::ErrorPage(uint32_t text, bool emblem) {
    Page();
    if (emblem) Add(DnImageCtl(kEmblemRect, DnImageId::Emblem));
    Add(DnPanel({32, 158, 480, 294}, DnRgb(128, 64, 64, 240)));
    Add(DnFrame({32, 158, 480, 294}, DnRgb(0, 0, 0)));
    Add(DnText({36, 162, 458, 290}, DnRgb(255, 255, 255), 0x30, Text(text)));
    Add(DnButton(kErrorOk, {388, 258, 468, 282}, DnRgb(212, 208, 200), DnRgb(0, 0, 0), Text(13)));
}

void CInstallWindow::ShowInstallError() {
    ErrorPage(9, true);
    state_ = 6;
}

// Acts on a press only in the state that shows the button. The page may be rebuilt from here
// because DnDlg passes a copy of the control.
void CInstallWindow::OnActivate(DnControl& c) {
    if (state_ == 2 && c.id == kChange) {
        std::u16string chosen = folder_;
        if (DnSplashOpsGet().browseFolder(&chosen)) {
            folder_ = chosen;
            LocationPage();
        }
    } else if (state_ == 2 && c.id == kLocationOk) {
        DownloadPage();
        state_ = 3;
    } else if ((state_ == 5 || state_ == 6) && c.id == kErrorOk) {
        state_ = 7;
    }
}

// A state machine: 0 builds the connecting page, 1 runs it, 2 waits for the folder choice, 3
// checks the folder, 4 downloads, 5 and 6 show an error until OK, and 7 ends the window.
uint32_t CInstallWindow::Update(uint32_t status) {
    const uint32_t now = ExeTimeGetMs();
    switch (state_) {
    case 0:
        ConnectingPage();
        state_ = 1;
        break;
    case 1:
        if (status == FcSrvNoServer) {
            ErrorPage(8, false);
            state_ = 5;
            break;
        }
        if (!glint_) {
            SetValue(kBar, DnCreepValue(now - pageStart_));
            // Even when the server answers at once, the page stays 750 ms before the glint begins.
            if ((status == FcSrvCurrent || status == FcStateReady) && now - pageStart_ >= kGlintAfterMs) {
                glint_ = true;
                glintStart_ = now;
                Add(DnImageCtl(kEmblemRect, DnImageId::Emblem));
                Add(DnGlint(kGlint, kEmblemRect, DnRgb(224, 224, 224), DnRgb(64, 64, 64), DnRgb(106, 106, 106)));
                SetValue(kBar, DnTrackFull);
            }
        } else if (now - glintStart_ >= kMoveOnMs) {
            if (DnSplashOpsGet().folderRecorded()) {
                DownloadPage();
                state_ = 3;
            } else {
                LocationPage();
            }
        } else {
            // The band moves one diagonal every 2 ms: at 400 ms the value is 200 and its middle
            // lies on diagonal 136.
            SetValue(kGlint, (now - glintStart_) / 2);
        }
        break;
    case 3:
        // A refused folder leads back to the location page, so tracking starts only after a folder
        // has passed.
        if (DnSplashOpsGet().checkFolder(&folder_)) {
            DownloadPage();
            DnTrackBegin(false, false);
            tracking_ = true;
            state_ = 4;
        } else {
            LocationPage();
        }
        break;
    case 4:
        if (status == FcSrvNoServer) {
            ErrorPage(8, false);
            state_ = 5;
        } else {
            DnTrackReading r{};
            DnPollProgress(&r);
            SetValue(kBar, r.value);
        }
        break;
    default: break;
    }
    if (state_ == 7 || !Pump()) return 0;
    DnRunPumpHook(this);
    return state_ == 7 || !Exists() ? 0 : 1;
}
