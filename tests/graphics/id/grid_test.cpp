// Id objects: ids per type from 1 up, latest released first; lookups by id and by
// handle with their log lines; releases, wanted textures and dirty rectangles as
// the back end receives them.
#include "graphics/id/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/cmd/ddicmd.h"
#include "graphics/id/grid_internal.h"
#include "graphics/id/gridsets.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// Drives the id tables from both ends: objects are registered, looked up and dropped, and the
// blocks each device then submits are compared byte for byte. An Obj takes one reference on
// construction, and Objs holds those references so that ids go back even when a test stops early.
// Tests that expect fixed ids restart the table of their type first; the others read the id from
// the object. The back-end tests follow one order: Take() discards what was sent earlier, the step
// under test queues its work, a submit sends it, and a second Take() collects it.
class Obj : public GrIdObject {
public:
    explicit Obj(uint32_t type) : GrIdObject(type) { AddRef(); }
    // Leaves the object unregistered, with type GrIdTypeNone and id GrIdNone, until
    // GrIdObjectRegisterLate gives it a slot.
    Obj() { AddRef(); }
};

// Objects of one type, released through their reference.
struct Objs {
    // Each pointer here stands for one reference still to be released.
    std::vector<Obj*> live;
    Obj* Make(uint32_t type) { return live.emplace_back(new Obj(type)); }
    void Drop(Obj* o) {
        // The pointer leaves the list before the release, so the destructor cannot release the
        // same object a second time.
        std::erase(live, o);
        o->Release();
    }
    ~Objs() {
        for (Obj* o : live) o->Release();
    }
};

class GrIdTest : public GfxTest {};

TEST_F(GrIdTest, IdsStartAtOneAndReuseTheLatestReleased) {
    for (uint32_t type = 0; type < GrIdTypeCount; ++type) {
        SCOPED_TRACE(type);
        GrIdTableRestart(type);
        Objs objs;
        Obj* a = objs.Make(type);
        Obj* b = objs.Make(type);
        Obj* c = objs.Make(type);
        EXPECT_EQ(a->Id(), 1u);
        EXPECT_EQ(b->Id(), 2u);
        EXPECT_EQ(c->Id(), 3u);
        // Id 2 goes back first and id 1 after it. The latest released comes out first, so d gets 1
        // and e gets 2; handing them out in order of release would give 2 and then 1.
        objs.Drop(b);
        objs.Drop(a);
        Obj* d = objs.Make(type);
        Obj* e = objs.Make(type);
        EXPECT_EQ(d->Id(), 1u);
        EXPECT_EQ(e->Id(), 2u);
        // The releases around it leave id 3 bound to the same object.
        EXPECT_EQ(GrIdObjectFromId(type, 3), c);
        EXPECT_EQ(d->Type(), type);
    }
}

TEST_F(GrIdTest, LateRegistrationAndUnregistration) {
    GrIdTableRestart(GrIdTypeStages);
    Objs objs;
    // Pushed directly because Make() registers at construction, which this test must avoid.
    Obj* late = objs.live.emplace_back(new Obj());
    EXPECT_EQ(late->Id(), GrIdNone);
    EXPECT_EQ(late->Type(), GrIdTypeNone);
    GrIdObjectRegisterLate(late, GrIdTypeStages);
    EXPECT_EQ(late->Id(), 1u);
    // A registered object may not be registered again; the failed call leaves it in place for the
    // unregistration that follows.
    EXPECT_FATAL(GrIdObjectRegisterLate(late, GrIdTypeStages), "");
    // Unregistering empties the slot and frees the id but does not touch the reference, which objs
    // still releases at the end.
    GrIdObjectUnregister(late);
    EXPECT_EQ(late->Type(), GrIdTypeNone);
    // Peek answers null for an empty slot, where GrIdObjectFromId would be fatal.
    EXPECT_EQ(GrIdObjectPeek(GrIdTypeStages, 1), nullptr);
    EXPECT_EQ(objs.Make(GrIdTypeStages)->Id(), 1u);
}

