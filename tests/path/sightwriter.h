// Hand-made sight chunks for the tests: node, instance and hull records written out
// field by field, and a table of model hulls the sight build reads instead of model
// files.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "path/sight/sight.h"
#include "path/sight/stbuild.h"

struct SgtBytes {
    std::vector<uint8_t> b;
    SgtBytes& U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    SgtBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    SgtBytes& F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    SgtBytes& Add(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// An axis-aligned box |x - c| <= h on every axis as six planes a x + b y + c z + d <= 0.
inline std::vector<ModelCollisionPlane> SgtBoxPlanes(float h) {
    return {{1, 0, 0, -h}, {-1, 0, 0, -h}, {0, 1, 0, -h}, {0, -1, 0, -h}, {0, 0, 1, -h}, {0, 0, -1, -h}};
}

// Sub-chunk 2 with one hull list at 0 naming one hull at 8.
inline std::vector<uint8_t> SgtOneHull(uint32_t flags, const std::vector<ModelCollisionPlane>& planes) {
    SgtBytes h;
    h.U32(1).U32(8).U32(flags).U32(uint32_t(planes.size()));
    for (const ModelCollisionPlane& p : planes) h.F32(p.a).F32(p.b).F32(p.c).F32(p.d);
    return h.b;
}

// An instance whose model sits at (cx, cy, cz) unrotated.
inline SgtBytes& SgtInstance(SgtBytes& out, uint32_t list, float cx, float cy, float cz, uint32_t key = kStNoKey) {
    out.U32(list);
    out.F32(1).F32(0).F32(0).F32(-cx);
    out.F32(0).F32(1).F32(0).F32(-cy);
    out.F32(0).F32(0).F32(1).F32(-cz);
    return out.U32(key);
}

inline SgtBytes& SgtNode(SgtBytes& out, uint32_t low, uint32_t high, float split, const std::vector<uint32_t>& list) {
    out.U32(low).U32(high).F32(split).U32(uint32_t(list.size()));
    for (uint32_t i : list) out.U32(i);
    return out;
}

inline std::vector<uint8_t> SgtChunk(const std::vector<uint8_t>& nodes, const std::vector<uint8_t>& instances,
                                     const std::vector<uint8_t>& hulls) {
    SgtBytes c;
    c.U32(kStMagic).U32(kStVersion);
    c.U8(0).U32(uint32_t(nodes.size())).Add(nodes);
    c.U8(1).U32(uint32_t(instances.size())).Add(instances);
    c.U8(2).U32(uint32_t(hulls.size())).Add(hulls);
    c.U8(255).U32(0);
    return c.b;
}

inline StComponent* SgtImport(const std::vector<uint8_t>& chunk) {
    const MapRect r{-3072, -3072, 3072, 3072};
    return StImport(r, r, uint32_t(chunk.size()), chunk.data());
}

// The Stripped source: magic, version 2, the Stripped end tag.
inline std::vector<uint8_t> SgtSource() {
    SgtBytes s;
    s.U32(kStMagic).U32(kStVersion).U8(255);
    return s.b;
}

// The payload of a sub-chunk of a well-formed Bloated chunk.
inline std::vector<uint8_t> SgtSub(const std::vector<uint8_t>& chunk, uint32_t tag) {
    size_t at = 8;
    for (;;) {
        uint32_t len;
        std::memcpy(&len, chunk.data() + at + 1, 4);
        if (chunk[at] == tag) return {chunk.begin() + long(at) + 5, chunk.begin() + long(at + 5 + len)};
        at += 5 + len;
    }
}

// The same instances and hulls under one root that lists them all: a query then
// tests every instance directly, the reference for the tree's answers.
inline std::vector<uint8_t> SgtFlatten(const std::vector<uint8_t>& chunk) {
    const std::vector<uint8_t> inst = SgtSub(chunk, 1);
    std::vector<uint32_t> all(inst.size() / kStInstanceSize);
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    SgtBytes root;
    SgtNode(root, 0, 0, 0, all);
    return SgtChunk(root.b, inst, SgtSub(chunk, 2));
}

// Model hulls by name for the sight build; installed while the object lives.
class SgtModels {
public:
    struct Hull {
        uint32_t flags;
        std::vector<ModelCollisionPlane> planes;
    };
    SgtModels() {
        Table() = this;
        StSetModelSource(&kSource);
    }
    ~SgtModels() {
        StSetModelSource(nullptr);
        Table() = nullptr;
    }
    SgtModels(const SgtModels&) = delete;
    SgtModels& operator=(const SgtModels&) = delete;
    std::map<std::u16string, std::vector<Hull>> models;
    uint32_t reads = 0;

private:
    static SgtModels*& Table() {
        static SgtModels* table = nullptr;
        return table;
    }
    static bool Read(const char16_t* name, TArray<uint32_t>* flags, TArray<uint32_t>* counts,
                     TArray<ModelCollisionPlane>* planes) {
        SgtModels* t = Table();
        ++t->reads;
        // Model files are found whatever the case of their names.
        const auto fold = [](std::u16string s) {
            for (char16_t& ch : s)
                if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
            return s;
        };
        auto it = t->models.begin();
        while (it != t->models.end() && fold(it->first) != fold(name)) ++it;
        if (it == t->models.end()) return false;
        for (const Hull& h : it->second) {
            flags->Add(h.flags);
            counts->Add(uint32_t(h.planes.size()));
            for (const ModelCollisionPlane& p : h.planes) planes->Add(p);
        }
        return true;
    }
    static constexpr StModelSource kSource{&Read};
};
