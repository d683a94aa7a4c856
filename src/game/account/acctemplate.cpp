// The saved templates. Names are the player's text: cleaned, then refused when they
// start with a separator or hold an empty part, and their backslashes become '/' only
// when the file's path is built, so every file stays inside its kind's folder.
#include "game/account/acctemplate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/containers/idtable.h"
#include "base/core/edassert.h"
#include "base/file/path.h"
#include "game/account/acctcli_internal.h"
#include "game/host/frameops.h"
#include "platform/file/file.h"
#include "platform/install/inaction.h"
#include "platform/os/ospath.h"
#include "text/skill/constskill.h"

namespace {

constexpr uint32_t kKinds = 2;
// Indexed by kind, so the order must match the AcctTemplateKind constants.
constexpr const char16_t* kFolders[kKinds] = {u"Templates\\Skills", u"Templates\\Equipment"};
// A saved bar keeps only skills whose row has this byte (offset 51) set to 1.
static_assert(offsetof(SkillRow, value18) == 51);

// The name is the path below the kind's folder, with backslashes between its parts. The id is not
// filled in by AddFolder; it comes from the table.
struct Folder {
    uint32_t id;
    std::u16string name;
    uint32_t kind;
};

// The name holds subfolders but no extension: PvP\Fire stands for PvP/Fire.txt in the kind's
// folder. The parent is 0 for every template made here, so subfolders show in the name only.
struct Template {
    uint32_t id;
    std::u16string name;
    uint32_t parent;
    uint32_t kind;
    // The decoded contents, empty until the first successful read or save; only the member that
    // fits the kind is used.
    std::optional<SkillTemplate> skills;
    std::optional<EquipTemplate> equipment;
};

}  // namespace

// The tables own the entries and the maps point into them, so an entry must enter and leave both
// together. The kind is part of each key because both kinds may use the same name.
struct AcctTemplateStore {
    uint32_t state[kKinds] = {};  // 0 not loaded, 1 loading, 2 loaded
    TIdTable<Folder> folders;
    TIdTable<Template> templates;
    std::map<std::tuple<std::u16string, uint32_t>, Folder*> folderByName;
    std::map<std::tuple<std::u16string, uint32_t, uint32_t>, Template*> templateByName;
};

