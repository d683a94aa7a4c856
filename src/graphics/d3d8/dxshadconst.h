// The Direct3D 8 back end's shader constants and vertex shaders per device: the table
// of the engine constants' current values (96 ids and up, presets 70-74), vertex
// shaders made on first use for a 21-word key and kept in a table by key (and by
// material program, so releasing the program frees them), the uploads of a bound
// shader's constants in runs through the device's setters, and the device-wide
// release. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/d3d8/dxshadasm.h"

struct DxDevice;

struct DxShadEntry {
    DxShadKey key;
    uint32_t handle = 0;
    uint32_t matrixFlags = 0;
    std::vector<DxShadConst> constants;
};

// Where uploads find the values of material constants (ids from 96): the draw's
// override or the engine's current value; false leaves zeros.
struct DxConstSource {
    bool (*material)(void* context, uint32_t materialConstId, float out[4]);
    void* context;
};

// The state reset: 96 entries (new ones zero) and the presets grConstColor (1),
// grZhot (0, 0.5, 1, 2), grHalf (0.5), grOne (1) and the bone-index scale (3 with
// blend indices as four bytes, else 768).
void DxShadResetConstants(DxDevice* dev);
// Copies 1, 3 or 4 entries from `id` on, growing the table.
void DxShadSetConstant(DxDevice* dev, uint32_t id, const float value[4]);
void DxShadSetConstants3(DxDevice* dev, uint32_t id, const float values[12]);
void DxShadSetConstants4(DxDevice* dev, uint32_t id, const float values[16]);
const float* DxShadConstant(const DxDevice* dev, uint32_t id);  // null past the table

// Binds the vertex shader of `key` (made on first use; the key is lowered while the
// layer refuses it, and a key that cannot be lowered further is logged and fatal).
const DxShadEntry* DxShadCreate(DxDevice* dev, const DxShadKey& key, bool texCoords);
// The fixed pipeline on a vertex code (even), or a shader handle (odd), set when it
// differs from the current one; Forget: the batch ended, nothing is known to be set.
void DxShadSetVertexShader(DxDevice* dev, uint32_t fvfOrHandle);
void DxShadForgetVertexShader(DxDevice* dev);
// The bound shader's constants in runs of at most 15 consecutive registers.
void DxShadUploadVertexConstants(DxDevice* dev, const DxShadEntry& entry, const DxConstSource& source);
// A pixel program's (id, register) pairs, one register at a time.
void DxShadUploadPixelConstants(DxDevice* dev, const std::vector<DxShadConst>& constants,
                                const DxConstSource& source);

// A pass's pixel program (-1: none): linked and created once per program id, marked
// present, and set when it differs from the current one. False (logged) when the
// device has no pixel shaders or the program cannot be linked or created: the pass
// fails. *constants gets the program's (id, register) pairs.
bool DxShadBindPixelProgram(DxDevice* dev, int32_t programId, const std::vector<DxShadConst>** constants);

// ReleaseResource of a pixel (9) or vertex (10) program.
void DxShadReleaseProgram(DxDevice* dev, uint32_t type, uint32_t id);
// Every vertex and pixel shader of the device goes, the tables empty, the constant
// shadows forget what was sent.
void DxShadShutdown(DxDevice* dev);
// The record's end.
void DxShadDestroy(DxDevice* dev);
uint32_t DxShadEntryCount(const DxDevice* dev);
