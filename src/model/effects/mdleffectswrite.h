// Writes an effects file ("AMET") from a description: the content the project makes
// for the archive and the files the tests read. Values are written as given (stage
// codes in the model file's coding), so a description may also be a faulty file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ModelEffectsDesc {
    struct Stage {
        uint32_t op, source, index, flags, uvCode;
    };
    struct Const {
        uint32_t nameIndex, kind, index;
    };
    struct Replacement {
        uint32_t materialId = 0;
        std::u16string materialPath;
        std::vector<uint32_t> texKinds, texIndices;
        std::vector<Const> consts;
    };
    struct Effect {
        uint32_t key, flags = 0;
        std::vector<Stage> stages;
        std::vector<Replacement> replacements;  // one per material key
    };
    uint32_t flags = 0;  // bit 0: ids instead of names
    std::vector<Effect> effects;  // ascending keys
    std::vector<uint32_t> materialIds;
    std::vector<std::u16string> materialPaths;
    std::vector<std::string> constNames;
    std::vector<std::array<float, 4>> constValues;
    std::vector<uint32_t> textureIds;
    std::vector<std::u16string> texturePaths;
    std::vector<uint32_t> colours;
};

std::vector<uint8_t> ModelEffectsWrite(const ModelEffectsDesc& desc);
// Our content for the archive (id ModelEffectsContentId): keys 1 and 2 without stages,
// one glow stage key (3) and one tint key (5).
ModelEffectsDesc ModelEffectsDefaultDesc();
