/*
 * Collects the ids of string files that the text system reports missing and requests them in
 * batches. FileMissing queues an id; the hidden frame's update runs Fetch, which sends the queue
 * as one request and then follows it until it finishes. Queue, request handle and frame share
 * g_strings, which start and stop both reset.
 */
#include "ui/pregame/uistrings.h"

#include <algorithm>
#include <vector>

#include "base/diag/log.h"
#include "client/download/dnapi.h"
#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "platform/file/file.h"
#include "text/strings/textcache.h"
#include "text/strings/textdecode.h"
#include "text/strlist/consttext.h"
#include "text/text/text.h"
#include "ui/ctl/uictlstatus.h"

namespace {

struct Strings {
    FrameId pump = 0;
    std::vector<uint32_t> pending;
    FcRequestHandle request = DnNoRequest;
};
Strings g_strings;

// An id the default archive already holds is not queued, and one reported repeatedly before the
// next request is queued once.
void FileMissing(uint32_t fileId) {
    if (FileArchiveHasDefault() && FileArchiveHasStream(nullptr, fileId, 0)) return;
    auto& pending = g_strings.pending;
    if (std::find(pending.begin(), pending.end(), fileId) == pending.end()) pending.push_back(fileId);
}

void Fetch() {
    Strings& s = g_strings;
    // One request runs at a time; ids reported meanwhile wait in pending for the next batch.
    if (s.request != DnNoRequest) {
        DnArchivePump();
        if (FcRequestStatus(s.request) == FcStatusFinished) s.request = DnNoRequest;
        return;
    }
    if (s.pending.empty() || !DnIsEnabled() || !UiCtlOwnFetchAllowed()) return;
    LogPrintfA(1, "Text: asking for %u string files", uint32_t(s.pending.size()));
    s.request = DnFileCacheRequest(uint32_t(s.pending.size()), s.pending.data(), 0);
    s.pending.clear();
}

uint32_t PumpProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrNotifyUpdate) return 0;
    const float step = static_cast<const FrUpdateMsg*>(arg)->step;
    // Seconds become whole milliseconds with the fraction dropped: a step of 0.0125 gives 12.
    TextUpdate(uint32_t(step * 1000));
    TextReleaseBuffers();
    Fetch();
    return 0;
}

}  // namespace

void UiStringsStart() {
    g_strings = Strings{};
    TextSetStringFileHandler(&FileMissing, ConstStringsPerFile);
    // The files are the thread's text context's for its life: a second start keeps them.
    if (!TextGetLanguageFileCount(0)) ConstRegisterStringFiles();
    g_strings.pump = FrameCreate(0, FrameStyleStartHidden, 0, &PumpProc, nullptr, nullptr);
    FrameRegisterNotify(g_strings.pump, FrNotifyUpdate);
}

void UiStringsStop() {
    if (g_strings.pump && FrameIsValid(g_strings.pump)) FrameDestroy(g_strings.pump);
    if (g_strings.request != DnNoRequest && DnIsEnabled()) FcRequestCancel(g_strings.request);
    g_strings = Strings{};
}
