// A model's flat interface pictures: from the numbered streams of an archive file id,
// or from the picture chunk of a model chunk file on disk. The models subsystem lands
// later and fills GrModelHostOps; until then unpacking fails and the placeholder is a
// plain white 4 x 4 texture. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/texture/grtex.h"

struct GrModelHostOps {
    // Copies a model's picture chunks into streams 1 and 12 of its file id.
    bool (*unpackUiImpostor)(uint32_t fileId);
    // The white texture shown for a picture that cannot be decoded (a new handle).
    HGrTexture (*whiteTexture)();
};
// Null puts the neutral table back.
void GrModelSetHostOps(const GrModelHostOps* ops);

constexpr uint32_t MdlImpPictureChunk = 4003;

// Sets both given outputs to none, then fills what it can; a path gives at most the first.
void MdlImpLoadUiTextures(const char16_t* name, HGrTexture* outFirst, uint32_t firstFlags, HGrTexture* outSecond,
                          uint32_t secondFlags);

// The picture of a model chunk file's bytes: none for anything but a well-formed
// picture chunk; the white texture when its image does not decode.
HGrTexture MdlImpPictureFromFile(const void* bytes, uint32_t size, uint32_t flags);
