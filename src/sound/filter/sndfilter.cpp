// The filter base and the chain operations.
#include "sound/filter/sndfilter.h"

#include "base/core/edassert.h"
#include "sound/filter/sndlevel.h"

// SndFilterRelease deletes only at a count of zero; deleting a filter directly while it is held
// trips this check.
CSndFilter::~CSndFilter() { ED_ASSERT_MSG(refs == 0, "CSndFilter::~CSndFilter(): references left"); }

void CSndFilter::Init(const SndFormat* fmt, uint32_t slots) {
    ED_ASSERT_MSG(fmt, "CSndFilter::Init(): null format");
    format = *fmt;
    slotCount = slots;
}

// Leaves the output unwritten, so a caller must not count on a value from a filter without its own
// version.
void CSndFilter::GetValue(float*) {}

CSndFilter* SndFilterCreate(uint32_t kind) {
    ED_ASSERT_MSG(kind == 0, "SndFilterCreate(): unknown kind");
    CSndFilter* filter = new CSndLevelFilter;
    filter->refs = 1;
    return filter;
}

namespace {
// A lone filter is its own last and carries its own count; in a chain, SndFilterAddRef and
// SndFilterRelease leave the earlier members' counts alone.
CSndFilter* Last(CSndFilter* filter) {
    ED_ASSERT(filter);
    while (filter->next) filter = filter->next;
    return filter;
}
}  // namespace

void SndFilterAddRef(CSndFilter* filter) { ++Last(filter)->refs; }

void SndFilterRelease(CSndFilter* filter) {
    CSndFilter* last = Last(filter);
    ED_ASSERT_MSG(last->refs > 0, "SndFilterRelease(): no reference");
    if (--last->refs == 0) delete last;
}

void SndFilterProcessChain(CSndFilter* filter, const void* samples, uint32_t bytes) {
    for (; filter; filter = filter->next) filter->Process(samples, bytes);
}

void SndFilterResetChain(CSndFilter* filter) {
    for (; filter; filter = filter->next) filter->Reset();
}

// Replaces the previous value and does not add to it.
void SndFilterSetSteps(CSndFilter* filter, uint32_t steps) {
    for (; filter; filter = filter->next) filter->readStep = steps;
}
