/*
 * Holds a profile as sections of named keys, each key with an indexed array of text values, and
 * reads, changes, saves and enumerates it through handles. Loading only opens a file and queues
 * it; Ready parses the queue, in load order, before a value is read or set, text is parsed or
 * written, or an enumerator is created. Numbers are stored as text and converted when read.
 * Enumerators keep a reference to the profile and remember the node they returned last.
 */
#include "base/data/profile.h"

#include <new>

#include "base/core/edassert.h"
#include "base/file/fileseam.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/data/profile_internal.h"
#include "base/core/str.h"

namespace {

template <class Node>
Node* NewNode(const char16_t* name) {
    // The node is constructed in memory from MEM_ALLOC, so it has to be destroyed through
    // DeleteNode, which runs the destructor and then calls MemFree; a plain delete would not
    // match.
    auto* node = new (MEM_ALLOC(sizeof(Node), 0)) Node;
    node->name = StrDup(name);
    return node;
}

template <class Node>
void DeleteNode(Node* node) {
    node->~Node();
    MemFree(node);
}

// Lookup and insertion both have to use this hash; a node added under another one would not be
// found again.
uint32_t NameHash(const char16_t* name) { return StrHashI(name, StrNoLimit); }

}  // namespace

ProfKey::~ProfKey() {
    for (char16_t* value : values) MemFree(value);
    MemFree(name);
}

ProfSection::ProfSection() { keys.HashSetup(&ProfKey::link, 8); }

// Taking the first key until none is left ends only because destroying a key also takes it off the
// list.
ProfSection::~ProfSection() {
    while (ProfKey* key = keys.First()) DeleteNode(key);
    MemFree(name);
}

Profile::Profile() { sections.HashSetup(&ProfSection::link, 8); }

Profile::~Profile() {
    // Files that were loaded but never needed by an access are still open here.
    for (Handle file : pending) HandleClose(file);
    while (ProfSection* section = sections.First()) DeleteNode(section);
}

ProfSection* Profile::FindSection(const char16_t* name) const { return sections.Find(name, NameHash(name)); }

ProfSection* Profile::Section(const char16_t* name) {
    if (ProfSection* section = FindSection(name)) return section;
    ProfSection* section = NewNode<ProfSection>(name);
    sections.Add(section, NameHash(name));
    return section;
}

// Accepts a null section, so the result of FindSection can be passed straight in and a missing
// section reads as a missing key.
ProfKey* Profile::FindKey(const ProfSection* section, const char16_t* name) {
    return section ? section->keys.Find(name, NameHash(name)) : nullptr;
}

ProfKey* Profile::Key(ProfSection* section, const char16_t* name) {
    if (ProfKey* key = FindKey(section, name)) return key;
    ProfKey* key = NewNode<ProfKey>(name);
    section->keys.Add(key, NameHash(name));
    return key;
}

void Profile::Store(ProfKey* key, uint32_t index, const char16_t* text, uint32_t chars) {
    // The array needs index + 1 entries, and for UINT32_MAX that sum would wrap to 0.
    ED_ASSERT(index < UINT32_MAX);
    key->values.SetCount(index + 1, true);
    auto* copy = static_cast<char16_t*>(MEM_ALLOC((chars + 1) * uint32_t{sizeof(char16_t)}, 0));
    MemCopy(copy, text, size_t{chars} * sizeof(char16_t));
    copy[chars] = 0;
    // The old text is freed only after the copy is made, so a caller may pass the very string
    // being replaced. Pointers handed out earlier for this value are invalid from here on.
    MemFree(key->values[index]);
    key->values[index] = copy;
}

void Profile::ParsePending() {
    if (pending.Empty()) return;
    // Taken first: a file is closed once parsed, whatever its parse found.
    TArray<Handle> files(std::move(pending));
    TArray<char16_t> text;
    for (Handle file : files) {
        uint32_t bytes = 0;
        const void* data = FileSeamReadAll(file, &bytes);
        // A failed read is decoded as zero bytes, which leaves the shared text buffer empty
        // instead of holding the previous file's text.
        ProfileDecodeText(static_cast<const uint8_t*>(data), data ? bytes : 0, &text);
        if (data) FileSeamFreeBuffer(file, data);
        HandleClose(file);
        ProfileParse(this, text.Data(), text.Count());
    }
}

