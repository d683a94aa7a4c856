/*
 * Routes each command block through a two-entry array of tables, indexed by API number less 2.
 */
#include "graphics/cmd/ddibackend.h"

#include "base/core/edassert.h"
#include "graphics/cmd/ddicmd.h"

namespace {

uint32_t NeutralProcess(uint32_t, uint32_t, const void*) { return DdiUnavailable; }

constexpr DdiBackEndOps kNeutral = {&NeutralProcess};

const DdiBackEndOps* g_backEnds[2] = {&kNeutral, &kNeutral};

uint32_t Slot(uint32_t api) {
    ED_ASSERT(api == DdiApi8 || api == DdiApi9);
    return api - DdiApi8;
}

}  // namespace

// Only the pointer is stored, so the table must outlive its installation. Installing again
// replaces the previous table.
void DdiInstallBackEnd(uint32_t api, const DdiBackEndOps* ops) { g_backEnds[Slot(api)] = ops ? ops : &kNeutral; }

uint32_t DdiProcess(uint32_t api, uint32_t deviceIndex, uint32_t byteCount, const void* block) {
    return g_backEnds[Slot(api)]->process(deviceIndex, byteCount, block);
}
