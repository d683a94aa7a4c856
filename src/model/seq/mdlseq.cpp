/*
 * Keeps the playing states of an instance: the current sequence, the from state it blends with,
 * and the overlays. ModelSeqStart moves current into from, sets up the blend record and passes the
 * sequence on to following children. ModelSeqAdvance steps the states by ticks, runs the sound and
 * attach events they pass, and returns the weight of the from pose. States hold indices into the
 * sequences, which must be sorted by id for the lookups to work.
 */
#include "model/seq/mdlseq.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "model/anim/mdltrack.h"
#include "model/fmt/mdlfmt.h"
#include "model/link/mdllink.h"
#include "model/seq/mdlseqevents.h"

namespace {

// id -> alias id, sorted by id; built once.
std::vector<std::pair<uint32_t, uint32_t>>* g_aliases = nullptr;

constexpr uint32_t kDefaultLinkId = 36543;
// In ticks of 0.00001 s, so a cross-fade lasts 0.2 s and a seam window 0.1 s.
constexpr int32_t kCrossFade = 20000;
constexpr int32_t kSeamWindow = 10000;

CModelInstance* SeqInstance(HModel model) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    return m;
}

bool FindExact(const ModelAnimData* a, uint32_t id, uint32_t* index) {
    // Ids may repeat; the lower bound lands on the first of them.
    auto it = std::lower_bound(a->sequences.begin(), a->sequences.end(), id,
                               [](const ModelSequence& s, uint32_t k) { return s.id < k; });
    if (it == a->sequences.end() || it->id != id) return false;
    *index = uint32_t(it - a->sequences.begin());
    return true;
}

// Children that follow the parent's sequences start the same id on their own data.
void TellChildren(CModelInstance* m, uint32_t id) {
    // ModelSeqStart calls this function again for the child, so a start can travel further down
    // the links. The child keeps its own play flags.
    for (ModelLinkSlot& slot : m->links)
        for (CModelInstance* child : slot.children) {
            if (!(child->flags & ModelFlagFollowSequences) || child->anim->sequences.empty()) continue;
            uint32_t flags = child->current.flags;
            // Keep-time leaves a child that already plays this sequence where it is instead of
            // restarting it.
            if (slot.id == kDefaultLinkId || (child->flags & ModelFlagOneShot)) flags |= ModelPlayKeepTime;
            ModelSeqStart(child, ModelSeqFind(child->anim, id), flags);
        }
}

// Runs the events of [a, b) relative to the start and [a + start, b + start) absolute.
void Events(CModelInstance* m, const ModelSeqState& s, int32_t a, int32_t b) {
    const ModelSequence& seq = m->anim->sequences[s.index];
    // Sound times are stored relative to the sequence's start and attach times are absolute, so
    // only the sounds have start subtracted.
    ModelSeqRunSounds(m, s.index, a - seq.start, b - seq.start);
    ModelSeqRunAttach(m, a, b);
}

// Advances one blend record; answers the weight, 0 once it has ended.
float AdvanceBlend(CModelInstance* m, int32_t n, bool* running) {
    ModelBlendRec& b = m->blend;
    b.elapsed += n;
    if (b.elapsed > 0 && b.elapsed < b.duration) {
        if (ModelSeqAdvanceState(m, &m->from, n)) m->flags |= ModelFlagDirty;
        *running = true;
        return ModelSeqEnvelope(b, b.elapsed) * b.weight;
    }
    // A duration of 0 marks the record as idle, which lets ModelSeqAdvance go on to the loop seam.
    b.elapsed = b.duration = 0;
    *running = false;
    return 0.0f;
}

}  // namespace

// With duration 100, fadeIn 20 and fadeOut 40, t = 5 gives 0.25, t = 50 gives 1 and t = 80 gives
// 0.5. For t within 0..duration a fade of 0 never divides.
float ModelSeqEnvelope(const ModelBlendRec& b, int32_t t) {
    if (t < b.fadeIn) return 1.0f - float(b.fadeIn - t) / float(b.fadeIn);
    if (t > b.duration - b.fadeOut) return 1.0f - float(int64_t(t) + b.fadeOut - b.duration) / float(b.fadeOut);
    return 1.0f;
}

