// The fixture of the material tests (a graphics test): in-memory files behind the texture file
// operations, which material files read through too (a file may be held back as
// not arrived), small textures, and handles closed at the end of each test.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/support/gfxtest.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatstages.h"
#include "graphics/texture/grtex2d.h"

struct MatMemFile {
    std::vector<uint8_t> bytes;
    bool arrived = true;
};

class MatTest : public GfxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    HGrTexture Texture(uint8_t fill = 0x80);
    HGrTexture Cube();
    HGrMaterial Keep(HGrMaterial m);
    HGrTexture KeepTexture(HGrTexture t);
    static GrMaterial* M(HGrMaterial h) { return GrMaterialFromHandle(h); }
    // Pass `pass` of the material's stages as the back end asks for it (room 16).
    static std::vector<GrStageRecord> Pass(HGrMaterial m, uint32_t pass, bool* built = nullptr,
                                           bool* last = nullptr);

public:
    std::map<std::u16string, MatMemFile> files;
    int opens = 0, reads = 0, live = 0;
    std::vector<HGrMaterial> materials;
    std::vector<HGrTexture> textures;
};
