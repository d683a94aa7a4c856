// Sound categories: named groups of sounds with a volume offset, a reverb send level,
// a limit on how many may sound at once (following the channel headroom), a volume
// group, a 3D mode, solo and mute. Read from the category file at start-up and made
// on demand for keys scripts name. Game thread only.
#pragma once
#include <cstdint>

constexpr uint32_t kSndCategoryDefault = 0xD2FA8D3F;
constexpr uint32_t kSndCategoryMusic = 0x300A2B5B;
constexpr uint32_t kSndCategoryNameChars = 7;

class CSndCategory {
public:
    uint32_t key = 0;
    int32_t volume = 0;
    int32_t effects = 0;
    int32_t count = 0;
    int32_t maximum = 0;
    int32_t limit = 0;
    int32_t minimum = 0;
    int32_t soundType = 0;
    int32_t mode3d = 0;  // 0 none, 1 adds flags 0x1400, 2 adds 0x1C00
    int32_t solo = 0;
    int32_t mute = 0;
    char name[kSndCategoryNameChars + 1] = {};

    void Increment() { ++count; }
    void Decrement() { --count; }
};

// The key of a section name: lowercase letters weigh in base 23, other bytes not.
uint32_t SndCategoryKey(const char16_t* name);

// Reads the category file (a path or an archive file id name); null means none.
void SndLoadCategoryFile(const char16_t* name);
// The category of the key, else the default category (made when missing).
CSndCategory* SndCategoryFind(uint32_t key);
CSndCategory* SndCategoryFindOrMake(uint32_t key);
// Per frame: limits follow the channel headroom.
void SndUpdateCategoryLimits();
void SndUpdateCategoryLimitsAt(float headroom);
bool SndCategorySolo();
uint32_t SndCategoryCount();
void SndFreeCategories();
