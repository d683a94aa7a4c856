/*
 * Builds graph objects that own copies of all they are given, and carries their samples to the
 * back end. A sample is first stored in the graph's own value array, and a fixed-size command then
 * names the graph by id and refers to that array. The back end asks for the names, colours and
 * range separately, through the describe callback, which hands out pointers into the living graph.
 * The graph therefore has to outlive the use of both the command and those pointers.
 */
#include "graphics/perf/grperfgraph.h"

#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/time/prop.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/device/grdev.h"

namespace {

void CopyStrings(TArray<char16_t*>* out, uint32_t count, const char16_t* const* texts) {
    for (uint32_t i = 0; i < count; ++i) {
        ED_ASSERT(texts[i] != nullptr);
        out->Add(StrDup(texts[i]));
    }
}

// The count drops to 0 after the texts are freed, so the array keeps no pointers to released
// memory.
void FreeStrings(TArray<char16_t*>* strings) {
    for (char16_t* text : *strings) MemFree(text);
    strings->Truncate(0);
}

}  // namespace

GrPerfGraph::GrPerfGraph(const char16_t* name, uint32_t seriesCount, const char16_t* const* seriesNames,
                         const uint32_t* colours, const float range[2], uint32_t labelCount,
                         const char16_t* const* labels)
    : GrIdObject(GrIdTypePerfGraph) {
    ED_ASSERT(name != nullptr && seriesCount > 0 && seriesNames != nullptr && colours != nullptr);
    ED_ASSERT(labelCount <= GrPerfGraphMaxLabels && (labelCount == 0 || labels != nullptr));
    this->name = StrDup(name);
    CopyStrings(&this->seriesNames, seriesCount, seriesNames);
    for (uint32_t i = 0; i < seriesCount; ++i) seriesColours.Add(colours[i]);
    // A null range is stored as 0, 0.
    this->range[0] = range ? range[0] : 0;
    this->range[1] = range ? range[1] : 0;
    CopyStrings(&this->labels, labelCount, labels);
    // One value per series: this count is what GrPerfGraphAddSample loops over.
    values.SetCount(seriesCount, true);
}

GrPerfGraph::~GrPerfGraph() {
    MemFree(name);
    FreeStrings(&seriesNames);
    FreeStrings(&labels);
}

GrPerfGraph* GrPerfGraphCreateInternal(const char16_t* name, uint32_t seriesCount,
                                       const char16_t* const* seriesNames, const uint32_t* colours,
                                       const float range[2], uint32_t labelCount, const char16_t* const* labels) {
    auto* graph = new GrPerfGraph(name, seriesCount, seriesNames, colours, range, labelCount, labels);
    // This is the reference the caller holds and has to give back.
    graph->AddRef();
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t* name, uint32_t seriesCount, const char16_t* const* seriesNames,
                               const uint32_t* colours, const float range[2], uint32_t labelCount,
                               const char16_t* const* labels) {
    auto* graph = new GrPerfGraph(name, seriesCount, seriesNames, colours, range, labelCount, labels);
    PROP_ASSERT_INTERACTIVE();
    // The key has to match the one GrPerfGraphAddSampleByHandle looks the graph up with.
    return HandleCreate(graph, "HGrPerfGraph", HandleKey("grpg"), nullptr, nullptr);
}

void GrPerfGraphAddSample(GrPerfGraph* graph, const float* values) {
    // Reads as many floats as the graph has series, so a shorter array would be read past its end.
    // The caller's array is not needed after the call, because the command refers to the graph's
    // copy.
    for (uint32_t i = 0; i < graph->values.Count(); ++i) graph->values[i] = values[i];
    auto* cmd = static_cast<DdiPerfGraphCmd*>(GrDevAllocCommand(GrDevDefaultId(), 2, sizeof(DdiPerfGraphCmd)));
    cmd->header.code = DdiCmdPerfGraph;
    cmd->graphId = graph->Id();
    DdiPtrSet(&cmd->values, graph->values.Data());
}

void GrPerfGraphAddSampleByHandle(HGrPerfGraph graph, const float* values) {
    auto* object = static_cast<GrPerfGraph*>(HandleGet(graph, HandleKey("grpg")));
    ED_ASSERT(object != nullptr);
    GrPerfGraphAddSample(object, values);
}

void GrPerfGraphCbDescribe(uint32_t graphId, const char16_t** name, uint32_t* seriesCount,
                           char16_t* const** seriesNames, const uint32_t** colours, float range[2],
                           uint32_t* labelCount, char16_t* const** labels, uint32_t* backEndWord) {
    // The other outputs stay unwritten here, so a caller has to look at the series count before it
    // uses them.
    if (!GrIdObjectPeek(GrIdTypePerfGraph, graphId)) {
        *seriesCount = 0;
        *labelCount = 0;
        return;
    }
    auto* graph = GrIdFromIdAs<GrPerfGraph>(GrIdTypePerfGraph, graphId);
    *name = graph->name;
    *seriesCount = graph->seriesNames.Count();
    *seriesNames = graph->seriesNames.Data();
    *colours = graph->seriesColours.Data();
    range[0] = graph->range[0];
    range[1] = graph->range[1];
    *labelCount = graph->labels.Count();
    *labels = graph->labels.Data();
    *backEndWord = graph->backEndWord;
}

// The word is only stored for the back end and returned by GrPerfGraphCbDescribe; a new graph has
// 0xFFFFFFFF. The id has to name an existing graph.
void GrPerfGraphCbSetSlot(uint32_t graphId, uint32_t value) {
    GrIdFromIdAs<GrPerfGraph>(GrIdTypePerfGraph, graphId)->backEndWord = value;
}
