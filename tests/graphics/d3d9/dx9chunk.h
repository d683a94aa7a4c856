// Builds "DX9S" chunks for the back end's tests: the chunk writer, and shader text
// assembled into tokens.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/material/grmatdx9s.h"
#include "oslayer/d3d/d3dshader.h"

inline std::vector<uint32_t> Dx9sAssemble(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3dShaderAssemble(text, &tokens, &error)) << error;
    return tokens;
}

