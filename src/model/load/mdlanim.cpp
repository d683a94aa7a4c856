// The rebuilt animation chunk into ModelAnimData, and the dependent animation files.
#include <algorithm>
#include <cstring>

#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload_internal.h"

using LoadCursor = mdlload::Cursor;

namespace {

// Records of a head and a counted tail ({u32 key, u32 K, K times, K values} and the
// like): one pointer per record.
bool TakeRecords(LoadCursor* c, uint32_t count, uint32_t head, uint32_t countAt, uint64_t perItem,
                 ModelRecordList* out) {
    // A count word may claim far more records than the chunk holds, so the reservation is capped
    // at what the remaining bytes could hold at `head` bytes each.
    out->reserve(std::min<uint64_t>(count, c->Left() / head));
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* r = c->Take(head);
        // Only the record's start is kept, as a reader finds the item count at countAt and the
        // tail right behind the head.
        if (!r || !c->Take(uint64_t(ModelReadU32(r + countAt)) * perItem)) return false;
        out->push_back(r);
    }
    return true;
}

// A track is an 8-byte head with its key count at byte 4, then one time and one value per key.
// Three keys of 4-byte values span 8 + 3 * 8 = 32 bytes.
bool TakeKeyTracks(LoadCursor* c, uint32_t count, uint32_t valueSize, ModelRecordList* out) {
    return TakeRecords(c, count, 8, 4, 4 + valueSize, out);
}

// Dependent depth: a chain of files naming each other ends here rather than in the
// stack. A model may name up to 255 animation files; a chain of them as long loads.
constexpr uint32_t kMaxDependentDepth = 255;
// Raised and lowered around each dependent load in ModelParseChunks, so a nested parse sees how
// many loads are open above it.
uint32_t g_depth = 0;

// Compares whole path components, so "a/../b" is refused while "a..b/c" passes. Either slash
// separates, and a trailing one only yields an empty last component.
bool SafeRelative(const std::u16string& name) {
    if (name.empty() || name[0] == u'/' || name[0] == u'\\' || (name.size() > 1 && name[1] == u':')) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find_first_of(u"/\\", start);
        if (stop == std::u16string::npos) stop = name.size();
        if (name.compare(start, stop - start, u"..") == 0) return false;
        start = stop + 1;
    }
    return true;
}

// The dependent's own name: ids stay ids (only for id models); paths join the model's directory.
bool DependentName(const char16_t* model, const std::u16string& dep, std::u16string* out) {
    const bool modelIsId = FileNameToId(model) != 0;
    const bool depIsId = FileNameToId(dep.c_str()) != 0;
    if (modelIsId || depIsId) {
        *out = dep;
        return modelIsId && depIsId;
    }
    if (!SafeRelative(dep)) return false;
    const std::u16string own(model);
    // The model's directory keeps its slash: model "x/y/m" and dependent "d" give "x/y/d". A model
    // name without a slash leaves the dependent's name as it is.
    const size_t slash = own.find_last_of(u"/\\");
    *out = slash == std::u16string::npos ? dep : own.substr(0, slash + 1) + dep;
    return true;
}

}  // namespace

