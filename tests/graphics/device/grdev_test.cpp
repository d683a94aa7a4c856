// Devices: the back-end choice, creation and destruction as the back end sees them,
// the default device, the banks of values and what they mark dirty, and the
// callback entries of the device.
#include "graphics/device/grdev.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/str.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/device/grdevlater.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using Codes = std::vector<std::vector<uint32_t>>;

class GrDevTest : public GfxTest {};

TEST_F(GrDevTest, TheBackEndIsChosenOnceByItsAdapterFlags) {
    // The fields ending in 9 are the answers for API 3, those ending in 8 for API 2; probes is the
    // number of adapter queries expected.
    struct Case {
        const char* name;
        uint32_t result9, caps9, result8, caps8;
        uint32_t api;
        size_t probes;
    };
    // API 3 needs result 0, flag 0x800000 set and 0x40000 clear: 0x840000 has both bits and is
    // turned down. The fallback is API 2 whatever it answers, even when both queries fail as in
    // the last row.
    const Case cases[] = {
        {"9 with vertex shaders", 0, 0x800000, 0, 0, 3, 1},
        {"9 without vertex shaders", 0, 0x8000, 0, 0, 2, 2},
        {"9 a reference device", 0, 0x840000, 0, 0, 2, 2},
        {"9 refuses", 4, 0x800000, 0, 0, 2, 2},
        {"neither qualifies", 5, 0, 0, 0x40000, 2, 2},
        {"nothing installed", 5, 0, 5, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this each later row would get the answer kept from the first one.
        GrDevForgetApi();
        Take();
        rec.resultByApi = {{3, c.result9}, {2, c.result8}};
        rec.capsByApi = {{3, c.caps9}, {2, c.caps8}};
        EXPECT_EQ(GrDevGetApi(), c.api);
        std::vector<RecBlock> probes = Take();
        ASSERT_EQ(probes.size(), c.probes);
        EXPECT_EQ(probes[0].api, 3u);
        if (c.probes == 2) {
            EXPECT_EQ(probes[1].api, 2u);
        }
        for (const RecBlock& b : probes) {
            // The adapter is queried before there is a device, so the block carries device id 0.
            EXPECT_EQ(b.device, 0u);
            EXPECT_EQ(RecCodes(b.bytes), std::vector<uint32_t>{DdiCmdEnumAdapter});
        }
        // Asked once: the answer is kept.
        rec.resultByApi = {{3, 0}, {2, 0}};
        // These answers would now select API 3. Rows that settled on 2 must still return 2, and no
        // further query may be recorded.
        rec.capsByApi = {{3, 0x800000}};
        EXPECT_EQ(GrDevGetApi(), c.api);
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(GrDevTest, WithoutABackEndNoDeviceIsMade) {
    DdiInstallBackEnd(2, nullptr);
    DdiInstallBackEnd(3, nullptr);
    // With nothing to ask, the choice still falls back to API 2; it is the creation that fails,
    // with a null handle.
    EXPECT_EQ(GrDevGetApi(), 2u);
    EXPECT_EQ(GrDeviceCreate(0, 0, nullptr), nullptr);
    EXPECT_EQ(GrDevCount(), 0u);
    EXPECT_FALSE(GrDevExists());
    EXPECT_TRUE(rec.blocks.empty());
}

TEST_F(GrDevTest, ARefusedCreationEndsWithDestroyDevice) {
    rec.result = DdiNoDevice;
    EXPECT_EQ(GrDeviceCreate(2, 0, nullptr), nullptr);
    // A refused create is followed at once by a destroy, and nothing of the attempt stays: the
    // count is 0 and the default id is 0xFFFFFFFF, which stands for no default.
    EXPECT_EQ(RecCodeLists(Take()), (Codes{{DdiCmdCreateDevice}, {DdiCmdDestroyDevice}}));
    EXPECT_EQ(GrDevCount(), 0u);
    EXPECT_EQ(GrDevDefaultId(), 0xFFFFFFFFu);
    // A lost device still counts as created.
    rec.result = DdiDeviceLost;
    EXPECT_NE(Device(), nullptr);
}

TEST_F(GrDevTest, TheFirstDeviceIsTheDefaultUntilItGoes) {
    // Made directly and not through the fixture's Device, because this test closes the handle
    // itself.
    HGrDevice first = GrDeviceCreate(3, 0, nullptr);
    HGrDevice second = Device();
    EXPECT_EQ(GrDevCount(), 2u);
    EXPECT_EQ(GrDevDefaultId(), Dev(first)->Id());
    EXPECT_EQ(GrDevFind(nullptr), Dev(first));
    HandleClose(first);
    EXPECT_EQ(GrDevCount(), 1u);
    // One device is left, yet this is false: it tells whether there is a default device, not
    // whether the count is above 0.
    EXPECT_FALSE(GrDevExists());
    EXPECT_EQ(GrDevDefaultId(), 0xFFFFFFFFu);
    // A null handle means the default device. The role does not pass to the remaining device, so
    // the call is fatal until GrDevSetDefault names one.
    EXPECT_FATAL(GrDevGetMode(nullptr), "");
    GrDevSetDefault(second);
    EXPECT_EQ(GrDevFind(nullptr), Dev(second));
}

TEST_F(GrDevTest, ANewDeviceHasTextureLevelThreeInEveryBankAndNoBank) {
    HGrDevice h = Device();
    for (uint32_t bank = 0; bank < GrDevBankCount; ++bank) {
        for (uint32_t index = 0; index < GrDevValueCount; ++index)
            EXPECT_EQ(GrDevGetModeValue(h, bank, index), index == 9 ? 3u : 0u) << bank << " " << index;
    }
    // Banks run from 0 to 2, so 3 means that none is selected. That is why GrDevGetCap gives 0
    // below even for index 9, where each bank holds 3.
    EXPECT_EQ(GrDevGetMode(h), 3u);
    for (uint32_t index = 0; index < GrDevValueCount; ++index) EXPECT_EQ(GrDevGetCap(h, index), 0u) << index;
    EXPECT_EQ(GrDevGetDetailLevel(Dev(h)->Id()), 3u);
    EXPECT_EQ(GrDevGetDeviceApi(h), 3u);
    EXPECT_EQ(GrDevGetDebugMode(h), 0u);
    EXPECT_EQ(GrDevGetResetCount(h), 0u);
}

// The flags the next settings pass sends, or none.
std::vector<uint8_t> NextSettings(HGrDevice h, RecBackEnd* rec) {
    // Empties the record first, so that only this pass is seen.
    rec->blocks.clear();
    // The pass has to succeed, so this helper does not suit tests of a failing back end.
    EXPECT_EQ(GrDevValidate(h), 1u);
    // With nothing dirty, validation sends no block at all, which callers see as an empty vector.
    if (rec->blocks.empty()) return {};
    EXPECT_EQ(rec->blocks.size(), 1u);
    return rec->blocks[0].bytes;
}

TEST_F(GrDevTest, StoringMarksOnlyTheCurrentBank) {
    HGrDevice h = Device();
    // A new device has everything dirty; its first validation sends all of it.
    EXPECT_EQ(NextSettings(h, &rec), RecHex("0c000000 11000000 ffffffff"));
    EXPECT_EQ(NextSettings(h, &rec), std::vector<uint8_t>{});
    // Moving to another bank may change every setting at once, so the whole mask is sent again:
    // length 12, code 0x11, flags 0xffffffff.
    GrDevSetMode(h, 0);
    EXPECT_EQ(NextSettings(h, &rec), RecHex("0c000000 11000000 ffffffff"));
    // Bank 2 is not selected here, so the value is stored but nothing is due to be sent. It goes
    // out with the full mask once the bank is selected.
    GrDevSetModeValue(h, 2, 10, 800);
    EXPECT_EQ(NextSettings(h, &rec), std::vector<uint8_t>{});
    EXPECT_EQ(GrDevGetModeValue(h, 2, 10), 800u);
    EXPECT_EQ(GrDevGetCap(h, 10), 0u);
    GrDevSetMode(h, 2);
    EXPECT_EQ(NextSettings(h, &rec), RecHex("0c000000 11000000 ffffffff"));
    // GrDevGetCap reads the selected bank, so index 10 gives 0 under bank 0 and 800 under bank 2.
    EXPECT_EQ(GrDevGetCap(h, 10), 800u);
    // Selecting the current bank again marks nothing.
    GrDevSetMode(h, 2);
    EXPECT_EQ(NextSettings(h, &rec), std::vector<uint8_t>{});
}

TEST_F(GrDevTest, EachValueMarksItsSetting) {
    // Indexed by value. Some values share a flag, such as 6 and 7 with 0x400; index 16 raises two,
    // 0x2400 being 0x2000 + 0x400. A 0 means the value is stored without marking anything.
    const uint32_t flags[GrDevValueCount] = {0x1,  0x4,    0x8,    0x10,   0x20,  0x100, 0x400, 0x400, 0x800,
                                             0x1000, 0x2000, 0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x2400,
                                             0,    0,      0,      0,      0,     0,     0,     0};
    HGrDevice h = Device();
    GrDevSetMode(h, 1);
    // Sends the full mask left by creation and by the bank change, so each later pass carries the
    // flags of one value only.
    GrDevValidate(h);
    for (uint32_t index = 0; index < GrDevValueCount; ++index) {
        // Storing to these two indexes through this call is fatal, so they have no flags to check.
        if (index == 22 || index == 23) {
            EXPECT_FATAL(GrDevSetModeValue(h, 1, index, 1), "");
            continue;
        }
        // 7 differs from what a new bank holds, 0 or 3, so each store is a real change.
        GrDevSetModeValue(h, 1, index, 7);
        const std::vector<uint8_t> sent = NextSettings(h, &rec);
        if (flags[index]) {
            EXPECT_EQ(sent, RecHex("0c000000 11000000") + RecLe(flags[index])) << index;
        } else {
            EXPECT_TRUE(sent.empty()) << index;
        }
    }
    // 3 and 25 are the first bank and the first index out of range.
    EXPECT_FATAL(GrDevSetModeValue(h, 3, 0, 1), "");
    EXPECT_FATAL(GrDevSetModeValue(h, 0, 25, 1), "");
    EXPECT_FATAL(GrDevGetModeValue(h, 3, 0), "");
    EXPECT_FATAL(GrDevSetMode(h, 3), "");
}

TEST_F(GrDevTest, AFailedSettingsPassStaysDirty) {
    HGrDevice h = Device();
    Take();
    // Queues one failing answer: the first pass takes it and the second succeeds.
    rec.results = {DdiApplyFailed};
    EXPECT_EQ(GrDevValidate(h), 0u);
    EXPECT_EQ(GrDevValidate(h), 1u);
    // Flags are cleared only by a pass that succeeds, so the settings go out again although no
    // value changed in between.
    EXPECT_EQ(RecCodeLists(Take()), (Codes{{DdiCmdApplySettings}, {DdiCmdApplySettings}}));
}

TEST_F(GrDevTest, ATemplateGivesItsValuesBankAndTitle) {
    HGrDevice first = Device();
    GrDevSetMode(first, 2);
    GrDevSetModeValue(first, 2, 6, 40);
    GrDevice* model = Dev(first);
    model->title = StrDupA("Window");
    HGrDevice second = GrDeviceCreate(0, 0, first);
    // A handle made directly has to be added to the fixture's list to be closed at the end of the
    // test.
    devices.push_back(second);
    EXPECT_EQ(GrDevGetMode(second), 2u);
    EXPECT_EQ(GrDevGetCap(second, 6), 40u);
    EXPECT_STREQ(rec.callbacks.DdiGetTitle(Dev(second)->Id()), "Window");
    // The new device has its own copy of the string, so neither title depends on the other device
    // staying alive.
    EXPECT_NE(Dev(second)->title, model->title);
    EXPECT_STREQ(rec.callbacks.DdiGetTitle(Dev(first)->Id()), "Window");
}

TEST_F(GrDevTest, CreationHandsOverTheCallbackTableAndTheCreationWord) {
    Take();
    HGrDevice h = GrDeviceCreate(3, 5, nullptr);
    devices.push_back(h);
    const uint32_t id = Dev(h)->Id();
    std::vector<RecBlock> blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].device, id);
    EXPECT_EQ(blocks[0].api, 3u);
    ASSERT_EQ(blocks[0].bytes.size(), 20u);
    // Compares the length 20, the code 0x0c and the creation word 5. The last eight bytes are left
    // out.
    EXPECT_EQ(std::vector<uint8_t>(blocks[0].bytes.begin(), blocks[0].bytes.begin() + 12),
              RecHex("14000000 0c000000 05000000"));
    // The entries this engine has filled so far.
    EXPECT_NE(rec.callbacks.DdiDebugHook, nullptr);
    EXPECT_NE(rec.callbacks.DdiMarkResident, nullptr);
    EXPECT_NE(rec.callbacks.GrPerfAddCounter, nullptr);
    EXPECT_NE(rec.callbacks.GrMatConstRegister, nullptr);
    EXPECT_NE(rec.callbacks.DdiGetMatConst, nullptr);
    rec.callbacks.DdiDebugHook(id);
}

TEST_F(GrDevTest, TheBackEndReadsAndWritesValuesThroughItsEntries) {
    HGrDevice h = Device();
    const uint32_t id = Dev(h)->Id();
    const DdiCallbacks& cb = rec.callbacks;
    // 77 is a marker: with no bank selected both entries must return 0 and leave the outputs
    // alone.
    uint32_t value = 77, bank = 77;
    // No bank selected yet: nothing to read, nothing written.
    EXPECT_EQ(cb.DdiGetValue(id, 9, &value), 0u);
    EXPECT_EQ(cb.DdiGetBank(id, &bank), 0u);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(bank, 77u);
    GrDevValidate(h);
    // Selecting answers the previous bank; without the flag nothing becomes dirty.
    EXPECT_EQ(cb.DdiSelectBank(id, 0, 0), 3u);
    EXPECT_EQ(cb.DdiSelectBank(id, 2, 0), 0u);
    EXPECT_EQ(NextSettings(h, &rec), std::vector<uint8_t>{});
    EXPECT_EQ(cb.DdiGetBank(id, &bank), 1u);
    EXPECT_EQ(bank, 2u);
    EXPECT_EQ(cb.DdiGetValue(id, 9, &value), 1u);
    EXPECT_EQ(value, 3u);
    // Index 9 can be read because creation gave it a value. Index 19 has had none yet, so the
    // entry reports 0 for failure.
    EXPECT_EQ(cb.DdiGetValue(id, 19, &value), 0u);
    // The capability flags as the back end reports them: stored, valid, marking nothing.
    cb.DdiSetValue(id, 2, 19, 0x800002, 1);
    EXPECT_EQ(GrDevGetCap(h, 19), 0x800002u);
    cb.DdiSetValue(id, 2, 10, 1024, 0);
    EXPECT_EQ(NextSettings(h, &rec), std::vector<uint8_t>{});
    // The value is the same as in the store before; only the last argument differs. It marks flag
    // 0x2000, the little-endian bytes 00200000, so marking does not depend on a change of value.
    cb.DdiSetValue(id, 2, 10, 1024, 1);
    EXPECT_EQ(NextSettings(h, &rec), RecHex("0c000000 11000000 00200000"));
    // With the last argument set, selecting a bank marks everything, as GrDevSetMode does.
    EXPECT_EQ(cb.DdiSelectBank(id, 1, 1), 2u);
    EXPECT_EQ(NextSettings(h, &rec), RecHex("0c000000 11000000 ffffffff"));
    EXPECT_FATAL(cb.DdiSetValue(id, 3, 0, 0, 0), "");
    EXPECT_FATAL(cb.DdiSelectBank(id, 3, 0), "");
    EXPECT_STREQ(cb.DdiGetTitle(id), "Untitled");
    EXPECT_EQ(cb.DdiGetParentWindow(id), nullptr);
    uint32_t count = 9;
    // A pointer that is not null, never followed, shows that the entry resets it along with the
    // count.
    const float* constants = reinterpret_cast<const float*>(1);
    cb.DdiGetConstantTable(id, &count, &constants);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(constants, nullptr);
    LogLines lines(2);
    // The test has one device, so the next id belongs to none, and an unknown id is fatal.
    EXPECT_FATAL(cb.DdiGetValue(id + 1, 0, &value), "");
}

TEST_F(GrDevTest, RestoreSubmitsThenResetsDirectly) {
    HGrDevice h = Device();
    const uint32_t id = Dev(h)->Id();
    GrDevClearCapFlags(h, 0x8000);
    GrDevValidate(h);
    Take();
    // Left pending on purpose: the restore has to submit it in a block of its own before the
    // reset.
    GrDevClear(h, 1, nullptr);
    GrDevRestore(h);
    std::vector<RecBlock> blocks = Take();
    EXPECT_EQ(RecCodeLists(blocks), (Codes{{DdiCmdClear}, {DdiCmdResetDevice}}));
    EXPECT_EQ(blocks[1].bytes, RecHex("08000000 0d000000"));
    EXPECT_EQ(blocks[1].device, id);
    // The restore counts one reset and the back end's own DdiDeviceRestored report another, so the
    // count ends at 2.
    EXPECT_EQ(GrDevGetResetCount(h), 1u);
    rec.callbacks.DdiDeviceRestored(id);
    EXPECT_EQ(GrDevGetResetCount(h), 2u);
}

TEST_F(GrDevTest, EnumerationClearsOutputsAndReportsTheAnswer) {
    rec.capsByApi = {{2, 0x1234}};
    // The outputs start with leftovers, because the call has to clear them even where the answer
    // brings no value.
    char16_t name[8] = u"stale";
    uint32_t caps = 9, second = 9;
    EXPECT_EQ(GrDevEnumAdapter(2, 1, 8, name, &caps, &second), 1u);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(caps, 0x1234u);
    EXPECT_EQ(second, 0u);
    rec.results = {DdiNoDevice};
    // A refused query returns 0 and still clears the flags. The name and the second output may be
    // null.
    EXPECT_EQ(GrDevEnumAdapter(2, 5, 0, nullptr, &caps, nullptr), 0u);
    EXPECT_EQ(caps, 0u);

    uint32_t w = 1, hgt = 1, bpp = 1, rate = 1;
    EXPECT_EQ(GrDevEnumDisplayMode(2, 0, 0, &w, &hgt, &bpp, &rate), 1u);
    EXPECT_EQ(w + hgt + bpp + rate, 0u);
    rec.results = {DdiNoSuchMode};
    EXPECT_EQ(GrDevEnumDisplayMode(2, 0, 3, &w, &hgt, &bpp, &rate), 0u);
    // Here, unlike in the adapter query, a missing output is fatal.
    EXPECT_FATAL(GrDevEnumDisplayMode(2, 0, 0, &w, &hgt, nullptr, &rate), "");
    EXPECT_FATAL(GrDevEnumAdapter(4, 0, 0, nullptr, nullptr, nullptr), "");
}

// Records the later modules' steps of a device's end.
std::vector<std::string>& Calls() {
    // The functions in the table below capture nothing, so they reach the shared list through this
    // one.
    static std::vector<std::string> calls;
    return calls;
}

TEST_F(GrDevTest, DestructionRunsItsStepsInOrder) {
    // The table is handed over by address. Static storage keeps it valid after the test body,
    // while the fixture is still being torn down.
    static const GrDevLaterOps ops = {
        .modelUnqueueAll = [](uint32_t) { Calls().push_back("unqueue"); },
        .fontFrameUpkeep = [] { Calls().push_back("fonts"); },
        .lightEndScene = [] {},
        .lightFrameRoll = [] {},
        .textureResetBudget = [] {},
        .materialPollFiles = [] {},
        .textureUpkeep = [] {},
        .texCubeUpkeep = [] {},
        .fntColorExpire = [](uint32_t force) { Calls().push_back("ramps " + std::to_string(force)); },
        .viewShutdown = [] { Calls().push_back("views"); },
        .textureFlushDirty = [] { Calls().push_back("submit"); },
        .debugClearHook = [](RefObject*, uint32_t*, uint32_t*) {},
    };
    HGrDevice first = GrDeviceCreate(3, 0, nullptr);
    HGrDevice second = GrDeviceCreate(3, 0, nullptr);
    GrDevSetLaterOps(&ops);
    // Forgets steps logged before the first close, so the list holds those of one destruction.
    Calls().clear();
    Take();
    HandleClose(first);
    // While another device lives, only the per-device steps run.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"unqueue", "fonts", "submit"}));
    EXPECT_EQ(RecCodeLists(Take()), Codes{{DdiCmdDestroyDevice}});
    Calls().clear();
    HandleClose(second);
    // The last device adds the shared steps after its own: views first, then the colour ramps,
    // expired with force 1.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"unqueue", "fonts", "submit", "views", "ramps 1"}));
}

// Uses no fixture: the threadsafe style runs the test again in a new process, so the recorder and
// the thread properties are set up inside the statement.
TEST(GrDevDeathTest, CreationOffTheInteractiveThreadIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecBackEnd rec;
            ExeSetThreadProps(PropThreadCreate(0));
            GrDeviceCreate(3, 0, nullptr);
        },
        ::testing::ExitedWithCode(1), "PropIsInteractive\\(\\)");
}

}  // namespace
