/*
 * Checks the mapping between engine constant names and ids in both directions. Fixed pairs pin
 * single ids, and a loop then sends each id through its name and back.
 */
#include "graphics/d3d9/dx9constid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Dx9ConstId, NamesAndIds) {
    struct Case {
        const char* name;
        uint32_t id;
    };
    // 54 is the answer for a name that is not found. The match is exact: another case, a trailing
    // space, a bare prefix or light index 8 all miss.
    const Case cases[] = {
        {"grProjection", 0},       {"grWorldViewProj", 5},  {"grLightDirDiffuse0", 7}, {"grLightDirDir7", 22},
        {"grLightPtDiffuse0", 23}, {"grLightPtPos7", 38},   {"grTexTrans0", 39},       {"grCameraPosition", 47},
        {"grHazeParams", 52},      {"grBones", 53},         {"grbones", 54},           {"grBones ", 54},
        {"gr", 54},                {"", 54},                {"myTint", 54},            {"grLightDirDiffuse8", 54},
    };
    for (const Case& c : cases) EXPECT_EQ(Dx9ShaderConstIdFromName(c.name), c.id) << c.name;
    // Every name finds its own id, and the names are distinct.
    for (uint32_t id = 0; id < Dx9EngineConstCount; ++id)
        EXPECT_EQ(Dx9ShaderConstIdFromName(Dx9ShaderConstName(id)), id) << id;
}

}  // namespace
