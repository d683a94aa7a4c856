// No build of the outside music library exists for this platform, and its folder would
// come from a setting any user can write: the platform's form finds nothing.
#include "sound/musiclib/sndmusiclib.h"

namespace {

bool NoPath(char16_t* out, uint32_t size) {
    if (size) out[0] = 0;
    return false;
}

const ArtistryLoader kNone = {&NoPath, nullptr, nullptr};

}  // namespace

const ArtistryLoader* ArtistryPlatformLoader() { return &kNone; }
