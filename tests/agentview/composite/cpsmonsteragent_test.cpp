// Monsters made whole from the character client's agents: their NPC records, model
// files and size words arrive as game messages, and the composite takes its model,
// skin, hue shift, scale, combined parts and model variable from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "agentview/composite/cpsmonster.h"
#include "agentview/composite/cpstest.h"
#include "agentview/composite/cpstexture.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/mission/mscli.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "support/loglines.h"

namespace {

using namespace cpstest;

constexpr uint32_t kCpmaSkinColour = 0xFF806040;

class CompositeMonsterAgentTest : public CpsTest {
protected:
    void SetUp() override {
        CpsTest::SetUp();
        GcGameTablesRegister();
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        ChCliGetContext();
        feed_ = std::make_unique<CatFeed>();
        ChCliSetConnection(feed_->Conn());
        static const uint32_t skin = [] {
            const uint32_t id = mdltest::FreshId();
            mdltest::FreshId();
            WriteTexture(id, 64, 64, kCpmaSkinColour, true);
            return id;
        }();
        skin_ = skin;
    }
    void TearDown() override {
        for (auto& [composite, model] : made_) {
            HandleClose(model);
            HandleClose(composite);
        }
        made_.clear();
        CpsTest::TearDown();
        ChCliSetConnection(nullptr);
        feed_.reset();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
        CatGameRoutesReset();
        GcGameTablesRelease();
    }
    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    // NPC record n: model file, skin file, size word and flags, as the server sends it.
    void Npc(uint32_t n, uint32_t model, uint32_t skin, uint32_t sizeWord, uint32_t flags) {
        Send(CatWire(86).U32(n).U32(model).U32(skin).U32(sizeWord).U32(0).U32(flags).U8(0).U8(0).Str(u"Wolf"));
    }
    // A standing character agent whose appearance is NPC record n.
    void Agent(AgentId id, uint32_t n) {
        Send(CatWire(171).U32(id).U32(1).U32(ChCliNpcKeyBase + n));
        AgCreateData d{};
        d.id = id;
        d.creationValue = ChCliNpcKeyBase + n;
        d.kind = 1;
        d.position = {float(id) * 10.0f, 0, 0, 0};
        d.facingX = 1.0f;
        d.speed = 100.0f;
        d.speedFraction = 1.0f;
        d.radius = 10.0f;
        d.innerRadius = 5.0f;
        ASSERT_TRUE(AgAdd(d));
        AgFlushNotifications();
    }
    HModel Monster(AgentId id, uint32_t n, float* scale = nullptr) {
        const Vec3 at{0, 0, 0};
        HModel model = nullptr;
        float s = 0;
        HComposite c = CpsCreateMonster(id, ChCliNpcKeyBase + n, &at, &model, &s);
        made_.push_back({c, model});
        if (scale) *scale = s;
        return model;
    }
    // The model's instance skin (blit id 0), closed again: its pixels stay with the model.
    static GrTextureState Skin(HModel model) {
        HGrTexture t = nullptr;
        ModelGetTexture(model, 0, &t, nullptr);
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        Pump();
        const GrTextureState s = GrTextureInspect(t);
        HandleClose(t);
        return s;
    }
    static uint32_t SkinPixel(HModel model) {
        HGrTexture t = nullptr;
        ModelGetTexture(model, 0, &t, nullptr);
        if (!t) return 0;
        const uint32_t c = ArgbAt(t, 3, 3);
        HandleClose(t);
        return c;
    }

    std::unique_ptr<CatFeed> feed_;
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
    uint32_t skin_ = 0;
    std::vector<std::pair<HComposite, HModel>> made_;
};

TEST_F(CompositeMonsterAgentTest, TwoMonstersOfOneKeyShareTheirHueShiftedSkin) {
    Npc(0, SkeletonFile(), skin_, 0x5A0000F6, 0);
    Agent(20, 0);
    Agent(21, 0);
    float scale = 0;
    HModel a = Monster(20, 0, &scale);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(scale, 0.9f);
    EXPECT_FLOAT_EQ(ModelGetScale(a), 0.9f);
    EXPECT_EQ(CpsSkinCacheCount(), 1u);

    // The skin is the file's colour turned by -10 hue steps, as the engine adjusts it.
    HGrTexture reference = CpsTextureCacheGet(skin_, 0, nullptr);
    HGrTexture turned = GrTextureDuplicate(reference);
    GrTextureAdjustColor(turned, 0, 1.0f, -10 * 0.0628f, 1.0f, 1.0f);
    const uint32_t want = ArgbAt(turned, 3, 3);
    HandleClose(turned);
    HandleClose(reference);
    EXPECT_FALSE(Near(want, kCpmaSkinColour)) << std::hex << want;
    EXPECT_TRUE(Near(SkinPixel(a), want)) << std::hex << SkinPixel(a) << " " << want;

    // The second monster takes the same texture, already shifted: no second turn.
    HModel b = Monster(21, 0, &scale);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CpsSkinCacheCount(), 1u);
    const GrTextureState sa = Skin(a), sb = Skin(b);
    ASSERT_NE(sa.pixels, nullptr);
    EXPECT_EQ(sa.pixels, sb.pixels);
    EXPECT_TRUE(Near(SkinPixel(b), want));
}

