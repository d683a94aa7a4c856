#include "client/splash/dnsay.h"

#include "base/diag/tell.h"

namespace {
constexpr uint32_t kProgressEveryMs = 1000;
}  // namespace

void DnSay::Update(const DnSayInput& in) {
    const bool entered = !started_ || in.step != step_;
    started_ = true;
    step_ = in.step;
    switch (in.step) {
    case DnSayStep::Server:
    case DnSayStep::Files: {
        if (in.waiting.current) {
            if (!serverTold_) TellPrintfA("Connected to a file server; checking the game files");
            serverTold_ = true;
            lastRetryMs_ = 0;
        } else if (!in.waiting.name[0]) {
            if (!lookingTold_) TellPrintfA("Looking for the file servers");
            lookingTold_ = true;
        } else {
            // One line each time a try has failed and the wait for the next begins.
            if (in.waiting.retryMs > lastRetryMs_)
                TellPrintfA("Waiting for the file server %S (retry in %u s)", in.waiting.name,
                            (in.waiting.retryMs + 999) / 1000);
            lastRetryMs_ = in.waiting.retryMs;
            serverTold_ = false;
        }
        const FcStats& f = in.stats;
        if (in.step != DnSayStep::Files || f.created == f.finished) break;
        const bool changed = f.totalBytes != lastBytes_ || f.finished != lastFinished_;
        if (progressTold_ && (in.nowMs - lastProgressMs_ < kProgressEveryMs || !changed)) break;
        progressTold_ = true;
        lastProgressMs_ = in.nowMs;
        lastBytes_ = f.totalBytes;
        lastFinished_ = f.finished;
        TellPrintfA("Downloading the game files: %u of %u files, %u KB received", f.finished, f.created,
                    f.totalBytes / 1024);
        break;
    }
    case DnSayStep::InstallWaiting:
        if (entered) TellPrintfA("The installation window asks for a folder; choose one to install the game");
        break;
    case DnSayStep::Installing:
        if (entered) TellPrintfA("Installing the game");
        break;
    case DnSayStep::Done:
        if (entered) TellPrintfA("The game files are up to date");
        break;
    case DnSayStep::Stopped:
        if (entered) TellPrintfA("No file server can be reached");
        break;
    }
}