namespace {

AcctTemplateStore& Store() { return *AcctCtx().templates; }

// The value itself travels in the pointer argument, so a receiver must convert it back to a number
// and not follow it.
void Notify(uint32_t code, uint32_t value) {
    GameFrame().notify(code, reinterpret_cast<const void*>(static_cast<uintptr_t>(value)));
}

void CheckKind(uint32_t kind) { ED_ASSERT_MSG(kind < kKinds, "Template kind above 1"); }

Template& Live(uint32_t id) {
    Template* t = Store().templates.Get(id);
    ED_ASSERT_MSG(t, "Template id names no template");
    return *t;
}

Folder& LiveFolder(uint32_t id) {
    Folder* f = Store().folders.Get(id);
    ED_ASSERT_MSG(f, "Template folder id names no folder");
    return *f;
}

// The backslash is kept because it separates the parts of a name, while '/' goes. With all dots
// dropped, no part can be "..".
bool Dropped(char16_t ch) {
    return ch < 32 || std::u16string_view(u".*:/<>|\"?").find(ch) != std::u16string_view::npos;
}

// A cleaned name that could reach outside the kind's folder is no name.
bool Contained(const std::u16string& name) {
    // This has to look at the cleaned text, since dropping a character can bring two separators
    // together: A\:\B becomes A\\B and is refused.
    if (name.empty() || name.front() == u'\\' || name.back() == u'\\') return false;
    return name.find(u"\\\\") == std::u16string::npos;
}

std::optional<std::u16string> CleanName(const char16_t* name) {
    ED_ASSERT_MSG(name, "Null template name");
    char16_t out[AcctTemplateNameUnits];
    // A name too long for the buffer is cut to AcctTemplateNameUnits - 1 characters, not refused.
    if (!AcctCleanTemplateName(name, out, AcctTemplateNameUnits)) return std::nullopt;
    std::u16string cleaned(out);
    if (!Contained(cleaned)) return std::nullopt;
    return cleaned;
}

void KindFolder(uint32_t kind, char16_t* out, uint32_t size) {
    char16_t dir[PathChars];
    InGetUserDataDir(dir, PathChars);
    PathCombine(out, size, dir, kFolders[kind]);
}

// The file of a template; false when the path does not fit.
bool FilePath(uint32_t kind, const std::u16string& name, char16_t (&out)[PathChars]) {
    char16_t folder[PathChars];
    KindFolder(kind, folder, PathChars);
    std::u16string relative = name + u".txt";
    std::replace(relative.begin(), relative.end(), u'\\', u'/');
    const std::u16string full = std::u16string(folder) + u"/" + relative;
    // PathChars counts the terminator, so the text may have at most PathChars - 1 characters. On
    // false the output is left untouched.
    if (full.size() + 1 > PathChars) return false;
    std::copy(full.begin(), full.end(), out);
    out[full.size()] = 0;
    return true;
}

// A listed path relative to the kind's folder with '\\' between its parts; empty
// when it does not lie below the folder.
std::u16string Relative(const char16_t* folder, const char16_t* path) {
    auto unify = [](std::u16string s) {
        std::replace(s.begin(), s.end(), u'/', u'\\');
        return s;
    };
    std::u16string base = unify(folder), full = unify(path);
    // The closing separator keeps a sibling such as SkillsOld from passing as part of Skills. The
    // folder's own path is then shorter than the base and gives an empty result.
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    if (full.compare(0, base.size(), base) != 0) return {};
    return full.substr(base.size());
}

Folder* AddFolder(const std::u16string& name, uint32_t kind) {
    AcctTemplateStore& s = Store();
    // A folder already listed is returned as it is, so adding a name twice makes one entry.
    if (auto it = s.folderByName.find({name, kind}); it != s.folderByName.end()) return it->second;
    auto folder = std::make_unique<Folder>();
    folder->name = name;
    folder->kind = kind;
    Folder* raw = s.folders.Add(std::move(folder));
    s.folderByName[{name, kind}] = raw;
    return raw;
}

Template* FindTemplate(const std::u16string& name, uint32_t parent, uint32_t kind) {
    AcctTemplateStore& s = Store();
    auto it = s.templateByName.find({name, parent, kind});
    return it == s.templateByName.end() ? nullptr : it->second;
}

// The caller must have checked that the name is new: a second entry would take over the map's key
// while the first stayed in the table. No notice is sent from here, as loading reports once for
// the whole kind and Save sends its own.
Template* AddTemplate(const std::u16string& name, uint32_t kind) {
    auto t = std::make_unique<Template>();
    t->name = name;
    t->parent = 0;
    t->kind = kind;
    Template* raw = Store().templates.Add(std::move(t));
    Store().templateByName[{name, 0, kind}] = raw;
    return raw;
}

void RemoveTemplate(Template* t) {
    // The id is copied and the map entry erased while the template can still be read; after Remove
    // the pointer must not be used.
    const uint32_t id = t->id;
    Store().templateByName.erase({t->name, t->parent, t->kind});
    Store().templates.Remove(id);
    Notify(AcctNotifyTemplateRemoved, id);
}

// Lists names only; contents are read when first asked for. Folders get a pass of their own, so
// one without any template is listed too.
void Scan(uint32_t kind) {
    char16_t folder[PathChars], pattern[PathChars];
    KindFolder(kind, folder, PathChars);
    PathCombine(pattern, PathChars, folder, u"*");
    TArray<PathFindEntry> dirs;
    PathFindFiles(&dirs, pattern, PathFindDirs | PathFindRecurse);
    for (const PathFindEntry& entry : dirs) {
        if (!(entry.kind & PathKindDir)) continue;
        if (auto name = CleanName(Relative(folder, entry.path).c_str())) AddFolder(*name, kind);
    }
    PathCombine(pattern, PathChars, folder, u"*.txt");
    TArray<PathFindEntry> files;
    PathFindFiles(&files, pattern, PathFindFilesFlag | PathFindRecurse);
    for (const PathFindEntry& entry : files) {
        if (!(entry.kind & PathKindFile)) continue;
        std::u16string relative = Relative(folder, entry.path);
        // Only this exact ending is accepted, because FilePath puts the same one back when the
        // file is opened.
        if (relative.size() < 4 || relative.compare(relative.size() - 4, 4, u".txt") != 0) continue;
        relative.resize(relative.size() - 4);
        auto name = CleanName(relative.c_str());
        // The lookup leaves alone a template that was saved before the kind was loaded, with its
        // cached contents, and lists names that clean to the same text once.
        if (name && !FindTemplate(*name, 0, kind)) AddTemplate(*name, kind);
    }
}

// The file's code text; nullopt when it cannot be opened.
std::optional<std::u16string> ReadCode(const Template& t) {
    char16_t path[PathChars];
    if (!FilePath(t.kind, t.name, path)) return std::nullopt;
    uint32_t error = 0;
    HFile file = FileOpen(path, FileFlagRead, &error);
    if (!file) return std::nullopt;
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(FileReadAll(file, &size));
    std::u16string text;
    // Each byte becomes one UTF-16 unit, the reverse of what WriteCode does.
    if (bytes) text.assign(bytes, bytes + size);
    // The buffer is given back through the file handle, so this comes before the close.
    if (bytes) FileFreeBuffer(file, bytes);
    HandleClose(file);
    if (!bytes) return std::nullopt;
    return text;
}

bool WriteCode(uint32_t kind, const std::u16string& name, const TArray<char16_t>& code, bool overwrite) {
    char16_t path[PathChars];
    if (!FilePath(kind, name, path)) return false;
    // Creates the folders a name calls for, so saving PvP\Fire works when PvP does not exist yet.
    if (PathCreateDirectory(path, PathCreateChain | PathDropFileName) != 0) return false;
    // Saving replaces a file of the same name; renaming passes false and fails here instead.
    if (!overwrite && OsFileExists(path)) return false;
    uint32_t error = 0;
    // The save is reported to the player, so it waits for the bytes to reach the disk.
    HFile file = FileOpen(path, FileFlagWrite | FileFlagWaitWrite, &error);
    if (!file) return false;
    std::vector<uint8_t> bytes;
    // Stops at the first zero, so a terminator in the array does not reach the file.
    for (uint32_t k = 0; k < code.Count() && code[k]; ++k) bytes.push_back(static_cast<uint8_t>(code[k]));
    const bool written = FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
    HandleClose(file);
    return written;
}

template <class Contents>
uint32_t Save(uint32_t kind, uint32_t parent, const char16_t* name, const Contents& contents, bool overwrite,
              uint32_t* result) {
    ED_ASSERT_MSG(result, "Null result");
    ED_ASSERT_MSG(parent == 0, "Templates are saved with parent 0");
    *result = AcctTemplateDone;
    const auto cleaned = CleanName(name);
    if (!cleaned) {
        *result = AcctTemplateBadName;
        return 0;
    }
    TArray<char16_t> code;
    if constexpr (std::is_same_v<Contents, SkillTemplate>)
        TemplateSkillToText(contents, &code);
    else
        TemplateEquipToText(contents, &code);
    // The file is written before the list changes, so a failed write leaves the template and its
    // cached contents as they were and sends no notice.
    if (!WriteCode(kind, *cleaned, code, overwrite)) {
        *result = AcctTemplateFileFailed;
        return 0;
    }
    // Saving under a known name updates that template and keeps its id; a new name adds one.
    Template* t = FindTemplate(*cleaned, parent, kind);
    const bool added = !t;
    if (added) t = AddTemplate(*cleaned, kind);
    if constexpr (std::is_same_v<Contents, SkillTemplate>)
        t->skills = contents;
    else
        t->equipment = contents;
    Notify(added ? AcctNotifyTemplateAdded : AcctNotifyTemplateSaved, t->id);
    return 1;
}

template <class Contents>
uint32_t Read(uint32_t id, uint32_t kind, Contents* out, uint32_t* result) {
    ED_ASSERT_MSG(out && result, "Null output");
    Template& t = Live(id);
    ED_ASSERT_MSG(t.kind == kind && t.parent == 0, "Template of another kind");
    *result = AcctTemplateDone;
    *out = Contents{};
    std::optional<Contents>* cache;
    if constexpr (std::is_same_v<Contents, SkillTemplate>)
        cache = &t.skills;
    else
        cache = &t.equipment;
    // Once cached, the contents are served from memory, and a change made to the file from outside
    // is not seen until the kind is unloaded and loaded again.
    if (*cache) {
        *out = **cache;
        return 1;
    }
    const auto code = ReadCode(t);
    if (!code) {
        *result = AcctTemplateFileFailed;
        return 0;
    }
    Contents decoded{};
    uint32_t status = TemplateStatusEntered;
    uint32_t ok;
    if constexpr (std::is_same_v<Contents, SkillTemplate>)
        ok = TemplateTextToSkill(code->c_str(), &decoded, &status);
    else
        ok = TemplateTextToEquip(code->c_str(), &decoded, &status);
    if (!ok) {
        // On failure the caller keeps the empty contents set above, and the next call reads the
        // file again.
        cache->reset();
        *result = AcctTemplateBadCode;
        return 0;
    }
    if constexpr (std::is_same_v<Contents, SkillTemplate>) {
        // The range test comes first because the row lookup needs a valid id. A refused skill
        // becomes 0 in its place, so the other slots do not move.
        for (uint32_t& skill : decoded.skills)
            if (skill >= ConstSkillCount || ConstGetSkill(skill)->value18 != 1) skill = 0;
    }
    *cache = decoded;
    *out = decoded;
    return 1;
}

// Advances the iterator to the next match and returns 1, or 0 at the end. It holds a folder id or
// a template id depending on the last argument, so one iterator cannot serve both lists.
uint32_t NextMatching(uint32_t kind, const char16_t* folder, uint32_t* iterator, bool folders) {
    ED_ASSERT_MSG(folder && iterator, "Null argument");
    CheckKind(kind);
    const std::u16string part(folder, std::find(folder, folder + AcctTemplateNameUnits, u'\0'));
    auto matches = [&](const std::u16string& name) {
        // No separator may follow the part found. For "PvP\" the name PvP\Fire matches and
        // PvP\Old\Fire does not; an empty part matches names without any separator. Without its
        // closing backslash, "PvP" would not match PvP\Fire.
        const size_t at = name.find(part);
        return at != std::u16string::npos && name.find(u'\\', at + part.size()) == std::u16string::npos;
    };
    if (folders) {
        AcctTemplateStore& s = Store();
        for (Folder* f = s.folders.Next(iterator); f; f = s.folders.Next(iterator))
            if (f->kind == kind && matches(f->name)) return 1;
        return 0;
    }
    while (AcctCliTemplateNext(kind, 0, iterator))
        if (matches(Live(*iterator).name)) return 1;
    return 0;
}

}  // namespace

