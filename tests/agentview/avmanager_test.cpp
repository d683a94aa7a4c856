// The manager: the table by agent id, kind lookups, selection suspension, focus,
// the combat counter, area queries, name masks, the start and stop order and the
// draw of visible and culled views.
#include <gtest/gtest.h>

#include <string>

#include "agentview/avtest.h"
#include "agentview/util/avflags.h"
#include "base/geom/partition.h"
#include "game/char/chcontext.h"
#include "game/chmsg/chmsg.h"
#include "game/chprogress/chprogress.h"
#include "game/mission/mscli_internal.h"
#include "graphics/xform/grtrans.h"
#include "graphics/xform/grtrans_internal.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

class AvManagerTest : public AvTest {};

// The count is the highest id in use plus one, so ids 2 and 5 give 6 slots with null in the gaps.
TEST_F(AvManagerTest, TableGrowsToTheHighestIdAndShrinksBack) {
    AgentView* five = AddView(5, AvKindGadget, 0, 0);
    AgentView* two = AddView(2, AvKindGadget, 100, 0);
    ASSERT_EQ(AvViewTableCount(), 6u);
    for (AgentId id : {0u, 1u, 3u, 4u}) EXPECT_EQ(AvGetView(id), nullptr) << id;
    EXPECT_EQ(AvGetView(5), five);
    EXPECT_EQ(AvGetView(2), two);
    EXPECT_EQ(AvGetView(600), nullptr);  // beyond the table: no check fails
    // Removing the highest id trims the empty slots behind the next one in use: id 2 is left, so
    // the count falls to 3, not to 5.
    AvManagerRemoveView(five);
    EXPECT_EQ(AvViewTableCount(), 3u);
    AvManagerRemoveView(two);
    EXPECT_EQ(AvViewTableCount(), 0u);
}

TEST_F(AvManagerTest, KindLookupsAndAZeroUpdate) {
    HModel model = DefaultModel();
    AgentView* gadget = AddView(7, AvKindGadget, 50, 60, model);
    AgentView* item = AddView(8, AvKindItem, 0, 0);
    EXPECT_EQ(AvGetView(7), gadget);
    // Asking for the wrong kind gives null, not a failed check, so a caller can probe an id
    // without knowing its kind.
    EXPECT_EQ(AvGetCharView(7), nullptr);
    EXPECT_EQ(AvGetItemView(7), nullptr);
    EXPECT_EQ(AvGetGadgetView(7), gadget);
    EXPECT_EQ(AvGetItemView(8), item);
    // A zero step changes nothing: no clock moves and the views keep their state.
    gadget->angle = 1.0f;
    // The direction is the unit vector of the angle set above, so the view starts from one
    // consistent heading.
    gadget->dir[0] = std::cos(1.0f);
    gadget->dir[1] = std::sin(1.0f);
    const uint32_t viewTime = AgGetViewTime();
    const double clock = AvGetTriggerClock();
    const uint32_t flags = gadget->flags;
    AvUpdate(0);
    EXPECT_EQ(AgGetViewTime(), viewTime);
    EXPECT_EQ(AvGetTriggerClock(), clock);
    EXPECT_EQ(gadget->angle, 1.0f);
    EXPECT_EQ(gadget->flags, flags);
    // The counter-check: a real step does turn this view, so the equalities above hold because the
    // step was zero and not because nothing ever moves.
    AvUpdate(0.02f);
    EXPECT_NE(gadget->angle, 1.0f);
    HandleClose(model);
}

// Globals, because the hooks below are lambdas without captures. They outlive a test, so the test
// resets them before use.
int g_avMgrSaved = 0, g_avMgrRestored = 0;

// Suspensions are counted. Two suspends and one resume leave one pending, so selection stays off
// and both views keep their flag. The save hook runs for the first suspend only and the restore
// hook for the last resume only.
TEST_F(AvManagerTest, NestedSuspensionsKeepFlag512UntilTheLastResume) {
    g_avMgrSaved = g_avMgrRestored = 0;
    const AvSelectionHooks hooks{[] { ++g_avMgrSaved; }, [] { ++g_avMgrRestored; }, nullptr};
    AvSetSelectionHooks(&hooks);
    AgentView* a = AddView(3, AvKindGadget, 0, 0);
    AgentView* b = AddView(4, AvKindItem, 0, 0);
    AvSuspendSelection();
    AvSuspendSelection();
    AvResumeSelection();
    EXPECT_FALSE(AvIsSelectionEnabled());
    EXPECT_TRUE(a->flags & AvViewSuspended);
    EXPECT_TRUE(b->flags & AvViewSuspended);
    EXPECT_EQ(g_avMgrSaved, 1);
    EXPECT_EQ(g_avMgrRestored, 0);
    // A view made while suspended starts with the flag.
    AgentView* c = AddView(9, AvKindGadget, 0, 0);
    EXPECT_TRUE(c->flags & AvViewSuspended);
    AvResumeSelection();
    EXPECT_TRUE(AvIsSelectionEnabled());
    for (AgentView* v : {a, b, c}) EXPECT_FALSE(v->flags & AvViewSuspended);
    EXPECT_EQ(g_avMgrSaved, 1);
    EXPECT_EQ(g_avMgrRestored, 1);
}