TEST_F(GrIdTest, LookupsByIdCheckRangeSlotAndType) {
    GrIdTableRestart(GrIdTypeGeoset);
    Objs objs;
    Obj* one = objs.Make(GrIdTypeGeoset);
    Obj* two = objs.Make(GrIdTypeGeoset);
    // Leaves slot 2 inside the table but empty, while id 3 lies past the last slot handed out.
    objs.Drop(two);
    struct Case {
        uint32_t id;
        const char* logged;  // null: fatal without a line
    };
    // Ids 0 and 2 pass the range check and hit an empty slot, which logs a line before the fatal.
    // Ids 3 and 0xFFFFFFFF fail the range check itself, and that check logs nothing.
    const Case cases[] = {
        {0, "Dereferenced id object of type 4 is null.\n"},
        {2, "Dereferenced id object of type 4 is null.\n"},
        {3, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LogLines lines(2);
        EXPECT_FATAL(GrIdObjectFromId(GrIdTypeGeoset, c.id), "");
        const std::vector<std::string> got = lines.Take();
        if (c.logged) {
            EXPECT_EQ(got, std::vector<std::string>{c.logged});
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
    EXPECT_EQ(GrIdObjectFromId(GrIdTypeGeoset, 1), one);
}

TEST_F(GrIdTest, LookupsByHandleCheckKeyAndType) {
    Objs objs;
    Obj* dynaset = objs.Make(GrIdTypeDynaset);
    Obj* geoset = objs.Make(GrIdTypeGeoset);
    // Both handles carry the key "grgm", which dynasets and geosets share, so the key check lets
    // the wrong handle through and the type check has to catch it.
    Handle hDynaset = HandleCreate(dynaset, "HGrDynaset", HandleKey("grgm"), nullptr, nullptr);
    Handle hGeoset = HandleCreate(geoset, "HGrGeoset", HandleKey("grgm"), nullptr, nullptr);
    {
        LogLines lines(2);
        EXPECT_FATAL(GrIdObjectFromHandle(GrIdTypeGeoset, hDynaset), "");
        EXPECT_EQ(lines.Take(), std::vector<std::string>{"Unexpected type on id object.  Expected 4, got 2.\n"});
    }
    EXPECT_EQ(GrIdObjectFromHandle(GrIdTypeGeoset, hGeoset), geoset);
    EXPECT_EQ(GrIdObjectFromHandle(GrIdTypeDynaset, hDynaset), dynaset);
    // A model lookup with a geometry handle fails on the key, before any type check.
    LogLines lines(2);
    EXPECT_FATAL(GrIdObjectFromHandle(GrIdTypeModel, hGeoset), nullptr);
    EXPECT_TRUE(lines.Take().empty());
    EXPECT_FATAL(GrIdObjectFromHandle(GrIdTypeGeoset, nullptr), "");
    HandleClose(hDynaset);
    HandleClose(hGeoset);
}

TEST_F(GrIdTest, AccessKeysSpellTheirLetters) {
    // Each key packs four letters with the first in the top byte: 0x6772676D is 67 72 67 6D,
    // "grgm". Entries 2 and 4 hold the same key, and so do entries 9 and 10, so a key alone does
    // not settle the type.
    const uint32_t expected[GrIdTypeCount] = {0, 0x67726476, 0x6772676D, 0, 0x6772676D, 0,
                                              0x67726D64, 0x67727067, 0, 0x67726D70, 0x67726D70, 0};
    for (uint32_t type = 0; type < GrIdTypeCount; ++type) EXPECT_EQ(GrIdAccessKeys[type], expected[type]) << type;
}

TEST_F(GrIdTest, ReleasesReachEveryDeviceThatMarkedTheId) {
    const uint32_t d1 = Dev(Device())->Id();
    const uint32_t d2 = Dev(Device())->Id();
    struct Case {
        const char* name;
        // Holds 1 for d1 and 2 for d2, not device ids.
        std::vector<uint32_t> markOn;  // devices marking, in order (repeats allowed)
    };
    const Case cases[] = {
        {"unmarked", {}},
        {"marked twice on one device", {1, 1}},
        {"marked on both", {1, 2}},
        {"marked on the second", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Objs objs;
        Obj* tex = objs.Make(GrIdTypeTexture);
        const uint32_t id = tex->Id();
        for (uint32_t which : c.markOn) DdiMarkResident(which == 1 ? d1 : d2, GrIdTypeTexture, id);
        objs.Drop(tex);
        // The release is still pending at this point. Its block must come from the submits below,
        // so clearing the record here loses nothing.
        Take();
        for (uint32_t device : {d1, d2}) {
            GrDevSubmitDevice(GrDevFromId(device));
            const bool marked = std::find(c.markOn.begin(), c.markOn.end(), device == d1 ? 1u : 2u) != c.markOn.end();
            std::vector<RecBlock> blocks = Take();
            if (!marked) {
                EXPECT_TRUE(blocks.empty()) << device;
                continue;
            }
            // One block even when the device marked the id twice: a mark is a state, not a count.
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].bytes, RecHex("10000000 1c000000 0b000000") + RecLe(id));
        }
        // The mark went with the release: a second release of the id sends nothing.
        GrIdRelease(GrIdTypeTexture, id);
        GrDevSubmitDevice(GrDevFromId(d1));
        GrDevSubmitDevice(GrDevFromId(d2));
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(GrIdTest, WantedTexturesFollowTheMaskBelowThirtyTwoEntries) {
    HGrDevice h = Device();
    const uint32_t dev = Dev(h)->Id();
    Take();
    // Before any want a submission carries no preload.
    EXPECT_EQ(GrDevSubmit(h), 1u);
    EXPECT_TRUE(Take().empty());

    const uint32_t three[] = {3, 5, 33};
    // Mask bit i covers entry i. 0x5 is binary 101, so entries 0 and 2 are wanted and entry 1 is
    // not.
    GrIdWant(dev, 3, three, 0x5, 0);
    GrDevSubmit(h);
    std::vector<RecBlock> blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    // Ids 3 and 33: bit 3 of word 0 and bit 1 of word 1; id 5 has its mask bit clear.
    EXPECT_EQ(blocks[0].bytes, RecHex("14000000 21000000 02000000  08000000 02000000"));

    // Nothing new wanted: the set goes out again, cleared.
    GrDevSubmit(h);
    blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].bytes, RecHex("14000000 21000000 02000000  00000000 00000000"));

    // Forty entries all count whatever the mask; -1 entries are skipped.
    std::vector<uint32_t> forty;
    // Entry 7 would have been id 14, and its absence shows as the clear bit 14 in word 0.
    for (uint32_t i = 0; i < 40; ++i) forty.push_back(i == 7 ? GrIdNone : i * 2);
    GrIdWant(dev, 40, forty.data(), 0, 0.5f);
    GrDevSubmit(h);
    blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    // Ids 0, 2, .., 78 without 14: words 0x55551555 (no bit 14), 0x55555555, 0x5555.
    EXPECT_EQ(blocks[0].bytes, RecHex("18000000 21000000 03000000  55155555 55555555 55550000"));
    // From 32 entries on the mask no longer counts.
    std::vector<uint32_t> thirtyOne(31, 40), thirtyTwo(32, 41);
    // The mask clears only entry 0. Entries 1 to 30 also name id 40, so it is still wanted: 40 =
    // 32 + 8, bit 8 of word 1.
    GrIdWant(dev, 31, thirtyOne.data(), 0x7FFFFFFE, 0);
    GrDevSubmit(h);
    blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].bytes, RecHex("18000000 21000000 03000000  00000000 00010000 00000000"));
    // With 32 entries a mask of 0 blocks nothing, and id 41 sets bit 9 of word 1.
    GrIdWant(dev, 32, thirtyTwo.data(), 0, 0);
    GrDevSubmit(h);
    blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].bytes, RecHex("18000000 21000000 03000000  00000000 00020000 00000000"));
    EXPECT_FATAL(GrIdWant(dev, 1, three, 1, -1.0f), "");
    // NaN needs its own case because a plain "less than zero" test is false for it.
    EXPECT_FATAL(GrIdWant(dev, 1, three, 1, NAN), "");
}

