// The two effects files, their loading and textures, the art root, effect keys and
// the stage lookup.
#include "model/effects/mdleffects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/file/path.h"
#include "base/file/pathparts.h"
#include "graphics/build/grbuild.h"
#include "graphics/texture/grtex2d.h"
#include "model/fmt/mdlfmt.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"

namespace {

// Slot 0 is loaded from an archive id and slot 1 from a path; ModelEffectsLoad replaces both
// together.
ModelEffectsFile g_files[2];
// Empty until first read, which is how ModelGetArtRoot knows it has to read it.
char16_t g_artRoot[260];
char16_t g_artRootDefault[260] = u"art\\";

// Reads the file whole into the effects file's array (its growth step is ours).
bool AmetLoad(const char16_t* name, ModelEffectsFile* file) {
    ED_ASSERT(name && file);
    uint32_t error = 0;
    HFile f = FileOpen(name, FileFlagRead | FileFlagReadOnly, &error);
    if (!f) return false;
    uint32_t size = 0;
    const void* data = FileReadAll(f, &size);
    const bool ok = data != nullptr;
    if (data) {
        // Copied because the read buffer is given back before the function returns.
        file->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        FileFreeBuffer(f, data);
    }
    HandleClose(f);
    return ok;
}

}  // namespace

// An empty ArtRoot variable counts as unset.
void ModelReadArtRoot() {
    const char* env = std::getenv("ArtRoot");
    if (!env || !*env) {
        StrCopy(g_artRoot, g_artRootDefault, 260);
        return;
    }
    uint32_t k = 0;
    // Widened byte by byte; the cast through uint8_t keeps bytes above 127 from sign-extending, so
    // 0xE9 becomes 0x00E9. Longer values are cut at 259 characters to leave room for the
    // terminator.
    for (; env[k] && k < 259; ++k) g_artRoot[k] = char16_t(uint8_t(env[k]));
    g_artRoot[k] = 0;
}

namespace {

// Needs the art root already read when the file uses names. One entry is pushed per table entry,
// whatever the open answers, so a stage's index fits the texture list as well as the table it was
// checked against.
void BuildTextures(ModelEffectsFile* file) {
    for (uint32_t k = 0; k < file->TextureCount(); ++k) {
        char16_t name[260];
        if (file->flags & ModelEffectsIdNames)
            FileIdToName(file->textureIds[k], name);
        else
            PathCombine(name, 260, g_artRoot, file->texturePaths[k].c_str());
        file->textures.push_back(GrTextureOpen(name, 0));
    }
    for (ArgbColor colour : file->colours) file->colourTextures.push_back(GrBuildSolidTexture(&colour));
}

}  // namespace

bool ModelEffectsInitialize(ModelEffectsFile* file, const char16_t* name) {
    ModelEffectsRelease(file);
    std::vector<uint8_t> bytes;
    if (AmetLoad(name, file)) {
        // ModelEffectsParse starts by releasing the file, which would clear the bytes being
        // parsed, so they are held in a local and swapped back after success.
        bytes.swap(file->bytes);
        if (ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), file)) {
            file->bytes.swap(bytes);
            ModelReadArtRoot();
            BuildTextures(file);
            return true;
        }
    }
    char16_t shown[260];
    MdlDisplayName(name, shown);
    LogPrintfA(2, "ModelEffectsInitialize() failed on file '%S'", shown);
    ModelEffectsRelease(file);
    return false;
}

// The lists hold plain handles, so they must be closed before the reset drops them. On an empty
// file this does nothing but reset.
void ModelEffectsRelease(ModelEffectsFile* file) {
    for (HGrTexture t : file->textures) HandleCloseSafe(t);
    for (HGrTexture t : file->colourTextures) HandleCloseSafe(t);
    *file = ModelEffectsFile{};
}

ModelEffectsFile* ModelEffectsArchive() { return &g_files[0]; }
ModelEffectsFile* ModelEffectsPath() { return &g_files[1]; }

