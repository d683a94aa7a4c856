/*
 * Connects the agent views to the sound, music, composite and map code through tables of function
 * pointers, so the views call through a table instead of naming those subsystems. One call hands
 * over each table in turn, then the music character reader, and last the map table.
 */
#include "ui/avhost/uiavhost.h"

#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/item/avitem.h"
#include "agentview/mannequin/avmannequin.h"
#include "agentview/music/avmusic.h"
#include "agentview/sounds/avsounds.h"
#include "sound/core/sndcore.h"
#include "sound/music/sndmusic.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"
#include "ui/avhost/uiavmap.h"

namespace {

void UiAvCloseSound(HSoundRef sound) { HandleCloseSafe(sound); }

// The entries are matched to the struct's members by position, so their order must follow its
// declaration. The tables are handed over by address and are therefore static constants that last
// for the whole run.
const AvSoundOps kUiAvSounds{&SndCreate3D,   &SndSetScriptVar, &SndDetach,     &UiAvCloseSound,
                             &SndGetQuality, &SndIsPlaying,    &SndSetPosition, &SndGetAmplitude,
                             &SndStop,       nullptr};
// Mannequins and dropped items are built by the composite builder.
const AvMannequinCompositeOps kUiAvMannequins{&CpsCreatePlayer, &CpsSetItem, &CpsAddManifestIds};
const AvItemCompositeOps kUiAvItems{&CpsCreateItemModel};
const AvMusicSoundOps kUiAvMusic{&SndSetMusic, &SndGetMusicMode, &SndSetOption, &SndRegisterTrigger,
                                 &SndUnregisterTrigger};

}  // namespace

void UiInstallAgentViewHosts() {
    AvSetSoundOps(&kUiAvSounds);
    AvMannequinSetCompositeOps(&kUiAvMannequins);
    AvSetItemCompositeOps(&kUiAvItems);
    AvMusicSetSoundOps(&kUiAvMusic);
    AvMusicSetCharReader(CharMusicReader());
    UiInstallAgentViewMap();
}