AcctTemplateStore* AcctTemplateStoreCreate() { return new AcctTemplateStore(); }

void AcctTemplateStoreDestroy(AcctTemplateStore* store) {
    if (!store) return;
    // Unloading notifies each template, and reaches the store through the context.
    uint32_t it = 0;
    // RemoveTemplate is not used because it goes through the context; the notices are sent here
    // and the delete frees the entries.
    for (Template* t = store->templates.Next(&it); t; t = store->templates.Next(&it))
        Notify(AcctNotifyTemplateRemoved, t->id);
    delete store;
}

// Leading blanks go first, then leading dots, then the dropped characters, and trailing blanks
// last, since dropping can expose them: "  ..My: Bar. " becomes "My Bar". Returns false with an
// empty output when nothing is left.
bool AcctCleanTemplateName(const char16_t* name, char16_t* out, uint32_t capacity) {
    ED_ASSERT_MSG(name && out && capacity > 0, "Template name cleaning without room");
    while (*name && *name <= 32) ++name;
    while (*name == u'.') ++name;
    uint32_t n = 0;
    // One unit stays free for the terminator: a capacity of 4 keeps 3 characters.
    for (; *name && n + 1 < capacity; ++name)
        if (!Dropped(*name)) out[n++] = *name;
    while (n > 0 && out[n - 1] <= 32) --n;
    out[n] = 0;
    return n > 0;
}

