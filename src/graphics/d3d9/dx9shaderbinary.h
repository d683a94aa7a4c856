// The Direct3D 9 back end's precompiled shader object: a material whose data carries a
// "DX9S" chunk draws with one of its techniques (chosen by the engine's shader quality
// and the device's shader versions), each pass naming a pixel program, optionally a
// vertex program, its render states and its sampler blocks. Programs go through the
// device's shader cache, shared with every other material carrying the same program.
// Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/d3d9/dx9shader.h"

class Dx9ShaderBinary final : public Dx9ShaderObject {
public:
    struct Pass {
        uint32_t cull = 1;
        uint32_t pixel = 0;     // registry index
        int32_t vertex = -1;    // registry index, -1 for a generated shader
        uint32_t keyFlags = 0;
        uint32_t passFlags = 0;
        uint32_t samplerCount = 0;
        uint32_t textures[7] = {};
        uint32_t codeCount = 0;
        uint32_t codes[7] = {};
        uint32_t transforms[7] = {};
        std::vector<uint32_t> renderBlock;
        std::vector<uint32_t> samplerProgram;  // n, n block positions, the blocks
    };

    // Reads the material's chunk, chooses the technique and builds its passes.
    Dx9ShaderBinary(Dx9Device* dev, uint32_t materialId);
    ~Dx9ShaderBinary() override;
    void ApplyPass(uint32_t pass, Dx9PassOut* out) override;
    void DescribePass(uint32_t pass, Dx9PassShape* out) const override;
    bool IsReady() const override { return technique >= 0; }

    const uint8_t* chunk = nullptr;
    int32_t technique = -1;
    std::vector<Pass> passes;

private:
    void BuildPass(const uint8_t* record, uint32_t materialFlags, uint32_t transformCount,
                   const uint32_t* transforms);
    void Drop();
};

// The constructor under the name the back end's other files use.
Dx9ShaderBinary* Dx9ShaderBinaryLoad(Dx9Device* dev, uint32_t materialId);

// The anisotropy upgrade of one pass's sampler blocks (each {mask, values}) to
// `maximum`: blocks asking for point filtering or more anisotropy stay as they are,
// and so do all after the first such. Blocks are rewritten in place.
void Dx9UpgradeSamplerBlocks(std::vector<std::vector<uint32_t>>* blocks, uint32_t maximum);