namespace mdlload {

// A tick is 1/100000 second, so 1.5 becomes 150000 and fractions are cut toward zero. NaN gives 0,
// and values beyond about 21474.8 seconds either way are clamped, because converting an
// out-of-range double to an integer is undefined.
int32_t SecondsToTicks(float seconds) {
    const double t = double(seconds) * 100000.0;
    if (!(t == t)) return 0;
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return int32_t(t);
}

// The references on dependent files must go before the field reset, which clears the list naming
// them. Entries not loaded yet are null and skipped.
void EmptyAnim(ModelAnimData* a) {
    ModelAnimChanged();
    for (ModelAnimData* dep : a->animFiles)
        if (dep) ModelDataRelease(dep);
    static_cast<ModelAnimFields&>(*a) = ModelAnimFields{};
    a->flags = 0;
}

// Returns 0 or a failure code. Sections are taken strictly in stored order, since each one starts
// where the last ended. An empty chunk succeeds and leaves the fields alone; a failure leaves the
// record half filled, and ModelParseChunks then empties it.
uint32_t ParseAnimChunk(ModelAnimData* a, const void* data, uint32_t size) {
    ModelAnimChanged();
    if (size == 0) return 0;
    a->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // The cursor runs over the record's own copy, so the views do not depend on the caller's
    // buffer. Resizing `bytes` later would leave them dangling.
    LoadCursor c{a->bytes.data(), a->bytes.data() + size};
    const uint8_t* h = c.Take(MdlAnimHeaderSize);
    if (!h) return 3;

    const uint32_t boundCount = ModelReadU32(h + 20);
    const uint8_t* bounds = c.Take(uint64_t(boundCount) * 16);
    if (!bounds) return 19;
    // Fills three slots from records keyed in rising order; a slot without a record of its own
    // takes the first one. Keys 0 and 2 give slots 0, 1, 2 the records 0, 0, 1. With no records
    // the defaults stay.
    for (uint32_t k = 0, next = 0; k < 3 && boundCount; ++k) {
        const uint8_t* r = bounds;
        if (next < boundCount && ModelReadU32(bounds + next * 16) == k) r = bounds + 16 * next++;
        a->bounds[k] = {ModelReadF32(r + 4), ModelReadF32(r + 8), ModelReadF32(r + 12)};
    }

    a->linkCount = ModelReadU32(h + 52);
    a->links = c.Take(uint64_t(a->linkCount) * 24);
    if (!a->links) return 9;
    a->attachLinkId = ModelReadU32(h + 36);
    a->scale = ModelReadF32(h + 40);
    a->skeletonWord = ModelReadU32(h + 48);
    const uint32_t boneCount = ModelReadU32(h + 44);
    if (boneCount == 0) return 12;

    const uint8_t* bones = c.Take(uint64_t(boneCount) * 16);
    if (!bones) return 12;
    a->bones.reserve(boneCount);
    for (uint32_t i = 0; i < boneCount; ++i) {
        uint8_t* t = c.Take(6);
        if (!t) return 12;
        // Keys of the first and third count take 16 bytes, those of the second 20. Counts 1, 2, 0
        // make a track of 6 + 16 + 40 = 62 bytes.
        const uint64_t np = ModelReadU16(t), nr = ModelReadU16(t + 2), ns = ModelReadU16(t + 4);
        if (!c.Take(16 * (np + ns) + 20 * nr)) return 12;
        a->bones.push_back({bones + 16 * i, t});
    }
    const ModelSkeletonWalk walk = ModelSkeletonLevels(a);
    if (walk.below + walk.marks > ModelMaxSkeletonLevels) return 12;

    const uint32_t visCount = ModelReadU32(h + 56);
    if (!TakeRecords(&c, visCount, 12, 4, 4, &a->visTracks)) return 17;

    const uint32_t eventCount = ModelReadU16(h + 60);
    const uint8_t* times = c.Take(uint64_t(eventCount) * 4);
    const uint8_t* codes = times ? c.Take(eventCount) : nullptr;
    if (!codes && eventCount) return 23;
    const uint32_t seqCount = ModelReadU32(h + 24);
    const uint8_t* seqs = c.Take(uint64_t(seqCount) * 23);
    if (!seqs || seqCount == 0) return 8;
    // Sized once, before the sequences take pointers into it; growing it afterwards could move the
    // events away from under them.
    a->events.resize(eventCount);
    for (uint32_t i = 0; i < eventCount; ++i)
        a->events[i] = {codes[i], float(int32_t(ModelReadU32(times + 4 * i))) * 0.00001f};
    a->sequences.resize(seqCount);
    for (uint32_t i = 0; i < seqCount; ++i) {
        const uint8_t* s = seqs + 23 * i;
        // A half-open range: first 3 and end 5 give a sequence the two events 3 and 4.
        const uint32_t first = s[13], end = s[14];
        // An event range outside the table would hand players events that do not exist.
        if (first > end || end > eventCount) return 8;
        // A sequence ending before it starts has no time to play through, and one longer
        // than a tick count holds cannot be played through either.
        const int64_t span = int64_t(int32_t(ModelReadU32(s + 9))) - int32_t(ModelReadU32(s + 5));
        // The 64-bit subtraction keeps a large negative start and a large positive end from
        // overflowing. A span of zero is accepted.
        if (span < 0 || span > INT32_MAX) return 8;
        a->sequences[i] = {ModelReadU32(s + 1), s[0], int32_t(ModelReadU32(s + 5)), int32_t(ModelReadU32(s + 9)),
                           ModelReadU32(s + 19), int32_t(ModelReadU32(s + 15)), end - first,
                           eventCount ? a->events.data() + first : nullptr};
    }

    if (!TakeRecords(&c, ModelReadU16(h + 82), 16, 12, 4, &a->deformers)) return 33;

    a->soundEventCount = ModelReadU32(h + 64);
    a->keyedSoundCount = ModelReadU32(h + 68);
    a->soundEvents = c.Take(uint64_t(a->soundEventCount) * 22 + uint64_t(a->keyedSoundCount) * 12);
    if (!a->soundEvents) return 25;

    const uint32_t uvCount = ModelReadU32(h + 72);
    const uint8_t* uvHeads = c.Take(uint64_t(uvCount) * 20);
    if (!uvHeads) return 13;
    a->uvAnims.reserve(uvCount);
    for (uint32_t i = 0; i < uvCount; ++i) {
        uint8_t* t = c.Take(4);
        if (!t || !c.Take(16 * (uint64_t(ModelReadU16(t)) + ModelReadU16(t + 2)))) return 13;
        a->uvAnims.push_back({uvHeads + 20 * i, t});
    }

    if (!TakeKeyTracks(&c, ModelReadU16(h + 80), 4, &a->colorTracks)) return 18;
    if (!TakeKeyTracks(&c, h[84], 4, &a->group2Tracks)) return 15;
    if (!TakeKeyTracks(&c, h[85], 4, &a->group3Tracks)) return 30;
    if (!TakeKeyTracks(&c, h[86], 1, &a->byteTracks)) return 31;
    if (!TakeKeyTracks(&c, h[87], 16, &a->vec16Tracks)) return 32;

    a->attachEventCount = ModelReadU16(h + 62);
    a->attachTimes = c.Take(uint64_t(a->attachEventCount) * 4);
    a->attachRecords = a->attachTimes ? c.Take(uint64_t(a->attachEventCount) * 8) : nullptr;
    if (!a->attachRecords) return 34;

    const uint32_t animFlags = ModelReadU32(h + 8);
    a->flags = 0;
    if (animFlags & 0x1) a->flags |= ModelAnimCombinable;
    if (animFlags & 0x6) a->flags |= ModelAnimImpostor;
    // Zero, negative and NaN distances fall back to the default, which is worked out from
    // bounds[0] and so needs the bounds read above.
    const float distance = ModelReadF32(h + 32);
    a->impostorDistance = distance > 0.0f ? distance : ModelDefaultImpostorDistance(a);
    a->modelSignature = ModelReadU32(h + 12);
    a->visualSignature = ModelReadU32(h + 16);
    a->fileFlags = ModelReadU32(h + 28);
    a->flags |= ModelAnimAnimated;

    // A lone bone without keys, with one sequence and none of the tracks tested here, has its
    // animated mark taken back. Reading bones[0] relies on the zero bone count having been
    // refused.
    const uint8_t* track = a->bones[0].track;
    const bool keyless = !ModelReadU16(track) && !ModelReadU16(track + 2) && !ModelReadU16(track + 4);
    if (seqCount == 1 && visCount == 0 && boneCount == 1 && keyless && int32_t(a->skeletonWord) >= 0 &&
        a->colorTracks.empty() && uvCount == 0)
        a->flags &= ~ModelAnimAnimated;
    return 0;
}

}  // namespace mdlload

