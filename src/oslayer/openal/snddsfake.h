// A scripted DirectSound shape for the DirectSound-shaped device's tests: the script
// says what the library has and refuses; the record tells what the device created and
// set. Buffers keep their bytes and play flags; nothing is heard. Test thread only.
#pragma once
#include <string>
#include <vector>

#include "oslayer/openal/sndds.h"

struct DsFakeScript {
    bool missing = false;           // the library cannot be loaded
    bool refuseDevice = false;
    bool refuseLongDesc = false;    // 36-byte descriptions are refused
    bool refusePriority = false;
    bool refusePrimary3d = false;
    uint32_t speakerConfig = kDsSpeakerStereo;
    uint32_t hardware3d = 0, hardware2d = 0;  // hardware buffers accepted at once, by kind
    bool probeHasProperties = false;
    std::vector<std::pair<DsGuid, uint32_t>> supported;  // property sets answering get and set
    bool refuseSetProperty = false;
    bool noEnumeration = false;
    struct Device {
        DsGuid guid;
        std::string description, module;
    };
    std::vector<Device> devices;
    DsGuid defaultDevice{};
    DsDriverVersion version{};
    int32_t commitExceptions = 0;  // the first n commits fail as caught faults
    bool lostDriver = false;       // secondary buffers fail to be made, played or asked with "no driver"
    int32_t lostLocks = 0;         // the first n locks find the buffer lost
};

struct DsFakeBufferRecord {
    uint32_t descSize, flags, bytes;
    DsGuid algorithm;
};

struct DsFakeRecord {
    std::vector<DsFakeBufferRecord> created;  // every accepted creation, in order
    uint32_t refusedLongDescs = 0;
    uint32_t coopLevel = 0;
    uint32_t speakerConfigSet = 0;
    bool primaryFormatSet = false, primaryPlaying = false;
    bool hasListener = false;
    float distanceFactor = 0, rolloff = 0;
    uint32_t commits = 0;
    uint32_t liveBuffers = 0;  // secondary buffers not yet released
    uint32_t duplicates = 0;
    uint32_t restores = 0;
    std::vector<std::pair<DsGuid, uint32_t>> propertySets;  // (set, value count) of each Set
    bool unloaded = false;
};

void DsFakeSetScript(const DsFakeScript& script);
DsFakeRecord& DsFakeLast();
bool DsLibraryFake(DsLibrary* out);