void AcctCliTemplateLoad(uint32_t kind) {
    CheckKind(kind);
    AcctTemplateStore& s = Store();
    // A second call, even one made during the scan, does nothing; to list the files afresh the
    // kind must be unloaded first.
    if (s.state[kind] != 0) return;
    s.state[kind] = 1;
    Scan(kind);
    // Set before the notice, so a receiver that asks finds the kind loaded.
    s.state[kind] = 2;
    Notify(AcctNotifyTemplatesLoaded, kind);
}

uint32_t AcctCliTemplateIsLoaded(uint32_t kind) {
    CheckKind(kind);
    return Store().state[kind] == 2 ? 1 : 0;
}

void AcctCliTemplateUnload(uint32_t kind) {
    CheckKind(kind);
    AcctTemplateStore& s = Store();
    uint32_t it = 0;
    // Entries are removed during the walk. The iterator is an id and not a pointer, so the table
    // has to step on from an id that is already gone.
    for (Folder* f = s.folders.Next(&it); f; f = s.folders.Next(&it)) {
        if (f->kind != kind) continue;
        s.folderByName.erase({f->name, f->kind});
        s.folders.Remove(f->id);
    }
    it = 0;
    for (Template* t = s.templates.Next(&it); t; t = s.templates.Next(&it))
        if (t->kind == kind && t->parent == 0) RemoveTemplate(t);
    // Back to 0, so that the next load scans again.
    s.state[kind] = 0;
}

