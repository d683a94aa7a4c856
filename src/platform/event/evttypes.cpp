/*
 * Tells how large an event's payload must be: a table gives the exact size or the variable mark,
 * and a switch gives the least size of the variable types.
 */
#include "platform/event/evttypes.h"

#include "base/core/edassert.h"

namespace {

constexpr uint32_t V = EvtSizeVariable;
// Indexed by type; the recording format depends on every value.
constexpr uint32_t kPayloadSize[EvtTypeCount] = {
    4, 4, 4, 12, V, 4, 0, 16, 0, 0,     // 0..9
    V, 0, V, 12, 12, V, 0, 12, V, 4,    // 10..19
    12, 12, 0, 24, 24, 0, 24, 24, 24, 8,  // 20..29
    V, 0, 8, 0, 8, 4, 8,                // 30..36
};

}  // namespace

uint32_t EvtFixedPayloadSize(uint32_t type) {
    ED_ASSERT(type < EvtTypeCount);
    return kPayloadSize[type];
}

uint32_t EvtPayloadHeadSize(uint32_t type) {
    // The cases match the types marked V in the table: 4, 10, 12, 15, 18 and 30. A new variable
    // type with a head needs an entry in both places.
    switch (type) {
        case EvtTypeStart:
            return sizeof(EvtStartHead);
        case EvtTypeCandidateOpen:
        case EvtTypeCandidateChange:
            return 32;
        case EvtTypeReading:
            return 16;
        case EvtTypeComposition:
            return 36;
        case EvtTypePost:
            return sizeof(EvtPostHead);
        default:
            return 0;
    }
}
