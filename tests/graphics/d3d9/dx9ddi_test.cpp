/*
 * Drives the command interface with blocks of bytes, as a caller would, and checks the device
 * table behind it. A command starts with its size and code, and Run hands a block to the device
 * slot with the given index. The tests cover how slots grow and are trimmed, which thread may
 * issue commands, how the results of a block combine and which commands are fatal. The draw batch
 * is replaced by a callback that records its size.
 */
#include "graphics/d3d9/dx9ddi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "graphics/d3d9/dx9later.h"
#include "graphics/d3d9/dx9testenv.h"
#include "support/fatal.h"

namespace {

class Dx9Ddi : public Dx9Test {};

// Copies the command into a byte vector, the form in which Run takes a block.
std::vector<uint8_t> EnumAdapter(uint32_t adapter) {
    DdiEnumAdapterCmd cmd{};
    cmd.header = {sizeof cmd, DdiCmdEnumAdapter};
    cmd.adapter = adapter;
    std::vector<uint8_t> bytes(sizeof cmd);
    memcpy(bytes.data(), &cmd, sizeof cmd);
    return bytes;
}

// Joins before returning, so the call never overlaps with the test's own thread and its captured
// references stay valid.
uint32_t FromOtherThread(const std::function<uint32_t()>& call) {
    uint32_t result = 0xFFFFFFFF;
    std::thread t([&] { result = call(); });
    t.join();
    return result;
}

TEST_F(Dx9Ddi, TableGrowsForAnIndexAndEnumAdapterTrimsIt) {
    // The table grows to index + 1 slots before the command is looked at, so even an unknown code
    // leaves six empty ones.
    EXPECT_EQ(Run(5, Header(19)), DdiUnknownCode);
    ASSERT_EQ(Dx9DdiSlotCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Dx9DdiDevice(i), nullptr);
    EXPECT_EQ(Run(5, EnumAdapter(0)), DdiOk);
    EXPECT_EQ(Dx9DdiSlotCount(), 0u);
    // The owner was forgotten: another thread is accepted and becomes the owner.
    EXPECT_EQ(FromOtherThread([&] { return Run(0, EnumAdapter(7)); }), DdiNoDevice);
}

// While a device exists, a command from a second thread is fatal. Once the last device is gone the
// table is empty, and the same command gets an ordinary answer from another thread.
TEST_F(Dx9Ddi, OwnerThreadRules) {
    Create(0, false);
    FromOtherThread([&] {
        EXPECT_FATAL(Run(0, Header(19)), "");
        return 0u;
    });
    Destroy(0);
    EXPECT_EQ(Dx9DdiSlotCount(), 0u);
    EXPECT_EQ(FromOtherThread([&] { return Run(0, Header(19)); }), DdiUnknownCode);
}

// The slot index is the device number, so slot 0 stays as an empty entry while device 1 is alive.
TEST_F(Dx9Ddi, DestroyingDeviceZeroKeepsTheSlotOfDeviceOne) {
    Create(0, false);
    Create(1, false);
    Destroy(0);
    EXPECT_EQ(Dx9DdiSlotCount(), 2u);
    EXPECT_EQ(Dx9DdiDevice(0), nullptr);
    EXPECT_NE(Dx9DdiDevice(1), nullptr);
}

// Two creations and one destruction: if the second Create left the first window open, the count
// would be 1 at the end.
TEST_F(Dx9Ddi, CreateOnAnOccupiedSlotTearsTheOldRecordDown) {
    Create(0);
    Create(0);
    Destroy(0);
    EXPECT_EQ(Dx9OpenWindows(), 0u);
}

std::vector<uint8_t> g_batches;
// Returns DdiFailed so that the test can see the callback's own result come back out of Run.
uint32_t RecordBatch(Dx9Device*, const uint8_t*, uint32_t bytes) {
    g_batches.push_back(static_cast<uint8_t>(bytes));
    return DdiFailed;
}

TEST_F(Dx9Ddi, BlocksAndResults) {
    Create();
    // Static, because Dx9SetLaterOps is given a pointer and the table must outlive this function.
    static Dx9LaterOps later;
    later = Dx9Later();
    later.drawBatch = &RecordBatch;
    Dx9SetLaterOps(&later);
    g_batches.clear();
    // A draw batch of 16 bytes in a block of 16 is consumed whole.
    DdiDrawBatchCmd batch{{8, DdiCmdDrawBatch}, 0, 16};
    // The header says 8 bytes and the batch's last field 16; the callback has to see 16.
    EXPECT_EQ(Run(0, Bytes(batch)), DdiFailed);
    EXPECT_EQ(g_batches, std::vector<uint8_t>{16});
    // Whatever came before, a block ending in PreloadTextures answers 0.
    std::vector<uint8_t> block = Header(19);
    std::vector<uint8_t> preload = Header(DdiCmdPreloadTextures, 12);
    block.insert(block.end(), preload.begin(), preload.end());
    EXPECT_EQ(Run(0, block), DdiOk);
    EXPECT_EQ(Run(0, Header(19)), DdiUnknownCode);
    EXPECT_EQ(Run(0, Header(31)), DdiUnknownCode);
    EXPECT_EQ(Run(0, Header(35)), DdiUnknownCode);
    // Lost while a scene is open: the batch is skipped.
    Dx9Device* dev = Dx9DdiDevice(0);
    dev->lost = true;
    dev->sceneOpen = true;
    // DdiOk instead of the callback's DdiFailed, and a list that still has one entry, show that
    // the callback was not reached.
    EXPECT_EQ(Run(0, Bytes(batch)), DdiOk);
    EXPECT_EQ(g_batches.size(), 1u);
    dev->lost = false;
    dev->sceneOpen = false;
}

// A draw command is legal only inside a draw batch; sent on its own it stops with the message
// below.
TEST_F(Dx9Ddi, FatalCommands) {
    EXPECT_FATAL(Run(0, Header(DdiCmdSetTextureSet)), "Encountered draw command outside of draw batch");
    EXPECT_FATAL(Run(0, Header(DdiCmdDrawGeoset)), "Encountered draw command outside of draw batch");
    DdiReleaseResourceCmd release{{sizeof release, DdiCmdReleaseResource}, 6, 1};
    EXPECT_FATAL(Run(0, Bytes(release)), "");
    Dx9DdiRestart();
}

TEST_F(Dx9Ddi, SetLightStoresTheSlot) {
    Dx9Device* dev = Create();
    ClearCalls();
    // Layout: size, code, slot and type in the first 16 bytes, then eleven floats, 60 bytes in
    // all.
    uint8_t cmd[60] = {};
    const uint32_t head[4] = {60, DdiCmdSetLight, 3, 1};
    memcpy(cmd, head, sizeof head);
    const float payload[11] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1, 2, 3, 7, 64};
    memcpy(cmd + 16, payload, sizeof payload);
    EXPECT_EQ(Run(0, std::vector<uint8_t>(cmd, cmd + 60)), DdiOk);
    const Dx9Light& l = dev->lights[3];
    EXPECT_EQ(l.type, 1u);
    // Colours arrive with blue first and are stored with red first: the incoming 0.1, 0.2, 0.3
    // become 0.3, 0.2, 0.1.
    EXPECT_FLOAT_EQ(l.diffuse[0], 0.3f);
    EXPECT_FLOAT_EQ(l.diffuse[1], 0.2f);
    EXPECT_FLOAT_EQ(l.diffuse[2], 0.1f);
    EXPECT_FLOAT_EQ(l.ambient[0], 0.6f);
    EXPECT_FLOAT_EQ(l.ambient[2], 0.4f);
    EXPECT_FLOAT_EQ(l.vector[0], 1);
    EXPECT_FLOAT_EQ(l.vector[2], 3);
    EXPECT_FLOAT_EQ(l.attenuation, 0.5f);
    EXPECT_FLOAT_EQ(l.range, 64);
    const float far = 1e30f;
    // Offset 56 is the last float, the range (16 + 10 * 4). A value of 1e30 is cut to 1e19.
    memcpy(cmd + 56, &far, 4);
    Run(0, std::vector<uint8_t>(cmd, cmd + 60));
    EXPECT_FLOAT_EQ(dev->lights[3].range, 1e19f);
    // The light is only kept in the device record; setting it makes no call on the layer.
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
