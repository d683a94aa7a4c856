// Gadget and item views: items a gadget produces wait for its activation event and
// appear with the spawn effect, dropped items appear at once with their sound and
// glow, reserved items, cinematic drawing, pickups, launches and projectiles. The
// item and gadget information comes from server messages on a fed game channel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/gadget/avgadget.h"
#include "agentview/item/avitem.h"
#include "agentview/projectile/avprojectile.h"
#include "agentview/select/avselect.h"
#include "agentview/sounds/avsounds.h"
#include "base/file/fileid.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "client/download/dnapi.h"
#include "game/gadget/gdcli.h"
#include "game/item/item.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "model/preload/mdlpreload.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

std::vector<uint32_t> g_wldSounds;
HSoundRef WldSoundCreate(const char16_t* name, uint32_t, const float[3], float) {
    g_wldSounds.push_back(FileNameToId(name));
    return nullptr;  // one-shots give no handle
}
const AvSoundOps kWldSounds{&WldSoundCreate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

std::vector<std::pair<AgentId, uint32_t>> g_wldReached;
void WldReached(AgentId gadget, uint32_t key) { g_wldReached.push_back({gadget, key}); }
const AvGadgetCharOps kWldChars{nullptr, nullptr, &WldReached};

constexpr uint32_t kWldEventKey = 1;

// A model whose first sequence carries event key 1 at `event` seconds (sequences
// are sorted by id in a model file: the idle one follows only a smaller id).
MdlDescModel WldSequenceDesc(uint32_t id, float seconds, float event, std::vector<uint32_t> links = {}) {
    std::vector<std::pair<uint32_t, float>> sequences{{id, seconds}};
    if (id < AvGadgetIdleSequence) sequences.push_back({AvGadgetIdleSequence, 1.0f});
    MdlDescModel d = ModelDesc(20, 40, sequences, links);
    if (event >= 0.0f) {
        d.animation.events = {{int32_t(event * 100000), uint8_t(kWldEventKey)}};
        d.animation.sequences[0].firstEvent = 0;
        d.animation.sequences[0].endEvent = 1;
    }
    if (!links.empty()) d.animation.bones[0].flags = uint32_t(links.size()) << 8;
    return d;
}

struct WldContent {
    uint32_t activateModel, launchModel, bareModel, silentLaunchModel, itemModel;
};

// Written once for the run: the effect models at their fixed ids and our own models.
const WldContent& Content() {
    static const WldContent content = [] {
        MdlDescModel spawn = ModelDesc(10, 10, {{1, 1.0f}}, {AvItemSpawnLink});
        spawn.animation.bones[0].flags = 1 << 8;
        mdltest::WriteStream(AvItemSpawnFile, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(spawn));
        mdltest::WriteStream(AvItemGlowFile, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(ModelDesc(5, 5, {{1, 1.0f}})));
        WldContent c{};
        c.activateModel = FileNameToId(WriteModel(WldSequenceDesc(AvGadgetActivateSequence, 1.0f, 0.5f)).c_str());
        c.launchModel = FileNameToId(
            WriteModel(WldSequenceDesc(AvGadgetLaunchSequence, 1.0f, 0.2f, {AvGadgetLaunchLink})).c_str());
        c.bareModel = FileNameToId(WriteModel(ModelDesc(20, 40, {{7, 1.0f}})).c_str());
        c.silentLaunchModel = FileNameToId(WriteModel(WldSequenceDesc(AvGadgetLaunchSequence, 1.0f, -1)).c_str());
        c.itemModel = FileNameToId(WriteModel(ModelDesc(8, 8, {{AvItemSequence, 1.0f}})).c_str());
        return c;
    }();
    return content;
}

class AvWorldTest : public AvTest {
protected:
    void SetUp() override {
        GcGameTablesRegister();
        AvTest::SetUp();
        DnEnable(false);  // no file server here: every file counts as held
        feed_ = std::make_unique<CatFeed>();
        ItCliSetConnection(feed_->Conn());
        g_wldSounds.clear();
        g_wldReached.clear();
        AvSetSoundOps(&kWldSounds);
        AvSetGadgetCharOps(&kWldChars);
        Content();
        Define(3, Content().activateModel);
        Define(4, Content().launchModel);
        Define(5, Content().bareModel);
        Define(6, Content().silentLaunchModel);
    }
    void TearDown() override {
        AvSetGadgetCharOps(nullptr);
        AvSetSoundOps(nullptr);
        ItCliSetConnection(nullptr);
        AvTest::TearDown();
        DnEnable(true);
        feed_.reset();
        CatGameRoutesReset();
        GcGameTablesRelease();
        ModelPreloadFlush();
    }
    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    void Define(uint32_t def, uint32_t model) { Send(CatWire(264).U32(def).U32(model).U32(0x2).U8(100).Str(u"G")); }
    // An item of a type with its general information and details.
    void NewItem(uint32_t item, uint32_t type, uint32_t flags = 0) {
        CatWire w(355);
        w.U32(item).U32(Content().itemModel).U8(type).U8(0).U16(0).U16(0).U8(0).U32(flags).U32(0);
        Send(w.U32(5).U32(2).Str(u"x").U8(0));
    }
    AvItemView* Item(AgentId agent, uint32_t item, uint32_t type, float x = 0, float y = 0) {
        NewItem(item, type);
        if (!AgIsIdValid(agent)) AddAgent(agent, x, y);
        AvCreateItemView(agent, item);
        return AvGetItemViewOf(agent);
    }
    AvGadgetView* Gadget(AgentId agent, uint32_t def) {
        if (!AgIsIdValid(agent)) AddAgent(agent, 0, 0);
        AvCreateGadgetView(agent, def);
        return AvGetGadgetViewOf(agent);
    }
    static uint32_t Sounds(uint32_t file) {
        uint32_t n = 0;
        for (uint32_t f : g_wldSounds) n += f == file;
        return n;
    }
    std::unique_ptr<CatFeed> feed_;
};

TEST_F(AvWorldTest, AProducedItemWaitsForTheActivationEventThenSpawns) {
    Gadget(20, 3);
    AvNoteItemProduced(30, 20);
    EXPECT_EQ(AvGadgetHandOverCount(), 1u);
    AvItemView* item = Item(30, 9, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->flags & AvItemVisible);
    AvGadgetActivate(20, 0);
    EXPECT_TRUE(AvGetView(20)->flags & AvGadgetActivated);
    AvTriggerAdvance(0.4);
    EXPECT_FALSE(item->flags & AvItemVisible);
    AvTriggerAdvance(0.2);  // the event at 0.5 s
    EXPECT_TRUE(item->flags & AvItemVisible);
    ASSERT_NE(item->spawn, nullptr);
    char16_t name[64];
    ModelGetFileName(item->spawn, 64, name);
    EXPECT_EQ(FileNameToId(name), AvItemSpawnFile);
    EXPECT_EQ(item->glow, nullptr);
    EXPECT_TRUE(g_wldSounds.empty());
    EXPECT_EQ(AvGadgetHandOverCount(), 0u);
    AvTriggerAdvance(1.0);  // the spawn effect's sequence ends: the item shows
    EXPECT_EQ(item->spawn, nullptr);
    EXPECT_NE(item->glow, nullptr);
    EXPECT_EQ(Sounds(91612), 1u);
}

TEST_F(AvWorldTest, ADroppedItemAppearsAtOnceWithItsDropSoundAndGlow) {
    AvItemView* item = Item(30, 9, 2);
    EXPECT_TRUE(item->flags & AvItemVisible);
    EXPECT_EQ(item->spawn, nullptr);
    ASSERT_NE(item->glow, nullptr);
    char16_t name[64];
    ModelGetFileName(item->glow, 64, name);
    EXPECT_EQ(FileNameToId(name), AvItemGlowFile);
    EXPECT_EQ(g_wldSounds, (std::vector<uint32_t>{91612}));
    g_wldSounds.clear();
    Item(31, 10, 3);
    EXPECT_EQ(g_wldSounds, (std::vector<uint32_t>{AvItemDropDefault}));
    // A repeated creation replaces the view; another kind's view is replaced with a log line.
    LogLines logs(2);
    AddView(32, AvKindGadget, 50, 50);
    Item(32, 11, 2);
    EXPECT_EQ(logs.Count("Agentview type 512 replaced by item"), 1);
    EXPECT_EQ(AvGetView(32)->kind, uint32_t(AvKindItem));
}

TEST_F(AvWorldTest, ItemSoundRowsAndTheDefaults) {
    const AvItemSoundRow* rows = AvItemSoundRows();
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < AvItemSoundRowCount; ++i) {
        uint32_t drop = 0, pickup = 0;
        AvItemSounds(rows[i].type, &drop, &pickup);
        EXPECT_EQ(drop, rows[i].drop);
        EXPECT_EQ(pickup, rows[i].pickup);
        types.push_back(rows[i].type);
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{0, 2, 4, 5, 7, 10, 13, 15, 16, 19, 20, 24, 26, 27, 32}));
    for (uint32_t type : {1u, 3u, 6u, 33u}) {
        uint32_t drop = 0, pickup = 0;
        AvItemSounds(type, &drop, &pickup);
        EXPECT_EQ(drop, 91607u);
        EXPECT_EQ(pickup, 91614u);
    }
}

