// Effect models and impact sounds the archive lacks on a first start: the views ask the
// local server's file server for them and use them once they have arrived, so nothing
// is built from a missing file (no model or sound failure is logged).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/char/avcharfeedback.h"
#include "agentview/ghost/avghost.h"
#include "agentview/sounds/avsounds.h"
#include "base/file/fileid.h"
#include "client/bloat/dnbloat.h"
#include "client/download/dnapi.h"
#include "model/bloat/mdlbloat.h"
#include "support/loglines.h"
#include "ui/pregame/localrun.h"

namespace {

std::vector<std::u16string> g_afrPlayed;
std::vector<CharPendingResult> g_afrBuilt;

HSoundRef AfrCreate(const char16_t* name, uint32_t, const float*, float) {
    g_afrPlayed.push_back(name);
    return nullptr;
}
const AvSoundOps kAfrSounds{&AfrCreate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class ViewFilesFetch : public LocalRunTest {
protected:
    void SetUp() override {
        LocalRunTest::SetUp();
        g_afrPlayed.clear();
        g_afrBuilt.clear();
        game_.Run([&] {
            // Models are stored expanded as they arrive, as the program has it.
            DnBloatRegister(DnBloatModel, MdlBloatExpander);
            DnEnable(true);
            ASSERT_NE(DnStartup(FileArchiveFs(archive_), false), 0u);
            AvSetSoundOps(&kAfrSounds);
            CharPendingSetObserver([](const CharPendingResult& r) { g_afrBuilt.push_back(r); });
        });
        downloads_ = true;
    }
    void TearDown() override {
        game_.Run([] {
            CharPendingDropAll();
            CharPendingSetObserver(nullptr);
            AvGhostShutdown();
            AvSoundShutdown();
            AvSetSoundOps(nullptr);
            DnBloatRegister(DnBloatModel, nullptr);
        });
        LocalRunTest::TearDown();
    }
    // Frames until the waits are over (false after 15 s).
    bool PollUntilDone() {
        return game_.PollUntil([&] {
            uint32_t left = 0;
            game_.Run([&] {
                AvSoundPollFiles();
                AvCharPollPendingGhosts();
                left = AvSoundWaitingCount() + CharPendingCount();
            });
            return left == 0;
        }, 15000);
    }
    static std::u16string Name(uint32_t fileId) {
        char16_t name[3] = {};
        FileIdToName(fileId, name);
        return name;
    }
};

TEST_F(ViewFilesFetch, AnImpactSoundMissingFromTheArchivePlaysOnceItsFileHasCome) {
    LogLines faults(2);
    uint32_t file = 0;  // a struck body's, for the fourth damage bit
    for (uint32_t k = 0; k < AvImpactRowCount; ++k)
        if (AvImpactRows()[k].category == 3 && AvImpactRows()[k].bit == 8) file = AvImpactRows()[k].file;
    ASSERT_NE(file, 0u);
    ASSERT_TRUE(Stored(file).empty());
    uint32_t waiting = 0;
    game_.Run([&] {
        AvPlaySoundAt(file, {10, 20, 0}, false);
        waiting = AvSoundWaitingCount();
    });
    EXPECT_EQ(waiting, 1u);
    EXPECT_TRUE(g_afrPlayed.empty());  // not before its file is there
    ASSERT_TRUE(PollUntilDone());
    EXPECT_EQ(g_afrPlayed, std::vector<std::u16string>{Name(file)});
    EXPECT_FALSE(Stored(file).empty());
    // Now the archive holds it: the next one plays at once.
    game_.Run([&] {
        AvPlaySoundAt(file, {10, 20, 0}, false);
        waiting = AvSoundWaitingCount();
    });
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(g_afrPlayed.size(), 2u);
    EXPECT_EQ(faults.Take(), std::vector<std::string>{});
}

TEST_F(ViewFilesFetch, AnEffectModelMissingFromTheArchiveBecomesAGhostOnceItsFileHasCome) {
    LogLines faults(2);
    const uint32_t file = CharBarChangeModel(0, 1.0f);  // the energy bar's change
    ASSERT_TRUE(Stored(file).empty());
    CharPendingGhost ghost;
    ghost.fileId = file;
    ghost.time = 1.0f;
    ghost.placement = CharPlaceFixed;
    ghost.position = {5, 6, 0};
    uint32_t waiting = 0;
    game_.Run([&] {
        CharPendingSubmit(ghost);
        waiting = CharPendingCount();
    });
    EXPECT_EQ(waiting, 1u);
    EXPECT_TRUE(g_afrBuilt.empty());
    ASSERT_TRUE(PollUntilDone());
    ASSERT_EQ(g_afrBuilt.size(), 1u);
    EXPECT_EQ(g_afrBuilt[0].fileId, file);
    EXPECT_TRUE(g_afrBuilt[0].ghost);
    EXPECT_FALSE(Stored(file).empty());
    EXPECT_EQ(faults.Take(), std::vector<std::string>{});
}

}  // namespace
