// The writer of shipped model streams (stream 0): the source chunks a rebuilt model
// description expands to, with positions copied, directions packed, texture
// coordinates run-coded, key times and rotation angles variable-length coded.
// Test content, the model tool and the benchmarks use it. Pure; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/write/mdlwrite.h"

struct MdlDescSoundEvent {
    int32_t time = 0;
    uint32_t sequence = 0;
    uint16_t instance = 0;
    uint8_t name = 0;
    uint32_t value = 0;
    int16_t x = 0, y = 0, z = 0;
};

// A collision record: a word and three floats (an outline vertex {plane | flags << 8 |
// portal << 16 | target << 24; x, y, z}, or a plane's {a as bits; b, c, d}).
struct MdlDescCollisionRecord {
    uint32_t word = 0;
    float a = 0, b = 0, c = 0;
};
struct MdlDescCollisionGroup {
    uint32_t kind = 0;
    std::vector<MdlDescCollisionRecord> records;
};

struct MdlDescSource {
    MdlDescModel model;  // what the source expands to; its 4008 list is not written
    float error1 = 0, error2 = 0;          // reduction errors of levels 1 and 2
    std::vector<uint32_t> geosetFlags;     // per geoset (missing: 0)
    std::vector<std::vector<uint8_t>> cloth;  // shipped cloth records
    std::vector<std::u16string> animFiles;    // the list of animation files to merge
    std::vector<MdlDescSoundEvent> sounds;
    bool wideSounds = false;  // the 21-byte form
    uint32_t keyedSounds = 0;
    // The keys of the keyed sounds, ascending (missing: k x 10 for the k-th); the k-th
    // names sound name k.
    std::vector<uint32_t> soundKeys;
    bool opaque = false;
    std::vector<uint8_t> opaqueData;  // after the version word
    uint32_t collisionLines = 0;  // filler records, when `lines` is empty
    std::vector<MdlDescCollisionRecord> lines;
    std::vector<uint32_t> surfaceGroups;  // filler: record count per group, when `surfaces` is empty
    std::vector<MdlDescCollisionGroup> surfaces;
    std::vector<uint8_t> uiImpostor, uiImpostor2;  // type 5: the interface images
};

std::vector<uint8_t> MdlWriteSourceGeometry(const MdlDescSource& desc);
std::vector<uint8_t> MdlWriteSourceAnimation(const MdlDescSource& desc);
std::vector<uint8_t> MdlWriteSource(const MdlDescSource& desc);

// The stored angle word nearest to an angle in radians (-pi .. pi).
uint16_t MdlSourceAngleWord(float radians);
// The source form of the arm sample.
MdlDescSource MdlSampleArmSource();