void ProfileDecodeText(const uint8_t* bytes, uint32_t size, TArray<char16_t>* text) {
    // Only text that carries its mark is a profile; the mark's byte order sets the order.
    text->Truncate(0);
    const bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) return;
    char16_t* out = text->AddSpace(size / 2);
    // The mark is converted too and stays the first character, as 0xFEFF in either order. The
    // big-endian bytes FE FF 00 41 give 0xFEFF and 0x0041; an odd last byte is dropped, so 5 bytes
    // give 2 characters. No terminator is added, so the count must travel with the text.
    for (uint32_t i = 0; i < size / 2; ++i) {
        const uint8_t lo = bytes[2 * i + (big ? 1 : 0)], hi = bytes[2 * i + (big ? 0 : 1)];
        out[i] = static_cast<char16_t>(lo | hi << 8);
    }
}

namespace {

Profile* ProfileOf(HProfile handle) {
    // "HProfile" records take any key, so the object's type is checked as well.
    auto* profile = dynamic_cast<Profile*>(HandleGet(handle, HandleKeyAny));
    ED_ASSERT_MSG(profile, "not an HProfile");
    return profile;
}

// The profile with its queued files parsed, as every access needs it.
Profile* Ready(HProfile handle) {
    Profile* profile = ProfileOf(handle);
    profile->ParsePending();
    return profile;
}

// Returns null when the section, the key or the index does not exist, and creates none of them.
// The text remains the profile's.
const char16_t* FindValue(HProfile handle, const char16_t* section, const char16_t* key, uint32_t index) {
    ED_ASSERT(section && key);
    Profile* profile = Ready(handle);
    const ProfKey* node = Profile::FindKey(profile->FindSection(section), key);
    if (!node || index >= node->values.Count()) return nullptr;
    return node->values[index];
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Logs a value that holds no number (giving the default) or a number with text after it.
template <class T, class Convert>
T GetNumber(HProfile handle, const char16_t* section, const char16_t* key, T def, uint32_t index,
            const char* typeWord, Convert convert) {
    const char16_t* value = FindValue(handle, section, key, index);
    if (!value) return def;
    const char16_t* end = value;
    const T number = convert(value, &end);
    // An end that has not moved means nothing was converted. With the integer converter, "abc"
    // logs and gives the default, "12 " gives 12 silently, and "12 x" gives 12 but logs the rest.
    if (end == value) {
        LogPrintfA(2, "The profile string [%S]:%S:'%S' is not a valid %s.", section, key, value, typeWord);
        return def;
    }
    while (IsBlank(*end)) ++end;
    if (*end) {
        LogPrintfA(1, "The profile string [%S]:%S:'%S' contains trailing non-whitespace characters.", section,
                   key, value);
    }
    return number;
}

}  // namespace

HProfile ProfileCreate() { return HandleCreate(new Profile, "HProfile", HandleKeyAny, nullptr, nullptr); }

int ProfileLoad(HProfile handle, const char16_t* path) {
    ED_ASSERT(path);
    Profile* profile = ProfileOf(handle);
    Handle file = FileSeamOpen(path, FileSeamFlagsRead, nullptr);
    if (!file) return 0;
    // Success means only that the file could be opened. It stays open and unread until the next
    // access through Ready, so its contents cannot make this call fail.
    profile->pending.Add(file);
    return 1;
}

void ProfileParseText(HProfile handle, const char16_t* text, uint32_t chars) {
    ED_ASSERT(text || !chars);
    // Files queued earlier are parsed before this text, which keeps the order of the caller's
    // calls.
    ProfileParse(Ready(handle), text, chars);
}

bool ProfileWriteText(HProfile handle, TArray<char16_t>* out) {
    ED_ASSERT(out);
    return ProfileWrite(Ready(handle), out);
}

int ProfileSave(HProfile handle, const char16_t* path) {
    ED_ASSERT(path);
    TArray<char16_t> text;
    // Built before the file is opened, so a refused save leaves the file as it was.
    if (!ProfileWrite(Ready(handle), &text)) return 0;
    // Ready has already read and closed the queued files, so a profile loaded from this same path
    // no longer holds it open when it is opened for writing.
    Handle file = FileSeamOpen(path, FileSeamFlagsWriteWait, nullptr);
    if (!file) return 0;
    const bool written = FileSeamWrite(file, text.Data(), text.Count() * uint32_t{sizeof(char16_t)});
    HandleClose(file);
    return written ? 1 : 0;
}

int32_t ProfileGetInt(HProfile handle, const char16_t* section, const char16_t* key, int32_t def,
                      uint32_t index) {
    return GetNumber<int32_t>(handle, section, key, def, index, "integer",
                              [](const char16_t* s, const char16_t** end) { return StrToInt(s, end); });
}

uint32_t ProfileGetUInt(HProfile handle, const char16_t* section, const char16_t* key, uint32_t def,
                        uint32_t index) {
    return GetNumber<uint32_t>(handle, section, key, def, index, "unsigned integer",
                               [](const char16_t* s, const char16_t** end) { return StrToUInt(s, end, 0); });
}

float ProfileGetFloat(HProfile handle, const char16_t* section, const char16_t* key, float def,
                      uint32_t index) {
    return GetNumber<float>(handle, section, key, def, index, "float", [](const char16_t* s, const char16_t** end) {
        return static_cast<float>(StrToFloat(s, end));
    });
}

const char16_t* ProfileGetString(HProfile handle, const char16_t* section, const char16_t* key,
                                 const char16_t* def, uint32_t index) {
    const char16_t* value = FindValue(handle, section, key, index);
    // A value that is present but empty also gives the default. The result is either the profile's
    // own string or the caller's def pointer, never a fresh copy.
    return value && *value ? value : def;
}

int ProfileSetString(HProfile handle, const char16_t* section, const char16_t* key, const char16_t* value,
                     uint32_t index) {
    ED_ASSERT(section && key && value);
    Profile* profile = Ready(handle);
    // Checked before Section and Key run, because those create what they do not find; a refused
    // value thus leaves no empty section or key behind.
    if (!ProfileValueWritable(value)) {
        LogPrintfA(2, "Profile: The value [%S]:%S:%u cannot be saved as it is", section, key, index);
        return 0;
    }
    Profile::Store(Profile::Key(profile->Section(section), key), index, value, StrLen(value));
    return 1;
}

int ProfileSetUInt(HProfile handle, const char16_t* section, const char16_t* key, uint32_t value,
                   uint32_t index) {
    // The largest value, 4294967295, takes 10 digits and a terminator, so 16 characters are
    // enough.
    char16_t text[16];
    StrPrintf(text, 16, u"%u", value);
    return ProfileSetString(handle, section, key, text, index);
}

namespace {

class ProfEnum : public RefObject {
public:
    // The reference keeps the profile and its nodes alive even if the caller closes the profile's
    // handle first, so the plain section and last pointers do not dangle.
    ProfEnum(Profile* profile, ProfSection* section) : profile(profile), section(section) { profile->AddRef(); }

