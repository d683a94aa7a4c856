// A character's speaking layer: while a voice line plays, the model's lip overlay runs
// with the line's loudness as its weight; it stops with the line. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

constexpr uint32_t CharSpeechSequence = 866041874;
// The sound flag that makes a character's sound drive the layer.
constexpr uint32_t CharSoundSpeaks = 0x10000;

// Keeps a handle of its own to the line (the previous line is stopped) and starts the
// layer at full weight; no line leaves the layer ended.
void CharViewSpeak(CharView* view, HSoundRef sound);
// Stops the line at once, lets it go and ends the layer.
void CharViewStopSpeaking(CharView* view);
// Lets the line go without stopping it (it plays on to its end) and ends the layer: a
// view going away.
void CharViewLetSpeechGo(CharView* view);
// Per frame: the layer's weight follows the line's loudness (at most 1); once the line
// has ended the layer ends and the line is let go.
void CharViewSpeechStep(CharView* view);
