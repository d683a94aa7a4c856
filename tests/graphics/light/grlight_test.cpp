// Lights and zones: slot placement across a batch, resending, range culling, zone
// order and exclusivity, the current and default zones, partitions and their copies,
// and the SetLight record.
#include "graphics/light/grlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/device/grdevcmd.h"
#include "graphics/light/grlight_internal.h"
#include "graphics/support/handlekeeper.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"

namespace {

// Drives light selection through zones and checks both the slot masks it returns and the SetLight
// commands that reach the recorded command stream. A test builds zones and lights by handle, calls
// Select to place the lights in slots, then calls Sent, which submits the device and decodes what
// was recorded. The slot table, the current zone and the frame statistics outlive a single test,
// so SetUp resets them and drops earlier recordings. A batch mask carries over from one Select to
// the next until the test sets it back to 0, which starts a new batch.
const ArgbColor kWhite = 0xFFFFFFFF;

class GrLightTest : public GfxTest {
protected:
    // The base fixture must be up before a device can be made. Take comes last and throws away
    // what was recorded so far, so the first Sent of a test counts that test's commands alone.
    void SetUp() override {
        GfxTest::SetUp();
        device = Device();
        GrLightEndScene();
        GrLightEndFrameStats();
        GrLightZoneResetCurrent();
        Take();
    }
    // Handles are closed before the default zone is checked: that zone dies with its last light,
    // so a non-null result means a test left a light in it that it neither kept nor closed.
    void TearDown() override {
        kept.CloseAll();
        GrLightEndScene();
        EXPECT_EQ(GrLightDefaultZone(), nullptr);
        GfxTest::TearDown();
    }
    // Hands the handle back so that creation and registration fit in one expression. A handle that
    // a test closes itself must stay out of here or be closed with kept.Close.
    Handle Keep(Handle h) {
        return kept.Keep(h);
    }
    // The SetLight commands sent since the last call.
    std::vector<GrLightSetLightCmd> Sent() {
        // Commands wait in the device until it is submitted; without this, Take would not see
        // them.
        GrDevSubmit(device);
        std::vector<GrLightSetLightCmd> out;
        for (const RecBlock& b : Take()) {
            for (const std::vector<uint8_t>& cmd : RecCommands(b.bytes)) {
                uint32_t code;
                // The code is the second 32-bit word of a command, after its size. It is copied
                // out because a byte vector is not read through a wider pointer.
                std::memcpy(&code, &cmd[4], 4);
                if (code != DdiCmdSetLight) continue;
                EXPECT_EQ(cmd.size(), 60u);
                GrLightSetLightCmd c;
                std::memcpy(&c, cmd.data(), sizeof c);
                out.push_back(c);
            }
        }
        return out;
    }
    // Wraps GrLightSelect with the default device and a small bound at the origin, and admits one
    // point light. The batch mask goes in and out: bits already set are slots this call may not
    // take, and the slots it uses are added. The model mask is overwritten with this model's
    // slots. The result is 0 when a light found no slot, and 1 otherwise.
    uint32_t Select(GrLightZone* zone, uint32_t* batch, uint32_t* model, const GrBound* bound = nullptr) {
        static const GrBound kOrigin{{0, 0, 0}, 1, {0.5f, 0.5f, 0.5f}};
        uint32_t spare = 0;
        return GrLightSelect(GrDevDefaultId(), zone, nullptr, bound ? bound : &kOrigin, 1, model, batch, &spare);
    }
    // Makes a kept point light at (x, y, 0) that uses the same value for both range arguments.
    HGrLight Point(HGrLightZone zone, float x, float y, float range) {
        HGrLight l = Keep(GrLightCreateInZone(zone, GrLightPoint, &kWhite, 1));
        const float pos[3] = {x, y, 0};
        GrLightSetPosition(l, pos, 0);
        GrLightSetRange(l, range, range);
        return l;
    }
    HGrDevice device = nullptr;
    HandleKeeper kept;
};

TEST_F(GrLightTest, TheThirtyThirdLightOfABatchFails) {
    HGrLightZone z = Keep(GrLightZoneCreate(1));
    std::vector<HGrLight> lights;
    // One light more than the 32 slots that a batch mask can name.
    for (int i = 0; i < 33; ++i) lights.push_back(Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1)));
    uint32_t batch = 0, model = 0;
    EXPECT_EQ(Select(GrLightZoneFromHandle(z), &batch, &model), 0u);
    EXPECT_EQ(model, 0xFFFFFFFFu);  // the bits placed before the failure stay
    EXPECT_EQ(batch, 0xFFFFFFFFu);
    // The 32 lights that did get a slot are sent even though the selection as a whole failed.
    EXPECT_EQ(Sent().size(), 32u);
    // With one light off, a new batch fits and resends only the light that lost its slot.
    GrLightDisable(lights[5]);
    // A full mask would exclude every slot, so the retry has to begin a new batch. The 32 lights
    // still on then fit exactly, and 31 of them are resident already.
    batch = 0;
    EXPECT_EQ(Select(GrLightZoneFromHandle(z), &batch, &model), 1u);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(GrLightTest, AResidentLightIsSentOnceAndAgainAfterLosingItsSlot) {
    HGrLightZone z = Keep(GrLightZoneCreate(1));
    HGrLight a = Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1));
    HGrLightZone other = Keep(GrLightZoneCreate(1));
    Keep(GrLightCreateInZone(other, GrLightDirectional, &kWhite, 1));
    uint32_t batch = 0, model = 0;
    Select(GrLightZoneFromHandle(z), &batch, &model);
    EXPECT_EQ(Sent().size(), 1u);
    // A new batch does not empty the slots: the light is still resident, so its bit is set without
    // a command.
    batch = 0;
    Select(GrLightZoneFromHandle(z), &batch, &model);
    EXPECT_TRUE(Sent().empty());
    // Another light takes slot 0 (every other slot excluded); a then needs a new slot.
    batch = 0xFFFFFFFE;
    Select(GrLightZoneFromHandle(other), &batch, &model);
    ASSERT_EQ(Sent().size(), 1u);
    batch = 0;
    Select(GrLightZoneFromHandle(z), &batch, &model);
    const std::vector<GrLightSetLightCmd> again = Sent();
    ASSERT_EQ(again.size(), 1u);
    // Slot 0 was the latest to be assigned, so it stands last in line for reuse, and the light is
    // given another one.
    EXPECT_NE(again[0].slot, 0u);
    // Changing a light releases its slot: it is sent again.
    GrLightSetDiffuse(a, &kWhite, 0.5f);
    // The batch is not reset here, so the slot from the previous selection is still excluded and
    // the light goes to a different one.
    Select(GrLightZoneFromHandle(z), &batch, &model);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(GrLightTest, RangesCullAndUnchangedRangesSendNothing) {
    HGrLightZone z = Keep(GrLightZoneCreate(1));
    // At x = 10 with range 2 the light spans x from 8 to 12. The default bound ends at 0.5,
    // outside that span, while the bound around x = 9 lies within it.
    HGrLight l = Point(z, 10, 0, 2);
    uint32_t batch = 0, model = 0;
    // Culling a light is no failure: the call succeeds with an empty mask.
    EXPECT_EQ(Select(GrLightZoneFromHandle(z), &batch, &model), 1u);
    EXPECT_EQ(model, 0u);  // its cube does not reach the model
    const GrBound near{{9, 0, 0}, 1, {0.5f, 0.5f, 0.5f}};
    Select(GrLightZoneFromHandle(z), &batch, &model, &near);
    EXPECT_NE(model, 0u);
    // One command for two selections, since the culled light took no slot in the first.
    EXPECT_EQ(Sent().size(), 1u);
    // Setting the values the light already has keeps its slot; the change to 3 below releases it.
    GrLightSetRange(l, 2, 2);
    Select(GrLightZoneFromHandle(z), &batch, &model, &near);
    EXPECT_TRUE(Sent().empty());
    GrLightSetRange(l, 3, 3);
    Select(GrLightZoneFromHandle(z), &batch, &model, &near);
    EXPECT_EQ(Sent().size(), 1u);
    // Point lights are skipped when the caller admits none.
    uint32_t spare;
    // The same bound reached this light just above, so the empty mask comes from the admitted
    // count of 0 alone.
    GrLightSelect(GrDevDefaultId(), GrLightZoneFromHandle(z), nullptr, &near, 0, &model, &batch, &spare);
    EXPECT_EQ(model, 0u);
}