TEST_F(GrIdTest, DirtyRectanglesGoToDevicesHoldingTheTexture) {
    HGrDevice h1 = Device();
    HGrDevice h2 = Device();
    Objs objs;
    Obj* tex = objs.Make(GrIdTypeTexture);
    DdiMarkResident(Dev(h2)->Id(), GrIdTypeTexture, tex->Id());
    Take();
    // The values go out unclamped as little-endian words: 300 becomes 2c010000 and -4 becomes
    // fcffffff.
    const int32_t rect[4] = {1, 2, 300, -4};
    GrIdTextureDirtyRect(tex->Id(), rect);
    GrDevSubmit(h1);
    EXPECT_TRUE(Take().empty());
    GrDevSubmit(h2);
    std::vector<RecBlock> blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].bytes, RecHex("1c000000 22000000") + RecLe(tex->Id()) +
                                   RecHex("01000000 02000000 2c010000 fcffffff"));
    // A destroyed device's rows are gone: nothing is queued for it any more.
    GrIdDeviceDestroyed(Dev(h2)->Id());
    GrIdTextureDirtyRect(tex->Id(), rect);
    GrDevSubmit(h2);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GrIdTest, MarkingAboveTheLastTypeIsFatal) {
    // GrIdTypeCount is one past the last type, the smallest value both calls must refuse.
    EXPECT_FATAL(DdiMarkResident(1, GrIdTypeCount, 1), "");
    EXPECT_FATAL(GrIdRelease(GrIdTypeCount, 1), "");
}

}  // namespace
