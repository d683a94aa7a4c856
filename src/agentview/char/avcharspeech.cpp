/*
 * Keeps at most one spoken line per view, a sound paired with a model overlay whose weight follows
 * the sound's amplitude. CharViewSpeechStep has to be called regularly: it updates the weight and,
 * once the sound has ended, closes it and stops the overlay.
 */
#include "agentview/char/avcharspeech.h"

#include <algorithm>

#include "agentview/sounds/avsounds.h"
#include "model/seq/mdloverlay.h"

namespace {

void CharSpeechEndLayer(CharView* v) {
    if (v->model) ModelStopOverlay(v->model, CharSpeechSequence);
}

void CharSpeechRelease(CharView* v) {
    AvCloseSound(v->speechSound);
    v->speechSound = nullptr;
}

}  // namespace

void CharViewSpeak(CharView* v, HSoundRef sound) {
    if (v->speechSound) {
        AvSoundStop(v->speechSound);
        CharSpeechRelease(v);
    }
    // The view holds its own duplicate, which CharSpeechRelease closes.
    v->speechSound = AvSoundDuplicate(sound);
    if (!v->speechSound)
        CharSpeechEndLayer(v);  // the stopped line's layer would hold its last weight for good
    else if (v->model)
        ModelPlayOverlay(v->model, CharSpeechSequence, 1.0f, 0);
}

void CharViewStopSpeaking(CharView* v) {
    if (v->speechSound && AvSoundPlaying(v->speechSound)) AvSoundStop(v->speechSound);
    CharViewLetSpeechGo(v);
}

void CharViewLetSpeechGo(CharView* v) {
    CharSpeechRelease(v);
    CharSpeechEndLayer(v);
}

void CharViewSpeechStep(CharView* v) {
    if (!v->speechSound) return;
    if (AvSoundPlaying(v->speechSound)) {
        // Amplitude 1.3 gives weight 1, while 0.4 stays 0.4.
        if (v->model)
            ModelSetOverlayWeight(v->model, CharSpeechSequence, std::min(1.0f, AvSoundAmplitude(v->speechSound)));
        return;
    }
    CharViewLetSpeechGo(v);
}