// Replays the skeleton's stack as counts only. Each bone adds a mark, then drops the levels given
// by its record's low flag byte. Drops of 0, 1, 2 give levels 1, 1, 0 and at most 2 marks.
ModelSkeletonWalk ModelSkeletonLevels(const ModelAnimData* anim) {
    ModelSkeletonWalk w;
    int32_t level = 0, lowest = 0;
    for (const ModelBone& b : anim->bones) {
        const int32_t back = int32_t(ModelReadU32(b.record + 12) & 0xFF);
        w.marks = std::max(w.marks, uint32_t(std::max(level + 1, 0)));
        level = level + 1 - back;
        lowest = std::min(lowest, level);
    }
    const int32_t depth = int32_t(anim->skeletonWord & 0xFF);
    // The larger of how far the walk sank under its start and how far the depth byte lies above
    // its end. As lowest starts at 0, the result cannot be negative before the cast.
    w.below = uint32_t(std::max(-lowest, depth - level));
    return w;
}

// The larger of twice the radius and the top, times about 6.79, held within 3000 to 16000. Radius
// 300 and top 500 give about 4073.
float ModelDefaultImpostorDistance(const ModelAnimData* anim) {
    const float r = anim->bounds[0].radius, t = anim->bounds[0].top;
    const float d = std::max(2.0f * r, t) * 5.2083335f * 1.3032253f;
    if (d < 3000.0f) return 3000.0f;
    if (d > 16000.0f) return 16000.0f;
    return d;
}

