// The materials ground-cover clusters draw with, best first as the device allows:
// stored material data (no stages, but programs), a programmed pass lit by the
// terrain's light texture (swaying with a vertex program where the device has one),
// tried once per zone map, else the atlas alone. Also the light-texture transform of
// a cluster and the sway constant set each pass. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/time/handle.h"

struct ZoneMap;
struct ZoneCluster;

// Device capability bits the choice tests.
constexpr uint32_t ZnCapStages = 0x200, ZnCapPixel14 = 0x8000, ZnCapVertexPrograms = 0x800000;
// Where the capability word comes from (value 19 of the default device unless set),
// and how the programmed material is tried (GrDevPrepareMaterial unless set; no
// device refuses).
using ZnCapsFn = uint32_t (*)();
void ZnSetClusterCapsSource(ZnCapsFn fn);
using ZnPrepareFn = bool (*)(Handle material);
void ZnSetClusterPrepareSource(ZnPrepareFn fn);

// The map's trial flags: the programmed material not tried yet, and tried and working.
constexpr uint32_t ZnTrialUntried = 0x1, ZnTrialWorks = 0x2;

// Both programs read this table, name i in constant register i.
constexpr uint32_t ZnClusterConstantCount = 17;
extern const char* const ZnClusterConstants[ZnClusterConstantCount];
// The zones' own constants: their register and the value given once the programmed
// material first works ("znAfs" starts at zero and is set again every pass).
struct ZnClusterConstantValue {
    uint32_t reg;
    float value[4];
};
constexpr uint32_t ZnClusterOwnConstantCount = 4;
extern const ZnClusterConstantValue ZnClusterOwnConstants[ZnClusterOwnConstantCount];
// Sway amplitude and frequency, the first two values of "znAfs".
constexpr float ZnSwayAmplitude = 16.0f, ZnSwayFrequency = 0.2f;

// The programs' assembled tokens and their text files in shaders/: 0 lighting
// (pixel), 1 sway (vertex), 2 still (vertex, for the stored data without sway).
struct ZnClusterProgramText {
    const char* name;
    const uint32_t* tokens;
    uint32_t words;
    bool vertex;
};
constexpr uint32_t ZnClusterProgramCount = 3;
ZnClusterProgramText ZnClusterProgramTextOf(uint32_t index);

// The stored material data: light texture then atlas, swaying or not, and the map's
// alternative (bit 0x20 of its word: the cover's edges cut out by alpha test).
const std::vector<uint8_t>& ZnClusterDataBytes(bool sway, bool alternative);

// A new material for a cluster (the caller closes it); *flags receives the
// cluster's ZnClusterSecondProgram and ZnClusterLightTexture bits.
Handle ZnClusterMaterial(ZoneMap* map, Handle atlas, Handle light, bool secondProgram, uint8_t* flags);
// Texture transform 0 of a cluster sampling the light texture: view-space positions
// onto its chunk's light texture, u from the west edge, v from the north edge.
void ZnClusterLightTransform(const ZoneCluster* cluster);
// "znAfs" = (amplitude, frequency, 0, phase) on the default device.
void ZnSetSwayConstant(float phase);
