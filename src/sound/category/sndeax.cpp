/*
 * Holds the reverb environments of the loaded file and blends those of the sounding sources into
 * one current environment. Loading reads each section through the row table, which gives every
 * value its key, type, default and range, and mixing uses the same rows to weigh and clamp. The
 * current environment is remembered, so the device hears of a mix only when it differs from the
 * last one.
 */
#include "sound/category/sndeax.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/profile.h"
#include "base/diag/log.h"
#include "sound/category/sndocclusion.h"
#include "sound/format/sndfilelabel.h"
#include "sound/options/sndsettings.h"

namespace {

// The minimum is also the point from which a mix starts. The element picks one number of a key
// that holds several, as the three ReflectionsPan rows do.
struct EaxRow {
    const char16_t* key;
    uint32_t element;
    bool isInt;
    float def, minimum, maximum;
};

// In the device's field order.
constexpr EaxRow kRows[kSndEaxValues] = {
    {u"RoomEffect", 0, true, -1000, -10000, 0},
    {u"RoomEffectHF", 0, true, -100, -10000, 0},
    {u"RoomEffectLF", 0, true, 0, -10000, 0},
    {u"RoomRolloffFactor", 0, false, 0, 0, 10},
    {u"DecayTime", 0, false, 1.49f, 0.1f, 20.1f},
    {u"DecayHFRatio", 0, false, 0.83f, 0.1f, 2},
    {u"DecayLFRatio", 0, false, 1, 0.1f, 2},
    {u"Reflections", 0, true, -2602, -10000, 1000},
    {u"ReflectionsDelay", 0, false, 0.007f, 0, 0.3f},
    {u"ReflectionsPan", 0, false, 0, -1, 1},
    {u"ReflectionsPan", 1, false, 0, -1, 1},
    {u"ReflectionsPan", 2, false, 0, -1, 1},
    {u"EchoTime", 0, false, 0.25f, 0.075f, 0.25f},
    {u"EchoDepth", 0, false, 0, 0, 1},
    {u"ModulationTime", 0, false, 0.25f, 0.04f, 4},
    {u"ModulationDepth", 0, false, 0, 0, 1},
    {u"Reverb", 0, true, 200, -10000, 2000},
    {u"ReverbDelay", 0, false, 0.011f, 0, 1},
    {u"ReverbPan", 0, false, 1, -1, 1},
    {u"ReverbPan", 1, false, 0, -1, 1},
    {u"ReverbPan", 2, false, 0, -1, 1},
    {u"EnvironmentDiffusion", 0, false, 0, 0, 1},
    {u"AirAbsorptionHF", 0, false, -5, -100, 0},
};

// One environment as its 23 values; integers are kept exactly in the floats' range.
using EaxValues = std::array<double, kSndEaxValues>;

// table and packed run in parallel under the same index: table feeds the mixing, packed is what
// SndEaxEnvironmentAt hands out. They must be filled and cleared together.
struct EaxState {
    std::vector<EaxValues> table;
    std::vector<SndEaxEnvironment> packed;
    SndEaxEnvironment current = {};
};

EaxState& State() {
    static EaxState s;
    return s;
}

// Walks the rows and takes the next target from the integer or the float list according to the
// row's type. Each list must therefore keep the order of kRows: the fourth integer row is
// Reflections, so reflections stands fourth in ints. A row added, moved or changed in type needs
// the same change here.
SndEaxEnvironment Pack(const EaxValues& v) {
    SndEaxEnvironment e = {};
    int32_t* ints[] = {&e.room, &e.roomHF, &e.roomLF, &e.reflections, &e.reverb};
    float* floats[] = {&e.roomRolloff,      &e.decayTime,        &e.decayHFRatio,     &e.decayLFRatio,
                       &e.reflectionsDelay, &e.reflectionsPan[0], &e.reflectionsPan[1], &e.reflectionsPan[2],
                       &e.echoTime,         &e.echoDepth,        &e.modulationTime,   &e.modulationDepth,
                       &e.reverbDelay,      &e.reverbPan[0],     &e.reverbPan[1],     &e.reverbPan[2],
                       &e.diffusion,        &e.airAbsorptionHF};
    uint32_t ni = 0, nf = 0;
    for (uint32_t i = 0; i < kSndEaxValues; ++i) {
        if (kRows[i].isInt) {
            *ints[ni++] = int32_t(v[i]);
        } else {
            *floats[nf++] = float(v[i]);
        }
    }
    return e;
}

EaxValues Defaults() {
    EaxValues v;
    for (uint32_t i = 0; i < kSndEaxValues; ++i) v[i] = kRows[i].def;
    return v;
}

}  // namespace

