// Performance graphs: named sets of series whose latest sample the back end draws
// as an overlay. Each sample goes to the default device as PerfGraph (30); the back
// end reads a graph's description by id (callback entries 21 and 22). Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "graphics/id/grid.h"

using HGrPerfGraph = Handle;

class GrPerfGraph : public GrIdObject {
public:
    GrPerfGraph(const char16_t* name, uint32_t seriesCount, const char16_t* const* seriesNames,
                const uint32_t* colours, const float range[2], uint32_t labelCount, const char16_t* const* labels);
    ~GrPerfGraph() override;

    char16_t* name;
    TArray<char16_t*> seriesNames;
    TArray<uint32_t> seriesColours;
    float range[2];
    TArray<char16_t*> labels;
    uint32_t backEndWord = 0xFFFFFFFF;
    TArray<float> values;
};

constexpr uint32_t GrPerfGraphMaxLabels = 32;

// Name, a series count above 0, its names and colours are required; at most 32 labels.
HGrPerfGraph GrPerfGraphCreate(const char16_t* name, uint32_t seriesCount, const char16_t* const* seriesNames,
                               const uint32_t* colours, const float range[2], uint32_t labelCount,
                               const char16_t* const* labels);
// The same graph without a handle; the caller holds one reference.
GrPerfGraph* GrPerfGraphCreateInternal(const char16_t* name, uint32_t seriesCount,
                                       const char16_t* const* seriesNames, const uint32_t* colours,
                                       const float range[2], uint32_t labelCount, const char16_t* const* labels);
// Copies one value per series and queues them for the default device (which must exist).
void GrPerfGraphAddSample(GrPerfGraph* graph, const float* values);
void GrPerfGraphAddSampleByHandle(HGrPerfGraph graph, const float* values);

// Callback entry 21. For an id that names no graph only the two counts are written (0).
void GrPerfGraphCbDescribe(uint32_t graphId, const char16_t** name, uint32_t* seriesCount,
                           char16_t* const** seriesNames, const uint32_t** colours, float range[2],
                           uint32_t* labelCount, char16_t* const** labels, uint32_t* backEndWord);
// Callback entry 22.
void GrPerfGraphCbSetSlot(uint32_t graphId, uint32_t value);
