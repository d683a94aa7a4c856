/*
 * Builds a small modal window with a message and a web link, and reports which button ended it.
 * AlertShow and AlertAsk add the controls to a CAlert and hand it to Run, which pumps messages
 * until a button is activated or the pump stops. OnActivate leaves the result in the window
 * object, where Run picks it up. Platform calls can be replaced through one process-wide table,
 * and each entry that is null falls back to its default.
 */
#include "client/alert/alert.h"

#include "client/startup/dndlg.h"
#include "client/startup/dnerrorbox.h"
#include "platform/exec/exe.h"
#include "platform/os/osurl.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr int32_t kWidth = 600, kHeight = 200;
constexpr uint32_t kLinkId = 1, kYesId = 2, kNoId = 3;
const uint32_t kFace = DnRgb(236, 233, 216);

const AlertOps* g_alertOps = nullptr;

class CAlert : public DnDlg {
public:
    explicit CAlert(uint32_t entry) : entry_(entry) {}
    bool finished = false;
    uint32_t answer = 0;

protected:
    // The link leaves the window open, so it can be followed repeatedly; only the two button ids
    // finish the alert. AlertShow's single button uses kYesId too, and its answer is ignored.
    void OnActivate(DnControl& c) override {
        if (c.id == kLinkId) {
            // The game's full-screen window would hide the browser.
            const uintptr_t game = g_alertOps && g_alertOps->gameWindow ? g_alertOps->gameWindow() : 0;
            if (game) {
                if (g_alertOps->minimize) g_alertOps->minimize(game);
                else OsWindowMinimize(OsWindow(game));
            }
            if (g_alertOps && g_alertOps->openUrl) g_alertOps->openUrl(entry_);
            else OsUrlOpenIndex(entry_);
            return;
        }
        if (c.id == kYesId || c.id == kNoId) {
            answer = c.id == kYesId ? 1 : 0;
            finished = true;
            Destroy();
        }
    }

private:
    uint32_t entry_;
};

// If Pump fails before a button is activated, answer still holds its initial 0, which AlertAsk
// returns as "No".
uint32_t Run(CAlert& alert) {
    while (!alert.finished && alert.Pump()) {
        DnRunPumpHook(&alert);
        ExeSleep(1);
    }
    alert.Destroy();
    return alert.answer;
}

}  // namespace

// Keeps the pointer, not a copy: the table must outlive its use.
void AlertSetOps(const AlertOps* ops) { g_alertOps = ops; }

void AlertShow(const char* message, uint32_t urlEntry) {
    CAlert alert(urlEntry);
    if (!alert.Create(ConstGetEmbeddedText(52), kWidth, kHeight, false)) return;
    char url[512];
    OsUrlGet(urlEntry, sizeof url, url);
    alert.Add(DnPanel({0, 0, 600, 200}, kFace));
    alert.Add(DnText({16, 16, 584, 128}, DnRgb(0, 0, 0), 0x10, message));
    alert.Add(DnButton(kYesId, {262, 167, 338, 190}, kFace, DnRgb(0, 0, 0), ConstGetEmbeddedText(55), DnCtlDefault | 0x8));
    alert.Add(DnLink(kLinkId, {16, 128, 584, 144}, DnRgb(0, 51, 153), DnRgb(255, 51, 0), 0x40, url));
    Run(alert);
}

uint32_t AlertAsk(const char* message, const char* question, uint32_t urlEntry) {
    CAlert alert(urlEntry);
    // A window that cannot be created counts as "No".
    if (!alert.Create(ConstGetEmbeddedText(52), kWidth, kHeight, false)) return 0;
    char url[512];
    OsUrlGet(urlEntry, sizeof url, url);
    alert.Add(DnPanel({0, 0, 600, 200}, kFace));
    alert.Add(DnText({16, 16, 584, 96}, DnRgb(0, 0, 0), 0x10, message));
    alert.Add(DnText({16, 128, 584, 144}, DnRgb(0, 0, 0), 0x10, question));
    alert.Add(DnButton(kYesId, {220, 167, 296, 190}, kFace, DnRgb(0, 0, 0), ConstGetEmbeddedText(53), DnCtlDefault | 0x8));
    alert.Add(DnButton(kNoId, {304, 167, 380, 190}, kFace, DnRgb(0, 0, 0), ConstGetEmbeddedText(54), 0x8));
    alert.Add(DnLink(kLinkId, {16, 96, 584, 128}, DnRgb(0, 51, 153), DnRgb(255, 51, 0), 0x40, url));
    return Run(alert);
}
