// The recording back end of the graphics tests: installed for both APIs while it
// lives, it keeps every block's bytes, answers the results it is told, copies the
// callback table of a CreateDevice, writes the capability flags it is given into
// EnumAdapter's out-variable, and can call the callbacks while a block runs.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/cmd/ddicallbacks.h"
#include "graphics/cmd/ddicmd.h"

struct RecBlock {
    uint32_t api;
    uint32_t device;
    std::vector<uint8_t> bytes;
};

class RecBackEnd {
public:
    RecBackEnd();
    ~RecBackEnd();
    RecBackEnd(const RecBackEnd&) = delete;
    RecBackEnd& operator=(const RecBackEnd&) = delete;

    std::vector<RecBlock> blocks;
    // Answers for the next blocks, in order; then `result`, or per API `resultByApi`.
    std::deque<uint32_t> results;
    uint32_t result = DdiOk;
    std::map<uint32_t, uint32_t> resultByApi;
    // What EnumAdapter reports as capability flags, per API.
    std::map<uint32_t, uint32_t> capsByApi;
    // Runs after a block was recorded, inside the submission.
    std::function<void(const RecBlock&)> onBlock;
    DdiCallbacks callbacks{};

    // Off: blocks are only counted (nothing is allocated while a block runs).
    bool record = true;
    uint64_t blockCount = 0;
    uint64_t byteCount = 0;

    // Blocks sent for one device index (creation and direct commands included).
    std::vector<RecBlock> For(uint32_t device) const;

    static uint32_t Process(uint32_t deviceIndex, uint32_t byteCount, const void* block, uint32_t api);
};

// The commands of a block, each as its bytes (a draw batch as one command).
std::vector<std::vector<uint8_t>> RecCommands(const std::vector<uint8_t>& block);
// The code of every command in the block.
std::vector<uint32_t> RecCodes(const std::vector<uint8_t>& block);
// The codes of every block, in order, one list per block.
std::vector<std::vector<uint32_t>> RecCodeLists(const std::vector<RecBlock>& blocks);

// Bytes from hexadecimal text ("10 00 00 00"); spaces and line breaks are ignored.
std::vector<uint8_t> RecHex(const std::string& text);
// The four little-endian bytes of a word known only at run time (an id).
std::vector<uint8_t> RecLe(uint32_t word);
// The eight bytes a pointer slot holds.
std::vector<uint8_t> RecPtr(const void* pointer);
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b);
