// The skill icons' texture cache: one open per file id however often it is taken,
// trims that spare referenced and recent entries, prefetch and conversion that leave
// existing entries alone, the program cache's users, and the fatal misuses.
#include "ui/skill/gmskcache.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/time/handle.h"
#include "support/fatal.h"

namespace {

// Runs the texture cache on an open and a convert function that hand out counted dummy objects
// instead of real textures. Both functions log their calls in globals, so a test can tell how
// often the cache went to a file, and the tag of a handle tells which function made it. SetUp
// resets the globals before it installs the functions, and TearDown expects no live object, so a
// test must close the handles it was given. The last test turns to the program-wide cache and its
// count of users.
int g_skcLive = 0;
std::vector<uint32_t> g_skcOpens;
std::vector<GmCtlTextureConversion> g_skcConverts;

struct SkcTexture : RefObject {
    explicit SkcTexture(uint32_t tag) : tag(tag) { ++g_skcLive; }
    ~SkcTexture() override { --g_skcLive; }
    uint32_t tag;
};

HGrTexture SkcTestOpen(uint32_t fileId) {
    g_skcOpens.push_back(fileId);
    return HandleCreate(new SkcTexture(fileId), "HSkcTest", HandleKey("skc"), nullptr, nullptr);
}

// Takes over the opened handle: it closes that one and returns a new object. The high bits keep
// the new tag apart from the small file ids used here, so width 64 gives 0xC0000040.
HGrTexture SkcTestConvert(HGrTexture opened, const GmCtlTextureConversion& c) {
    g_skcConverts.push_back(c);
    HandleClose(opened);
    return HandleCreate(new SkcTexture(0xC0000000u | c.width), "HSkcTest", HandleKey("skc"), nullptr, nullptr);
}

const GmCtlTextureCacheOps kSkcTestOps{&SkcTestOpen, &SkcTestConvert};

uint32_t SkcTag(HGrTexture t) { return HandleGetAs<SkcTexture>(t, HandleKey("skc"))->tag; }

// Returns the ids in the cache's own order, which the trim test reads as least recent first.
std::vector<uint32_t> SkcKeys(const GmCtlTextureCache& cache) {
    TArray<uint32_t> keys;
    cache.Keys(&keys);
    return std::vector<uint32_t>(keys.Data(), keys.Data() + keys.Count());
}

class GmSkCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_skcLive = 0;
        g_skcOpens.clear();
        g_skcConverts.clear();
        GmCtlTextureCacheSetOps(&kSkcTestOps);
    }
    void TearDown() override {
        GmCtlTextureCacheSetOps(nullptr);
        EXPECT_EQ(g_skcLive, 0);
    }
};

TEST_F(GmSkCacheTest, AcquireReleaseAcquireOpensTheTextureOnce) {
    GmCtlTextureCache cache;
    HGrTexture a = nullptr, b = nullptr;
    cache.Acquire(265559, &a);
    cache.Release(265559);
    EXPECT_TRUE(cache.Holds(265559));  // stays cached without references
    cache.Acquire(265559, &b);
    cache.Acquire(265559, nullptr);
    // Three acquires with a release between them led to one open, because the entry outlived its
    // first reference.
    EXPECT_EQ(g_skcOpens, (std::vector<uint32_t>{265559}));
    EXPECT_EQ(cache.References(265559), 2u);
    EXPECT_EQ(SkcTag(a), 265559u);
    EXPECT_EQ(HandleGet(a, HandleKey("skc")), HandleGet(b, HandleKey("skc")));
    // The handles given out are owned by the caller and closed apart from the entry's reference
    // count, which Release lowers.
    HandleClose(a);
    HandleClose(b);
    cache.Release(265559);
    cache.Release(265559);
}

TEST_F(GmSkCacheTest, TrimDestroysOnlyTheLeastRecentUnreferencedEntries) {
    struct Case {
        uint32_t referenced;  // entries 1..referenced hold a reference
        uint32_t destroyed;
    };
    // Of 150 entries a trim wants 50 gone but may take them from the unreferenced ones alone. With
    // 60 referenced, 90 are free and 50 go; with 120 referenced just 30 are free, so 30 go.
    for (const Case& c : {Case{60, 50}, Case{150, 0}, Case{0, 50}, Case{120, 30}}) {
        GmCtlTextureCache cache;
        // Entries 1..150 taken in order, then the unreferenced ones are asked for
        // again from the back, so the recency order differs from the insertion.
        for (uint32_t id = 1; id <= 150; ++id) cache.Acquire(id, nullptr);
        // GetTexture needs a reference, so it comes before the Release. With nothing referenced
        // the loop stops when id reaches 0, before the unsigned counter could wrap.
        for (uint32_t id = 150; id > c.referenced; --id) {
            HGrTexture t = nullptr;
            cache.GetTexture(id, &t);
            HandleClose(t);
            cache.Release(id);
        }
        // The order must be read before the trim, since the expected survivors are worked out from
        // it.
        std::vector<uint32_t> before = SkcKeys(cache);
        cache.Trim(GmSkImageTrimLimit);
        EXPECT_EQ(cache.Count(), 150 - c.destroyed) << c.referenced;
        // The survivors: every referenced entry and the most recent unreferenced.
        std::vector<uint32_t> want;
        uint32_t skipped = 0;
        for (uint32_t id : before) {
            // Ids above c.referenced are the unreferenced ones. For 60 they were touched from 150
            // down to 61, so 150 to 101 are the oldest and go, while 100 to 61 stay.
            if (id > c.referenced && skipped < c.destroyed) {
                ++skipped;
                continue;
            }
            want.push_back(id);
        }
        EXPECT_EQ(SkcKeys(cache), want) << c.referenced;
        for (uint32_t id = 1; id <= c.referenced; ++id) cache.Release(id);
    }
}