TEST_F(AvWorldTest, AReservedItemIsGreyWithItsOwnerLineAndOnlyItsOwnerMayPickItUp) {
    AddView(41, AvKindCharacter, 10, 10);
    AvSetFocusAgent(41);
    AddAgent(40, 20, 20);
    AvItemView* item = Item(30, 9, 2);
    const uint32_t pickable = AvKindItem | AvItemPickableMask;
    EXPECT_TRUE(item->Match(pickable, nullptr));
    AvItemSetOwner(30, 40);
    EXPECT_FALSE(item->Match(pickable, nullptr));
    EXPECT_TRUE(item->Match(AvKindItem, nullptr));
    EXPECT_TRUE(item->flags & AvViewPlateOff);
    AvNamePlate plate{};
    AvNameDetail detail{};
    item->GetNamePlate(&plate, &detail);
    EXPECT_EQ(plate.colour1, 0xFF808080u);
    EXPECT_EQ(plate.colour2, 0xFF808080u);
    EXPECT_EQ(plate.emphasis, 1u);
    EXPECT_NE(detail.words[0], 0u);  // the owner line
    // The focus agent's own reservation, and an owner who has gone.
    AvItemSetOwner(30, 41);
    EXPECT_TRUE(item->Match(pickable, nullptr));
    item->GetNamePlate(&plate, &detail);
    EXPECT_EQ(plate.colour1, 0u);
    AvItemSetOwner(30, 40);
    AgRemove(40);
    AgFlushNotifications();
    EXPECT_TRUE(item->Match(pickable, nullptr));
    item->GetNamePlate(&plate, &detail);
    EXPECT_EQ(plate.colour1, 0u);
    EXPECT_EQ(detail.words[0], 0u);
    EXPECT_EQ(item->owner, 0u);
}