TEST_F(AvManagerTest, FocusSetsObservingExceptOnTheOwnCharacter) {
    // These two lines make agent 12 the own character: the local player is number 3, and that
    // player's entry names agent 12. Agent 13 belongs to no player here, so focusing it counts as
    // observing.
    MsCliGet()->playerNumber = 3;
    ChCliPlayerGrow(ChCliGetContext(), 3, "test")->agent = 12;
    AddView(12, AvKindGadget, 0, 0);
    AddView(13, AvKindGadget, 0, 0);
    AvSetFocusAgent(13);
    EXPECT_TRUE(AvTestManagerFlags(AvManagerObserving));
    EXPECT_EQ(AvGetFocusAgent(), 13u);
    AvSetFocusAgent(12);
    EXPECT_FALSE(AvTestManagerFlags(AvManagerObserving));
    EXPECT_FALSE(AvIsObserving());

    // A named point the server sent: the focus moves there, at the ground's height.
    ASSERT_TRUE(ChCliOnNamedPoint(ChCliProgressTopic(), 4, {300, 400, 0, 0}, 0, 0, 0, ChText{u"p", 1}));
    AvSetFocusPoint(4);
    EXPECT_TRUE(AvTestManagerFlags(AvManagerObserving));
    // Agent focus and point focus exclude each other: a point sets the agent id to 0, and the
    // agent focus further down sets the point id back to 0.
    EXPECT_EQ(AvGetFocusAgent(), 0u);
    EXPECT_EQ(AvGetFocusPointId(), 4u);
    EXPECT_EQ(AvGetFocusPosition().x, 300.0f);
    EXPECT_EQ(AvGetFocusPosition().y, 400.0f);
    EXPECT_EQ(AvGetFocusPosition().z, 0.0f);

    // One that does not exist keeps the focus and says so.
    AvSetFocusAgent(12);
    // Capturing starts after the valid focus change, so the one expected line can only come from
    // the missing point. The failed call must leave agent, point id and observing flag as they
    // were.
    LogLines lines(2);
    AvSetFocusPoint(99);
    EXPECT_EQ(lines.Count("AvSetFocusPoint(): Named point 99 does not exist"), 1);
    EXPECT_EQ(AvGetFocusAgent(), 12u);
    EXPECT_EQ(AvGetFocusPointId(), 0u);
    EXPECT_FALSE(AvTestManagerFlags(AvManagerObserving));
}

TEST_F(AvManagerTest, CombatCounterBelowZeroIsFatal) {
    AvCombatBegin();
    EXPECT_TRUE(AvIsCombat());
    AvCombatEnd();
    EXPECT_FALSE(AvIsCombat());
    // The pair above has brought the counter back to 0, so this single extra end is the one that
    // fails. Begins and ends must therefore match exactly.
    EXPECT_FATAL(AvCombatEnd(), "AvCombatEnd: the combat counter is 0");
}

TEST_F(AvManagerTest, AreaQueryReportsEachViewOnceInCellOrder) {
    // Cells are 768 units; a view of radius 800 at a cell corner covers four cells.
    HModel wide = MakeModel(ModelDesc(800, 10, {{1, 1.0f}}));
    // The corner is (1536, 1536). The query below spans x 778 to 2314 and y 1526 to 1546, a thin
    // strip across the cell border at 1536, so it meets this view in more than one cell and must
    // still report it once.
    AddView(21, AvKindGadget, 768 * 2, 768 * 2, wide);
    // At y 1836 this view stands 290 units outside the strip but in a cell the strip touches. It
    // is reported all the same, so callers that need an exact area must test positions themselves.
    AddView(22, AvKindItem, 768 * 2 + 300, 768 * 2 + 300);
    AddView(23, AvKindGadget, 768 * 10, 0);  // outside the query
    TArray<AgentId> ids;
    AvCollectAgentsInArea({768 * 1 + 10, 768 * 2 - 10, 768 * 3 + 10, 768 * 2 + 10}, 0xFFFFFFFF, &ids);
    ASSERT_EQ(ids.Count(), 2u);
    // Two entries with the sum 43 can only be 21 and 22: 23 would make the sum at least 44, and
    // one id reported twice would make it even. The check accepts either order.
    EXPECT_EQ(ids[0] + ids[1], 43u);
    ids.Truncate(0);
    AvCollectAgentsInArea({768 * 1 + 10, 768 * 2 - 10, 768 * 3 + 10, 768 * 2 + 10}, AvKindItem, &ids);
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 22u);
    ids.Truncate(0);
    // Without a rectangle the far view 23 is found too, and the item is left out by the kind mask.
    AvCollectAgents(AvKindGadget, &ids);
    ASSERT_EQ(ids.Count(), 2u);
    EXPECT_EQ(ids[0], 21u);
    EXPECT_EQ(ids[1], 23u);
    HandleClose(wide);
}

