// The status window's skill bar follows the character's bar as the local server sends
// it: nothing before the bar arrives, then one icon per slot with its skill and the
// keys 1 to 8 on the labels, and a changed slot shown again.
#include "ui/ctl/uictlstatusskills.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "game/chskill/chskill.h"
#include "game/chstate/chstatetest.h"
#include "game/chstate/chtopics.h"
#include "peer/gamerole.h"
#include "ui/ctl/iconsart.h"
#include "ui/skill/gmskcache.h"
#include "ui/skill/gmskimage.h"
#include "ui/skill/gmskoverlay.h"

namespace {

constexpr AgentId kSsbAgent = 1000;

uint32_t SsbPanelProc(const FrameMsg*, void*, void*) { return 0; }

class UiStatusSkills : public chstatetest::ChStateTest {
protected:
    void SetUp() override {
        chstatetest::ChStateTest::SetUp();
        iconsart::Install();
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        panel_ = FrameCreate(0, 0, 1, &SsbPanelProc, nullptr, nullptr);
        FrameSetRect(panel_, 100, 500, 240, 96);
        chstatetest::SetControlled(kSsbAgent);
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        EXPECT_EQ(GmSkImageCache(), nullptr);
        iconsart::Remove();
        chstatetest::ChStateTest::TearDown();
    }
    // The bar as the local server's game role sends it.
    static void ServerSendsBar(const std::vector<uint32_t>& skills) {
        GameRoleConfig config;
        config.agentId = kSsbAgent;
        config.barSkills = skills;
        for (const PeerBytes& record : GameRoleSkillBarRecords(config))
            EXPECT_EQ(ChCliSkillOnMessage(ChCliSkills(), record.data()), 1u);
    }
    std::vector<uint32_t> Shown() const {
        std::vector<uint32_t> skills;
        const FrameId strip = FrameGetChild(panel_, UiStatusSkillsId);
        for (uint32_t slot = 0; strip && slot < UiStatusSkillsSlots; ++slot) {
            GmSkImageState s{};
            EXPECT_TRUE(GmSkImageInspect(FrameGetChild(strip, slot + 1), &s));
            skills.push_back(s.skill);
        }
        return skills;
    }
    FrameId panel_ = 0;
};

TEST_F(UiStatusSkills, FollowsTheBarTheServerSends) {
    UiCtlStatusSkillsFollow(panel_);
    EXPECT_EQ(FrameGetChild(panel_, UiStatusSkillsId), 0u);  // no bar yet
    ServerSendsBar({11, 12, 13});
    UiCtlStatusSkillsFollow(panel_);
    EXPECT_EQ(Shown(), (std::vector<uint32_t>{11, 12, 13, 0, 0, 0, 0, 0}));
    // Every slot is labelled with its key, 1 to 8.
    const FrameId strip = FrameGetChild(panel_, UiStatusSkillsId);
    for (uint32_t slot = 0; slot < UiStatusSkillsSlots; ++slot) {
        const FrameId label = FrameGetChild(FrameGetChild(strip, slot + 1), GmSkChildHotKey);
        ASSERT_NE(label, 0u) << slot;
        GmSkOverlayState s{};
        ASSERT_TRUE(GmSkOverlayInspect(label, &s));
        EXPECT_EQ(s.key, 49 + slot) << slot;
    }
    ServerSendsBar({11, 20, 13, 14});
    UiCtlStatusSkillsFollow(panel_);
    EXPECT_EQ(Shown(), (std::vector<uint32_t>{11, 20, 13, 14, 0, 0, 0, 0}));
}

}  // namespace