uint32_t AcctCliTemplateNext(uint32_t kind, uint32_t parent, uint32_t* iterator) {
    ED_ASSERT_MSG(iterator, "Null iterator");
    CheckKind(kind);
    // Zero starts the walk. Any other value must be a live template of this same list, so removing
    // the template the iterator rests on makes the next call assert.
    if (*iterator) {
        const Template& t = Live(*iterator);
        ED_ASSERT_MSG(t.kind == kind && t.parent == parent, "Template iterator of another list");
    }
    AcctTemplateStore& s = Store();
    for (Template* t = s.templates.Next(iterator); t; t = s.templates.Next(iterator))
        if (t->kind == kind && t->parent == parent) return 1;
    return 0;
}

uint32_t AcctCliTemplateNextInFolder(uint32_t kind, const char16_t* folder, uint32_t* iterator) {
    return NextMatching(kind, folder, iterator, false);
}

uint32_t AcctCliTemplateNextFolder(uint32_t kind, const char16_t* folder, uint32_t* iterator) {
    return NextMatching(kind, folder, iterator, true);
}

const char16_t* AcctCliTemplateFolderName(uint32_t folder) { return LiveFolder(folder).name.c_str(); }
// The pointer belongs to the template and lasts until it is removed.
const char16_t* AcctCliTemplateName(uint32_t id) { return Live(id).name.c_str(); }
const char16_t* AcctCliTemplateDisplayName(uint32_t id) {
    const std::u16string& name = Live(id).name;
    const size_t slash = name.rfind(u'\\');
    // For PvP\Fire the separator is at 3 and the text from 4 on is Fire; a name without one is
    // returned whole.
    return name.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}
