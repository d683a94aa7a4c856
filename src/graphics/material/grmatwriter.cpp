/*
 * Serialises a material description into a byte vector: signature and version, then the optional
 * header, stage and shader chunks, then any extra chunks in the given order. Each chunk is an id,
 * a payload size and the payload.
 */
#include "graphics/material/grmatwriter.h"

#include <cstring>

namespace {

// Shifting writes the low byte first whatever the host's byte order.
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// The size leaves out the 8 bytes of id and size, and no padding follows: 3 payload bytes take 11.
void GrMatWriteChunk(std::vector<uint8_t>& out, uint32_t id, const void* payload, uint32_t size) {
    Append32(out, id);
    Append32(out, size);
    const auto* p = static_cast<const uint8_t*>(payload);
    out.insert(out.end(), p, p + size);
}

std::vector<uint8_t> GrMatWriteStagePayload(const std::vector<GrMatWriterStage>& stages) {
    const auto n = static_cast<uint32_t>(stages.size());
    std::vector<uint8_t> out;
    // With 2 stages the offsets are 20, 24, 28, 32 and 36. The second field sits at byte 8, so its
    // table starts at 8 + 24 = 32, right after the first table's 8 bytes at 24.
    Append32(out, n);
    // Tables follow the five offsets; each offset counts from its own field.
    for (uint32_t t = 0; t < 5; ++t) Append32(out, (5 - t) * 4 + t * n * 4);
    // These loops must keep the order of the offsets.
    for (const auto& s : stages) Append32(out, s.op);
    for (const auto& s : stages) Append32(out, static_cast<uint32_t>(s.texArray));
    for (const auto& s : stages) Append32(out, static_cast<uint32_t>(s.texTransform));
    for (const auto& s : stages) Append32(out, s.stageFlags);
    for (const auto& s : stages) Append32(out, static_cast<uint32_t>(s.texture));
    return out;
}

std::vector<uint8_t> GrMatWrite(const GrMatWriterDesc& desc) {
    std::vector<uint8_t> out;
    Append32(out, GrMatDataSignature);
    Append32(out, GrMatDataVersion);
    if (desc.withHeader) {
        const GrMatHeader& h = desc.header;
        // Eight single bytes come first, with flags and cubeMask cut to 16 bits, low byte first.
        std::vector<uint8_t> p = {h.texArrayRange, h.textureCount, h.texTransformRange, h.sortCode,
                                  static_cast<uint8_t>(h.flags), static_cast<uint8_t>(h.flags >> 8),
                                  static_cast<uint8_t>(h.cubeMask), static_cast<uint8_t>(h.cubeMask >> 8)};
        for (uint32_t m : h.textureMasks) Append32(p, m);
        GrMatWriteChunk(out, GrMatChunkHeader, p.data(), static_cast<uint32_t>(p.size()));
    }
    if (desc.withStages) {
        const std::vector<uint8_t> p = GrMatWriteStagePayload(desc.stages);
        GrMatWriteChunk(out, GrMatChunkStages, p.data(), static_cast<uint32_t>(p.size()));
    }
    if (desc.withShader)
        GrMatWriteChunk(out, GrMatChunkShader, desc.shader.data(), static_cast<uint32_t>(desc.shader.size()));
    for (const GrMatWriterChunk& c : desc.extra)
        GrMatWriteChunk(out, c.id, c.payload.data(), static_cast<uint32_t>(c.payload.size()));
    return out;
}
