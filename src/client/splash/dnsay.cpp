/*
 * Turns repeated snapshots of the start-up into terminal lines, printing only when something new
 * is worth telling. Update is meant to be called on every poll; flags and last-told values kept
 * between calls suppress repeats. Download figures are differences from the counters saved at the
 * first Files step, which the closing line uses too.
 */
#include "client/splash/dnsay.h"

#include "base/diag/tell.h"

namespace {
constexpr uint32_t kProgressEveryMs = 1000;

// Gives 0 instead of wrapping when a counter is below its start.
uint32_t Since(uint32_t now, uint32_t start) { return now > start ? now - start : 0; }
// Rounded up, so that a small download never reads as 0 KB.
uint32_t Kb(uint32_t bytes) { return uint32_t((uint64_t(bytes) + 1023) / 1024); }

// Files received since the download began; those found stored already, or released
// before they arrived, were never fetched.
struct Fetch {
    uint32_t received, pending, bytes;
};

Fetch FetchSince(const FcStats& start, const FcStats& now) {
    // Files finished without a download are taken out of both snapshots: finished going from 10 to
    // 16 and finishedNoDownload from 4 to 7 gives 9 - 6 = 3 received.
    return {Since(now.finished - now.finishedNoDownload, start.finished - start.finishedNoDownload),
            Since(now.created, now.finished), Since(now.totalBytes, start.totalBytes)};
}
}  // namespace

void DnSay::Update(const DnSayInput& in) {
    // The first call counts as an entry too, since step_ already holds Server before anything was
    // told.
    const bool entered = !started_ || in.step != step_;
    started_ = true;
    step_ = in.step;
    switch (in.step) {
    case DnSayStep::Server:
    case DnSayStep::Files: {
        if (in.waiting.current) {
            if (!serverTold_) TellPrintfA("Connected to a file server; checking the game files");
            serverTold_ = true;
            // Forgets the last wait, so the next one is told even if its time is shorter.
            lastRetryMs_ = 0;
        } else if (!in.waiting.name[0]) {
            if (!lookingTold_) TellPrintfA("Looking for the file servers");
            lookingTold_ = true;
        } else {
            // One line each time a try has failed and the wait for the next begins.
            if (in.waiting.retryMs > lastRetryMs_)
                TellPrintfA("Waiting for the file server %S (retry in %u s)", in.waiting.name,
                            (in.waiting.retryMs + 999) / 1000);
            // Stored on each call, so a falling countdown stays silent and only a rise, as from 10
            // to 5000, prints again.
            lastRetryMs_ = in.waiting.retryMs;
            serverTold_ = false;
        }
        if (in.step != DnSayStep::Files) break;
        // The starting counters are taken once; a later return to Files keeps them.
        if (!counting_) start_ = in.stats;
        counting_ = true;
        const Fetch f = FetchSince(start_, in.stats);
        if (!f.pending) break;
        const bool changed = f.bytes != lastBytes_ || f.received != lastFinished_;
        // After the first line, another needs both a full second and a changed figure. The
        // unsigned difference stays right when the millisecond clock wraps.
        if (progressTold_ && (in.nowMs - lastProgressMs_ < kProgressEveryMs || !changed)) break;
        progressTold_ = true;
        lastProgressMs_ = in.nowMs;
        lastBytes_ = f.bytes;
        lastFinished_ = f.received;
        TellPrintfA("Downloading the game files: %u of %u files, %u KB received", f.received, f.received + f.pending,
                    Kb(f.bytes));
        break;
    }
    case DnSayStep::InstallWaiting:
        if (entered) TellPrintfA("The installation window asks for a folder; choose one to install the game");
        break;
    case DnSayStep::Installing:
        if (entered) TellPrintfA("Installing the game");
        break;
    case DnSayStep::Done: {
        if (!entered) break;
        // Without a Files step there is no starting snapshot, so zeros are used and the up-to-date
        // line is told.
        const Fetch f = counting_ ? FetchSince(start_, in.stats) : Fetch{};
        if (!f.received) {
            TellPrintfA("The game files are up to date");
            break;
        }
        TellPrintfA("Downloaded %u %s (%u KB); the game files are up to date", f.received,
                    f.received == 1 ? "file" : "files", Kb(f.bytes));
        break;
    }
    case DnSayStep::Stopped:
        if (entered) TellPrintfA("No file server can be reached");
        break;
    }
}
