// The Direct3D 9 back end's device-state shadow: render states 0-63, sampler and
// texture-stage states 0-31 of samplers and stages 0-6, held per device so that a
// value reaches the layer only when it changes. States are applied in blocks that
// list exactly the non-default states (ascending order); every shadowed state left
// out of a block returns to its default. Only states with a default go through the
// shadow. Game thread only.
#pragma once
#include <cstdint>
#include <functional>

struct Dx9Device;
class CD3d9VertexShader;
class CD3d9PixelShader;

constexpr uint32_t Dx9ShadowStages = 7;
constexpr uint32_t Dx9VsConstShadow = 53;  // registers 0-52
constexpr uint32_t Dx9PsConstShadow = 8;

struct Dx9StateShadow {
    uint32_t renderMask[2] = {};
    uint32_t render[64] = {};
    uint32_t samplerMask[Dx9ShadowStages] = {};
    uint32_t sampler[Dx9ShadowStages][32] = {};
    uint32_t stageMask[Dx9ShadowStages] = {};
    uint32_t stage[Dx9ShadowStages][32] = {};
    bool pixelShaderSet = false;
    CD3d9PixelShader* pixelShader = nullptr;  // what is set while pixelShaderSet
    // The fog colour goes to the layer outside the blocks (which would return it to 0).
    uint32_t fogColour = 0;
    CD3d9VertexShader* vertexShader = nullptr;
    float vsConst[Dx9VsConstShadow][4] = {};
    float psConst[Dx9PsConstShadow][4] = {};
};

// Table lookups; a state past the table or without a default logs "index %u" and is
// fatal. TEXCOORDINDEX of a stage other than 0 is the stage's number.
uint32_t Dx9DefaultRenderState(uint32_t state);
uint32_t Dx9DefaultSamplerState(uint32_t state);
uint32_t Dx9DefaultTextureStageState(uint32_t stage, uint32_t state);

// One render state through the shadow: sent only when it differs from the shadow.
void Dx9SetRenderState(Dx9Device* dev, uint32_t state, uint32_t value);

// What every block kind does, in either value order (the Direct3D 8 blocks list their
// values from the highest state down): states leaving the mask go back to their
// defaults, the block's values are sent where they differ, the mask is kept.
void DxApplyMaskedBlock(uint32_t* shadowMask, uint32_t* shadow, uint32_t base, uint32_t newMask,
                        const uint32_t*& values, bool descending, const std::function<void(uint32_t, uint32_t)>& send,
                        const std::function<uint32_t(uint32_t)>& def);

// Block lengths (masks plus one word per set bit).
uint32_t Dx9RenderBlockLength(const uint32_t* block);
uint32_t Dx9SingleBlockLength(const uint32_t* block);
// The word count must equal the block's length (fatal otherwise).
void Dx9ApplyRenderStateBlock(Dx9Device* dev, uint32_t words, const uint32_t* block);
void Dx9ApplySamplerBlock(Dx9Device* dev, uint32_t sampler, uint32_t words, const uint32_t* block);
void Dx9ApplyTextureStageBlock(Dx9Device* dev, uint32_t stage, uint32_t words, const uint32_t* block);

// After creation or reset: masks cleared, every defaulted state sent (samplers and
// stages 0-7), then the constant shadows.
void Dx9ShaderResetStates(Dx9Device* dev);
// Textured, vertex-coloured, alpha-blended drawing (the overlay).
void Dx9ShaderSetPlainState(Dx9Device* dev);
// Clears the pixel shader when one is set.
void Dx9ClearPixelShader(Dx9Device* dev);
// Sets the pixel shader when it differs from the current one (null clears).
void Dx9SetPixelShader(Dx9Device* dev, CD3d9PixelShader* shader);
