// Map sound chunks written field by field for the tests, dependency lists of archive
// file-id names, and a recording sound table that stands in for the sound system.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "map/host/mapengine.h"
#include "path/mapsound/mapsound.h"
#include "path/sightwriter.h"

struct MsnSourceRecord {
    uint16_t a, b;
    int32_t x, y;
    uint32_t inner, outer, middle;  // the file's order
};

inline std::vector<uint8_t> MsnChunk(uint16_t globalA, uint16_t globalB, const std::vector<MsnSourceRecord>& sources,
                                     bool end = true) {
    SgtBytes w;
    w.U32(kMapSoundMagic).U32(kMapSoundVersion).U8(0);
    w.U8(uint8_t(globalA)).U8(uint8_t(globalA >> 8)).U8(uint8_t(globalB)).U8(uint8_t(globalB >> 8));
    w.U8(1).U8(uint8_t(sources.size())).U8(uint8_t(sources.size() >> 8));
    for (const MsnSourceRecord& s : sources) {
        w.U8(uint8_t(s.a)).U8(uint8_t(s.a >> 8)).U8(uint8_t(s.b)).U8(uint8_t(s.b >> 8));
        w.U32(uint32_t(s.x)).U32(uint32_t(s.y)).U32(s.inner).U32(s.outer).U32(s.middle);
    }
    if (end) w.U8(255);
    return w.b;
}

// The name of archive file `id`.
inline std::u16string MsnIdName(uint32_t id) {
    char16_t n[3];
    FileIdToName(id, n);
    return n;
}

// A dependency list: each name and its terminator, then the empty name.
inline std::u16string MsnDeps(const std::vector<std::u16string>& names) {
    std::u16string out;
    for (const std::u16string& n : names) out += n + u'\0';
    return out + u'\0';
}

// Every call the component makes on the sound table, in order.
struct MsnCall {
    char op;  // 'c' create (refused: sound null), 'v' volume, 's' stop, 'r' release
    std::u16string name;
    uint32_t flags;
    uintptr_t sound;
    float volume;
    uint32_t fadeMs;
};

struct MsnRecorder {
    static inline std::vector<MsnCall> calls;
    static inline std::vector<std::u16string> refused;
    static inline uintptr_t next = 1;
    static inline std::vector<std::pair<uintptr_t, std::u16string>> names;

    static void* Create(const char16_t* name, uint32_t flags) {
        for (const std::u16string& r : refused)
            if (r == name) {
                calls.push_back({'c', name, flags, 0, 0, 0});
                return nullptr;
            }
        const uintptr_t h = next++;
        names.push_back({h, name});
        calls.push_back({'c', name, flags, h, 0, 0});
        return reinterpret_cast<void*>(h);
    }
    static void Volume(void* s, float v) { calls.push_back({'v', NameOf(s), 0, uintptr_t(s), v, 0}); }
    static void Stop(void* s, uint32_t ms) { calls.push_back({'s', NameOf(s), 0, uintptr_t(s), 0, ms}); }
    static void Release(void* s) { calls.push_back({'r', NameOf(s), 0, uintptr_t(s), 0, 0}); }
    static std::u16string NameOf(void* s) {
        for (auto& [h, n] : names)
            if (h == uintptr_t(s)) return n;
        return u"?";
    }

    MsnRecorder() {
        calls.clear();
        refused.clear();
        names.clear();
        next = 1;
        MapSoundOps ops{};
        ops.create = &Create;
        ops.setVolume = &Volume;
        ops.stop = &Stop;
        ops.release = &Release;
        MapSetSoundOps(&ops);
    }
    ~MsnRecorder() { MapSetSoundOps(nullptr); }

    std::vector<MsnCall> Take() {
        std::vector<MsnCall> out;
        out.swap(calls);
        return out;
    }
};
