// vlsound's subcommands: each source file of the tool registers its own with a
// static VlSoundCommandEntry, so a new subcommand is a new file and nothing else.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/format/sndformat.h"

struct VlSoundCommand {
    const char* name;
    const char* usage;                    // one line: arguments and what it does
    int (*run)(int argc, char** argv);   // argv[0] is the subcommand's name
};

// Adds the command to the tool's table at static initialisation.
struct VlSoundCommandEntry {
    explicit VlSoundCommandEntry(const VlSoundCommand& command);
};

// Prints "vlsound: " and the message on standard error; returns 1.
int VlSoundFail(const char* format, ...);

// Shared by the subcommands: whole files in, MP3 decoded whole, 16-bit PCM wave files out.
struct VlSoundDecoded {
    SndFormat format = {};
    std::vector<uint8_t> pcm;
    uint32_t frames = 0;
};
bool VlSoundReadFile(const char* path, std::vector<uint8_t>* out);
// False when the data holds no stream.
bool VlSoundDecodeMp3(const std::vector<uint8_t>& data, VlSoundDecoded* out);
bool VlSoundWriteWav(const char* path, const SndFormat& format, const std::vector<uint8_t>& pcm);
