/*
 * Wraps a file server request in a handle the caller polls, with DnNoRequest standing for nothing
 * left to wait for. A caller starts with AvFetchFiles, then each frame pumps and tests arrival, or
 * lets AvFetchPoll do both.
 */
#include "agentview/fetch/avfetch.h"

#include <algorithm>
#include <vector>

FcRequestHandle AvFetchFiles(const uint32_t* ids, uint32_t count) {
    if (!DnIsEnabled() || !count) return DnNoRequest;
    std::vector<uint32_t> wanted;
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i]) wanted.push_back(ids[i]);
    if (wanted.empty()) return DnNoRequest;
    // Sorting brings repeats together so unique can drop them: 7, 0, 3, 7 becomes 3, 7.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    const FcRequestHandle request = DnFileCacheRequest(uint32_t(wanted.size()), wanted.data(), 0);
    if (request == DnNoRequest || FcRequestStatus(request) == FcStatusFinished) return DnNoRequest;
    return request;
}

void AvFetchPump() {
    if (DnIsEnabled()) DnArchivePump();
}

bool AvFetchArrived(FcRequestHandle* request) {
    if (*request == DnNoRequest) return true;
    // Downloads turned off meanwhile: nothing more will arrive.
    if (DnIsEnabled() && FcRequestStatus(*request) != FcStatusFinished) return false;
    *request = DnNoRequest;
    return true;
}

bool AvFetchPoll(FcRequestHandle* request) {
    if (*request == DnNoRequest) return true;
    AvFetchPump();
    // Pumping comes first, so a request that finishes during this pump is reported in the same
    // frame.
    return AvFetchArrived(request);
}

void AvFetchCancel(FcRequestHandle* request) {
    if (*request != DnNoRequest && DnIsEnabled()) FcRequestCancel(*request);
    *request = DnNoRequest;
}
