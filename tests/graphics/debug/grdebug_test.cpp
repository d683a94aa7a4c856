// Debug modes: the overlay switch in buffer 1, the objects of modes 2 to 5 with their
// solid-colour materials, entry selection by the draw words, and the colour clear.
#include "graphics/debug/grdebug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/material/grmattex.h"
#include "graphics/support/gfxtest.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"
#include "support/fatal.h"

namespace {

using Codes = std::vector<std::vector<uint32_t>>;
using Bytes = std::vector<uint8_t>;

// Each test starts with a live, validated device and an empty record, and ends with the debug mode
// back at 0 while that device still exists.
class GrDebugTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device = Device();
        GrDevValidate(device);
        // Drops the blocks of creation and of the first settings pass, so that the first Hud call
        // of a test sees only what the test itself sent.
        Take();
    }
    void TearDown() override {
        GrDevSetDebugMode(device, 0);
        // Switching the mode queues a command, so it is submitted here and then dropped from the
        // record.
        GrDevSubmit(device);
        Take();
        GfxTest::TearDown();
    }
    // The ShowPerfHud words sent since the last call.
    std::vector<uint32_t> Hud() {
        // Queued commands reach the recorder only on submit, and Take empties the record, so a
        // second call in a row does not see the same words again.
        GrDevSubmit(device);
        std::vector<uint32_t> out;
        for (const RecBlock& b : Take())
            for (const Bytes& c : RecCommands(b.bytes)) {
                // A command starts with its length in bytes, then its code, then its arguments, so
                // the overlay switch is the third word.
                uint32_t w[3];
                std::memcpy(w, c.data(), 12);
                if (w[1] == DdiCmdShowPerfHud) out.push_back(w[2]);
            }
        return out;
    }
    // Reads the device's field anew on each call, so a test sees the object of the mode it has
    // just set and not one kept from before.
    const CGrDebug* Object() { return static_cast<const CGrDebug*>(Dev(device)->debugObject); }
    HGrDevice device = nullptr;
};

TEST_F(GrDebugTest, OverlaySwitchAndObjectsPerMode) {
    GrDevSetDebugMode(device, 1);
    EXPECT_EQ(Object(), nullptr);
    EXPECT_EQ(Hud(), std::vector<uint32_t>{1});
    EXPECT_EQ(GrDevGetDebugMode(device), 1u);
    GrDevSetDebugMode(device, 0);
    EXPECT_EQ(Hud(), std::vector<uint32_t>{0});
    // Indexed by mode. The first two values only fill the places of modes 0 and 1, which the loop
    // skips.
    const uint32_t entries[] = {0, 0, 2, 2, 2, 6};
    for (uint32_t mode = 2; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        GrDevSetDebugMode(device, mode);
        // The switch word is sent even though the overlay is off already: each of modes 2 to 5
        // sends a single 0.
        EXPECT_EQ(Hud(), std::vector<uint32_t>{0});
        ASSERT_NE(Object(), nullptr);
        EXPECT_EQ(Object()->entryCount, entries[mode]);
        for (uint32_t e = 0; e < entries[mode]; ++e) {
            EXPECT_NE(Object()->entries[e].material, nullptr);
            // 384 is 256 + 128. Each entry carries bit 256 and the odd ones bit 128 as well, so
            // entry 3 gives 384 and entry 4 gives 256.
            EXPECT_EQ(Object()->entries[e].words[3] & 384, e % 2 ? 384u : 256u);
        }
    }
    EXPECT_FATAL(GrDevSetDebugMode(device, 6), "Unknown debug mode");
}