// Whose reservation shows follows the focus: a change of focus re-evaluates every
// item's plate without the item itself changing.
TEST_F(AvWorldTest, AFocusChangeShowsOrHidesTheReservedItemsPlate) {
    AddView(41, AvKindCharacter, 10, 10);
    AddView(42, AvKindCharacter, 20, 10);
    AvSetFocusAgent(41);
    AvItemView* item = Item(30, 9, 2);
    AvItemSetOwner(30, 42);
    ASSERT_TRUE(item->flags & AvViewPlateOff);
    struct Case {
        AgentId focus;
        bool off;
    };
    for (const Case& c : {Case{42, false}, Case{41, true}, Case{0, true}, Case{42, false}}) {
        AvSetFocusAgent(c.focus);
        EXPECT_EQ((item->flags & AvViewPlateOff) != 0, c.off) << "focus " << c.focus;
    }
}

TEST_F(AvWorldTest, DuringACinematicOnlyItemTypes6And21AreDrawn) {
    AvSetManagerFlags(AvManagerCinematic);
    struct Case {
        uint32_t type;
        bool drawn;
    } cases[] = {{2, false}, {6, true}, {21, true}, {3, false}};
    AgentId id = 30;
    for (const Case& c : cases) {
        AvItemView* item = Item(id, id, c.type);
        TArray<HGrModel> list{8};
        EXPECT_EQ(item->Draw(false, 0.01f, &list), c.drawn) << c.type;
        ++id;
    }
    AvClearManagerFlags(AvManagerCinematic);
    TArray<HGrModel> list{8};
    EXPECT_TRUE(AvGetItemViewOf(30)->Draw(false, 0.01f, &list));
    EXPECT_EQ(list.Count(), 2u);  // the item and its glow
}