TEST_F(GrLightTest, OffAndOnMovesAPointLightToTheFront) {
    HGrLightZone z = Keep(GrLightZoneCreate(0));
    HGrLight first = Keep(GrLightCreateInZone(z, GrLightPoint, &kWhite, 1));
    HGrLight second = Keep(GrLightCreateInZone(z, GrLightPoint, &kWhite, 1));
    HGrLight sun = Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1));
    GrLightZone* zone = GrLightZoneFromHandle(z);
    auto* f = HandleGetAs<GrLight>(first, HandleKey("grlt"));
    auto* s = HandleGetAs<GrLight>(second, HandleKey("grlt"));
    // Point lights enter at the front, so the newest comes first, and the directional light stays
    // at the back: second, first, sun.
    EXPECT_EQ(zone->lights.First(), s);
    EXPECT_EQ(zone->lights.Last(), HandleGetAs<GrLight>(sun, HandleKey("grlt")));
    // Switching a light off unlinks it from the zone's list. Switching it on links it again at the
    // front, so the order becomes first, second, sun.
    GrLightDisable(first);
    EXPECT_FALSE(f->link.IsLinked());
    GrLightEnable(first);
    EXPECT_EQ(zone->lights.First(), f);
}

TEST_F(GrLightTest, ZonesAddTheDefaultZoneUnlessExclusive) {
    // Created without a zone, this light goes to the default zone, which it brings into being.
    Keep(GrLightCreate(GrLightDirectional, &kWhite, 1));
    HGrLightZone shared = Keep(GrLightZoneCreate(0));
    HGrLightZone exclusive = Keep(GrLightZoneCreate(1));
    const ArgbColor red = 0xFFFF0000;
    Keep(GrLightCreateInZone(shared, GrLightDirectional, &red, 1));
    Keep(GrLightCreateInZone(exclusive, GrLightDirectional, &red, 1));
    uint32_t batch = 0, model = 0;
    Select(GrLightZoneFromHandle(shared), &batch, &model);
    std::vector<GrLightSetLightCmd> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // Element 0 holds blue, the lowest byte of the colour, so red gives 0 here and white gives 1.
    EXPECT_FLOAT_EQ(sent[0].diffuse[0], 0);  // the zone's own red light first
    EXPECT_FLOAT_EQ(sent[1].diffuse[0], 1);  // then the default zone's white one
    EXPECT_EQ(__builtin_popcount(model), 2);
    batch = 0;
    Select(GrLightZoneFromHandle(exclusive), &batch, &model);
    EXPECT_EQ(__builtin_popcount(model), 1);
}

