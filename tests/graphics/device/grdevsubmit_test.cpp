// Submission: the buffer order, where commands written during a submission land,
// which result a submission reports, and the bytes of every command the device, the
// id sets and the performance graphs write.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics/device/grdevcallbacks.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/id/gridsets.h"
#include "graphics/perf/grperfgraph.h"
#include "graphics/support/gfxtest.h"
#include "support/fatal.h"

namespace {

using Codes = std::vector<std::vector<uint32_t>>;

// The tests fill the device's command buffers directly, submit them, and compare the blocks the
// recorder received; the recorder also supplies the back end's answers.
class GrDevSubmitTest : public GfxTest {
protected:
    // A validated device, nothing recorded yet.
    HGrDevice Quiet() {
        HGrDevice h = Device();
        GrDevValidate(h);
        Take();
        return h;
    }
    // Writes a 12-byte command: a header of size and code, then the buffer number asked for as
    // payload. The size is already filled in by the allocation. Since the payload names the
    // requested buffer, it still tells where a command was meant to go when it lands in another
    // one.
    static void Queue(uint32_t device, uint32_t buffer, uint32_t code) {
        auto* cmd = static_cast<DdiCmdHeader*>(GrDevAllocCommand(device, buffer, 12));
        cmd->code = code;
        memcpy(cmd + 1, &buffer, 4);
    }
};

TEST_F(GrDevSubmitTest, EmptyBuffersSendNothing) {
    HGrDevice h = Quiet();
    EXPECT_EQ(GrDevSubmit(h), 1u);
    // A failing back end makes no difference here: with no block to send there is no answer to
    // report, and the result stays 1.
    rec.result = DdiFailed;
    EXPECT_EQ(GrDevSubmit(h), 1u);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GrDevSubmitTest, BuffersGoOutInOrderEachAsOneBlock) {
    HGrDevice h = Quiet();
    const uint32_t id = Dev(h)->Id();
    // The buffers are filled out of order, 2, 1, 2, 0, but are sent as 0, 1, 2. Within buffer 2
    // the two commands keep the order in which they were written.
    Queue(id, 2, DdiCmdShowPerfHud);
    Queue(id, 1, DdiCmdShowPerfHud);
    Queue(id, 2, DdiCmdPrepareMaterial);
    Queue(id, 0, DdiCmdCopyToTexture);
    EXPECT_EQ(GrDevSubmit(h), 1u);
    std::vector<RecBlock> blocks = Take();
    EXPECT_EQ(RecCodeLists(blocks),
              (Codes{{DdiCmdCopyToTexture}, {DdiCmdShowPerfHud}, {DdiCmdShowPerfHud, DdiCmdPrepareMaterial}}));
    for (const RecBlock& b : blocks) {
        EXPECT_EQ(b.device, id);
        EXPECT_EQ(b.api, 3u);
    }
    // Each buffer was emptied.
    EXPECT_EQ(GrDevSubmit(h), 1u);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GrDevSubmitTest, CommandsWrittenDuringASubmissionGoToTheNextBuffer) {
    HGrDevice h = Quiet();
    const uint32_t id = Dev(h)->Id();
    // This runs inside GrDevSubmit, once for each block, and uses the first code to tell which
    // buffer is being sent. A buffer in transit cannot take new commands, so a request for it is
    // moved to another one.
    rec.onBlock = [id](const RecBlock& block) {
        const uint32_t first = RecCodes(block.bytes)[0];
        // While buffer 0 is sent a request for it goes to buffer 1, still in this pass;
        // while buffer 2 is sent a request for it waits in buffer 0.
        if (first == DdiCmdReleaseResource) Queue(id, 0, DdiCmdShowPerfHud);
        // Buffer 2 is the last of the pass, so a command moved to buffer 0 has missed its turn and
        // goes out with the next submission.
        if (first == DdiCmdClear) Queue(id, 2, DdiCmdCopyToTexture);
        // This block comes from buffer 1, so buffer 2 is not in transit yet. The request lands
        // there as asked, behind the clear, and is sent in the same pass.
        if (first == DdiCmdShowPerfHud) Queue(id, 2, DdiCmdPrepareMaterial);
    };
    Queue(id, 0, DdiCmdReleaseResource);
    Queue(id, 2, DdiCmdClear);
    EXPECT_EQ(GrDevSubmit(h), 1u);
    EXPECT_EQ(RecCodeLists(Take()), (Codes{{DdiCmdReleaseResource},
                                          {DdiCmdShowPerfHud},
                                          {DdiCmdClear, DdiCmdPrepareMaterial}}));
    rec.onBlock = nullptr;
    // The second submission finds just the command that was moved to buffer 0.
    EXPECT_EQ(GrDevSubmit(h), 1u);
    std::vector<RecBlock> blocks = Take();
    EXPECT_EQ(RecCodeLists(blocks), Codes{{DdiCmdCopyToTexture}});
    // The command keeps the buffer it asked for in its payload: 2.
    EXPECT_EQ(blocks[0].bytes, RecHex("0c000000 03000000 02000000"));
}

TEST_F(GrDevSubmitTest, AReleaseReachesTheBackEndBeforeTheIdIsReused) {
    HGrDevice h = Quiet();
    const uint32_t device = Dev(h)->Id();
    const char16_t* series[] = {u"s"};
    const uint32_t colours[] = {0};
    GrPerfGraph* old = GrPerfGraphCreateInternal(u"old", 1, series, colours, nullptr, 0, nullptr);
    const uint32_t id = old->Id();
    // Marking the id as resident tells the device that its back end holds something under this id,
    // so the release has to be passed on.
    DdiMarkResident(device, GrIdTypePerfGraph, id);
    old->Release();
    GrPerfGraph* reuse = GrPerfGraphCreateInternal(u"new", 1, series, colours, nullptr, 0, nullptr);
    // The new graph gets the freed id at once, so the order of the two commands matters: a release
    // arriving after the sample would hit the new graph.
    ASSERT_EQ(reuse->Id(), id);
    const float v = 2;
    GrPerfGraphAddSample(reuse, &v);
    GrDevSubmit(h);
    std::vector<RecBlock> blocks = Take();
    ASSERT_EQ(blocks.size(), 2u);
    // The release travels in an earlier block than the sample. Its payload is the type, 7, and the
    // id.
    EXPECT_EQ(blocks[0].bytes, RecHex("10000000 1c000000 07000000") + RecLe(id));
    // The sample command carries the address of the graph's values, not the values, so the graph
    // has to stay alive until the submission is done.
    EXPECT_EQ(blocks[1].bytes, RecHex("14000000 1e000000") + RecLe(id) + RecPtr(reuse->values.Data()));
    reuse->Release();
}

TEST_F(GrDevSubmitTest, TheLastBufferSentDecidesTheResult) {
    struct Case {
        const char* name;
        std::vector<uint32_t> buffers;  // filled buffers
        std::vector<uint32_t> answers;  // one per block
        uint32_t result;
    };
    // The answer to the last block sent decides alone; a failure before it is forgotten. Success,
    // a lost device and a driver error give 1, while a plain failure, no device and an unknown
    // code give 0. In the lost-device row two failures come first and the result is still 1.
    const Case cases[] = {
        {"0 fails, 2 succeeds", {0, 2}, {DdiFailed, DdiOk}, 1},
        {"0 succeeds, 2 fails", {0, 2}, {DdiOk, DdiFailed}, 0},
        {"1 fails alone", {1}, {DdiNoDevice}, 0},
        {"lost device", {0, 1, 2}, {DdiFailed, DdiFailed, DdiDeviceLost}, 1},
        {"driver error", {2}, {DdiDriverError}, 1},
        {"unknown code", {0, 1}, {DdiOk, DdiUnknownCode}, 0},
    };
    HGrDevice h = Quiet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t b : c.buffers) Queue(Dev(h)->Id(), b, DdiCmdShowPerfHud);
        // The recorder hands out one answer for each block, so every row lists as many answers as
        // it fills buffers.
        rec.results.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(GrDevSubmit(h), c.result);
        EXPECT_EQ(Take().size(), c.buffers.size());
        // Sent once, failed or not.
        EXPECT_EQ(GrDevSubmit(h), 1u);
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(GrDevSubmitTest, MisuseIsFatal) {
    HGrDevice h = Quiet();
    const uint32_t id = Dev(h)->Id();
    // Buffer 3 is past the last one, 2; id + 1 is no open device; and 10 bytes is not a multiple
    // of 4.
    EXPECT_FATAL(GrDevAllocCommand(id, 3, 8), "");
    EXPECT_FATAL(GrDevAllocCommand(id + 1, 2, 8), "");
    EXPECT_FATAL(GrDevAllocCommand(id, 2, 10), "");
    // The check sits in a callback, so this flag proves that the callback ran; without it the test
    // would pass even if no block were sent.
    bool nestedCaught = false;
    rec.onBlock = [&](const RecBlock&) {
        EXPECT_FATAL(GrDevSubmit(h), "");
        nestedCaught = true;
    };
    Queue(id, 2, DdiCmdClear);
    GrDevSubmit(h);
    EXPECT_TRUE(nestedCaught);
    rec.onBlock = nullptr;
    // The device is given an API number the submission does not accept; the other tests send their
    // blocks with 3.
    Dev(h)->api = 4;
    Queue(id, 2, DdiCmdClear);
    EXPECT_FATAL(GrDevSubmit(h), "");
    Dev(h)->api = 3;
    // The fatal stop leaves the submission half done. The API number, the submitting mark and the
    // unsent command are put right by hand, so that closing the device later works on a normal
    // state.
    Dev(h)->submittingBuffer = GrDevNotSubmitting;
    Dev(h)->commandBuffers[2].Truncate(0);
}

// One command as the back end receives it, from the first block that carries its code.
std::vector<uint8_t> Find(const std::vector<RecBlock>& blocks, uint32_t code) {
    // The search returns an empty vector when no command has the code, so a command that was not
    // sent shows up as a failed comparison.
    for (const RecBlock& b : blocks)
        for (const std::vector<uint8_t>& cmd : RecCommands(b.bytes)) {
            uint32_t c;
            // The bytes are copied out because a byte vector's contents need not be aligned for a
            // 32-bit read.
            memcpy(&c, &cmd[4], 4);
            if (c == code) return cmd;
        }
    return {};
}

// The expected bytes come from the function that does the writing, because ids and addresses are
// known just when the objects exist.
struct Golden {
    const char* name;
    uint32_t code;
    // Does the writing and answers the bytes expected, pointers filled in.
    std::function<std::vector<uint8_t>(HGrDevice)> run;
};

// Kept alive for the pointers the commands carry.
char16_t g_name[16];
uint32_t g_out[6];

TEST_F(GrDevSubmitTest, CommandBytes) {
    // The bytes are little-endian, size first, then code, then payload. The clear reads as 16
    // bytes, code 0, flags 3, and the colour 0x80112233 as 33 22 11 80.
    const Golden cases[] = {
        {"Clear", DdiCmdClear,
         [](HGrDevice h) {
             const uint32_t colour = 0x80112233;
             GrDevClear(h, 3, &colour);
             GrDevFlush(h);
             return RecHex("10000000 00000000 03000000 33221180");
         }},
        {"DestroyDevice", DdiCmdDestroyDevice,
         [](HGrDevice) {
             // A second device is made and closed for this command, so the device under test stays
             // usable.
             HandleClose(GrDeviceCreate(3, 0, nullptr));
             return RecHex("08000000 05000000");
         }},
        {"ClearCapFlags", DdiCmdClearCapFlags,
         [](HGrDevice h) {
             GrDevClearCapFlags(h, 0x400000);
             return RecHex("0c000000 06000000 00004000");
         }},
        {"CreateDevice", DdiCmdCreateDevice,
         [](HGrDevice) {
             // The creation command of the device under test was already dropped, so the one found
             // belongs to this second device. Its payload is the argument 1 and the address of the
             // callback table.
             HandleClose(GrDeviceCreate(3, 1, nullptr));
             return RecHex("14000000 0c000000 01000000") + RecPtr(GrDevCallbacks());
         }},
        {"ResetDevice", DdiCmdResetDevice,
         [](HGrDevice h) {
             GrDevRestore(h);
             return RecHex("08000000 0d000000");
         }},
        {"Present", DdiCmdPresent,
         [](HGrDevice h) {
             GrDevPresent(h);
             return RecHex("0c000000 0f000000 00000000");
         }},
        {"ApplySettings", DdiCmdApplySettings,
         [](HGrDevice h) {
             // Two changed settings end up in a single command whose mask is 0x21, bits 0 and 5.
             // The mask is therefore not simply 1 << setting for settings 0 and 4.
             GrDevSetModeValue(h, 0, 0, 32);  // the device's bank is 0
             GrDevSetModeValue(h, 0, 4, 1);
             GrDevValidate(h);
             return RecHex("0c000000 11000000 21000000");
         }},
        {"EnumAdapter", DdiCmdEnumAdapter,
         [](HGrDevice) {
             // The first argument does not appear in the command; the payload starts with the
             // second, 1, and the name's capacity, 16. Three 8-byte pointers follow, which makes
             // 16 + 24 = 40 bytes.
             GrDevEnumAdapter(2, 1, 16, g_name, &g_out[0], &g_out[1]);
             return RecHex("28000000 1a000000 01000000 10000000") + RecPtr(g_name) + RecPtr(&g_out[0]) +
                    RecPtr(&g_out[1]);
         }},
        {"EnumAdapter without outputs", DdiCmdEnumAdapter,
         [](HGrDevice) {
             // Without outputs the capacity of 16 is written as 0, so the back end is not told of
             // room that does not exist.
             GrDevEnumAdapter(3, 0, 16, nullptr, nullptr, nullptr);
             return RecHex("28000000 1a000000 00000000 00000000") + RecPtr(nullptr) + RecPtr(nullptr) +
                    RecPtr(nullptr);
         }},
        {"EnumDisplayMode", DdiCmdEnumDisplayMode,
         [](HGrDevice) {
             // As with the adapter, the first argument stays out of the command. Four pointers
             // after 16 bytes make 48, or 0x30.
             GrDevEnumDisplayMode(2, 0, 2, &g_out[2], &g_out[3], &g_out[4], &g_out[5]);
             return RecHex("30000000 1b000000 00000000 02000000") + RecPtr(&g_out[2]) + RecPtr(&g_out[3]) +
                    RecPtr(&g_out[4]) + RecPtr(&g_out[5]);
         }},
        {"ReleaseResource", DdiCmdReleaseResource,
         [](HGrDevice h) {
             const char16_t* series[] = {u"s"};
             const uint32_t colours[] = {0};
             GrPerfGraph* graph = GrPerfGraphCreateInternal(u"g", 1, series, colours, nullptr, 0, nullptr);
             // The id is read before the release, after which the graph must not be touched.
             const uint32_t id = graph->Id();
             DdiMarkResident(GrDevFind(h)->Id(), GrIdTypePerfGraph, id);
             graph->Release();
             GrDevSubmit(h);
             return RecHex("10000000 1c000000 07000000") + RecLe(id);
         }},
        {"PerfGraph", DdiCmdPerfGraph,
         [](HGrDevice h) {
             // The device's own frame-time graph has two series, so a sample needs two values.
             GrPerfGraph* graph = GrDevFind(h)->frameTimeGraph;
             const float values[2] = {1, 2};
             GrPerfGraphAddSample(graph, values);
             GrDevSubmit(h);
             return RecHex("14000000 1e000000") + RecLe(graph->Id()) + RecPtr(graph->values.Data());
         }},
        {"PreloadTextures", DdiCmdPreloadTextures,
         [](HGrDevice h) {
             // The ids are sent as bits in 32-bit words: id 1 sets 0x2 in the first word, and id
             // 36 = 32 + 4 sets 0x10 in the second.
             const uint32_t ids[] = {1, 36};
             GrIdWant(GrDevFind(h)->Id(), 2, ids, 3, 0);
             GrDevSubmit(h);
             return RecHex("14000000 21000000 02000000 02000000 10000000");
         }},
        {"TextureDirtyRect", DdiCmdTextureDirtyRect,
         [](HGrDevice h) {
             // The id is marked resident directly, so no texture object is needed. It is given
             // back at the end, so the following cases do not inherit it.
             DdiMarkResident(GrDevFind(h)->Id(), GrIdTypeTexture, 9);
             const int32_t rect[4] = {0, 16, 32, 48};
             GrIdTextureDirtyRect(9, rect);
             GrDevSubmit(h);
             GrIdRelease(GrIdTypeTexture, 9);
             return RecHex("1c000000 22000000 09000000 00000000 10000000 20000000 30000000");
         }},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh device that is validated and drained, so settings or commands
        // from one case cannot reach the next.
        HGrDevice h = Device();
        GrDevSetMode(h, 0);
        GrDevValidate(h);
        Take();
        // The case runs in its own statement because the order in which a call's arguments are
        // evaluated is not fixed, and the commands must be written before Take collects them.
        const std::vector<uint8_t> expected = c.run(h);
        EXPECT_EQ(Find(Take(), c.code), expected);
        HandleClose(h);
        // The device was closed here, so the fixture must forget its handle before tear-down.
        devices.clear();
    }
}

}  // namespace
