// The zones tests' names for the zones data writers (mapwritezones.h), a recording
// table of model operations with the collision shapes the tests give each model name,
// and F7: a flat map with one
// clockwise square zone of a single level-2 entry.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/time/handle.h"
#include "map/terrain/terrain.h"
#include "map/write/mapwritezones.h"
#include "map/zones/znmodelops.h"
#include "map/zones/zones.h"
#include "map/zones/zones_internal.h"

namespace zntest {

using Bytes = MapWriteZoneBytes;

using EntrySpec = MapWriteZoneEntry;
using DefSpec = MapWriteZoneDef;
using ZoneSpec = MapWriteZone;
using TexSpec = MapWriteZoneTextures;

inline std::vector<uint8_t> TexPayload(const TexSpec& t) { return MapWriteZoneTextureTable(t); }
inline std::vector<uint8_t> WriteBloated(const std::vector<DefSpec>& defs, const TexSpec& tex,
                                         const std::vector<ZoneSpec>& zones, const std::vector<uint8_t>& masks) {
    return MapWriteZonesBloated(defs, tex, zones, masks);
}
inline std::vector<uint8_t> WriteSource(const std::vector<DefSpec>& defs, const TexSpec& tex,
                                        const std::vector<ZoneSpec>& zones, const std::vector<uint8_t>& end = {}) {
    return MapWriteZonesSource(defs, tex, zones, end);
}

// The dependency list the definitions take their model names from.
inline std::u16string NameList(const std::vector<DefSpec>& defs) {
    std::u16string list;
    for (const std::u16string& m : MapWriteZoneModelNames(defs)) list += m + u'\0';
    list += u'\0';
    return list;
}

inline std::vector<Vec2> Square(float x0, float y0, float x1, float y1) { return MapWriteSquare(x0, y0, x1, y1); }

// ---- a recording model table ----
struct ModelCall {
    std::u16string name;
    Vec3 position{}, forward{}, up{};
    float scale = 0.0f, impostor = 0.0f;
    uint32_t flags = 0, group = 0;
    uint8_t opacity = 0;
    bool open = true;
};

struct ModelDouble {
    std::vector<std::unique_ptr<ModelCall>> made;
    std::map<std::u16string, std::pair<uint32_t, std::vector<ZnCollisionShape>>> collision;
    int collisionReads = 0;
    uint32_t Live() const {
        uint32_t n = 0;
        for (const auto& m : made) n += m->open;
        return n;
    }
};

inline ModelDouble*& CurrentDouble() {
    static ModelDouble* d = nullptr;
    return d;
}

inline ModelCall* CallOf(Handle h) { return reinterpret_cast<ModelCall*>(h); }

inline const ZnModelOps& DoubleOps() {
    static const ZnModelOps ops = {
        [](const char16_t* name, const Vec3& p, uint32_t flags) -> Handle {
            auto call = std::make_unique<ModelCall>();
            call->name = name;
            call->position = p;
            call->flags = flags;
            Handle h = reinterpret_cast<Handle>(call.get());
            CurrentDouble()->made.push_back(std::move(call));
            return h;
        },
        [](Handle h, uint32_t group) { CallOf(h)->group = group; },
        [](Handle h, const Vec3& p, const Vec3& f, const Vec3& u) {
            CallOf(h)->position = p;
            CallOf(h)->forward = f;
            CallOf(h)->up = u;
        },
        [](Handle h, float s) { CallOf(h)->scale = s; },
        [](Handle h, float d) { CallOf(h)->impostor = d; },
        [](Handle h, uint8_t o) { CallOf(h)->opacity = o; },
        [](Handle h) { CallOf(h)->open = false; },
        [](const char16_t* name, uint32_t* flags, TArray<ZnCollisionShape>* shapes) {
            ModelDouble* d = CurrentDouble();
            ++d->collisionReads;
            auto it = d->collision.find(name);
            if (it == d->collision.end()) return false;
            *flags = it->second.first;
            for (const ZnCollisionShape& s : it->second.second) shapes->Add(s);
            return true;
        },
        [](Handle, TArray<void*>*, float, uint32_t) {},
        nullptr};
    return ops;
}

// Installs the recording table for its lifetime.
class ScopedModels {
public:
    ScopedModels() {
        CurrentDouble() = &double_;
        ZnSetModelOps(&DoubleOps());
    }
    ~ScopedModels() {
        ZnSetModelOps(nullptr);
        CurrentDouble() = nullptr;
    }
    ModelDouble* operator->() { return &double_; }
    ModelDouble& Get() { return double_; }

private:
    ModelDouble double_;
};

struct ZonesDeleter {
    void operator()(Zones* z) const { ZnDestroy(z); }
};
using ZonesPtr = std::unique_ptr<Zones, ZonesDeleter>;
struct TerrainDeleter {
    void operator()(Terrain* t) const { TrnDestroy(t); }
};
using TerrainPtr = std::unique_ptr<Terrain, TerrainDeleter>;

inline Zones* BloatAndImport(const MapRect& rect, const std::vector<DefSpec>& defs, const TexSpec& tex,
                             const std::vector<ZoneSpec>& zones) {
    const std::vector<uint8_t> source = WriteSource(defs, tex, zones);
    TArray<uint8_t> out;
    if (!ZnBloat(rect, 0, static_cast<uint32_t>(source.size()), source.data(), &out)) return nullptr;
    const std::u16string names = NameList(defs);
    return ZnImport(rect, 0, out.Count(), out.Data(), names.c_str());
}

// Every window, cell word (count and slot mask) and placement of a zone map, in
// cell order: equal dumps mean the same generated content wherever the blocks lie.
// The fade (alpha) is left out: it follows the eye of the moment a cell was made.
inline std::vector<double> DumpCells(Zones* z) {
    std::vector<double> out;
    for (uint32_t l = 0; l < ZnLevels; ++l) {
        const int32_t* w = z->map.levels[l].window;
        out.insert(out.end(), {double(l), double(w[0]), double(w[1]), double(w[2]), double(w[3])});
        for (int32_t y = w[1]; y < w[3]; ++y) {
            for (int32_t x = w[0]; x < w[2]; ++x) {
                ZonePlacement* p = nullptr;
                uint32_t mask = 0;
                const uint32_t n = ZnCellLookup(&z->map, l, x, y, &p, &mask);
                if (!n) continue;
                out.insert(out.end(), {double(x), double(y), double(n), double(mask)});
                for (uint32_t i = 0; i < n; ++i, ++p) {
                    const ModelCall* m = reinterpret_cast<const ModelCall*>(p->model);
                    out.insert(out.end(), {double(p->level), double(p->modelIndex), p->position.x, p->position.y,
                                           p->position.z, p->forward.x, p->forward.y, p->forward.z, p->up.x, p->up.y,
                                           p->up.z, p->scale, double(p->groundCover),
                                           m ? double(m->open) : -1.0, m ? m->scale : -1.0});
                }
            }
        }
    }
    return out;
}

// F7: flat terrain over (0, 0)-(6144, 6144); the clockwise square zone (-50, -50) to
// (3122, 3122); one entry of radius 20 (level 2), kind 4, density 1, model flag 0x1,
// one model of collision radius 10.
inline MapRect F7Rect() { return {0.0f, 0.0f, 6144.0f, 6144.0f}; }
inline DefSpec F7Def(float density = 1.0f) {
    DefSpec d;
    d.entries[0].density = density;
    return d;
}
inline ZoneSpec F7Zone() {
    ZoneSpec z;
    z.v = Square(-50.0f, -50.0f, 3122.0f, 3122.0f);
    return z;
}
inline void GiveRadius(ModelDouble* d, const std::u16string& name, float radius) {
    d->collision[name] = {0, {ZnCollisionShape{1, radius, 50.0f, 0.0f}}};
}

}  // namespace zntest
