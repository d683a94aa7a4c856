/*
 * Wraps the outside library in a status and a token. ArtistryLoadLibrary gets a folder from the
 * loader, loads the module, checks its entry points and initialises it; only then does
 * ArtistryStartStream give out tokens. The calls that take a token do nothing or return zero
 * unless it names the running stream, so a holder of an old token cannot disturb a newer stream.
 */
#include "sound/musiclib/sndmusiclib.h"

#include <atomic>

#include "base/core/edassert.h"
#include "base/file/path.h"

namespace {

struct LibraryState {
    const ArtistryLoader* loader = nullptr;
    bool loaded = false;
    ArtistryEntryPoints entries = {};
    // Atomic because the decode thread compares it while the game thread starts and stops streams.
    std::atomic<uint32_t> token{0};
    // Survives a stop and an unload, so a new stream does not get the number of the one before it.
    uint32_t lastToken = 0;
    std::atomic<uint32_t> status{0};
};

LibraryState& MusicLibState() {
    static LibraryState s;
    return s;
}

// Asked again at unload, so the installed loader must stay the same from load to unload.
const ArtistryLoader* Loader() {
    const ArtistryLoader* l = MusicLibState().loader;
    return l ? l : ArtistryPlatformLoader();
}

bool Complete(const ArtistryEntryPoints& e) {
    return e.initialize && e.destroy && e.setLogging && e.start && e.stop && e.getFormat && e.getData &&
           e.getVolume;
}

// Entry points needed once a stream exists are there by the load's check.
const ArtistryEntryPoints& Entries() {
    const LibraryState& s = MusicLibState();
    ED_ASSERT_MSG(s.loaded && Complete(s.entries), "Artistry: the library's entry points are missing");
    return s.entries;
}

// Zero is ruled out explicitly; otherwise a caller without a stream would match the idle state,
// whose token is also zero.
bool Current(uint32_t token) { return token != 0 && token == MusicLibState().token.load(); }

}  // namespace

void ArtistrySetLoader(const ArtistryLoader* loader) { MusicLibState().loader = loader; }

bool ArtistryLoadLibrary() {
    LibraryState& s = MusicLibState();
    s.status = 0;
    const ArtistryLoader* loader = Loader();
    char16_t dir[kArtistryPathChars] = {};
    if (!loader || !loader->musicPath || !loader->musicPath(dir, kArtistryPathChars) || !dir[0]) return false;
    s.status = 1;
    char16_t path[kArtistryPathChars];
    PathCombine(path, kArtistryPathChars, dir, kArtistryLibraryName);
    // Filled locally, so a failed load leaves the stored table untouched.
    ArtistryEntryPoints entries = {};
    if (!loader->load || !loader->load(path, &entries)) return false;
    // Set before the checks because ArtistryUnload releases the module only when this is true.
    s.loaded = true;
    s.entries = entries;
    if (!Complete(entries) || !entries.initialize()) {
        ArtistryUnload();
        return false;
    }
    s.status = 2;
    return true;
}

void ArtistryUnload() {
    LibraryState& s = MusicLibState();
    if (s.loaded) {
        // The library's own shutdown runs before the module is unloaded, since its code lives in
        // that module.
        if (s.entries.destroy) s.entries.destroy();
        s.entries = {};
        s.token = 0;
        const ArtistryLoader* loader = Loader();
        if (loader && loader->unload) loader->unload();
        s.loaded = false;
    }
    // Status 1 is kept, so a failed load still shows that a path was found; 2 and 3 drop to 0.
    if (s.status != 1) s.status = 0;
}

uint32_t ArtistryStartStream(const uint32_t* startRecord) {
    LibraryState& s = MusicLibState();
    if (s.status < 2) return 0;
    if (!Entries().start(startRecord)) return 0;
    // Skips zero on overflow: after 0xFFFFFFFF the next token is 1.
    if (++s.lastToken == 0) ++s.lastToken;
    s.token = s.lastToken;
    s.status = 3;
    return s.lastToken;
}

void ArtistryStopStream(uint32_t token) {
    LibraryState& s = MusicLibState();
    if (!Current(token)) return;
    Entries().stop();
    s.token = 0;
    s.status = 2;
}

bool ArtistryStreamFormat(uint32_t token, SndFormat* format) {
    if (!Current(token)) return false;
    return Entries().getFormat(format) != 0;
}

// Asks repeatedly until the buffer is full or the library gives nothing. For 4096 bytes, answers
// of 1000 and 3096 fill it; 1000 followed by 0 returns 1000.
uint32_t ArtistryStreamRead(uint32_t token, void* buffer, uint32_t bytes) {
    if (!Current(token)) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < bytes) {
        const uint32_t got = Entries().getData(out + total, bytes - total);
        if (got == 0) break;
        // A library that claims more than it was asked for is taken at its word no further.
        total += got < bytes - total ? got : bytes - total;
    }
    return total;
}

int32_t ArtistryStreamVolume(uint32_t token) {
    if (!Current(token)) return 0;
    return Entries().getVolume();
}

uint32_t SndGetMusicStreamStatus() { return MusicLibState().status.load(); }