bool SndLoadEaxFile(const char16_t* name) {
    EaxState& s = State();
    SndFreeEnvironments();
    // A duration of 0 opens the fader at its next step. This and the clearing come before the name
    // check, so a null name resets them too.
    SndFadeOcclusion(1.0f, 0);
    if (!name) return false;
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, name)) {
        LogPrintfA(2, "Sound: Failed to load eax init file %s", SndFileLabel(name).c_str());
        HandleClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        EaxValues v;
        for (uint32_t i = 0; i < kSndEaxValues; ++i) {
            const EaxRow& r = kRows[i];
            v[i] = r.isInt ? double(ProfileGetInt(profile, section, r.key, int32_t(r.def), r.element))
                           : double(ProfileGetFloat(profile, section, r.key, r.def, r.element));
        }
        s.table.push_back(v);
        s.packed.push_back(Pack(v));
    }
    HandleClose(sections);
    HandleClose(profile);
    return !s.table.empty();
}

uint32_t SndEaxEnvironmentCount() { return uint32_t(State().table.size()); }

// The pointer leads into a vector, so it is good only until the environments are next loaded or
// freed.
const SndEaxEnvironment* SndEaxEnvironmentAt(uint32_t index) {
    EaxState& s = State();
    return index < s.packed.size() ? &s.packed[index] : nullptr;
}

bool SndMixEnvironments(CSndDevice* device, const SndEaxSource* sources, uint32_t count) {
    EaxState& s = State();
    if (s.table.empty() || count == 0) return false;
    EaxValues mix;
    for (uint32_t i = 0; i < kSndEaxValues; ++i) mix[i] = kRows[i].minimum;
    // A source left out for its index still uses up one of the four places.
    for (uint32_t n = 0; n < std::min(count, kSndEaxMixedSources); ++n) {
        const SndEaxSource& src = sources[n];
        // Scripts come from file servers: a bad index is dropped, not trusted.
        if (src.environment >= s.table.size()) {
            LogPrintfA(2, "SndMixEnvironments: environment %u beyond the %u loaded", src.environment,
                       uint32_t(s.table.size()));
            continue;
        }
        const double weight = SndLevelToVolume(src.level);
        const EaxValues& env = s.table[src.environment];
        for (uint32_t i = 0; i < kSndEaxValues; ++i) {
            // Each source adds its weighted distance above the minimum. RoomEffect -1000 at weight
            // 0.5 adds 4500 to -10000, giving -5500; two such sources at weight 1 would reach
            // 8000, which the clamp below brings to 0.
            const double add = weight * (env[i] - kRows[i].minimum);
            mix[i] += kRows[i].isInt ? double(int32_t(add)) : double(float(add));
        }
    }
    for (uint32_t i = 0; i < kSndEaxValues; ++i) mix[i] = std::clamp<double>(mix[i], kRows[i].minimum, kRows[i].maximum);
    const SndEaxEnvironment packed = Pack(mix);
    // The new mix is stored even when there is no device or EAX is off, so a true result means
    // that the mix changed, not that it was sent.
    if (std::memcmp(&packed, &s.current, sizeof packed) == 0) return false;
    s.current = packed;
    if (device && SndGetEax()) device->SetEnvironment(packed);
    return true;
}

// Storing the result as current makes the next mix compare against it, so a mix that differs is
// sent again. Unlike mixing, this does not ask whether EAX is on.
void SndEaxOff(CSndDevice* device) {
    EaxValues v = Defaults();
    v[0] = -10000;
    v[1] = 0;
    v[2] = 0;
    State().current = Pack(v);
    if (device) device->SetEnvironment(State().current);
}

const SndEaxEnvironment& SndEaxCurrent() { return State().current; }

// The current environment stays, since it records the last mix rather than the loaded file.
void SndFreeEnvironments() {
    EaxState& s = State();
    s.table.clear();
    s.packed.clear();
}