TEST_F(GrLightTest, CurrentAndDefaultZones) {
    HGrLight d = Keep(GrLightCreate(GrLightDirectional, &kWhite, 1));
    GrLightZone* fallback = GrLightDefaultZone();
    EXPECT_EQ(GrLightZoneGetCurrent(), fallback);
    // Not kept, because the test closes this zone itself further down.
    HGrLightZone z = GrLightZoneCreate(1);
    Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1));
    Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1));
    GrLightZoneSetCurrent(z);
    uint32_t batch = 0, model = 0;
    Select(nullptr, &batch, &model);  // a model without a zone uses the current one
    // Two and not three: the zone is exclusive, so the light in the default zone is left out.
    EXPECT_EQ(__builtin_popcount(model), 2);

    HGrLightZone empty = GrLightZoneCreate(0);
    GrLightZoneSetCurrent(empty);
    HandleClose(empty);  // destroying the current zone makes the default current
    EXPECT_EQ(GrLightZoneGetCurrent(), fallback);
    HandleClose(z);
    // The default zone dies with its last light; the next light makes a new one.
    kept.Close(d);
    EXPECT_EQ(GrLightDefaultZone(), nullptr);
    EXPECT_EQ(GrLightZoneGetCurrent(), nullptr);
    batch = 0;
    // With no zone at all, selection still succeeds and places nothing.
    EXPECT_EQ(Select(nullptr, &batch, &model), 1u);
    EXPECT_EQ(model, 0u);
}

TEST_F(GrLightTest, PartitionedZonesFindNearbyLightsAndCloneWhole) {
    HGrLightZone z = Keep(GrLightZoneCreate(1));
    Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1));
    HGrLight early = Point(z, 100, 100, 10);
    const float rect[4] = {0, 0, 768, 768};  // whole cells at both subdivisions
    GrLightZoneSetPartition(z, rect, 2);
    Point(z, 500, 500, 10);
    Point(z, 700, 100, 10);
    GrLightZone* zone = GrLightZoneFromHandle(z);
    // Setting the partition took this earlier point light off the zone's linked list; the
    // selection below must find it through the partition.
    EXPECT_FALSE(HandleGetAs<GrLight>(early, HandleKey("grlt"))->link.IsLinked());

    uint32_t batch = 0, model = 0;
    // The light at (100, 100) reaches x from 90 to 110 and so covers this bound. The lights at
    // (500, 500) and (700, 100) are hundreds of units away.
    const GrBound near{{102, 100, 0}, 3, {1, 1, 1}};
    Select(zone, &batch, &model, &near);
    EXPECT_EQ(__builtin_popcount(model), 2);  // the sun and the light at (100, 100)

    GrLightZone* copy = GrLightZoneClone(zone);
    ASSERT_NE(copy->partition, nullptr);
    EXPECT_EQ(copy->subdivision, 2u);
    EXPECT_EQ(copy->rect[2], 768);
    // The directional light and the three point lights.
    EXPECT_EQ(copy->owned.Count(), 4u);
    EXPECT_EQ(copy->flags, 1u);
    batch = 0;
    Select(copy, &batch, &model, &near);
    EXPECT_EQ(__builtin_popcount(model), 2);
    // Partitioning again keeps every light.
    GrLightZoneSetPartition(z, rect, 4);
    batch = 0;
    Select(zone, &batch, &model, &near);
    EXPECT_EQ(__builtin_popcount(model), 2);
    // The clone is a plain reference with no handle, so kept cannot release it.
    GrLightZoneRelease(copy);
}