void ModelEffectsReleaseAll() {
    ModelEffectsRelease(&g_files[0]);
    ModelEffectsRelease(&g_files[1]);
}

// Both files go first, so id 0 with a null path just unloads everything. A failure of one load
// does not stop the other.
void ModelEffectsLoad(uint32_t id, const char16_t* path) {
    ModelEffectsReleaseAll();
    if (id) {
        char16_t name[3];
        FileIdToName(id, name);
        ModelEffectsInitialize(&g_files[0], name);
    }
    if (path) ModelEffectsInitialize(&g_files[1], path);
}

// Does not change the root in use; the new default counts from the next ModelReadArtRoot, and only
// when the variable is unset.
void ModelSetArtRootDefault(const char16_t* folder) { StrCopy(g_artRootDefault, folder, 260); }

void ModelGetArtRoot(char16_t out[260]) {
    if (!g_artRoot[0]) ModelReadArtRoot();
    StrCopy(out, g_artRoot, 260);
}

// Checks a name part by part. An empty name passes, meaning no file; an absolute path, a leading
// separator, a colon or a part that is exactly ".." is refused. So "a\..\b" fails while "a\..b"
// passes.
bool ModelEffectNameIsSafe(const char16_t* name) {
    if (!name[0]) return true;
    if (!OsPathIsRelative(name) || PathIsSeparator(name[0])) return false;
    for (const char16_t* p = name; *p;) {
        const char16_t* end = p;
        while (*end && !PathIsSeparator(*end)) ++end;
        if (end - p == 2 && p[0] == u'.' && p[1] == u'.') return false;
        if (std::find(p, end, u':') != end) return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

namespace {
uint8_t KeyByte(uint32_t key, uint32_t slot) { return uint8_t(key >> (8 * slot)); }
// The first slot whose id is at most id (slots hold descending ids, empty ones 0); 4 when none.
uint32_t KeySlot(uint32_t key, uint32_t id) {
    // Binary search over bytes that must descend. For id 7 in 0x00020509 (ids 9, 5, 2 and an empty
    // byte) it probes slots 2, 1 and 0 and answers 1.
    uint32_t lo = 0, hi = 4;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (KeyByte(key, mid) <= id)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}
}  // namespace

// Inserts the id at its place and moves lower ids up one byte: 7 into 0x00020509 gives 0x02050709.
// With four ids held the lowest drops out, so adding 8 then gives 0x05070809. An id below all
// four, a duplicate or 0 leaves the key as it was.
uint32_t ModelEffectKeyAdd(uint32_t key, uint32_t id) {
    ED_ASSERT_MSG(id <= 255, "ModelAddEffect: effect id above 255");
    const uint32_t slot = KeySlot(key, id);
    if (slot == 4 || KeyByte(key, slot) == id) return key;
    const uint32_t low = slot ? key & ((1u << (8 * slot)) - 1) : 0;
    // In 64 bits because slot 3 shifts by 32, which is undefined on a 32-bit value.
    const uint64_t high = uint64_t(key >> (8 * slot)) << (8 * (slot + 1));
    return uint32_t(low | uint32_t(high) | id << (8 * slot));
}

// Closes the gap by moving lower ids down one byte: 7 out of 0x02050709 gives 0x00020509. Id 0 is
// turned away since it would match an empty byte.
uint32_t ModelEffectKeyRemove(uint32_t key, uint32_t id) {
    ED_ASSERT_MSG(id <= 255, "ModelRemoveEffect: effect id above 255");
    const uint32_t slot = KeySlot(key, id);
    if (slot == 4 || KeyByte(key, slot) != id || !id) return key;
    const uint32_t low = slot ? key & ((1u << (8 * slot)) - 1) : 0;
    // Slot 3 has nothing above it, and its shift by 32 would be undefined.
    const uint32_t high = slot == 3 ? 0 : (key >> (8 * (slot + 1))) << (8 * slot);
    return low | high;
}

int32_t ModelEffectKeyIndex(const ModelEffectsFile* file, uint32_t key) {
    if (!file || !file->Valid()) return -1;
    // Relies on the keys ascending; the position found also selects the record and the row of
    // replacements.
    auto it = std::lower_bound(file->keys.begin(), file->keys.end(), key);
    return it != file->keys.end() && *it == key ? int32_t(it - file->keys.begin()) : -1;
}

// Writes after the stages already counted, so stageCount and setFlags must hold the plain
// material's values on entry. On false nothing is written.
bool ModelEffectFind(const ModelEffectsFile* file, uint32_t key, uint32_t* stageCount, HGrTexture textures[16],
                     uint32_t ops[16], uint32_t stageFlags[16], uint32_t uvCodes[16], uint32_t transformSlots[16],
                     uint32_t transformSlot, uint32_t* setFlags, const ModelEffectRecord** out) {
    const int32_t index = ModelEffectKeyIndex(file, key);
    if (index < 0) return false;
    const ModelEffectRecord& rec = file->records[uint32_t(index)];
    for (const ModelEffectStage& s : rec.stages) {
        // Stages past the sixteenth are dropped, yet the set flags are still added and the call
        // answers true.
        if (*stageCount > 15) break;
        const uint32_t n = (*stageCount)++;
        // Sources were checked against the tables when the file loaded.
        textures[n] = s.source == ModelEffectColour    ? file->colourTextures.at(s.index)
                      : s.source == ModelEffectTexture ? file->textures.at(s.index)
                                                       : nullptr;
        ops[n] = s.op;
        stageFlags[n] = s.flags;
        uvCodes[n] = s.uvCode;
        transformSlots[n] = rec.flags & ModelEffectProjected ? transformSlot : 0;
    }
    if (rec.flags & ModelEffectPartColours) *setFlags |= 0x1000;
    if (rec.flags & ModelEffectProjected) *setFlags |= 0x800;
    if (out) *out = &rec;
    return true;
}

int32_t ModelEffectMaterialIndex(const ModelEffectsFile* file, const char16_t* fullPath) {
    if (!file || !file->Valid() || (file->flags & ModelEffectsIdNames)) return -1;
    char16_t root[260], rel[260];
    ModelGetArtRoot(root);
    // The relative form starts with ".\" only for a directory given without its
    // closing separator.
    for (uint32_t n = StrLen(root); n > 1 && PathIsSeparator(root[n - 1]); --n) root[n - 1] = 0;
    if (!OsPathMakeRelative(rel, PathRelIsDir, root, 0, fullPath, 260)) return -1;
    // Only a path inside the root has the ".\" form; anything else climbs out.
    if (rel[0] != u'.' || !PathIsSeparator(rel[1])) return -1;
    // A relative form of ".\Fx/Glow" becomes the key "fx\glow"; only A to Z are lowered.
    std::u16string key;
    for (const char16_t* p = rel + 2; *p; ++p) {
        const char16_t c = *p == u'/' ? u'\\' : *p;
        key.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    const auto& paths = file->materialPaths;
    // The search works only if the file's list is sorted in this same case-blind order.
    auto blind = [](const std::u16string& a, const std::u16string& b) {
        return StrCmpIN(a.c_str(), b.c_str(), 0xFFFFFFFFu) < 0;
    };
    auto it = std::lower_bound(paths.begin(), paths.end(), key, blind);
    return it != paths.end() && *it == key ? int32_t(it - paths.begin()) : -1;
}

int32_t ModelEffectMaterialIndexById(const ModelEffectsFile* file, uint32_t id) {
    if (!file || !file->Valid() || !(file->flags & ModelEffectsIdNames)) return -1;
    auto it = std::lower_bound(file->materialIds.begin(), file->materialIds.end(), id);
    return it != file->materialIds.end() && *it == id ? int32_t(it - file->materialIds.begin()) : -1;
}