TEST_F(AvWorldTest, OnlyTheFocusPickerPlaysThePickupSoundAndBroadcasts) {
    AddView(41, AvKindCharacter, 10, 10);
    AddView(42, AvKindCharacter, 20, 20);
    AvSetFocusAgent(41);
    Item(30, 9, 2);
    Item(31, 10, 2);
    g_wldSounds.clear();
    AvItemPickedUp(30, 41);
    AvItemPickedUp(31, 42);
    EXPECT_TRUE(AvGetItemViewOf(30)->flags & AvItemPicking);
    EXPECT_FALSE(AvGetItemViewOf(30)->Match(AvKindItem, nullptr));
    AvRemoveItemView(30);  // not while being picked up
    ASSERT_NE(AvGetItemViewOf(30), nullptr);
    PostedList().clear();
    AvItemPickupDone(42);
    EXPECT_EQ(AvGetItemViewOf(31), nullptr);
    EXPECT_TRUE(g_wldSounds.empty());
    AvItemPickupDone(41);
    EXPECT_EQ(AvGetItemViewOf(30), nullptr);
    EXPECT_EQ(g_wldSounds, (std::vector<uint32_t>{91613}));
    uint32_t broadcasts = 0;
    for (const Posted& p : PostedList())
        if (p.code == AvNotifyItemPickedUp) {
            ++broadcasts;
            EXPECT_EQ(p.words, (std::vector<uintptr_t>{9}));
        }
    EXPECT_EQ(broadcasts, 1u);
    EXPECT_EQ(AvItemPendingPickups(), 0u);
    // A picker without a character view takes it at once.
    Item(32, 11, 2);
    AvItemPickedUp(32, 99);
    EXPECT_EQ(AvGetItemViewOf(32), nullptr);
}

TEST_F(AvWorldTest, LaunchesLogWhatTheirModelLacks) {
    struct Case {
        uint32_t def;
        int lacksAnimation, lacksTrigger;
    } cases[] = {{5, 1, 1}, {6, 0, 1}, {4, 0, 0}};
    AgentId id = 20;
    for (const Case& c : cases) {
        Gadget(id, c.def);
        LogLines logs(2);
        AvGadgetLaunch(id);
        const std::vector<std::string> lines = logs.Take();
        int animation = 0, trigger = 0;
        for (const std::string& l : lines) {
            animation += l == "Gadget lacks launch animation";
            trigger += l == "Gadget launch animation lacks execute trigger";
        }
        EXPECT_EQ(animation, c.lacksAnimation) << c.def;
        EXPECT_EQ(trigger, c.lacksTrigger) << c.def;
        ++id;
    }
}

TEST_F(AvWorldTest, AShotLeavesAtTheLaunchEventAndArrivesAfterItsFlightTime) {
    Gadget(20, 4);
    AvGadgetLaunch(20);
    AvGadgetShoot(20, {800, 0, 0, 0}, 0.5f, 1, 77);
    AvTriggerAdvance(0.1);
    EXPECT_EQ(AvProjectileActiveCount(), 0u);
    AvTriggerAdvance(0.15);  // the launch event at 0.2 s
    EXPECT_EQ(AvProjectileActiveCount(), 1u);
    EXPECT_TRUE(g_wldReached.empty());
    AvTriggerAdvance(0.5);
    EXPECT_EQ(g_wldReached, (std::vector<std::pair<AgentId, uint32_t>>{{20, 77}}));
    // A shot without a pending launch leaves at once.
    AvGadgetShoot(20, {800, 0, 0, 0}, 0.5f, 1, 78);
    AvTriggerAdvance(0.01);
    EXPECT_EQ(AvProjectileActiveCount(), 2u);
}

TEST_F(AvWorldTest, ARepeatedGadgetCreationReplacesTheViewAndDisablingUnmatchesIt) {
    AvGadgetView* first = Gadget(20, 3);
    EXPECT_TRUE(first->Match(AvKindGadget, nullptr));
    EXPECT_EQ(AvGetGadgetDefWord(20), 0x2u);
    LogLines logs(2);
    AvGadgetView* second = Gadget(20, 5);
    EXPECT_EQ(logs.Count("already has a view of kind 512; it is replaced"), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->definition, 5u);
    AvGadgetSetDisabled(20, true);
    EXPECT_FALSE(second->Match(AvKindGadget, nullptr));
    AvGadgetSetDisabled(20, false);
    EXPECT_TRUE(second->Match(AvKindGadget, nullptr));
    AvRemoveGadgetView(20);
    EXPECT_EQ(AvGetView(20), nullptr);
}

}  // namespace

namespace {

TEST_F(AvWorldTest, ItemsTheServerDescribedOnlyInPartShowWithoutAPlate) {
    // General information only: a model, no description yet.
    CatWire w(352);
    Send(w.U32(12).U32(Content().itemModel).U8(2).U8(0).U16(0).U16(0).U8(0).U32(0).U32(0));
    AddAgent(30, 0, 0);
    AvCreateItemView(30, 12);
    AvItemView* item = AvGetItemViewOf(30);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->model, nullptr);
    AvNamePlate plate{};
    AvNameDetail detail{};
    item->GetNamePlate(&plate, &detail);
    EXPECT_EQ(plate.name, nullptr);
    AvSetHovered(30);  // the plate would show: nothing to show, nothing fatal
    // An item the server never described: no model, logged.
    LogLines logs(2);
    AddAgent(31, 50, 0);
    AvCreateItemView(31, 4000);
    ASSERT_NE(AvGetItemViewOf(31), nullptr);
    EXPECT_EQ(AvGetItemViewOf(31)->model, nullptr);
    EXPECT_EQ(logs.Count("AvItemBuildModel(): item 4000 has no information"), 1);
}

}  // namespace