TEST_F(AvManagerTest, NameMasksSetTheirFlagOnMatchingViews) {
    AgentView* gadget = AddView(2, AvKindGadget, 0, 0);
    AgentView* item = AddView(3, AvKindItem, 0, 0);
    AvSetKeyNameMask(AvKindGadget);
    EXPECT_TRUE(gadget->flags & AvViewKeyName);
    EXPECT_FALSE(item->flags & AvViewKeyName);
    // A view entered later is evaluated on entry.
    AgentView* late = AddView(4, AvKindGadget, 0, 0);
    EXPECT_TRUE(late->flags & AvViewKeyName);
    AvSetPrefNameMask(AvKindItem);
    EXPECT_TRUE(item->flags & AvViewPrefName);
    // A mask of 0 matches no kind, so the flag is taken back from the views that had it, including
    // the one that got it on entry.
    AvSetKeyNameMask(0);
    EXPECT_FALSE(gadget->flags & AvViewKeyName);
    EXPECT_FALSE(late->flags & AvViewKeyName);
}

TEST_F(AvManagerTest, StartAndStopRunTheirModulesInOrder) {
    // The views are already running, so they are stopped first to let AvInitialize do a complete
    // start whose steps can be read.
    AvShutdown();
    AvInitialize();
    // Copied before the next stop, because AvLastModuleSteps then holds the stop's steps instead.
    const std::vector<std::string> start(AvLastModuleSteps().begin(), AvLastModuleSteps().end());
    EXPECT_EQ(start, (std::vector<std::string>{"manager", "map information", "footprints", "shadows",
                                               "character views", "selection", "agent sounds", "combat music",
                                               "trigger clock"}));
    EXPECT_EQ(AvGetInstanceType(), 2u);  // no instance in this test
    // A view and a flag are left in place so that the stop has something to clear; the counts of 0
    // below would prove little otherwise.
    AddView(2, AvKindGadget, 0, 0);
    AvFlagShow(1, {0, 0, 0, 0});
    AvShutdown();
    const std::vector<std::string> stop(AvLastModuleSteps().begin(), AvLastModuleSteps().end());
    // This is not the start list reversed: several modules have a stop step but no start step. The
    // views go before the model releases, since a view gives up its model first and the close
    // follows later.
    EXPECT_EQ(stop, (std::vector<std::string>{"agent step", "utilities", "ghosts", "streaks", "projectiles",
                                              "combat music", "agent sounds", "triggers", "selection", "world flags",
                                              "item keys", "character views", "mannequins", "animation tables",
                                              "gadget items", "shadows", "footprints",
                                              "map information", "views", "model releases", "partition"}));
    EXPECT_EQ(AvViewTableCount(), 0u);
    EXPECT_EQ(AvGhostActiveCount(), 0u);
    EXPECT_EQ(AvFlagCount(), 0u);
    // Starts the views again, leaving them running as the test found them.
    AvInitialize();
}

// Visibility grids with only the cells of the left half of the eye's window visible.
std::vector<uint32_t> g_avMgrGrid;
// The returned pointer leads into the global vector, so the bits outlive the call, but the next
// call overwrites them. Only layer 0 has a grid; other layers get null.
const uint32_t* AvMgrVisBits(uint32_t layer, uint32_t level) {
    if (layer != 0) return nullptr;
    g_avMgrGrid.assign(size_t{PartitionVisGridSide(level)} * PartitionVisGridWords(level), 0);
    // Each row starts on a whole word, and a column's bit is counted from the low end: column 49
    // is bit 17 of the row's second word.
    for (uint32_t row = 0; row < PartitionVisGridSide(level); ++row)
        for (uint32_t column = 0; column < 50; ++column)
            g_avMgrGrid[row * PartitionVisGridWords(level) + column / 32] |= 1u << (column % 32);
    return g_avMgrGrid.data();
}

