// The dependency list: which file id is current for every base id and which base ids
// it needs, parsed from its archive file into one table, and the expansion of a
// request into dependency-first {file id, base id} pairs. The list is outside data:
// a list with a repeated base id, a dependency the table cannot name or a cycle is
// refused whole (logged, nothing added), never fatal. Thread-safe (one lock).
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct FcDepPair {
    uint32_t fileId;
    uint32_t baseId;
    bool operator==(const FcDepPair&) const = default;
};
static_assert(sizeof(FcDepPair) == 8, "pairs travel as two words");

// Parse results. 1 to 5 are the format's; 6 to 8 are refusals of a list that parses
// but cannot be expanded safely.
enum FcDepError : uint32_t {
    FcDepOk = 0,
    FcDepShort = 1,           // under 4 bytes, or a record's two ids run past the end
    FcDepBadLead = 2,         // the first word is not 0
    FcDepZeroFileId = 3,
    FcDepZeroBaseId = 4,
    FcDepUnterminated = 5,    // a dependency list runs past the end without its 0
    FcDepDuplicate = 6,       // a base id listed twice, or already in the table
    FcDepMissing = 7,         // a dependency that neither the list nor the table names
    FcDepCycle = 8,           // a base id that depends on itself through others
};

// Base ids of the list itself and of the client executable.
constexpr uint32_t FcDepListBaseId = 4097;
constexpr uint32_t FcDepListBaseIdOld = 4096;
constexpr uint32_t FcDepExecutableBaseId = 4102;

// Adds the records of a list to the table; on any error nothing is added.
uint32_t FcDepLoad(const void* data, uint32_t size);

// Scratch of the expansion, kept by the caller between calls; FcDepScratchFree frees it.
struct FcDepScratch;
void FcDepScratchFree(FcDepScratch* scratch);

// Replaces the pairs (only their base ids are read) by the expansion: every known file
// after everything it needs, each once, the first input's closure first. Unknown base
// ids are left out. With noExpansion the known inputs alone come back, each once.
void FcDepResolve(TArray<FcDepPair>* pairs, FcDepScratch** scratch, bool noExpansion);
// Appends every record's pair in list order.
void FcDepAllPairs(TArray<FcDepPair>* pairs);
// Parses a list into bare pairs without touching the table; on an error (logged)
// nothing is appended.
uint32_t FcDep2(const void* data, uint32_t size, TArray<FcDepPair>* pairs);
// Frees every record.
void FcDepClear();
// Records in the table.
uint32_t FcDepCount();
