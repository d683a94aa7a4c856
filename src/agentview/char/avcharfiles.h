// A character view's model files: before a view builds its model, the files its
// composite (or monster model) reads are asked of the file servers; a view whose files
// are still on their way builds once they have all arrived, polled each frame. With
// downloads off, and for files the archive already holds, the view builds at once.
// Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"
#include "base/containers/array.h"

// The archive files the view's model reads (ids may repeat).
void CharModelFileIds(const CharView* view, TArray<uint32_t>* out);
// True when the model can be built now; false while its files are on their way.
bool CharViewFetchModelFiles(CharView* view);
bool CharViewWaitsForFiles(const CharView* view);
// Gives up the files still on their way (the view goes).
void CharViewCancelModelFiles(CharView* view);
// Per frame: every view whose files have arrived builds (CharViewModelArrived).
void AvCharPollModelFiles();
