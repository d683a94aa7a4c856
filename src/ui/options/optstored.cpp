#include "ui/options/optstored.h"

#include <algorithm>
#include <cstdint>

#include "base/diag/log.h"
#include "client/pref/pref.h"
#include "frame/rect/frrect.h"
#include "sound/options/sndsettings.h"
#include "text/text/text.h"
#include "ui/options/optgrdevice.h"
#include "ui/options/optsound.h"
#include "ui/pregame/uilanguage.h"

namespace {

void StoredBothBanks(uint32_t index, uint32_t value) {
    const OptGrOps& g = OptGr();
    g.setValue(OptGrBankFull, index, value);
    g.setValue(OptGrBankWindowed, index, value);
}

void StoredSound() {
    for (uint32_t i = 0; i < OptSoundVolumeCount; ++i) {
        const OptSoundVolume& v = OptSoundGetVolume(i);
        SndSetVolume(v.group, float(std::min(PrefGetValue(v.preference), 100u)) * 0.01f);
    }
    SndSetQuality(int32_t(PrefGetValue(PrefValueSoundQuality)));
}

void StoredGraphics(bool device) {
    const OptGrOps& g = OptGr();
    g.mapSetOption(2, uint32_t(PrefGetChoice(PrefChoiceTerrainQuality)));
    g.mapSetOption(1, uint32_t(PrefGetChoice(PrefChoiceReflections)));
    g.mapSetOption(3, PrefGetFlag(PrefFlagNoLod) != 0);
    const uint32_t shadows = uint32_t(PrefGetChoice(PrefChoiceShadowQuality));
    if (shadows != g.shadowGetLevel()) g.shadowSetLevel(shadows);
    if (device) {
        StoredBothBanks(OptGrValueShader, uint32_t(PrefGetChoice(PrefChoiceShaderQuality)));
        StoredBothBanks(OptGrValueTextureReduce, PrefGetValue(PrefValueTextureLod));
        StoredBothBanks(OptGrValueForceFilter, PrefGetValue(PrefValueTexFilterMode) != 0);
        StoredBothBanks(OptGrValueVsync, PrefGetFlag(PrefFlagVerticalSync) != 0);
        // 0 is the device's own gamma: nothing was stored.
        if (const uint32_t gamma = PrefGetValue(PrefValueFullscreenGamma)) StoredBothBanks(OptGrValueGamma, gamma);
    }
    // Only the Direct3D 9 back end draws the passes; the page offers the switch there only.
    const bool post = device && PrefGetFlag(PrefFlagPostProcess) != 0 && g.api() == OptGrApiD3d9;
    if (post != g.postEnabled()) g.postSet(post);
    g.mapTerrainDetail();
}

// The general page's other settings are read where they act, each time; the text
// language is the one the text and font modules hold, so it is set again. A stored
// language no longer offered (the archive's profile is the player's file) keeps the
// current one.
void StoredLanguage() {
    const uint32_t language = PrefGetValue(PrefValueLanguage);
    if (language == TextGetLanguage()) return;
    uint32_t failure = 0;
    if (!UiSetLanguage(language, UiLanguageText, &failure))
        LogPrintfA(2, "OptApplyStored: stored text language %u refused (%u), keeping %u", language, failure,
                   TextGetLanguage());
}

}  // namespace

void OptApplyStored(bool device) {
    StoredLanguage();
    StoredSound();
    StoredGraphics(device);
    FrSetInterfaceScale(PrefGetChoice(PrefChoiceUiScale));
    LogPrintfA(1, "Options: stored settings applied (language %u, music %u, sound quality %u, terrain %d, shadows %d, scale %d)",
               TextGetLanguage(), PrefGetValue(PrefValueVolMusic), PrefGetValue(PrefValueSoundQuality),
               PrefGetChoice(PrefChoiceTerrainQuality), PrefGetChoice(PrefChoiceShadowQuality),
               PrefGetChoice(PrefChoiceUiScale));
}
