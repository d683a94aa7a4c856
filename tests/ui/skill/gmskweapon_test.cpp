// The weapon requirement against the item client's own records: an active weapon in
// slot 0 of the owner's equipment meets the requirement whose bit its type gives.
#include <gtest/gtest.h>

#include "game/item/ittest.h"
#include "ui/skill/gmskops.h"
#include "ui/skill/gmskrules.h"

namespace {

constexpr uint32_t kSkwOwner = 5;
constexpr AgentId kSkwAgent = 60;

const GmSkGameOps* SkwOps() {
    static GmSkGameOps ops = GmSkGame();
    ops.itemOwnerItems = [](AgentId agent) { return agent == kSkwAgent ? kSkwOwner : 0u; };
    return &ops;
}

class GmSkWeapon : public ittest::ItemTest {
protected:
    void SetUp() override {
        ittest::ItemTest::SetUp();
        GmSkSetGameOps(nullptr);
        GmSkSetGameOps(SkwOps());
    }
    void TearDown() override {
        GmSkSetGameOps(nullptr);
        ittest::ItemTest::TearDown();
    }
};

TEST_F(GmSkWeapon, AnActiveWeaponMeetsItsRequirement) {
    SkillRow sword{}, bow{};
    sword.id = bow.id = 1, sword.type = bow.type = 14, sword.attribute = bow.attribute = 51;
    sword.barCategory = bow.barCategory = 48;
    sword.value10 = 0x80, bow.value10 = 0x1;
    // Nothing equipped: both warn.
    EXPECT_EQ(GmSkEvaluateStatusOf(&sword, kSkwAgent, GmSkStyleLive).warning, 1u);
    Inventory(kSkwOwner);
    NewBag(kSkwOwner, 2, 0, 50, 9);
    NewItem(1, 27);  // type 27 gives bit 0x80
    Place(kSkwOwner, 1, 50, 0);
    SkillIconStatus s = GmSkEvaluateStatusOf(&sword, kSkwAgent, GmSkStyleLive);
    EXPECT_EQ(s.requirement, 9u);  // met: no badge
    EXPECT_EQ(s.warning, 0u);
    s = GmSkEvaluateStatusOf(&bow, kSkwAgent, GmSkStyleLive);
    EXPECT_EQ(s.requirement, 0u);
    EXPECT_EQ(s.warning, 1u);
    // Another agent has no container through the table: no active item.
    EXPECT_EQ(GmSkEvaluateStatusOf(&sword, kSkwAgent + 1, GmSkStyleLive).warning, 1u);
}

}  // namespace
