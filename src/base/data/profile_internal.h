// The profile object shared by the profile's parser, writer and operations.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "base/containers/hash.h"
#include "base/core/str.h"

// Names compare with the ASCII letters folded, as they hash with StrHashI.
struct ProfNameEqual {
    template <class Node>
    bool operator()(const Node& node, const char16_t* name) const {
        return StrCmpIN(node.name, name, StrNoLimit) == 0;
    }
};

struct ProfKey {
    char16_t* name = nullptr;
    TArray<char16_t*> values;  // owned; null where a higher index was set first
    THashLink<ProfKey> link;
    ~ProfKey();
};

struct ProfSection {
    char16_t* name = nullptr;
    THash<ProfKey, ProfNameEqual> keys;  // the all-list keeps creation order
    THashLink<ProfSection> link;
    ProfSection();
    ~ProfSection();
};

class Profile : public RefObject {
public:
    Profile();

    ProfSection* FindSection(const char16_t* name) const;
    ProfSection* Section(const char16_t* name);  // found or created
    static ProfKey* FindKey(const ProfSection* section, const char16_t* name);
    static ProfKey* Key(ProfSection* section, const char16_t* name);
    // Replaces value index with a copy of chars characters.
    static void Store(ProfKey* key, uint32_t index, const char16_t* text, uint32_t chars);
    // Parses and releases the files queued by ProfileLoad, in load order.
    void ParsePending();

    THash<ProfSection, ProfNameEqual> sections;  // the all-list keeps creation order
    TArray<Handle> pending{64};

protected:
    ~Profile() override;
};

// A file's bytes as UTF-16 by its byte-order mark (either order); empty without one.
void ProfileDecodeText(const uint8_t* bytes, uint32_t size, TArray<char16_t>* text);
// One pass of the six-state parser over chars characters of text.
void ProfileParse(Profile* profile, const char16_t* text, uint32_t chars);
// Whether a value reads back as written once saved (quoted where it needs it).
bool ProfileValueWritable(const char16_t* value);
bool ProfileWrite(Profile* profile, TArray<char16_t>* out);
