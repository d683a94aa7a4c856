// Sequence tables of an expanded model: the sequences of the model and of its
// animation files merged by id (the first file naming an id wins), their events
// gathered behind one another, and the sound events tied to the merged sequences.
#pragma once
#include <cstdint>
#include <vector>

struct MdlSourceSequence {
    uint32_t id;
    int32_t start, end;
    uint8_t firstEvent, endEvent;
    uint32_t data;
    int32_t loop;
    uint8_t fileIndex;  // 0: the file's own sequence
};

// One file taking part: entry 0 of a list is the model itself.
struct MdlAnimTables {
    uint32_t fileIndex;
    std::vector<MdlSourceSequence> sequences;
    std::vector<uint32_t> eventTimes;
    std::vector<uint8_t> eventCodes;
};

struct MdlMergedSequence {
    uint32_t file;  // position in the list
    uint32_t id;
    int32_t start, end, loop;
    uint32_t data;
    uint8_t firstEvent, endEvent;
};

constexpr uint32_t MdlSoundOfModel = 0xD3BDF2C9;  // a sound of the model, not of a sequence

// Kept entries in id order (ties by list position), at most 65535.
uint32_t MdlBloatMergeSequences(const MdlAnimTables* files, uint32_t count, std::vector<MdlMergedSequence>* out);

// The rebuilt sequence records (23 bytes each) and event arrays. Without gathered
// files (count 1) the model's tables stay in source order. False (logged) when the
// events together cannot be addressed by byte indices.
bool MdlBuildSequenceTables(const MdlAnimTables* files, uint32_t count, std::vector<uint8_t>* sequences,
                            uint32_t* sequenceCount, std::vector<uint32_t>* eventTimes,
                            std::vector<uint8_t>* eventCodes, std::vector<uint32_t>* sequenceIds);

// Reads a source sound-event block and writes its rebuilt form against the final
// sequence ids. False when the block does not fit.
bool MdlBloatSoundEvents(const char16_t* displayName, const uint8_t** cursor, const uint8_t* end,
                         const std::vector<uint32_t>& sequenceIds, std::vector<uint8_t>* out, uint32_t* entryCount,
                         uint32_t* keyedCount);
