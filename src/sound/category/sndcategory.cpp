/*
 * Keeps the sound categories in one table under a number computed from the section name, and works
 * out how many sounds each may have at once. Loading the category file fills or overwrites
 * entries, lookups make absent ones on demand, and the limit update moves limits between minimum
 * and maximum with the headroom. Solo and mute override this with a limit of 0. Pointers handed
 * out stay valid until SndFreeCategories.
 */
#include "sound/category/sndcategory.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/diag/log.h"
#include "base/data/profile.h"
#include "sound/format/sndfilelabel.h"
#include "sound/options/sndsettings.h"

namespace {

// byKey owns the categories; order points at the same separately allocated objects, so a rehash of
// the map does not disturb it.
struct CategoryState {
    std::unordered_map<uint32_t, std::unique_ptr<CSndCategory>> byKey;
    std::vector<CSndCategory*> order;
    bool solo = false;
    bool fileFailed = true;  // until a file was read, categories start with room to play
};

CategoryState& State() {
    static CategoryState s;
    return s;
}

// The digit of a lowercase letter in the base-23 key.
constexpr int8_t kDigit[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                               12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};

void RecomputeLimit(CSndCategory* c, float headroom) {
    CategoryState& s = State();
    if ((s.solo && !c->solo) || c->mute) {
        c->limit = 0;
        return;
    }
    const int32_t v = int32_t(std::lround(float(c->minimum) + headroom * float(c->maximum - c->minimum)));
    // A difference of one is ignored, so small changes of headroom do not move the limit back and
    // forth. With 4 to 12 and headroom 0.5 the result is 8; a limit of 8 then stays for a result
    // of 9 and moves for 10.
    if (v - c->limit > 1 || c->limit - v > 1) c->limit = v;
}

}  // namespace

// The letter 'a' has digit 0, so "ab" gives 0 * 1 + 1 * 23 and the key 0x30000017. Some letters
// share a digit, such as j and k, so names that differ only there mean one category. Seven letters
// reach at most 23^7 - 1, which still fits in 32 bits with the base added.
uint32_t SndCategoryKey(const char16_t* name) {
    uint32_t key = 0;
    uint32_t weight = 1;
    for (uint32_t i = 0; i < kSndCategoryNameChars && name[i]; ++i) {
        const char16_t ch = name[i];
        if (ch >= u'a' && ch <= u'z') {
            key += uint32_t(kDigit[ch - u'a']) * weight;
            weight *= 23;
        }
    }
    return key + 0x30000000;
}

CSndCategory* SndCategoryFindOrMake(uint32_t key) {
    CategoryState& s = State();
    auto it = s.byKey.find(key);
    if (it != s.byKey.end()) return it->second.get();
    auto made = std::make_unique<CSndCategory>();
    made->key = key;
    if (s.fileFailed) {
        made->minimum = 4;
        made->limit = 8;
        made->maximum = 12;
    }
    CSndCategory* c = made.get();
    s.byKey.emplace(key, std::move(made));
    s.order.push_back(c);
    return c;
}

CSndCategory* SndCategoryFind(uint32_t key) {
    CategoryState& s = State();
    auto it = s.byKey.find(key);
    return it != s.byKey.end() ? it->second.get() : SndCategoryFindOrMake(kSndCategoryDefault);
}

void SndLoadCategoryFile(const char16_t* name) {
    CategoryState& s = State();
    s.fileFailed = true;
    if (!name) return;
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, name)) {
        LogPrintfA(2, "Sound: Failed to load category init file %s", SndFileLabel(name).c_str());
        HandleClose(profile);
        return;
    }
    s.fileFailed = false;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        size_t length = 0;
        while (section[length]) ++length;
        if (length > kSndCategoryNameChars) {
            LogPrintfA(2, "Sound: Category name '%S' is longer than seven characters", section);
            continue;
        }
        auto get = [&](const char16_t* key, int32_t def) { return ProfileGetInt(profile, section, key, def, 0); };
        CSndCategory* c = SndCategoryFindOrMake(SndCategoryKey(section));
        c->volume = get(u"Volume", 0);
        c->effects = get(u"Effects", -10000);
        c->minimum = get(u"MinSounds", 4);
        c->maximum = get(u"MaxSounds", 8);
        c->limit = c->maximum;
        c->soundType = get(u"SoundType", 0);
        c->mode3d = get(u"3DMode", 0);
        c->solo = get(u"Solo", 0);
        // Sections read before the first solo one got their limits without it; the next limit
        // update sets those to 0.
        if (c->solo) s.solo = true;
        c->mute = get(u"Mute", 0);
        for (size_t i = 0; i <= kSndCategoryNameChars; ++i)
            c->name[i] = i < length ? (section[i] < 0x100 ? char(section[i]) : '?') : '\0';
        RecomputeLimit(c, SndGetHeadroom());
    }
    HandleClose(sections);
    HandleClose(profile);
}

void SndUpdateCategoryLimits() { SndUpdateCategoryLimitsAt(SndGetHeadroom()); }

void SndUpdateCategoryLimitsAt(float headroom) {
    for (CSndCategory* c : State().order) RecomputeLimit(c, headroom);
}

bool SndCategorySolo() { return State().solo; }
uint32_t SndCategoryCount() { return uint32_t(State().order.size()); }

void SndFreeCategories() {
    CategoryState& s = State();
    s.byKey.clear();
    s.order.clear();
    s.solo = false;
    s.fileFailed = true;
}