uint32_t ModelSeqFind(const ModelAnimData* a, uint32_t id) {
    uint32_t index = 0;
    if (FindExact(a, id, &index)) return index;
    if (g_aliases) {
        auto it = std::lower_bound(g_aliases->begin(), g_aliases->end(), id,
                                   [](const std::pair<uint32_t, uint32_t>& p, uint32_t k) { return p.first < k; });
        // An alias of 0xFFFFFFFF is ignored, as is one whose target this data lacks; both end at
        // index 0.
        if (it != g_aliases->end() && it->first == id && it->second != 0xFFFFFFFF && FindExact(a, it->second, &index))
            return index;
    }
    return 0;
}

void ModelSeqStart(CModelInstance* m, uint32_t index, uint32_t flags) {
    const ModelSequence& seq = m->anim->sequences[index];
    // The sequence already plays, so only its flags change: no restart, no blend and no call to
    // the children.
    if ((flags & ModelPlayKeepTime) && index == m->current.index) {
        m->current.flags = flags;
        m->flags |= ModelFlagDirty;
        return;
    }
    ModelBlendRec& b = m->blend;
    if (flags & ModelPlayNoFade) {
        b.elapsed = b.duration = 0;
        b.weight = 0.0f;
        m->flags &= ~ModelFlagTimedBlend;
    } else if (m->flags & ModelFlagTimedBlend) {
        const float w = ModelSeqEnvelope(b, b.elapsed) * b.weight;
        // While from weighs half or more it stays and only current is replaced, because dropping
        // the dominant pose would show as a jump.
        if (w < 0.5f) {
            // The state being left fades out over a time that shrinks with its weight.
            m->from = m->current;
            // With w = 0.4 the state being left starts at weight 0.6 and fades for 0.08 s.
            const int32_t t = int32_t(w * 0.2f * ModelTicksPerSecond);
            b = {0, 1.0f - w, t, 0, t};
        }
    } else if (b.elapsed >= b.duration || ModelSeqEnvelope(b, b.elapsed) * b.weight < 0.5f) {
        m->from = m->current;
        b = {0, 1.0f, kCrossFade, 0, kCrossFade};
    }
    m->current = {flags, (flags & ModelPlayAtEnd) ? seq.end : seq.start, index};
    m->flags |= ModelFlagDirty;
    TellChildren(m, seq.id);
}

bool ModelSeqAdvanceState(CModelInstance* m, ModelSeqState* s, int32_t n) {
    const ModelSequence& seq = m->anim->sequences[s->index];
    const int32_t start = seq.start, end = seq.end;
    // A frozen state neither moves nor runs events, yet counts as changed if its sequence has a
    // length; otherwise ModelSeqAdvance would erase a frozen overlay.
    if (s->flags & ModelPlayFrozen) return start != end;
    const int32_t old = s->time;
    const int64_t t = int64_t(old) + n;
    if (t >= start && t < end) {
        s->time = int32_t(t);
        // The range excludes its end, so an event on the border of two steps runs once, in the
        // later one. Stepping backwards gives an empty range.
        Events(m, *s, old, s->time);
        return true;
    }
    if (start == end) return false;
    if (!(s->flags & ModelPlayOnce)) {
        // A loop offset outside the sequence loops from the start.
        int32_t loop = start;
        if (seq.loopOffset > 0 && int64_t(start) + seq.loopOffset < end) loop = start + seq.loopOffset;
        const int32_t span = end - loop;
        // Landing exactly on the end stays there for this step; the next step forward wraps.
        if (t == end) {
            s->time = end;
            Events(m, *s, old, end);
        } else if (t > end) {
            // For 0..1000 with loop offset 200, going from 950 to 1050 is 850 past the loop point;
            // the span of 800 wraps that to 50, so the time is 250. Events run for [950, 1000) and
            // then [200, 250).
            s->time = loop + ModelWrap(t - loop, span);
            Events(m, *s, old, end);
            Events(m, *s, loop, s->time);
        } else {
            // For 0..1000 without a loop offset, t = -100 gives back = 100 and time 900. No events
            // run backwards.
            const int32_t back = ModelWrap(int64_t(end) - t, span);
            s->time = back ? end - back : end;
        }
        return true;
    }
    s->time = end;
    // The step that reaches the end answers true and the next one false, which is when an overlay
    // gets removed.
    if (old >= end) return false;
    Events(m, *s, old, end);
    return true;
}

