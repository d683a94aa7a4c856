// Writes material data ("AMAT", version 4): the header chunk, the stage entries in
// the file's numbering, an optional shader chunk of the back ends, and any further
// chunk as given. For content the project makes (tools, built-in materials, tests).
// Pure functions; any thread.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/material/grmatdata.h"

struct GrMatWriterStage {
    uint32_t op = 0;  // file numbering 0..15
    int32_t texArray = 0;
    int32_t texTransform = -1;
    uint32_t stageFlags = 0;  // file bits
    int32_t texture = 0;
};

struct GrMatWriterChunk {
    uint32_t id;
    std::vector<uint8_t> payload;
};

struct GrMatWriterDesc {
    bool withHeader = true;
    GrMatHeader header{};
    bool withStages = true;
    std::vector<GrMatWriterStage> stages;
    bool withShader = false;
    std::vector<uint8_t> shader;  // the "DX9S" payload
    std::vector<GrMatWriterChunk> extra;  // after the others, as given
};

std::vector<uint8_t> GrMatWrite(const GrMatWriterDesc& desc);
// One chunk (id, payload size, payload) appended to out.
void GrMatWriteChunk(std::vector<uint8_t>& out, uint32_t id, const void* payload, uint32_t size);
// The "GRSN" payload of these entries: count, five offsets, then the five tables.
std::vector<uint8_t> GrMatWriteStagePayload(const std::vector<GrMatWriterStage>& stages);