#include "game/mission/mscli_internal.h"
#include "text/msnteam/msnteam.h"

namespace {

// The side key comes from the server: outside a mission, or for a side the mission
// does not list, the emblem is dropped with a line; a listed side paints the model
// (here one without blit textures, which keeps its own look).
TEST_F(AvWorldTest, AnEmblemNeedsASideTheMissionLists) {
    Gadget(20, 3);
    LogLines logs(2);
    AvGadgetSetEmblem(20, 0xAA);
    EXPECT_EQ(logs.Count("AvGadgetSetEmblem(): gadget 20 names side 0xaa, which the mission does not list"), 1);
    MsCliContext* c = MsCliGet();
    const uint32_t type = c->instanceType;
    c->instanceType = InstanceExplorable;
    MsnTeamAdd(&c->parties, 4, 0xAA, MsnMemberHasGuild | 0x4, 3, 7, u"Red");
    const uint32_t cape[7] = {1, 2, 3, 0, 0, 0, 0};
    MsnTeamSetGuild(&c->parties, 4, 1, 2, cape, u"Guild", u"G");
    AvGadgetSetEmblem(20, 0xBB);
    EXPECT_EQ(logs.Count("names side 0xbb"), 1);
    AvGadgetSetEmblem(20, 0xAA);
    EXPECT_TRUE(logs.Take().empty());
    MsnTeamClear(&c->parties);
    c->instanceType = type;
}

}  // namespace

#include "agentview/api/avapichar.h"
#include "game/host/viewops.h"

namespace {

// The gadget client reaches the views through the game's view table, installed as the
// program installs it: a gadget gets its view, state changes activate and disable it,
// a listed side paints it, and a call for an agent whose view has gone (a server message
// after the view was replaced) is dropped with a line, never fatal.
TEST_F(AvWorldTest, TheViewTableDrivesGadgetViews) {
    GameViewOps ops = GameViews();
    AvFillViewOps(&ops);
    GameSetViewOps(&ops);
    AddAgent(40, 10, 10);
    GameViews().gadgetCreate(40, 3);
    AvGadgetView* v = AvGetGadgetViewOf(40);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->definition, 3u);
    GameViews().gadgetActivate(40, 0x21);
    GameViews().gadgetSetFlag(40, 1);
    EXPECT_TRUE(v->flags & AvGadgetActivated);
    EXPECT_FALSE(v->Match(AvKindGadget, nullptr));
    GameViews().gadgetDeactivate(40, 0);
    GameViews().gadgetSetFlag(40, 0);
    EXPECT_FALSE(v->flags & AvGadgetActivated);
    EXPECT_TRUE(v->Match(AvKindGadget, nullptr));
    LogLines logs(2);
    GameViews().gadgetPaintSide(40, 0xAA);
    EXPECT_EQ(logs.Count("AvGadgetSetEmblem(): gadget 40 names side 0xaa"), 1) << "the emblem is reached";

    GameViews().gadgetDestroy(40);
    EXPECT_EQ(AvGetViewKind(40), 0u);
    struct Case {
        void (*call)();
        const char* line;
    };
    const Case cases[] = {
        {[] { GameViews().gadgetDestroy(40); }, "AvGadgetDestroy: agent 40 has no gadget view; dropped"},
        {[] { GameViews().gadgetActivate(40, 1); }, "AvGadgetActivate: agent 40 has no gadget view; dropped"},
        {[] { GameViews().gadgetDeactivate(40, 0); }, "AvGadgetDeactivate: agent 40 has no gadget view; dropped"},
        {[] { GameViews().gadgetPaintSide(40, 0xAA); }, "AvGadgetPaintSide: agent 40 has no gadget view; dropped"},
        {[] { GameViews().gadgetSetFlag(40, 1); }, "AvGadgetSetFlag: agent 40 has no gadget view; dropped"},
        {[] { GameViews().gadgetTint(40, 3); }, "AvGadgetTint: agent 40 has no gadget view; dropped"},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(logs.Count(c.line), 1) << c.line;
    }
    GameViews().gadgetLaunch(40);  // nothing to launch, nothing said
    EXPECT_TRUE(logs.Take().empty());
    GameSetViewOps(nullptr);
}

}  // namespace