float ModelSeqAdvance(CModelInstance* m, int32_t n) {
    if (m->anim->sequences.empty()) return 0.0f;
    if (ModelSeqAdvanceState(m, &m->current, n)) m->flags |= ModelFlagDirty;
    float w = 0.0f;
    bool running = false;
    if (m->flags & ModelFlagTimedBlend) {
        w = AdvanceBlend(m, n, &running);
        // The duration is 0 by now, so the seam check below already runs in this step.
        if (!running) m->flags &= ~ModelFlagTimedBlend;
    }
    if (!(m->flags & ModelFlagTimedBlend)) {
        if (m->blend.duration != 0) {
            w = AdvanceBlend(m, n, &running);
        } else {
            const ModelSequence& seq = m->anim->sequences[m->current.index];
            const int32_t time = m->current.time;
            const bool loops = !(m->current.flags & (ModelPlayNoFade | ModelPlayOnce));
            // The length test keeps the two seam windows from overlapping.
            if (loops && seq.loopOffset == 0 && int64_t(seq.end) - seq.start > 2 * kSeamWindow) {
                // Across the loop seam the pose blends with the other end of the sequence.
                if (time - seq.start < kSeamWindow) {
                    m->from = {0, seq.end, m->current.index};
                    // Falls from 0.5 at the start to 0 after 10000 ticks; at 4000 it is 0.3. The
                    // end side rises to the same 0.5, so both poses meet evenly at the seam. The
                    // factor is 0.5 / kSeamWindow and must change with it.
                    w = 0.5f - float(time - seq.start) * 0.00005f;
                    m->blend.weight = 0.0f;
                } else if (seq.end - time < kSeamWindow) {
                    m->from = {0, seq.start, m->current.index};
                    w = 0.5f - float(seq.end - time) * 0.00005f;
                    m->blend.weight = 0.0f;
                }
            }
        }
    }
    for (size_t k = 0; k < m->overlays.size();) {
        ModelOverlay& o = m->overlays[k];
        ModelSeqState s{o.flags, o.time, o.index};
        if (ModelSeqAdvanceState(m, &s, n)) {
            o.time = s.time;
            m->flags |= ModelFlagDirty;
            ++k;
        } else {
            // k stays, since the next entry moves into this slot. Erasing keeps the bone order.
            m->overlays.erase(m->overlays.begin() + std::ptrdiff_t(k));
        }
    }
    return w;
}

void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags) {
    CModelInstance* m = SeqInstance(model);
    if (m->anim->sequences.empty()) return;
    ModelSeqStart(m, ModelSeqFind(m->anim, id), flags);
}

void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t flags) {
    CModelInstance* m = SeqInstance(model);
    ED_ASSERT_MSG(index < m->anim->sequences.size(), "ModelPlaySequenceIndex: index beyond the sequences");
    ModelSeqStart(m, index, flags);
}

