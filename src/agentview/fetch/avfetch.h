// Archive files the views need before they can use them (character models, effect
// models, sounds): the ones the archive lacks are asked of the file servers and waited
// for. With downloads off, and for files the archive already holds, nothing waits.
// Game thread only.
#pragma once
#include <cstdint>

#include "client/download/dnapi.h"

// Asks for the files (ids may repeat; 0s are skipped); DnNoRequest when nothing waits.
FcRequestHandle AvFetchFiles(const uint32_t* ids, uint32_t count);
// Moves arrived files into the archive; once per frame before AvFetchArrived.
void AvFetchPump();
// True once the request has finished (it is then forgotten: *request becomes
// DnNoRequest); true at once for DnNoRequest.
bool AvFetchArrived(FcRequestHandle* request);
// Once a frame for a request nothing else pumps: pumps, then as AvFetchArrived.
bool AvFetchPoll(FcRequestHandle* request);
// Gives up a request still waiting (DnNoRequest does nothing).
void AvFetchCancel(FcRequestHandle* request);