    Profile* profile;
    ProfSection* section;  // the key enumerator's section, or null
    // The node returned last: the next step starts after it, so nodes added at the
    // end later are still reached.
    void* last = nullptr;

protected:
    ~ProfEnum() override { profile->Release(); }
};

// The two kinds are separate types so that the cast in EnumOf can tell them apart; both handles
// are created with HandleKeyAny, and last is cast to a different node type for each.
class ProfSectionEnum : public ProfEnum {
    using ProfEnum::ProfEnum;
};
class ProfKeyEnum : public ProfEnum {
    using ProfEnum::ProfEnum;
};

template <class E>
E* EnumOf(Handle handle) {
    auto* e = dynamic_cast<E*>(HandleGet(handle, HandleKeyAny));
    ED_ASSERT_MSG(e, "not a profile enumerator of this kind");
    return e;
}

}  // namespace

HProfSectionEnum ProfileSectionEnumCreate(HProfile handle) {
    return HandleCreate(new ProfSectionEnum(Ready(handle), nullptr), "HProfSectionEnum", HandleKeyAny, nullptr,
                        nullptr);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum handle) {
    ProfSectionEnum* e = EnumOf<ProfSectionEnum>(handle);
    auto* last = static_cast<ProfSection*>(e->last);
    // Steps do not go through Ready: a file loaded after the enumerator was created adds nothing
    // here until some other access parses it.
    ProfSection* next = last ? e->profile->sections.Next(last) : e->profile->sections.First();
    if (!next) return nullptr;
    e->last = next;
    return next->name;
}

HProfKeyEnum ProfileKeyEnumCreate(HProfile handle, const char16_t* section) {
    ED_ASSERT(section);
    Profile* profile = Ready(handle);
    // A missing section is not created. The enumerator then keeps a null section and returns no
    // keys, even if the section is added later.
    return HandleCreate(new ProfKeyEnum(profile, profile->FindSection(section)), "HProfKeyEnum", HandleKeyAny,
                        nullptr, nullptr);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum handle) {
    ProfKeyEnum* e = EnumOf<ProfKeyEnum>(handle);
    if (!e->section) return nullptr;
    auto* last = static_cast<ProfKey*>(e->last);
    ProfKey* next = last ? e->section->keys.Next(last) : e->section->keys.First();
    if (!next) return nullptr;
    e->last = next;
    return next->name;
}
