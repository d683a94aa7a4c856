// Material effects: the effects file ("AMET") that says what each combination of
// effect ids adds to a model's materials, the effect key an instance keeps, and the
// lookup that appends an effect's stages to a plain material. The file is archive
// data: it is checked whole when it loads and refused whole on any fault, so lookups
// never meet a bad offset, kind or index. Game thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/time/handle.h"

using HGrTexture = Handle;

constexpr uint32_t ModelEffectsMagic = 0x54454D41;  // "AMET"
constexpr uint32_t ModelEffectsVersion = 1;
constexpr uint32_t ModelEffectsHeaderSize = 76;
constexpr uint32_t ModelEffectsArchiveId = 206255;  // loaded by the interface start-up
constexpr uint32_t ModelEffectsIdNames = 0x1;       // header flag: ids instead of names
constexpr uint32_t ModelEffectMaxStages = 16;

// Bounds of our own on what one file may ask us to hold (a file over them is refused).
constexpr uint32_t ModelEffectsMaxKeys = 4096;
constexpr uint32_t ModelEffectsMaxPairs = 1u << 16;  // effect keys times material keys
constexpr uint32_t ModelEffectsMaxEntries = 256;     // textures or constants of one replacement

enum ModelEffectSource : uint32_t { ModelEffectColour = 0, ModelEffectTexture = 1, ModelEffectNone = 2 };
enum ModelEffectTexKind : uint32_t { ModelEffectTexEffect = 1, ModelEffectTexOwn = 2 };
enum ModelEffectConstKind : uint32_t { ModelEffectConstValue = 3, ModelEffectConstModel = 4 };

// Record flags.
constexpr uint32_t ModelEffectPartColours = 0x1;  // set flag 0x1000
constexpr uint32_t ModelEffectProjected = 0x2;    // set flag 0x800

// One appended stage, its op, flags and uv code already in the engine's coding.
struct ModelEffectStage {
    uint32_t op, source, index, flags, uvCode;
};

struct ModelEffectRecord {
    uint32_t flags = 0;
    std::vector<ModelEffectStage> stages;
};

struct ModelEffectConst {
    std::string name;
    uint32_t kind, index;
    float value[4];  // kind 3: the file's value
};

struct ModelEffectReplacement {
    uint32_t materialId = 0;        // with ids; 0 none
    std::u16string materialPath;    // with names, relative to the art root; empty none
    std::vector<uint32_t> texKinds, texIndices;
    std::vector<ModelEffectConst> consts;
    bool Names() const { return materialId != 0 || !materialPath.empty(); }
};

// One loaded effects file. Valid() once it loaded and passed every check.
struct ModelEffectsFile {
    std::vector<uint8_t> bytes;
    bool valid = false;
    uint32_t flags = 0;
    std::vector<uint32_t> keys;  // ascending
    std::vector<ModelEffectRecord> records;  // one per key
    std::vector<uint32_t> materialIds;       // with ids
    std::vector<std::u16string> materialPaths;  // with names, lower case
    std::vector<ModelEffectReplacement> replacements;  // key-major: [key * materials + material]
    std::vector<uint32_t> textureIds;
    std::vector<std::u16string> texturePaths;
    std::vector<uint32_t> colours;
    std::vector<HGrTexture> textures, colourTextures;  // built by ModelEffectsInitialize

    bool Valid() const { return valid; }
    uint32_t MaterialCount() const { return uint32_t(flags & ModelEffectsIdNames ? materialIds.size() : materialPaths.size()); }
    uint32_t TextureCount() const { return uint32_t(flags & ModelEffectsIdNames ? textureIds.size() : texturePaths.size()); }
};

// The checks of the file's own fields: more than 12 bytes, magic, version 1 and a
// length field below the size.
bool AmetValidate(const uint8_t* bytes, uint32_t size);
// Checks the whole file and reads its tables into *out (emptied first). On failure
// logs what was wrong at level 2 and leaves *out empty.
bool ModelEffectsParse(const uint8_t* bytes, uint32_t size, ModelEffectsFile* out);
// Reads the named file (an archive id name or a path) and parses it; on failure logs
// "ModelEffectsInitialize() failed on file '%S'" and leaves the file empty. On success
// reads the art root and builds the effect textures and colours.
bool ModelEffectsInitialize(ModelEffectsFile* file, const char16_t* name);
void ModelEffectsRelease(ModelEffectsFile* file);

// The two effects files: the archive one and the path one.
ModelEffectsFile* ModelEffectsArchive();
ModelEffectsFile* ModelEffectsPath();
// The archive id of the effects file the interface loads at start-up.
constexpr uint32_t ModelEffectsContentId = 206255;
// Releases both; loads the first from id when not 0, the second from path when not null.
void ModelEffectsLoad(uint32_t id, const char16_t* path);
void ModelEffectsReleaseAll();

// The art root: the environment variable ArtRoot, else the default (a folder of the
// project's data, set by the start-up), ending in a separator.
void ModelSetArtRootDefault(const char16_t* folder);
void ModelGetArtRoot(char16_t out[260]);
// Reads the art root again (done each time an effects file loads).
void ModelReadArtRoot();
// A name from the effects file may name a file under the art root only.
bool ModelEffectNameIsSafe(const char16_t* name);

// Effect keys: up to four ids, byte 0 first, in descending order, empty bytes 0.
// Add and remove answer the new key; ids above 255 are fatal.
uint32_t ModelEffectKeyAdd(uint32_t key, uint32_t id);
uint32_t ModelEffectKeyRemove(uint32_t key, uint32_t id);

// Index of key among the file's effect keys, or -1.
int32_t ModelEffectKeyIndex(const ModelEffectsFile* file, uint32_t key);

// Appends the stages of effect key to a plain material's stage arrays (room for 16)
// while the count is at most 15 and adds the set flags; false when there is no
// effects file or the key is not in it (the caller shows the fallback material).
bool ModelEffectFind(const ModelEffectsFile* file, uint32_t key, uint32_t* stageCount, HGrTexture textures[16],
                     uint32_t ops[16], uint32_t stageFlags[16], uint32_t uvCodes[16], uint32_t transformSlots[16],
                     uint32_t transformSlot, uint32_t* setFlags, const ModelEffectRecord** out);

// The material key of a file material named by its full path: the path made relative
// to the art root (the ".\" form), lower-cased, its "." and separator dropped, found
// case-blind and then compared exactly. -1 when outside the art root or not present.
int32_t ModelEffectMaterialIndex(const ModelEffectsFile* file, const char16_t* fullPath);
// The same for a material named by archive id.
int32_t ModelEffectMaterialIndexById(const ModelEffectsFile* file, uint32_t id);
