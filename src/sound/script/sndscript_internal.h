// The script objects, shared by the script module's files.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "sound/core/sndcore.h"
#include "sound/music/sndmusic.h"
#include "sound/script/sndscript.h"

class CSndScriptCode final : public RefObject {
public:
    std::vector<uint8_t> code;        // with a stop appended
    std::vector<std::u16string> names;
    std::u16string dir;               // empty for a script stored by archive file id

protected:
    ~CSndScriptCode() override = default;
};

class CSndScriptContext final : public RefObject {
public:
    CSndScriptCode* code = nullptr;  // one reference
    SndCreateRecord record;          // the template of every sound it plays
    std::vector<HSound> sounds;
    HMusic music = nullptr;
    bool environmentChanged = false;
    int32_t environment = -1;
    uint32_t initialFlags = 0;
    uint32_t mode3d = 3;
    int32_t pointer = 0;
    uint32_t stack[kSndScriptStackSize] = {};
    uint32_t depth = 0;
    uint32_t registers[kSndScriptRegisters] = {};
    std::unordered_map<uint32_t, uint32_t> vars;

    void CloseSounds();
    bool Live() const { return !sounds.empty() || music != nullptr; }

protected:
    ~CSndScriptContext() override;
};

CSndScriptContext* SndScriptContextOf(HSndScriptContext context);
// The name of table entry i as a file name to open; false when there is none or it
// would leave the script's own place.
bool SndScriptResolveName(const CSndScriptCode* code, uint32_t index, std::u16string* out);
