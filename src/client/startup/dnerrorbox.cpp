/*
 * Shows two start-up windows built from DnDlg controls. The error box holds its caller in a pump
 * loop until its button sets a flag, while the repair window stays in g_repair between calls and
 * is pumped once per progress report. Both run the hook after a pump.
 */
#include "client/startup/dnerrorbox.h"

#include <memory>

#include "client/startup/dndlg.h"
#include "platform/exec/exe.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr int32_t kWidth = 512, kHeight = 360;
constexpr uint32_t kOkId = 1;
constexpr uint32_t kBarId = 1;
constexpr uint32_t kErrorBoxPollMs = 10;

DnPumpHook g_hook = nullptr;

class CErrorBox : public DnDlg {
public:
    bool done = false;

protected:
    void OnActivate(DnControl& c) override {
        if (c.id == kOkId) done = true;
    }
};

std::unique_ptr<DnDlg> g_repair;

}  // namespace

void DnSetPumpHookForTest(DnPumpHook hook) { g_hook = hook; }
void DnRunPumpHook(DnDlg* dialog) {
    if (g_hook) g_hook(dialog);
}

bool DnPumpUntil(DnDlg* dialog, const std::function<bool()>& done, void (*sleep)(uint32_t ms)) {
    while (!done()) {
        if (!dialog->Pump()) return false;
        DnRunPumpHook(dialog);
        // Tested again because the pump or the hook may just have met the condition; this saves a
        // last sleep.
        if (!done()) sleep(kErrorBoxPollMs);
    }
    return true;
}

void DnBuildErrorPage(DnDlg* d, const char* text) {
    d->Add(DnBackground({0, 0, kWidth, kHeight}));
    d->Add(DnLogo());
    d->Add(DnPanel({32, 158, 480, 294}, DnRgb(128, 64, 64, 240)));
    d->Add(DnFrame({32, 158, 480, 294}, DnRgb(0, 0, 0)));
    // 0x30 is DnTextWrap with DnTextBold.
    d->Add(DnText({36, 162, 476, 290}, DnRgb(255, 255, 255), 0x30, text));
    d->Add(DnButton(kOkId, {388, 258, 468, 282}, DnRgb(212, 208, 200), DnRgb(0, 0, 0), ConstGetEmbeddedText(13)));
}

void DnErrorBox(const char* text) {
    CErrorBox box;
    if (!box.Create(ConstGetEmbeddedText(27), kWidth, kHeight, false)) return;
    DnBuildErrorPage(&box, text ? text : "");
    DnPumpUntil(&box, [&] { return box.done; }, &ExeSleep);
    box.Destroy();
}

void DnRepairProgress(uint32_t done, uint32_t total) {
    // A first report with done equal to total opens no window.
    if (done != total && !g_repair) {
        g_repair = std::make_unique<DnDlg>();
        if (!g_repair->Create(ConstGetEmbeddedText(27), kWidth, kHeight, false)) {
            // Dropping the failed dialog lets the next unfinished report try again.
            g_repair.reset();
            return;
        }
        g_repair->Add(DnBackground({0, 0, kWidth, kHeight}));
        g_repair->Add(DnLogo());
        g_repair->Add(DnText({80, 298, 404, 326}, DnRgb(70, 70, 70), 0x100, ConstGetEmbeddedText(7)));
        g_repair->Add(DnBar(kBarId, {80, 330, 404, 334}, DnRgb(70, 70, 70)));
    }
    if (!g_repair) return;
    // Full scale is 4096: 1 of 3 gives 1365, and a total of 0 counts as full. The 64-bit product
    // keeps a done of 1048576 or more from wrapping.
    const uint32_t value = total ? uint32_t(uint64_t(done) * 4096 / total) : 4096;
    g_repair->SetValue(kBarId, value);
    g_repair->Pump();
    DnRunPumpHook(g_repair.get());
    if (done == total) g_repair.reset();
}
