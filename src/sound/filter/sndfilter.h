// Sample filters: objects that watch a sound's PCM while the decode thread makes
// it and give the game a value while the sound plays (the level filter gives its
// loudness). Filters are reference counted and may form a chain; the chain calls
// apply to every member in order. Process runs on the decode thread, GetValue,
// Reset and SetSteps on the game thread; no lock is taken.
#pragma once
#include <cstdint>

#include "sound/format/sndformat.h"

class CSndFilter {
public:
    CSndFilter() = default;
    CSndFilter(const CSndFilter&) = delete;
    CSndFilter& operator=(const CSndFilter&) = delete;
    // Fatal while references remain.
    virtual ~CSndFilter();
    // Stores the decoded format and the envelope length; a null format is fatal.
    virtual void Init(const SndFormat* format, uint32_t slots);
    virtual void GetValue(float* out);
    virtual void Process(const void* samples, uint32_t bytes) = 0;
    virtual void Reset() = 0;

    uint32_t refs = 0;
    SndFormat format = {};
    uint32_t slotCount = 0;
    uint32_t readStep = 0;
    CSndFilter* next = nullptr;
};

// A new level filter with one reference. Kind 0 is the only kind; others are fatal.
CSndFilter* SndFilterCreate(uint32_t kind);
// One reference more or less on the chain's last filter; destroyed at zero.
void SndFilterAddRef(CSndFilter* filter);
void SndFilterRelease(CSndFilter* filter);
void SndFilterProcessChain(CSndFilter* filter, const void* samples, uint32_t bytes);
void SndFilterResetChain(CSndFilter* filter);
// Slots the next read advances: the milliseconds since the previous read.
void SndFilterSetSteps(CSndFilter* filter, uint32_t steps);
