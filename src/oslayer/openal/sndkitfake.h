// A scripted audio kit for the failure paths of the kit-shaped device: the script says
// which drivers exist and what fails; the record tells what the device asked for.
// Channels never end by themselves. One fake system at a time; test thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "oslayer/openal/sndkit.h"

struct KitFakeScript {
    struct Driver {
        std::string name;
        KitDriverCaps caps;
    };
    std::vector<Driver> drivers{{"Primary Sound Driver", {0, 8000, 48000, kKitSpeakerStereo}}};
    bool refuseSystem = false;
    bool refuseMultichannel = false;  // Init fails while the speaker mode is not stereo
    bool refuseInit = false;          // Init always fails
    bool refuseSounds = false;
    int32_t hardware2d = 0, hardware3d = 0;
};

struct KitFakeChannel {
    int32_t sound;  // index into the record's sounds
    bool paused = true, stopped = false;
    float volume = 1, pan = 0, frequency = 0;
    int32_t loopCount = -2;  // -2: never set
    float minDistance = 0, maxDistance = 0;
    float position[3] = {0, 0, 0};
};

struct KitFakeSound {
    uint32_t mode;
    KitSoundInfo info;
    std::vector<uint8_t> bytes;
    bool released = false;
};

struct KitFakeRecord {
    int32_t speakerMode = -1;
    int32_t channelCount = 0;
    uint32_t mixSamples = 0;
    int32_t mixBuffers = 0;
    int32_t output = kKitOutputAuto;
    int32_t initCalls = 0;
    bool open = false;
    bool released = false;
    float doppler = 0, distanceFactor = 0, rolloff = 0;
    float listenerPosition[3] = {0, 0, 0}, listenerForward[3] = {0, 0, 0}, listenerUp[3] = {0, 0, 0};
    int32_t updates = 0;
    std::vector<KitFakeSound> sounds;
    std::vector<KitFakeChannel> channels;
};

void KitFakeSetScript(const KitFakeScript& script);
// The record of the most recent fake system (kept after its release).
KitFakeRecord& KitFakeLast();
IKitSystem* KitCreateFake();
