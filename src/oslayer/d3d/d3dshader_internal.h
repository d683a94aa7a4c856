// Opcode facts shared by the decoder and the assembler.
#pragma once

#include <cstdint>
#include <string>

#include "oslayer/d3d/d3dshader.h"

// Sources the opcode reads in the program's version.
uint32_t D3dShaderSrcCount(const D3dShaderProgram& program, uint16_t opcode);
bool D3dShaderOpHasDst(uint16_t opcode);
// The opcode of a name in the program's version; 0xFFFF when unknown.
uint16_t D3dShaderOpByName(const D3dShaderProgram& program, const std::string& name);
// Sets the kind and version of *program from a version token; false for versions not handled.
bool D3dShaderSetVersion(uint32_t token, D3dShaderProgram* program);
