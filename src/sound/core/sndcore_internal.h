// The core state shared by the entry points, the handles and the instances.
#pragma once
#include <cstdint>

#include "sound/core/sndcore.h"

class CSoundImp;

struct SndCoreState {
    const SndCoreOps* ops = nullptr;
    uint32_t deviceType = kSndDeviceAuto;
    CSndDevice* device = nullptr;  // null: the none device
    bool fmod = false;             // the device is the FMOD-shaped one
    uint32_t now = 0, previous = 0, frameMs = 0;
    bool clockStarted = false;
    float listener[3] = {0, 0, 0};
    float facing[3] = {0, 1, 0};
    bool commitDue = false, moved = false;
    uint32_t lastCommit = 0;
    float maxFactorSq = 0.0f;
    float defaultMaxSq = 0.0f;
    bool appFocus = true;
    uint32_t scriptSeed = 0;
};

SndCoreState& SndCore();
CSndDevice* SndCoreDevice();  // never null
uint32_t SndCoreNow();

// The handle's object: the instance it refers to, or null.
class CSoundHandle final : public RefObject {
public:
    CSoundImp* instance = nullptr;

protected:
    ~CSoundHandle() override;
};
void SndHandleForget(Handle handle);  // the instance is gone