uint32_t ModelParseChunks(ModelAnimData* anim, const char16_t* name, Handle riff) {
    mdlload::ReadNames(riff, MdlChunkSoundNames, name, &anim->soundNames);
    mdlload::ReadNames(riff, MdlChunkAnimFiles, name, &anim->animFileNames);
    mdlload::ReadNames(riff, MdlChunkAttachNames, name, &anim->attachNames);
    // Starts as nulls, so EmptyAnim can run after any failure and release just the files taken so
    // far.
    anim->animFiles.assign(anim->animFileNames.size(), nullptr);

    uint32_t result = mdlload::ParseRebuiltChunk(riff, MdlChunkAnimation, [anim](const void* data, uint32_t size) {
        return mdlload::ParseAnimChunk(anim, data, size);
    });
    // A dependent name that is absolute, climbs out with "..", or mixes ids and paths
    // would load a file outside the model's own place.
    std::vector<std::u16string> resolved(anim->animFileNames.size());
    // Names are resolved before the first load, so one bad name stops the model without loading
    // its other files.
    for (size_t i = 0; !result && i < resolved.size(); ++i)
        if (!DependentName(name, anim->animFileNames[i], &resolved[i])) result = 4;
    if (!result && !resolved.empty() && g_depth >= kMaxDependentDepth) result = 4;
    if (result) {
        ModelLogLoadFailure(name, result);
        mdlload::EmptyAnim(anim);
        return result;
    }
    for (size_t i = 0; i < resolved.size(); ++i) {
        ModelAnimData* dep = nullptr;
        ++g_depth;
        ModelLoad(resolved[i].c_str(), nullptr, &dep, nullptr);
        --g_depth;
        if (!dep || dep->sequences.empty()) {
            ModelLogLoadFailure(name, 2);
            mdlload::EmptyAnim(anim);
            return 4;
        }
        ModelDataAddRef(dep);
        anim->animFiles[i] = dep;
    }
    return 0;
}
