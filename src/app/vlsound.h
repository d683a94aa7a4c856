// vlsound's subcommands: each source file of the tool registers its own with a
// static VlSoundCommandEntry, so a new subcommand is a new file and nothing else.
#pragma once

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