void ModelBlendSequenceIndex(HModel model, uint32_t index, float offset, float duration, float fadeIn,
                             float fadeOut, float weight) {
    ED_ASSERT_MSG(weight > 0 && weight <= 1, "ModelBlendSequenceIndex: weight outside (0, 1]");
    CModelInstance* m = SeqInstance(model);
    ED_ASSERT_MSG(!m->anim->sequences.empty(), "ModelBlendSequenceIndex: model without sequences");
    const int32_t o = ModelTicks(offset), d = ModelTicks(duration), fi = ModelTicks(fadeIn), fo = ModelTicks(fadeOut);
    ED_ASSERT_MSG(int64_t(d) >= int64_t(fi) + fo, "ModelBlendSequenceIndex: duration shorter than the fades");
    // A timed blend that is still running wins, and the new request is dropped.
    if (m->flags & ModelFlagTimedBlend) return;
    ED_ASSERT_MSG(index < m->anim->sequences.size(), "ModelBlendSequenceIndex: index beyond the sequences");
    const ModelSequence& seq = m->anim->sequences[index];
    // Here from is the sequence being blended in while current plays on. Flags of 0 make it loop,
    // and an offset past the end is held at the end.
    m->from = {0, int32_t(std::min<int64_t>(int64_t(seq.start) + o, seq.end)), index};
    m->blend = {0, weight, d, fi, fo};
    m->flags |= ModelFlagTimedBlend | ModelFlagDirty;
    TellChildren(m, seq.id);
}

void ModelFindSequences(HModel model, uint32_t id, uint32_t* count, uint32_t* firstIndex) {
    ED_ASSERT(count && firstIndex);
    const auto& seqs = SeqInstance(model)->anim->sequences;
    // Only the id of the probe counts. Without a match count is 0 and firstIndex is where the id
    // would belong.
    auto range = std::equal_range(seqs.begin(), seqs.end(), ModelSequence{id, 0, 0, 0, 0, 0, 0, nullptr},
                                  [](const ModelSequence& a, const ModelSequence& b) { return a.id < b.id; });
    *count = uint32_t(range.second - range.first);
    *firstIndex = uint32_t(range.first - seqs.begin());
}

void ModelQuerySequence(const CModelInstance* m, uint32_t index, ModelSequenceTicks* out) {
    const auto& seqs = m->anim->sequences;
    if (seqs.empty()) return;
    if (index >= seqs.size()) {
        char16_t shown[260];
        MdlDisplayName(m->anim->name.c_str(), shown);
        LogPrintfA(2, "Attempt to query invalid sequence %d on model %S", int32_t(index), shown);
        index = 0;
    }
    const ModelSequence& s = seqs[index];
    *out = {s.id, s.end - s.start, s.dataWord};
}

void ModelGetSequenceInfo(HModel model, uint32_t index, ModelSequenceInfo* out) {
    // Zeroed because ModelQuerySequence writes nothing for a model without sequences. A duration
    // of 250000 ticks comes out as 2.5 s.
    ModelSequenceTicks t{};
    ModelQuerySequence(SeqInstance(model), index, &t);
    *out = {t.id, float(t.duration) * 0.00001f, t.dataWord};
}

void ModelGetSequenceIds(HModel model, std::vector<uint32_t>* ids) {
    // Appends without clearing ids, and repeated ids are repeated here too.
    for (const ModelSequence& s : SeqInstance(model)->anim->sequences) ids->push_back(s.id);
}

const ModelSeqEvent* ModelGetSequenceExtra(HModel model, uint32_t index, uint32_t* count) {
    const auto& seqs = SeqInstance(model)->anim->sequences;
    // Unlike ModelQuerySequence, a bad index is not replaced by 0. On success the events still
    // belong to the animation data.
    if (index >= seqs.size()) {
        *count = 0;
        return nullptr;
    }
    *count = seqs[index].eventCount;
    return seqs[index].events;
}

void ModelSetSequenceAliases(uint32_t count, const std::pair<uint32_t, uint32_t>* pairs) {
    ED_ASSERT_MSG(!g_aliases, "ModelSetSequenceAliases: the alias table exists");
    g_aliases = new std::vector<std::pair<uint32_t, uint32_t>>(pairs, pairs + count);
    // Stable, so of several pairs with one id ModelSeqFind uses the one passed first.
    std::stable_sort(g_aliases->begin(), g_aliases->end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

void ModelClearSequenceAliases() {
    delete g_aliases;
    g_aliases = nullptr;
}
