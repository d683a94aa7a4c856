// What the graphics options reach outside the interface: the default graphics device's
// banks, values, validation and display modes, the map's options, shadow quality,
// post-processing and quitting. One table; tests install a double of the device.
// Game thread only.
#pragma once
#include <cstdint>

struct OptGrOps {
    uint32_t (*getValue)(uint32_t bank, uint32_t index);
    void (*setValue)(uint32_t bank, uint32_t index, uint32_t value);
    uint32_t (*getBank)();
    void (*setBank)(uint32_t bank);
    uint32_t (*getCap)(uint32_t index);
    uint32_t (*validate)();   // non-zero on success
    // 1 while display mode n exists.
    uint32_t (*enumMode)(uint32_t n, uint32_t* width, uint32_t* height, uint32_t* bits, uint32_t* rate);
    uint32_t (*api)();        // 3 Direct3D 9, 2 Direct3D 8
    uint32_t (*mapGetOption)(uint32_t option);
    void (*mapSetOption)(uint32_t option, uint32_t value);
    void (*mapTerrainDetail)();
    uint32_t (*shadowGetLevel)();
    void (*shadowSetLevel)(uint32_t level);
    bool (*postEnabled)();
    void (*postSet)(bool on);
    void (*quit)();   // a refused revert: embedded text 60, then the program ends
};
// Null restores the table over the default device and the engine.
void OptGrSetOps(const OptGrOps* ops);
const OptGrOps& OptGr();

// Device values the pages use (bank 0 full screen, 2 windowed).
enum : uint32_t {
    OptGrBankFull = 0,
    OptGrBankWindowed = 2,
    OptGrValueFullFlag2 = 2,
    OptGrValueGamma = 4,
    OptGrValueMultiSample = 5,
    OptGrValueRefresh = 8,
    OptGrValueShader = 9,
    OptGrValueWidth = 10,
    OptGrValueHeight = 11,
    OptGrValueForceFilter = 12,
    OptGrValueTextureReduce = 13,
    OptGrValueVsync = 15,
    OptGrValueWindowedFull = 16,
    OptGrValueCaps = 19,
};
inline constexpr uint32_t OptGrApiD3d9 = 3, OptGrApiD3d8 = 2;
