// The start-up error box (a modal 512 x 360 page with the message and "OK") and the
// archive repair window (a progress bar while the platform repairs the archive).
// Start-up thread; each window lives for its call (the repair window until the
// repair reports its end).
#pragma once
#include <cstdint>
#include <functional>

class DnDlg;

// Shows the message until "OK" is pressed or the window is gone.
void DnErrorBox(const char* text);
// Progress of an archive repair: the window appears on the first step and goes when
// done reaches total.
void DnRepairProgress(uint32_t done, uint32_t total);

// Builds the error page into a dialog (for tests and other pages).
void DnBuildErrorPage(DnDlg* dialog, const char* text);
// Called once per pump of a start-up window (tests play the user here).
using DnPumpHook = void (*)(DnDlg* dialog);
void DnSetPumpHookForTest(DnPumpHook hook);
void DnRunPumpHook(DnDlg* dialog);
// Pumps a modal start-up window until done() holds, sleeping between pumps; false
// when the window was closed first.
bool DnPumpUntil(DnDlg* dialog, const std::function<bool()>& done, void (*sleep)(uint32_t ms));
