#include "ui/avhost/uiavhost.h"

#include "agentview/sounds/avsounds.h"
#include "sound/core/sndcore.h"
#include "sound/options/sndsettings.h"

namespace {

void UiAvCloseSound(HSoundRef sound) { HandleCloseSafe(sound); }

const AvSoundOps kUiAvSounds{&SndCreate3D, &SndSetScriptVar, &SndDetach, &UiAvCloseSound, &SndGetQuality};

}  // namespace

void UiInstallAgentViewHosts() { AvSetSoundOps(&kUiAvSounds); }
