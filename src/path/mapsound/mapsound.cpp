/*
 * Turns the listener's position into volumes for a few playing sounds. MapSoundUpdate advances
 * both mixers' frame counters, feeds weights through MapSoundMixerAdd, then runs
 * MapSoundMixerUpdate to start, drop and set the sounds. That order matters, since an entry whose
 * frame lags the counter counts as stale. Entries borrow their names from the component, whose
 * references in a counted name table are given back in MapSoundDestroy.
 */
#include "path/mapsound/mapsound.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "map/host/mapengine.h"

namespace {

struct MsnNameNode {
    std::u16string text;
    uint32_t refs = 0;
    THashLink<MsnNameNode> link;
};

// Case-blind over A to Z, as the names hash.
struct MsnNameEqual {
    bool operator()(const MsnNameNode& node, const char16_t* name) const {
        return StrCmpIN(node.text.c_str(), name, StrNoLimit) == 0;
    }
};

struct MsnNameTable {
    THash<MsnNameNode, MsnNameEqual> hash;
    uint32_t count = 0;
    MsnNameTable() { hash.HashSetup(&MsnNameNode::link, 8); }
    ~MsnNameTable() {
        while (MsnNameNode* node = hash.First()) {
            hash.Remove(node);
            delete node;
        }
    }
};

MsnNameTable& MsnNames() {
    static MsnNameTable table;
    return table;
}

MsnNameNode* MsnFind(const char16_t* name) { return MsnNames().hash.Find(name, StrHashI(name, StrNoLimit)); }

void MsnReleaseSound(MapSoundEntry& e, uint32_t fadeMs, bool fade) {
    if (!e.sound) return;
    if (fade) MapSound().stop(e.sound, fadeMs);
    MapSound().release(e.sound);
    e.sound = nullptr;
}

// 0 / 0 (equal radii, the listener exactly there) counts as silence.
float MsnWeight(float d2, float inner2, float outer2) {
    // Beyond the inner radius the weight falls linearly in squared distance: with inner2 100 and
    // outer2 400, d2 250 gives 150 / 300 = 0.5. The caller has skipped d2 beyond outer2, so the
    // result is not negative.
    if (d2 < inner2) return 1.0f;
    const float span = outer2 - inner2;
    return span > 0 ? (outer2 - d2) / span : 0.0f;
}

}  // namespace

// Names differing only in A to Z case share one node, and the first spelling is the one returned.
// The pointer holds until the last reference is released.
const char16_t* MapSoundNameAcquire(const char16_t* name) {
    if (!name) return nullptr;
    MsnNameNode* node = MsnFind(name);
    if (!node) {
        node = new MsnNameNode;
        node->text = name;
        MsnNames().hash.Add(node, StrHashI(name, StrNoLimit));
        ++MsnNames().count;
    }
    ++node->refs;
    return node->text.c_str();
}

void MapSoundNameRelease(const char16_t* name) {
    if (!name) return;
    MsnNameNode* node = MsnFind(name);
    ED_ASSERT_MSG(node, "MapSoundNameRelease: name not in the table");
    ED_ASSERT_MSG(node->refs > 0, "MapSoundNameRelease: name has no references");
    if (--node->refs) return;
    MsnNames().hash.Remove(node);
    --MsnNames().count;
    // name may be this node's own text, so it must not be read from here on.
    delete node;
}

uint32_t MapSoundNameRefs(const char16_t* name) {
    const MsnNameNode* node = name ? MsnFind(name) : nullptr;
    return node ? node->refs : 0;
}

uint32_t MapSoundNameCount() { return MsnNames().count; }

void MapSoundMixerAdd(MapSoundMixer* mixer, int32_t key, const char16_t* name, float weight) {
    if (!mixer->enabled) return;
    for (MapSoundEntry& e : mixer->entries) {
        if (e.key != key) continue;
        // Feeds within one frame add up, while the first feed of a new frame replaces the old
        // weight: 0.3 then 0.2 gives 0.5, and 0.4 in the next frame gives 0.4.
        e.weight = e.frame == mixer->frame ? e.weight + weight : weight;
        e.frame = mixer->frame;
        return;
    }
    mixer->entries.Add(MapSoundEntry{0, mixer->frame, key, name, nullptr, weight});
}

void MapSoundMixerUpdate(MapSoundMixer* mixer, uint32_t flags) {
    TArray<MapSoundEntry>& entries = mixer->entries;
    if (!mixer->enabled || entries.Empty()) return;
    if (entries.Count() >= 2)
        std::stable_sort(entries.begin(), entries.end(), [](const MapSoundEntry& a, const MapSoundEntry& b) {
            return a.frame != b.frame ? a.frame < b.frame : a.weight > b.weight;
        });
    float sum = 0;
    uint32_t slot = 0;
    while (slot < entries.Count()) {
        MapSoundEntry& e = entries[slot];
        if (e.frame != mixer->frame || slot >= kMapSoundLiveEntries) {
            // The last entry takes the dropped one's slot and is examined next.
            MsnReleaseSound(e, kMapSoundDropFadeMs, true);
            entries.DeleteUnordered(slot);
            continue;
        }
        // A refused sound's weight counts too, so it still holds the others down.
        sum += e.weight;
        if (!e.sound && !e.failed) {
            e.sound = MapSound().create(e.name, flags);
            if (!e.sound) e.failed = 1;
            // Names are archive file-id names: the id is what a reader can follow.
            const unsigned id = FileNameToId(e.name);
            if (e.sound) LogPrintfA(1, "MapSoundUpdate: sound '%#08x' started", id);
            else LogPrintfA(2, "MapSoundUpdate: sound '%#08x' could not be made", id);
        }
        ++slot;
    }
    // Weights are scaled down only when their total exceeds 1: 0.9 and 0.6 become 0.6 and 0.4,
    // while 0.5 and 0.2 stay. The negated test also turns a NaN sum into 1.
    if (!(sum >= 1.0f)) sum = 1.0f;
    for (MapSoundEntry& e : entries) {
        if (!e.sound) continue;
        float volume = e.weight / sum;
        // The table's setter takes 0..1 only.
        volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
        MapSound().setVolume(e.sound, volume);
    }
}