TEST_F(CompositeMonsterAgentTest, AFullSizeWordKeepsTheSkinAndTheScale) {
    Npc(1, SkeletonFile(), skin_, 0x64000000, 0);
    Agent(30, 1);
    float scale = 0;
    HModel m = Monster(30, 1, &scale);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(ModelGetScale(m), 1.0f);
    EXPECT_TRUE(Near(SkinPixel(m), kCpmaSkinColour)) << std::hex << SkinPixel(m);
    // The agent's own size from the server wins over its record's.
    Npc(2, SkeletonFile(), 0, 0x64000000, 0);
    Agent(31, 2);
    Send(CatWire(155).U32(31).U32(0xC8000000));
    ASSERT_EQ(ChCliGetAgentScaleWord(31), 0xC8000000u);
    HModel big = Monster(31, 2, &scale);
    EXPECT_EQ(scale, 2.0f);
    EXPECT_EQ(ModelGetScale(big), 2.0f);
    // No skin file and no hue: nothing is cached.
    EXPECT_EQ(CpsSkinCacheCount(), 1u);
}

TEST_F(CompositeMonsterAgentTest, PartFilesCombineAndFlag0x8000SetsTheModelVariable) {
    // Flag 4: the record's model files are combined onto the skeleton; 0x8000 sets the
    // model's variable, and in an instance of type 0 marks the model (its flag 4).
    ASSERT_NE(MsCliGetInstanceType(), 0u);
    Send(CatWire(408).U32(5).U16(10).U8(0).U32(3).U8(2).U8(0));
    ASSERT_EQ(MsCliGetInstanceType(), 0u);
    Npc(3, SkeletonFile(), 0, 0x64000000, 0x8004);
    Send(CatWire(87).U32(3).U16(2).U32(PartFile(0)).U32(PartFile(1)));
    Agent(40, 3);
    HModel m = Monster(40, 3);
    ASSERT_NE(m, nullptr);
    const CModelInstance* inst = ModelFromHandle(m);
    EXPECT_TRUE(inst->flags & 4);
    const auto var = std::find_if(inst->soundVars.begin(), inst->soundVars.end(),
                                  [](const auto& v) { return v.first == CpsMonsterVariable; });
    ASSERT_NE(var, inst->soundVars.end());
    EXPECT_EQ(var->second, 1u);
    // The combined model holds the parts' geometry; the bare skeleton holds none.
    Npc(4, SkeletonFile(), 0, 0x64000000, 0);
    Agent(41, 4);
    HModel bare = Monster(41, 4);
    EXPECT_GT(ModelFromHandle(m)->geom->geosets.size(), ModelFromHandle(bare)->geom->geosets.size());
    EXPECT_TRUE(ModelFromHandle(bare)->soundVars.empty());
    EXPECT_FALSE(ModelFromHandle(bare)->flags & 4);
}

// Records from the server may name model or skin files the archive does not hold, or
// ids that name no file at all: the monster still gets a model (an empty one for no
// file), the bad ids are logged, and no id reaches the file layer's range check.
TEST_F(CompositeMonsterAgentTest, FilesTheArchiveLacksStillGiveAModel) {
    LogLines log(2);
    const uint32_t absent = mdltest::FreshId();
    Npc(5, absent, absent + 2, 0x5A000000, 0);
    Npc(6, 0, 0xFFFFFFFF, 0x64000000, 4);
    Send(CatWire(87).U32(6).U16(3).U32(0).U32(PartFile(0)).U32(0xFFFFFFF0));
    Agent(50, 5);
    Agent(51, 6);
    float scale = 0;
    EXPECT_NE(Monster(50, 5, &scale), nullptr);
    EXPECT_FLOAT_EQ(scale, 0.9f);
    EXPECT_NE(Monster(51, 6), nullptr);
    // An agent the character client does not know: its record and size read as none.
    EXPECT_NE(Monster(52, 7, &scale), nullptr);
    EXPECT_EQ(scale, 1.0f);
    const std::vector<std::string> lines = log.Take();
    const auto count = [&](const std::string& needle) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    };
    EXPECT_EQ(count("names no archive file"), 3);  // record 6's model and skin, agent 52's model
    EXPECT_EQ(count("CpsAgentPartFiles: agent 51 names part file id"), 2);
}

}  // namespace
