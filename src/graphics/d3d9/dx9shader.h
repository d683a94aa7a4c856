// The Direct3D 9 back end's per-material shader objects: one per material id used
// on a device, turning the material into passes that set device states and name
// their textures. Stage programs are built here from the engine's stage records;
// PrepareMaterial (command 32) builds a material's object ahead of drawing. Game
// thread only.
#pragma once
#include <cstdint>
#include <vector>

struct Dx9Device;

// What a pass hands the draw code.
struct Dx9PassOut {
    const uint32_t* pixelConstants = nullptr;  // (constant id, register) pairs; none for stage programs
    uint32_t pixelConstantCount = 0;
    uint32_t stageCount = 0;
    const uint32_t* textures = nullptr;    // per stage
    uint32_t codeCount = 0;
    const uint32_t* codes = nullptr;       // texture-coordinate codes per stage
    const uint32_t* transforms = nullptr;  // texture-transform word per stage
    uint32_t passFlags = 0;
};

// The vertex-shader side of a pass.
struct Dx9PassShape {
    int32_t precompiledIndex = -1;
    uint32_t keyFlags = 0;
    uint32_t codeCount = 0;
    const uint32_t* codes = nullptr;
};

class Dx9ShaderObject {
public:
    Dx9ShaderObject(Dx9Device* dev, uint32_t materialId) : device(dev), material(materialId) {}
    virtual ~Dx9ShaderObject() = default;
    virtual void ApplyPass(uint32_t pass, Dx9PassOut* out) = 0;
    virtual uint32_t GetPassCount() const { return passCount; }
    virtual void DescribePass(uint32_t pass, Dx9PassShape* out) const = 0;
    virtual bool IsReady() const = 0;

    Dx9Device* device;
    uint32_t material;
    uint32_t passCount = 0;
    // Set once a draw of the material went without a vertex shader (said once).
    bool vertexShaderMissingLogged = false;
};

constexpr uint32_t Dx9StageMaxPasses = 8;

class Dx9ShaderStage final : public Dx9ShaderObject {
public:
    // Compiles the passes at once.
    Dx9ShaderStage(Dx9Device* dev, uint32_t materialId);
    void ApplyPass(uint32_t pass, Dx9PassOut* out) override;
    void DescribePass(uint32_t pass, Dx9PassShape* out) const override;
    bool IsReady() const override { return passCount != 0; }

    uint32_t stageCount[Dx9StageMaxPasses] = {};
    uint32_t passOffset[Dx9StageMaxPasses] = {};
    uint32_t recordCount[Dx9StageMaxPasses] = {};
    std::vector<uint32_t> program;

private:
    bool CompilePass(uint32_t pass, bool* last);
};

// The material's object, built on first use.
Dx9ShaderObject* Dx9ShaderGetObject(Dx9Device* dev, uint32_t materialId);
// Sets the pass's states; false when the material has no passes.
bool Dx9ShaderApplyPass(Dx9Device* dev, uint32_t materialId, uint32_t pass, Dx9PassOut* out, bool* lastPass);
// Command 32: 0 when the material's object has passes, 7 otherwise.
uint32_t Dx9PrepareMaterial(Dx9Device* dev, uint32_t materialId);
// ReleaseResource of a material: its object goes.
void Dx9ShaderRelease(Dx9Device* dev, uint32_t materialId);
// Every object of the device goes.
void Dx9ShaderShutdown(Dx9Device* dev);
// While fog is on: the blend op's fog colour (its override or the command's colour).
void Dx9ShaderFogForBlend(Dx9Device* dev, uint32_t blendOp);
// FOGCOLOR sent when it differs from the last one sent.
void Dx9ShaderSendFogColour(Dx9Device* dev, uint32_t colour);

// The vertex-shader key of a draw: bits 0-2 directional lights, 3-5 point lights,
// 6-7 fog mode (2 without fog or with draw flag 0x100, 1 with haze, else 0), 8 up the
// pass's key flags (+8 with draw flag 0x800).
uint32_t Dx9VertexShaderKey(uint32_t keyFlags, uint32_t drawFlags, bool fogOn, bool hazeOn, uint32_t pointLights,
                            uint32_t directionalLights);

// A draw's constant override: {id, 4 floats}, sorted by id.
struct Dx9ConstOverride {
    uint32_t id;
    float value[4];
};
// Walks a shader's (constant id, register + count x 65536) pairs: engine ids (below
// 54) fill `engineRegisters` (54 entries, -1 where unused); material constants
// (54 + id) come from the overrides, else the engine's table, and reach the layer
// only when they differ from the register's shadow.
void Dx9UploadShaderConstants(Dx9Device* dev, const uint32_t* pairs, uint32_t pairCount,
                              const Dx9ConstOverride* overrides, uint32_t overrideCount,
                              int32_t engineRegisters[54]);

// A draw's vertex shader: the pass's shape (material object must exist), the key of
// the draw, the cache's shader set when it differs from the current one, the vertex
// layout code made current, then the constants walked as Dx9UploadShaderConstants
// does. A key no shader can be made for (not even lowered) is logged and the vertex
// shader cleared.
void Dx9ShaderBindVertexShader(Dx9Device* dev, uint32_t materialId, uint32_t pass, uint32_t drawFlags,
                               uint32_t layoutCode, uint32_t directionalLights, uint32_t pointLights,
                               const Dx9ConstOverride* overrides, uint32_t overrideCount,
                               int32_t engineRegisters[54]);
