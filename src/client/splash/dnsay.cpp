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
        if (in.step != DnSayStep::Files || in.reading.stage != DnStageDownloading) break;
        if (progressTold_ && (in.nowMs - lastProgressMs_ < kProgressEveryMs || in.reading.changeKey == lastKey_)) break;
        progressTold_ = true;
        lastProgressMs_ = in.nowMs;
        lastKey_ = in.reading.changeKey;
        char status[160], files[64];
        DnTrackStatusText(in.reading.stage, in.reading.bytes, in.reading.rate, status, sizeof status);
        DnTrackFilesText(in.reading.filesRemaining, files, sizeof files);
        if (files[0]) TellPrintfA("%s, %u%%, %s", status, in.reading.percent, files);
        else TellPrintfA("%s, %u%%", status, in.reading.percent);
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