uint32_t AcctCliTemplateParent(uint32_t id) { return Live(id).parent; }
uint32_t AcctCliTemplateKind(uint32_t id) { return Live(id).kind; }

void AcctCliTemplateFolderPath(uint32_t kind, char16_t* out, uint32_t size) {
    ED_ASSERT_MSG(out, "Null output");
    CheckKind(kind);
    KindFolder(kind, out, size);
}

uint32_t AcctCliTemplateGetSkills(uint32_t id, SkillTemplate* out, uint32_t* result) {
    return Read(id, AcctTemplateKindSkills, out, result);
}

uint32_t AcctCliTemplateGetEquipment(uint32_t id, EquipTemplate* out, uint32_t* result) {
    return Read(id, AcctTemplateKindEquipment, out, result);
}

uint32_t AcctCliTemplateSaveSkills(uint32_t parent, const char16_t* name, const SkillTemplate& contents,
                                   uint32_t* result) {
    return Save(AcctTemplateKindSkills, parent, name, contents, true, result);
}

uint32_t AcctCliTemplateSaveEquipment(uint32_t parent, const char16_t* name, const EquipTemplate& contents,
                                      uint32_t* result) {
    return Save(AcctTemplateKindEquipment, parent, name, contents, true, result);
}

// A rename is a save under the new name followed by a delete of the old, so the template gets a
// new id and the old id is dead on success. Receivers see one added and one removed.
uint32_t AcctCliTemplateRename(uint32_t id, const char16_t* name, uint32_t* result) {
    ED_ASSERT_MSG(result, "Null result");
    Template& t = Live(id);
    // The contents are read first: an uncached template has nothing to save yet.
    uint32_t saved = 0;
    if (t.kind == AcctTemplateKindSkills) {
        SkillTemplate contents;
        if (!AcctCliTemplateGetSkills(id, &contents, result)) return 0;
        saved = Save(t.kind, 0, name, contents, false, result);
    } else {
        EquipTemplate contents;
        if (!AcctCliTemplateGetEquipment(id, &contents, result)) return 0;
        saved = Save(t.kind, 0, name, contents, false, result);
    }
    // A bad name or one whose file exists, the current name included, ends here with the old
    // template untouched and the reason in result.
    if (!saved) return 0;
    return AcctCliTemplateDelete(id, result);
}

uint32_t AcctCliTemplateDelete(uint32_t id, uint32_t* result) {
    ED_ASSERT_MSG(result, "Null result");
    Template& t = Live(id);
    *result = AcctTemplateDone;
    if (t.parent == 0) {
        char16_t path[PathChars];
        uint32_t error = 0;
        // The file goes first; if that fails the template stays listed and no removal is notified.
        if (!FilePath(t.kind, t.name, path) || !FileDelete(path, &error)) {
            *result = AcctTemplateFileFailed;
            return 0;
        }
    }
    RemoveTemplate(&t);
    return 1;
}

uint32_t AcctCliTemplateCodeKind(const char16_t* text) {
    ED_ASSERT_MSG(text, "Null template code");
    TArray<uint8_t> bytes;
    TemplateCodeToBits(text, &bytes);
    BitReader reader;
    BitReaderInitArray(&reader, bytes);
    // Both are scratch space for the decoder; only the returned kind is used, and no template is
    // added or changed.
    SkillTemplate skill{};
    EquipTemplate equip{};
    return TemplateDecodeAny(&reader, &skill, &equip);
}