// Each entry's textures are solid in its mode's colours, one per stage (mode 5: one
// texture an entry), every colour present. The solid blocks keep 565 end points, so
// channels may differ by a step; the colours of a mode lie far further apart.
TEST_F(GrDebugTest, EntriesCarryTheirModesColours) {
    using Colours = std::vector<uint32_t>;
    // The outer list has one item per entry of the mode's object, the inner one the colours its
    // textures may and must show.
    const struct {
        uint32_t mode;
        std::vector<Colours> entries;
    } cases[] = {
        {2, {{0xFF202020}, {0xFF202020}}},
        {3, {{0xFF202020, 0xFF202020}, {0xFF202020, 0xFF202020}}},
        // Both stages take op 0, and a material starts at its last op-0 stage: the
        // first stage's 0xFFE0E0FF is made and dropped.
        {4, {{0xFF303040}, {0xFF303040}}},
        {5, {{0xFFE0E0E0}, {0xFF00A0FF}, {0xFFFF0000}, {0xFFFF0000}, {0xFFE000E0}, {0xFFE000E0}}},
    };
    // Alpha has to match exactly, the three colour channels within 8. Against 0x20 a channel of
    // 0x28 still passes and 0x29 fails.
    const auto near = [](uint32_t got, uint32_t want) {
        if ((got >> 24) != (want >> 24)) return false;
        for (uint32_t shift = 0; shift < 24; shift += 8)
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8) return false;
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        GrDevSetDebugMode(device, c.mode);
        ASSERT_NE(Object(), nullptr);
        ASSERT_EQ(Object()->entryCount, c.entries.size());
        for (uint32_t e = 0; e < c.entries.size(); ++e) {
            uint32_t count = 0;
            const uint32_t* ids = nullptr;
            GrMaterialDdiGetTextures(Object()->entries[e].words[2], &count, &ids);
            // Equal textures share one place in the list.
            ASSERT_GE(count, 1u);
            // Only an upper bound, because mode 3 lists the same colour twice and its entries may
            // hold one texture or two.
            ASSERT_LE(count, c.entries[e].size()) << "entry " << e;
            std::vector<bool> seen(c.entries[e].size());
            for (uint32_t t = 0; t < count; ++t) {
                // Zero texels have alpha 0 and each wanted colour has alpha 0xFF, so a copy that
                // wrote nothing matches no colour.
                uint32_t texels[16] = {};
                DdiTextureBlt(ids[t], texels, ImgFormatArgb8888, 16, 0);
                bool matched = false;
                for (size_t k = 0; k < seen.size(); ++k) {
                    bool all = true;
                    for (uint32_t texel : texels) all = all && near(texel, c.entries[e][k]);
                    // The search goes on after a match: in mode 3 a single texture of 0xFF202020
                    // has to mark both seen[0] and seen[1].
                    if (all) seen[k] = matched = true;
                }
                EXPECT_TRUE(matched) << "entry " << e << " texture " << t << std::hex << ": " << texels[0];
            }
            // The loop above finds textures of a wrong colour; this one finds colours that no
            // texture showed.
            for (size_t k = 0; k < seen.size(); ++k)
                EXPECT_TRUE(seen[k]) << "entry " << e << std::hex << " lacks " << c.entries[e][k];
        }
    }
}

TEST_F(GrDebugTest, ModesTwoAndThreeClearColourToo) {
    const uint32_t clears[] = {0, 0, 1, 1, 0, 0};
    for (uint32_t mode = 2; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        GrDevSetDebugMode(device, mode);
        // Called for its side effect: it submits the pending overlay word and empties the record,
        // so block 0 below is the one with the clear.
        Hud();
        GrDevClear(device, 2, nullptr);
        GrDevSubmit(device);
        const Bytes clear = RecCommands(Take().at(0).bytes).back();
        // The words are length 16, code 0, the clear flags and the colour. The call asks for flag
        // 2; modes 2 and 3 add flag 1 and colour 0x80.
        const Bytes want = clears[mode] ? RecHex("10000000 00000000 03000000 80000000")
                                        : RecHex("10000000 00000000 02000000 00000000");
        EXPECT_EQ(clear, want);
        // Ends the frame and discards what it sent, so the next mode starts from an empty record.
        GrDevPresent(device);
        Take();
    }
}

TEST_F(GrDebugTest, ModeFiveSelectsByFlagsAndSecondWord) {
    GrDevSetDebugMode(device, 5);
    struct Case {
        // The entry is even without flag 0x80 and odd with it. Bit 26 of the second word leads to
        // entries 2 and 3, flags 0x20000 and 0x40000 to 5 and 4 in these cases.
        uint32_t second, flags, entry;
    } cases[] = {{0, 0x80 | 0x20000, 5}, {0, 0x40000, 4}, {1u << 26, 0, 2}, {1u << 26, 0x80, 3}, {0, 0x80, 1},
                 {0, 0, 0}};
    for (const Case& c : cases) {
        // 7 and 9 are filler that Select has to overwrite: all four words are compared with those
        // of the chosen entry.
        uint32_t w[4] = {7, c.second, 9, c.flags};
        Object()->Select(&w[0], &w[1], &w[2], &w[3]);
        const uint32_t* want = Object()->entries[c.entry].words;
        EXPECT_EQ(std::vector<uint32_t>(w, w + 4), std::vector<uint32_t>(want, want + 4)) << c.entry;
    }
    // Mode 2 has just two entries, so the bits that lead past entry 1 in mode 5 must not count
    // here; flag 0x80 alone decides.
    GrDevSetDebugMode(device, 2);
    uint32_t w[4] = {0, 1u << 26, 0, 0x80 | 0x20000};
    Object()->Select(&w[0], &w[1], &w[2], &w[3]);
    EXPECT_EQ(w[0], Object()->entries[1].words[0]);
}

}  // namespace