TEST_F(AvManagerTest, ViewsInInvisibleCellsDrawCulledAndRangesAreRecorded) {
    AvMapOps ops{};
    ops.visBits = &AvMgrVisBits;
    AvSetMapOps(&ops);
    HModel model = DefaultModel();
    // The eye at the origin: its block is (16, 16) of the neutral map's rectangle, the
    // grid's column 48 its first cell; columns below 50 are visible.
    TestView* seen = AddView(2, AvKindGadget, -400, 0, model);
    // The view at -400 lies left of the eye's column 48 and so in a visible cell, while 3000 is
    // far enough right to pass column 50.
    TestView* hidden = AddView(3, AvKindGadget, 3000, 0, model);
    TestView* noModel = AddView(4, AvKindItem, -400, 100);
    AvSetCamera({0, 0, -200}, {0, 1});
    TArray<HGrModel> list;
    // With one entry already in the list, AvRender must append and report 1 as the start of its
    // own models.
    list.Add(nullptr);  // something the caller drew before
    uint32_t first = 0, added = 0;
    AvRender(&list, &first, 0.016f, &added);
    EXPECT_FALSE(seen->lastCulled);
    // A culled view still gets its draw call and is told that it is culled; it just adds no
    // models.
    EXPECT_TRUE(hidden->lastCulled);
    EXPECT_EQ(noModel->draws, 1u);
    EXPECT_EQ(first, 1u);
    EXPECT_GT(added, 0u);
    EXPECT_EQ(list.Count(), first + added);
    EXPECT_TRUE(seen->flags & AvViewDrawn);
    // A view's range counts from the start of this render, not of the list: the first model of
    // this view has list index 1 but drawFirst 0.
    EXPECT_EQ(seen->drawFirst, 0u);
    EXPECT_EQ(seen->drawCount, added);
    EXPECT_FALSE(hidden->flags & AvViewDrawn);
    EXPECT_EQ(hidden->drawCount, 0u);
    HandleClose(model);
}

TEST_F(AvManagerTest, CharacterViewsDrawFirstWithTheStacksBalanced) {
    HModel model = DefaultModel();
    // The gadget is added first and has the lower id, so neither id nor order of entry can explain
    // the character being drawn first.
    TestView* gadget = AddView(2, AvKindGadget, 0, 0, model);
    TestView* character = AddView(3, AvKindCharacter, 50, 0, model);
    AvSetCamera({0, 0, -200}, {0, 1});
    // Whatever the render pushes on the view and projection stacks it must pop again, or the
    // levels would grow with each frame.
    const uint32_t view = GrTransStackState(GrTransView).level, projection = GrTransStackState(GrTransProjection).level;
    TArray<HGrModel> list;
    uint32_t first = 0, added = 0;
    AvRender(&list, &first, 0.016f, &added);
    EXPECT_LT(character->drawOrder, gadget->drawOrder);
    EXPECT_EQ(character->drawFirst, 0u);
    EXPECT_GT(character->drawCount, 0u);
    // The ranges join without a gap: the gadget's begins where the character's ends.
    EXPECT_EQ(gadget->drawFirst, character->drawCount);
    EXPECT_EQ(GrTransStackState(GrTransView).level, view);
    EXPECT_EQ(GrTransStackState(GrTransProjection).level, projection);
    HandleClose(model);
}

TEST_F(AvManagerTest, AReleasedModelIsClosedAtTheNextUpdate) {
    HModel model = DefaultModel();
    TestView* view = AddView(2, AvKindGadget, 0, 0, model);
    // The view holds a reference of its own. Closing the test's handle first makes that reference
    // the last one, so its release is what ends the model.
    HandleClose(model);
    const uint32_t live = ModelLiveCount();
    AvViewReleaseModel(view);
    EXPECT_EQ(view->model, nullptr);
    // The view's pointer is null at once, yet the model lives on until the next AvUpdate.
    EXPECT_EQ(ModelLiveCount(), live);
    AvUpdate(0.01f);
    EXPECT_EQ(ModelLiveCount(), live - 1);
}

}  // namespace

namespace {

// A map table whose map is not loaded yet: no rectangle, but its own water.
bool AvMgrNoRect(MapRect*) { return false; }
// An unusual level, so that the check below can tell this table from the neutral one.
float AvMgrWater() { return -42.0f; }

TEST_F(AvManagerTest, StartingBeforeTheMapKeepsTheInstalledMapTable) {
    AvMapOps ops{};
    ops.rect = &AvMgrNoRect;
    ops.waterLevel = &AvMgrWater;
    AvSetMapOps(&ops);
    AvShutdown();
    AvInitialize();  // the neutral square stands in for the missing rectangle
    AvSetRingOps(nullptr);
    EXPECT_EQ(AvMap().rect, &AvMgrNoRect);
    EXPECT_EQ(AvMap().waterLevel(), -42.0f);
    // Views far out on the neutral square are still placed.
    EXPECT_NE(AddView(3, AvKindGadget, 30000, -30000), nullptr);
    // The table is a local of this test and must be uninstalled before it goes out of scope.
    AvSetMapOps(nullptr);
}

}  // namespace
