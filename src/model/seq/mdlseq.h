// Animation sequences of an instance: finding sequences by id (with the process-wide
// alias table), starting them with a cross-fade from the previous state, timed blends,
// overlays that drive chosen bones, advancing the states each step (with their sound
// and attach events) and the sequence queries. Game thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "model/instance/mdlinstance.h"

// Play flags.
constexpr uint32_t ModelPlayAtEnd = 0x1;
constexpr uint32_t ModelPlayNoFade = 0x2;
constexpr uint32_t ModelPlayOnce = 0x4;
constexpr uint32_t ModelPlayFrozen = 0x8;
constexpr uint32_t ModelPlayKeepTime = 0x10;

void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags);
void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t flags);
// Times in seconds; 0 < weight <= 1.
void ModelBlendSequenceIndex(HModel model, uint32_t index, float offset, float duration, float fadeIn,
                             float fadeOut, float weight);
void ModelFindSequences(HModel model, uint32_t id, uint32_t* count, uint32_t* firstIndex);
struct ModelSequenceInfo {
    uint32_t id;
    float duration;  // seconds
    uint32_t dataWord;
};
void ModelGetSequenceInfo(HModel model, uint32_t index, ModelSequenceInfo* out);
struct ModelSequenceTicks {
    uint32_t id;
    int32_t duration;  // ticks
    uint32_t dataWord;
};
// A bad index is logged and answered for index 0; nothing is written without sequences.
void ModelQuerySequence(const CModelInstance* m, uint32_t index, ModelSequenceTicks* out);
void ModelGetSequenceIds(HModel model, std::vector<uint32_t>* ids);
const ModelSeqEvent* ModelGetSequenceExtra(HModel model, uint32_t index, uint32_t* count);
// Built once per process (a second table is fatal); aliases are followed one step.
void ModelSetSequenceAliases(uint32_t count, const std::pair<uint32_t, uint32_t>* pairs);
// Frees the table (process exit and tests).
void ModelClearSequenceAliases();

// Used by the update, linking and building.
// The first sequence with the id, else with its alias, else 0. The data has sequences.
uint32_t ModelSeqFind(const ModelAnimData* anim, uint32_t id);
void ModelSeqStart(CModelInstance* m, uint32_t index, uint32_t flags);
// Advances every state by n ticks; answers the blend-from weight for posing.
float ModelSeqAdvance(CModelInstance* m, int32_t n);
float ModelSeqEnvelope(const ModelBlendRec& b, int32_t t);
// Whether one state changed by advancing n ticks (events run as it passes them).
bool ModelSeqAdvanceState(CModelInstance* m, ModelSeqState* s, int32_t n);