TEST_F(GmSkCacheTest, PrefetchAndConversionLeaveExistingEntriesAlone) {
    GmCtlTextureCache cache;
    cache.Acquire(10, nullptr);
    cache.Acquire(11, nullptr);
    cache.Prefetch(12);
    EXPECT_EQ(cache.References(12), 0u);
    const std::vector<uint32_t> keys = SkcKeys(cache);
    cache.Prefetch(10);  // cached: no open, no reference, no recency change
    EXPECT_EQ(SkcKeys(cache), keys);
    EXPECT_EQ(cache.References(10), 1u);
    // The opens are those of 10, 11 and 12; the second prefetch of 10 added none.
    EXPECT_EQ(g_skcOpens.size(), 3u);

    const GmCtlTextureConversion conv{15, 64, 64};
    cache.SetConversion(&conv);
    cache.Acquire(13, nullptr);
    ASSERT_EQ(g_skcConverts.size(), 1u);
    EXPECT_EQ(g_skcConverts[0].format, 15u);
    HGrTexture old = nullptr, fresh = nullptr;
    cache.GetTexture(10, &old);
    cache.GetTexture(13, &fresh);
    EXPECT_EQ(SkcTag(old), 10u);
    // The tag shows that 13 went through the conversion, while 10, opened before it was set, kept
    // its own texture.
    EXPECT_EQ(SkcTag(fresh), 0xC0000000u | 64);
    HandleClose(old);
    HandleClose(fresh);
    cache.SetConversion(nullptr);
    cache.Acquire(14, nullptr);
    EXPECT_EQ(g_skcConverts.size(), 1u);
    // Entry 12 is left out because a prefetch takes no reference that could be released.
    for (uint32_t id : {10u, 11u, 13u, 14u}) cache.Release(id);
}

TEST_F(GmSkCacheTest, MisusesAreFatal) {
    GmCtlTextureCache cache;
    // The prefetch leaves 5 held but unreferenced, while 6 is absent, so both states are tried
    // below.
    cache.Prefetch(5);
    HGrTexture t = nullptr;
    EXPECT_FATAL(cache.GetTexture(5, &t), nullptr);  // unreferenced
    EXPECT_FATAL(cache.GetTexture(6, &t), nullptr);  // absent
    EXPECT_FATAL(cache.Release(5), nullptr);
    EXPECT_FATAL(cache.Release(6), nullptr);
    cache.Acquire(5, nullptr);
    EXPECT_FATAL(cache.GetTexture(5, nullptr), nullptr);
    cache.Release(5);
    // No user has been added in this test, so there is no program cache for these three calls to
    // work on.
    EXPECT_FATAL(GmSkImageCacheRelease(), nullptr);
    EXPECT_FATAL(GmSkImageTrimCache(), nullptr);
    EXPECT_FATAL(GmSkImagePrefetchIcons(0, nullptr), nullptr);
}

TEST_F(GmSkCacheTest, TheProgramCacheLivesFromTheFirstUserToTheLast) {
    EXPECT_EQ(GmSkImageCache(), nullptr);
    GmCtlTextureCache* a = GmSkImageCacheAddRef();
    EXPECT_EQ(GmSkImageCacheAddRef(), a);
    const uint32_t ids[] = {7, 8, 7};
    GmSkImagePrefetchIcons(3, ids);
    // The repeated 7 shares one entry, so three ids make two.
    EXPECT_EQ(a->Count(), 2u);
    EXPECT_FATAL(GmSkImagePrefetchIcons(2, nullptr), nullptr);
    // A null list is accepted with a count of 0 once the cache exists, but not with a count of 2.
    GmSkImagePrefetchIcons(0, nullptr);
    GmSkImageTrimCache();
    EXPECT_EQ(a->Count(), 2u);
    // Two users were added, so the first release leaves the cache standing and the second destroys
    // it.
    GmSkImageCacheRelease();
    EXPECT_EQ(GmSkImageCache(), a);
    GmSkImageCacheRelease();
    EXPECT_EQ(GmSkImageCache(), nullptr);
}

}  // namespace