void MapSoundMixerClear(MapSoundMixer* mixer) {
    for (MapSoundEntry& e : mixer->entries) MsnReleaseSound(e, kMapSoundOffFadeMs, true);
    mixer->entries.Truncate(0);
}

void MapSoundMixerEnable(MapSoundMixer* mixer, bool on) {
    mixer->enabled = on ? 1 : 0;
    if (!on) MapSoundMixerClear(mixer);
}

MapSoundComponent* MapSoundCreate() { return new MapSoundComponent; }

void MapSoundDestroy(MapSoundComponent* sound) {
    if (!sound) return;
    // The entries' name pointers may dangle after these releases; the mixer loop below reads only
    // their sound handles.
    MapSoundNameRelease(sound->globalA);
    MapSoundNameRelease(sound->globalB);
    for (const MapSoundSource& s : sound->sources) {
        MapSoundNameRelease(s.nameA);
        MapSoundNameRelease(s.nameB);
    }
    for (MapSoundMixer* m : {&sound->blended, &sound->exclusive})
        for (MapSoundEntry& e : m->entries) MsnReleaseSound(e, 0, false);
    delete sound;
}

void MapSoundEnable(MapSoundComponent* sound, bool exclusiveOn, bool blendedOn) {
    ED_ASSERT(sound);
    MapSoundMixerEnable(&sound->exclusive, exclusiveOn);
    MapSoundMixerEnable(&sound->blended, blendedOn);
}

void MapSoundUpdate(MapSoundComponent* sound, const Vec3& listener) {
    ED_ASSERT(sound);
    ++sound->blended.frame;
    ++sound->exclusive.frame;
    float sum = 0;
    int32_t chosen = -1;
    float dc2 = 0;
    for (uint32_t i = 0; i < sound->sources.Count(); ++i) {
        const MapSoundSource& s = sound->sources[i];
        const float dx = listener.x - s.x, dy = listener.y - s.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > s.outer2) continue;
        if (s.nameA) {
            const float w = MsnWeight(d2, s.inner2, s.outer2);
            MapSoundMixerAdd(&sound->blended, int32_t(i), s.nameA, w);
            sum += w;
        }
        if (!s.nameB) continue;
        bool take = chosen < 0;
        // The chosen source gives way by band. Within its inner radius it yields only to a source
        // inside its own inner radius and no farther away; up to its middle radius, to one inside
        // its own inner radius, or inside its own middle radius and no farther; beyond that, to
        // one inside its own middle radius or no farther. So a choice at dc2 250 with inner2 100
        // and middle2 400 loses to a source at d2 900 whose inner2 is 1000.
        if (!take) {
            const MapSoundSource& c = sound->sources[uint32_t(chosen)];
            if (dc2 <= c.inner2) take = d2 <= s.inner2 && d2 <= dc2;
            else if (dc2 <= c.middle2) take = d2 <= s.middle2 && (d2 <= s.inner2 || d2 <= dc2);
            else take = d2 <= s.middle2 || d2 <= dc2;
        }
        if (take) chosen = int32_t(i), dc2 = d2;
    }
    // The global sound fills what the sources leave: a sum of 0.7 gives it 0.3. Key -1 cannot
    // match a source index.
    if (sum < 1.0f && sound->globalA) MapSoundMixerAdd(&sound->blended, -1, sound->globalA, 1.0f - sum);
    if (chosen < 0) {
        if (sound->globalB) MapSoundMixerAdd(&sound->exclusive, -1, sound->globalB, 1.0f);
    } else {
        const MapSoundSource& c = sound->sources[uint32_t(chosen)];
        // Past its middle radius the chosen source is not fed and the global sound rises instead:
        // middle2 400, outer2 900 and dc2 650 give 250 / 500 = 0.5. dc2 is at most outer2, so the
        // divisor is above zero.
        if (dc2 > c.middle2) {
            if (sound->globalB)
                MapSoundMixerAdd(&sound->exclusive, -1, sound->globalB, (dc2 - c.middle2) / (c.outer2 - c.middle2));
        } else {
            // Falls to 0 at the middle radius, the point from which the global sound rises.
            const float w = dc2 <= c.inner2 ? 1.0f : (c.middle2 - dc2) / (c.middle2 - c.inner2);
            MapSoundMixerAdd(&sound->exclusive, chosen, c.nameB, w);
        }
    }
    // Both run even when nothing was fed, since this is what drops entries left from earlier
    // frames.
    MapSoundMixerUpdate(&sound->blended, kMapSoundBlendedFlags);
    MapSoundMixerUpdate(&sound->exclusive, kMapSoundExclusiveFlags);
}