TEST_F(GrLightTest, SetLightRecordBytes) {
    HGrLightZone z = Keep(GrLightZoneCreate(1));
    const ArgbColor colour = 0x7F804020;  // alpha ignored; bytes in memory: 20 40 80
    HGrLight l = Keep(GrLightCreateInZone(z, GrLightPoint, &colour, 2));
    const ArgbColor grey = 0xFF101010;
    GrLightSetAmbient(l, &grey, 1);
    const float pos[3] = {1, 2, 3};
    GrLightSetPosition(l, pos, 0);
    uint32_t batch = 0, model = 0;
    Select(GrLightZoneFromHandle(z), &batch, &model);
    const std::vector<GrLightSetLightCmd> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const GrLightSetLightCmd& c = sent[0];
    EXPECT_EQ(c.header.size, 60u);
    EXPECT_EQ(c.header.code, 29u);
    EXPECT_EQ(c.slot, 0u);
    EXPECT_EQ(c.type, 1u);
    // The comparison is exact, so the expected value uses the same rounded factor instead of a
    // division by 255. The low byte 0x20 at intensity 2 gives about 0.251.
    EXPECT_EQ(c.diffuse[0], 0x20 * 2 * 0.003921569f);
    EXPECT_EQ(c.diffuse[1], 0x40 * 2 * 0.003921569f);
    // 128 * 2 * 0.003921569 is about 1.004: intensity may push a channel above 1, and it is not
    // clamped.
    EXPECT_EQ(c.diffuse[2], 0x80 * 2 * 0.003921569f);
    EXPECT_EQ(c.ambient[1], 0x10 * 0.003921569f);
    EXPECT_EQ(c.vector[2], 3);
    // No range was set on this light, and both values start out infinite.
    EXPECT_TRUE(std::isinf(c.nearRange));
    EXPECT_TRUE(std::isinf(c.range));
    EXPECT_EQ(model, 1u);
}

TEST_F(GrLightTest, MisuseIsFatal) {
    HGrLightZone z = Keep(GrLightZoneCreate(0));
    HGrLight sun = Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1));
    HGrLight lamp = Keep(GrLightCreateInZone(z, GrLightPoint, &kWhite, 1));
    const float v[3] = {0, 0, 2};
    EXPECT_FATAL(GrLightSetPosition(sun, v, 0), nullptr);
    EXPECT_FATAL(GrLightSetDirection(lamp, v, 0), nullptr);
    EXPECT_FATAL(GrLightSetRange(sun, 1, 1), nullptr);
    EXPECT_FATAL(GrLightCreateInZone(z, 2, &kWhite, 1), nullptr);
    // The vector has length 2 and is stored with unit length; the tolerance leaves room for an
    // approximate result.
    GrLightSetDirection(sun, v, 0);
    EXPECT_NEAR(HandleGetAs<GrLight>(sun, HandleKey("grlt"))->vector[2], 1, 0.01f);
}

TEST_F(GrLightTest, ADestroyedLightEmptiesItsSlot) {
    HGrLightZone z = Keep(GrLightZoneCreate(1));
    HGrLight a = GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1);
    // Taken before the close, since the handle cannot be resolved afterwards. The address is
    // compared and not read through.
    const void* address = HandleGetAs<GrLight>(a, HandleKey("grlt"));
    uint32_t batch = 0, model = 0;
    Select(GrLightZoneFromHandle(z), &batch, &model);
    EXPECT_EQ(GrLightSlots()->slots[0].object, address);
    HandleClose(a);
    // Slots know a light by its address. A stale entry could match a later light allocated at the
    // same place, which would then pass as resident and not be sent.
    EXPECT_EQ(GrLightSlots()->slots[0].object, nullptr);
}

TEST_F(GrLightTest, FrameStatsKeepTheLargestCount) {
    HGrLightZone z = Keep(GrLightZoneCreate(1));
    for (int i = 0; i < 3; ++i) Keep(GrLightCreateInZone(z, GrLightDirectional, &kWhite, 1));
    uint32_t batch = 0, model = 0;
    Select(GrLightZoneFromHandle(z), &batch, &model);
    EXPECT_EQ(GrLightFrameMax(), 3u);
    // Ending the statistics of the frame sets the maximum back to 0 for the next one.
    GrLightEndFrameStats();
    EXPECT_EQ(GrLightFrameMax(), 0u);
    EXPECT_EQ(GrLightGetBatchValue(), 0u);
}

}  // namespace
