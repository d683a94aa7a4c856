// The program side of the optional outside music-streaming library: its eight entry
// points behind a table, a status (0 not found, 1 path found, 2 ready, 3 streaming)
// and one stream at a time named by a token. The library is found only through an
// installed loader; the POSIX form finds none and never loads code from a path taken
// from settings or data. Load and unload run on the game thread (with the decode
// thread's start and stop), start/stop/volume on the game thread, format and data on
// the decode thread.
#pragma once
#include <cstdint>

#include "sound/format/sndformat.h"

// The entry points the program resolves; a missing one makes the library unusable.
struct ArtistryEntryPoints {
    int (*initialize)();
    void (*destroy)();
    void (*setLogging)(int level);  // resolved, never called
    int (*start)(const uint32_t* startRecord);
    void (*stop)();
    int (*getFormat)(SndFormat* format);
    uint32_t (*getData)(void* buffer, uint32_t bytes);
    int (*getVolume)();
};

// Where the library comes from: its folder (empty: none) and the module with its entry
// points. Until installed: the platform's own form.
struct ArtistryLoader {
    bool (*musicPath)(char16_t* out, uint32_t size);
    // Loads the module at the path; false when it cannot. Unresolved entries stay null.
    bool (*load)(const char16_t* path, ArtistryEntryPoints* entries);
    void (*unload)();
};
void ArtistrySetLoader(const ArtistryLoader* loader);
// The platform's form.
const ArtistryLoader* ArtistryPlatformLoader();

constexpr uint32_t kArtistryPathChars = 512;
constexpr char16_t kArtistryLibraryName[] = u"ds_music.so";

bool ArtistryLoadLibrary();
void ArtistryUnload();
uint32_t ArtistryStartStream(const uint32_t* startRecord);
void ArtistryStopStream(uint32_t token);
bool ArtistryStreamFormat(uint32_t token, SndFormat* format);
uint32_t ArtistryStreamRead(uint32_t token, void* buffer, uint32_t bytes);
int32_t ArtistryStreamVolume(uint32_t token);
uint32_t SndGetMusicStreamStatus();
