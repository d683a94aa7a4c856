// Zones data written for the tests apart from the client's reader (the Bloated and
// the source form, byte by byte), a recording table of model operations with the
// collision shapes the tests give each model name, and F7: a flat map with one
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
#include "map/zones/znmodelops.h"
#include "map/zones/zones.h"
#include "map/zones/zones_internal.h"

namespace zntest {

struct Bytes {
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) { U8(v & 0xFF), U8(v >> 8); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Wide(const std::u16string& s) {
        for (char16_t ch : s) U16(ch);
        U16(0);
    }
    void Append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
    // A {tag; length} header and the payload.
    void Sub(uint32_t tag, const std::vector<uint8_t>& payload) {
        U8(tag);
        U32(static_cast<uint32_t>(payload.size()));
        Append(payload);
    }
};

struct EntrySpec {
    uint32_t sizeClass = 0;
    float radius = 20.0f, clearance = 0.0f, density = 1.0f, scaleVar = 0.0f;
    uint8_t kind = 4;
    std::vector<std::u16string> models{u"box.mdl"};
    std::vector<float> weights{1.0f};
    std::vector<uint32_t> flags{0x1};
    int32_t countOverride = -1;  // a model count that disagrees with the names
};

struct DefSpec {
    uint32_t id = 1;
    std::u16string name = u"Def";
    std::vector<EntrySpec> entries{EntrySpec{}};
};

struct ZoneSpec {
    uint32_t defId = 1;
    uint8_t seed = 0;
    uint16_t altitude = 32768;   // source form
    float level = 0.0f;          // Bloated form
    std::vector<Vec2> v;
    uint32_t maskOffset = 0;     // Bloated form
    int32_t rect[4] = {0, 0, 0, 0};
};

struct TexSpec {
    std::vector<uint32_t> indices;
    std::vector<uint8_t> codes;  // one 4-bit code per texture
};

inline uint32_t ModelTotal(const DefSpec& d) {
    uint32_t m = 0;
    for (const EntrySpec& e : d.entries) m += static_cast<uint32_t>(e.models.size());
    return m;
}

inline void DefArrays(Bytes* o, const DefSpec& d) {
    for (const EntrySpec& e : d.entries) o->U32(e.sizeClass);
    for (const EntrySpec& e : d.entries) o->F32(e.radius);
    for (const EntrySpec& e : d.entries) o->F32(e.clearance);
    for (const EntrySpec& e : d.entries) o->F32(e.density);
    for (const EntrySpec& e : d.entries) o->F32(e.scaleVar);
    for (const EntrySpec& e : d.entries) o->U8(e.kind);
    for (const EntrySpec& e : d.entries)
        o->U32(e.countOverride >= 0 ? static_cast<uint32_t>(e.countOverride) : static_cast<uint32_t>(e.models.size()));
    for (const EntrySpec& e : d.entries)
        for (float w : e.weights) o->F32(w);
    for (const EntrySpec& e : d.entries)
        for (uint32_t f : e.flags) o->U32(f);
}

inline std::vector<uint8_t> TexPayload(const TexSpec& t) {
    Bytes p;
    p.U8(static_cast<uint32_t>(t.indices.size()));
    for (uint32_t i : t.indices) p.U32(i);
    for (size_t i = 0; i < t.codes.size(); i += 2)
        p.U8(t.codes[i] | (i + 1 < t.codes.size() ? t.codes[i + 1] << 4 : 0));
    return p.b;
}

inline std::vector<uint8_t> WriteBloated(const std::vector<DefSpec>& defs, const TexSpec& tex,
                                         const std::vector<ZoneSpec>& zones, const std::vector<uint8_t>& masks) {
    Bytes o;
    o.U32(0x59220320);
    o.U32(10);
    Bytes d;
    d.U32(static_cast<uint32_t>(defs.size()));
    for (const DefSpec& def : defs) {
        d.U32(def.id);
        d.U32(static_cast<uint32_t>(def.entries.size()));
        d.U32(ModelTotal(def));
        DefArrays(&d, def);
    }
    o.Sub(1, d.b);
    o.Sub(2, TexPayload(tex));
    Bytes z;
    z.U32(static_cast<uint32_t>(zones.size()));
    for (const ZoneSpec& zone : zones) {
        z.U32(zone.defId);
        z.U8(zone.seed);
        z.F32(zone.level);
        z.U32(static_cast<uint32_t>(zone.v.size()));
        for (const Vec2& p : zone.v) z.F32(p.x), z.F32(p.y);
        z.U32(zone.maskOffset);
        for (int32_t r : zone.rect) z.U32(static_cast<uint32_t>(r));
    }
    o.Sub(3, z.b);
    o.Sub(4, masks);
    o.Sub(255, {});
    return o.b;
}

inline std::vector<uint8_t> WriteSource(const std::vector<DefSpec>& defs, const TexSpec& tex,
                                        const std::vector<ZoneSpec>& zones, const std::vector<uint8_t>& end = {}) {
    Bytes o;
    o.U32(0x59220320);
    o.U8(10);
    o.U8(1);
    o.U32(static_cast<uint32_t>(defs.size()));
    for (const DefSpec& def : defs) {
        o.U32(def.id);
        o.Wide(def.name);
        o.U32(static_cast<uint32_t>(def.entries.size()));
        o.U32(ModelTotal(def));
        DefArrays(&o, def);
    }
    o.Sub(2, TexPayload(tex));
    o.U8(3);
    o.U32(static_cast<uint32_t>(zones.size()));
    for (const ZoneSpec& zone : zones) {
        o.U32(zone.defId);
        o.U8(zone.seed);
        o.U16(zone.altitude);
        o.U32(static_cast<uint32_t>(zone.v.size()));
        for (const Vec2& p : zone.v) o.F32(p.x), o.F32(p.y);
    }
    o.Sub(255, end);
    return o.b;
}

// The dependency list the definitions take their model names from.
inline std::u16string NameList(const std::vector<DefSpec>& defs) {
    std::u16string list;
    for (const DefSpec& d : defs)
        for (const EntrySpec& e : d.entries)
            for (const std::u16string& m : e.models) list += m + u'\0';
    list += u'\0';
    return list;
}

// Clockwise (seen with y north) square from (x0, y0) to (x1, y1).
inline std::vector<Vec2> Square(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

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
