// The skeleton pass's local transforms, several bones at once: four lanes, and eight
// with AVX2, from the key spans the instance keeps per four bones. What the pose code
// shares with it: the bone flags, a track part's keys, a state's tracks and the pass's
// states, and the plain bits and levels it leaves for the steps. Pose code only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/instance/mdlinstance.h"

namespace mdlpose {

constexpr uint32_t kBoneLinkShift = 8, kBoneLinkMask = 0x1F, kBoneLight = 0x4000000;
constexpr uint32_t kBoneNoSlot = 0x10000000, kBoneSpherical = 0x40000000, kBoneCylindrical = 0x80000000;
constexpr uint32_t kUvOnClock = 0x8000000, kUvEnvironment = 0x20000000;
// Flags of a bone that places something at its pivot, turns to the view, or owns no slot.
constexpr uint32_t kBonePlain =
    (kBoneLinkMask << kBoneLinkShift) | kBoneLight | kBoneNoSlot | kBoneSpherical | kBoneCylindrical;

// A track part: n keys, their times, then their values.
struct Keys {
    uint32_t n;
    const uint8_t* times;
    const uint8_t* values;
};

// One state's bone tracks and time, read once per skeleton pass.
struct PoseTrackSet {
    const ModelBone* bones = nullptr;
    uint32_t count = 0;
    int32_t time = 0;
    PoseTrackSet(const ModelAnimData* file, int32_t t) : time(t) {
        if (file) bones = file->bones.data(), count = uint32_t(file->bones.size());
    }
};

// The two states of a pass: their tracks and times, and the weight; and the instance's
// key spans (3 x `groups` a state).
struct PoseStates {
    PoseTrackSet current, from;
    float w;
    ModelKeySpans4* spans = nullptr;
    uint8_t* parts = nullptr;
    size_t groups = 0;
    // The addresses of the slot matrices the run's bones will be stored into, in order (0: none).
    uintptr_t stores = 0;
};

// What the skeleton pass's run of plain bone steps needs of up to 32 bones, from the
// flags and results the local pass has at hand: bit i of `plain` for bone i that turns,
// places nothing and owns a slot (see kBonePlain), and each bone's level byte.
struct PoseRunSteps {
    uint32_t plain = 0;
    uint8_t levels[32];
};

// Spans no time is inside: the lookups search.
constexpr ModelKeySpans4 kPoseNoSpans = {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                                         {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
                                         {},
                                         {},
                                         {}};

// The local transforms of bones first .. first + count - 1 without overlays, four (or
// eight) at a time, into out[0 .. count - 1]; `steps` (up to 32 bones), when given,
// takes their plain bits and levels.
void PoseLanesLocals(CModelInstance* m, const PoseStates& st, uint32_t first, uint32_t count, ModelPoseMemoBone* out,
                     PoseRunSteps* steps);

}  // namespace mdlpose
