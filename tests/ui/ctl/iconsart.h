// Serves the game controls' generated art to the texture layer by file name, so that
// tests of the icons and bars open the same pictures the local server holds; files may
// be marked missing to play a download still under way.
#pragma once
#include <map>
#include <set>

#include "base/containers/array.h"
#include "base/file/fileid.h"
#include "graphics/texture/grtex2d.h"
#include "ui/ctl/uictlartlist.h"

namespace iconsart {

struct Served {
    const TArray<uint8_t>* bytes;
};
inline std::map<uint32_t, TArray<uint8_t>>& Files() {
    static std::map<uint32_t, TArray<uint8_t>> files;
    return files;
}
// Ids the archive does not hold yet.
inline std::set<uint32_t>& Missing() {
    static std::set<uint32_t> missing;
    return missing;
}
// Ids the archive holds without art of ours (item icons): served as this art.
inline std::map<uint32_t, uint32_t>& Aliases() {
    static std::map<uint32_t, uint32_t> aliases;
    return aliases;
}

inline void* Open(const char16_t* name) {
    uint32_t id = FileNameToId(name);
    if (Missing().count(id)) return nullptr;
    if (auto a = Aliases().find(id); a != Aliases().end()) id = a->second;
    auto it = Files().find(id);
    if (it == Files().end()) {
        const UiCtlArtEntry* art = UiCtlArtFind(id);
        if (!art) return nullptr;
        it = Files().emplace(id, TArray<uint8_t>()).first;
        if (!UiCtlArtFile(*art, &it->second)) return nullptr;
    }
    return new Served{&it->second};
}

inline const GrTexFileOps kOps = {
    &Open,
    [](void*) { return true; },
    [](void* file, uint32_t* size) -> const void* {
        const auto* served = static_cast<Served*>(file);
        *size = served->bytes->Count();
        return served->bytes->Data();
    },
    [](void*, const void*) {},
    [](void* file) { delete static_cast<Served*>(file); },
    [](uint32_t id, uint32_t stream) {
        return stream == 0 && !Missing().count(id) && (UiCtlArtFind(id) || Aliases().count(id));
    },
};

inline void Install() { GrTextureSetFileOps(&kOps); }
inline void Remove() {
    GrTextureSetFileOps(nullptr);
    Files().clear();
    Missing().clear();
    Aliases().clear();
}

}  // namespace iconsart
