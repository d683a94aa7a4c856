// The crash dialog's helper program: the failing client starts it with the path of its
// request file and waits. Exit code 0 when the dialog was shown, 3 without a display
// (the client then writes the report to stderr), 1 for an unreadable request, 2 for a
// wrong command line.
#include "base/diag/eddialog.h"
#include "oslayer/sdl/sdldraw.h"
#include "platform/crashdlg/crashdlg.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (!SdlDrawStartup(nullptr)) return EdHelperNoDisplay;
    // A dialog drawn off screen would wait for an answer that never comes.
    if (SdlDrawUnseen()) {
        SdlDrawShutdown();
        return EdHelperNoDisplay;
    }
    const int32_t result = CrashDialogRunFile(argv[1]);
    SdlDrawShutdown();
    return result;
}
