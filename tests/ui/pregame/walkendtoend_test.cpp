// Walking in one process against the local server: after map entry, a walking key
// pressed through the SDL window layer moves the character at the server's speed, the
// server hears the moves in order and agrees where the character is, and a click on
// the ground walks it there.
#include "ui/pregame/walkfixture.h"
#include "agentview/api/avapi.h"
#include "agentview/api/avapichar.h"
#include "agentview/item/avitem.h"
#include "agentview/select/avselect.h"
#include "agentview/manager/avmanager.h"
#include "frame/loop/frloop.h"
#include "game/char/chquery.h"
#include "frame/mouse/frmouse.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/vis/mapvis.h"
#include "ui/pregame/uienvview.h"
#include "model/write/mdlsample.h"
#include "support/loglines.h"
#include "text/text/text.h"
#include "ui/pregame/uiagentviews.h"

namespace {

TEST_F(WalkEndToEnd, HoldingForwardWalksAtTheServersSpeed) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const PathPosition start = Where();
    float fx = 0, fy = 0;
    game_.Run([&] { AgGetDirection(agent_, &fx, &fy); });
    // Two seconds of the agents' clock, which follows the server's ticks.
    uint32_t pressed = 0, released = 0;
    game_.Run([&] { pressed = AgGetViewTime(); });
    Key(SDL_SCANCODE_W, true);
    game_.Poll(1);
    uint32_t t0 = 0, t = 0;
    game_.Run([&] { t0 = AgGetViewTime(); });
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] { t = AgGetViewTime(); });
        return t - t0 >= 2000;
    }, 20000));
    Key(SDL_SCANCODE_W, false);
    game_.Poll(1);
    game_.Run([&] { released = AgGetViewTime(); });
    game_.PollFor(1000);
    const std::vector<GameMove> moves = MovesOnceHeard([](const std::vector<GameMove>& heard) {
        return std::any_of(heard.begin(), heard.end(), [](const GameMove& m) { return m.id == 75u; });
    });
    const std::vector<uint32_t> ids = Ids(moves);
    ASSERT_GE(ids.size(), 2u);
    // The walk starts with a key direction and ends with one stop, nothing else between.
    EXPECT_EQ(ids.front(), 65u);
    EXPECT_EQ(ids.back(), 75u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 75u), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 66u), 0);
    const GameMove& first = moves.front();
    const GameMove& stop = moves.back();
    EXPECT_NEAR(first.x, start.x, 1.0f);
    EXPECT_NEAR(first.y, start.y, 1.0f);
    // Straight ahead along the character's heading, 768 units aimed, facing style 1.
    EXPECT_NEAR(first.dx, fx * 768.0f, 1.0f);
    EXPECT_NEAR(first.dy, fy * 768.0f, 1.0f);
    EXPECT_EQ(first.style, 1u);
    // Forward along the heading, every resend from farther on and aimed the same way.
    const auto Along = [&](const GameMove& m) { return (m.x - first.x) * fx + (m.y - first.y) * fy; };
    for (size_t i = 1; i + 1 < moves.size(); ++i) {
        EXPECT_NEAR(moves[i].dx, first.dx, 1.0f) << i;
        EXPECT_NEAR(moves[i].dy, first.dy, 1.0f) << i;
        EXPECT_GT(Along(moves[i]), Along(moves[i - 1])) << i;
    }
    const float along = Along(stop);
    // The server's speed for as long as the key was down, within 5 %. The frames that
    // handle the key's press and release may come late on a loaded machine, so the walk
    // lasts at least from the first clock read after the press's frame to the last one
    // before the release, and at most from before the press to after the release's frame.
    const uint32_t shortest = t - t0, longest = released - pressed;
    EXPECT_GE(along, 0.95f * 288.0f * float(shortest) / 1000.0f) << "key down " << shortest << " ms at least";
    EXPECT_LE(along, 1.05f * 288.0f * float(longest) / 1000.0f) << "key down " << longest << " ms at most";
    EXPECT_NEAR(std::hypot(stop.x - first.x, stop.y - first.y), along, 1.0f);
    // The server has the character where the client stopped it; the client stands near.
    float sx = 0, sy = 0;
    server_->Game().Position(&sx, &sy);
    EXPECT_EQ(sx, stop.x);
    EXPECT_EQ(sy, stop.y);
    const PathPosition end = Where();
    EXPECT_NEAR(end.x, stop.x, 1.0f);
    EXPECT_NEAR(end.y, stop.y, 1.0f);
}

TEST_F(WalkEndToEnd, AClickOnTheGroundWalksThere) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const PathPosition start = Where();
    Vec3 aim{};
    bool hit = false;
    // Below the middle of the screen: the ground between the camera and the character.
    game_.Run([&] { hit = UiWalkGroundAt(0.3f, -0.4f, &aim); });
    ASSERT_TRUE(hit);
    game_.Run([] { UiWalkPress(0.3f, -0.4f); });
    game_.Run([] { UiWalkRelease(); });
    ASSERT_TRUE(game_.PollUntil([&] {
        const PathPosition at = Where();
        return std::hypot(at.x - aim.x, at.y - aim.y) <= 1.0f;
    }, 10000)) << "from (" << start.x << ", " << start.y << ") to (" << aim.x << ", " << aim.y << ") stopped at ("
               << Where().x << ", " << Where().y << ")";
    const std::vector<GameMove> moves = MovesOnceHeard(&AnyMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front().id, 66u);
    EXPECT_NEAR(moves.front().x, aim.x, 0.01f);
    EXPECT_NEAR(moves.front().y, aim.y, 0.01f);
    // The camera stayed over the ground all the way.
    Vec3 eye, target;
    game_.Run([&] { GmCamGetPose(&eye, &target); });
    EXPECT_LT(eye.z, target.z);
}

// With walking by click turned off (as the options' switch turns it off) a click on the
// ground leaves the character standing and sends nothing; turned on again, it walks.
TEST_F(WalkEndToEnd, WalkingByClickTurnedOffLeavesTheCharacterStanding) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const PathPosition start = Where();
    Vec3 aim{};
    bool hit = false;
    game_.Run([&] { hit = UiWalkGroundAt(0.3f, -0.4f, &aim); });
    ASSERT_TRUE(hit);
    game_.Run([] {
        PrefSetFlag(UiWalkFlagClickWalk, 0);
        UiWalkPress(0.3f, -0.4f);
        UiWalkRelease();
    });
    game_.PollFor(500);
    EXPECT_TRUE(server_->Game().Movements().empty());
    EXPECT_NEAR(Where().x, start.x, 0.5f);
    EXPECT_NEAR(Where().y, start.y, 0.5f);
    game_.Run([] {
        PrefSetFlag(UiWalkFlagClickWalk, 1);
        UiWalkPress(0.3f, -0.4f);
        UiWalkRelease();
    });
    const std::vector<GameMove> moves = MovesOnceHeard(&AnyMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front().id, 66u);
    EXPECT_NEAR(moves.front().x, aim.x, 0.01f);
}

// The player's left press goes through the frame engine to the world's input frame,
// wherever no window is: it walks the character to the ground under the pointer. A
// middle press does nothing.
TEST_F(WalkEndToEnd, ALeftPressOnTheWorldWalksThere) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The size a window's size event gives the frame loop, so the world's frame has a rect.
    game_.Run([] { FrOnWindowSize(1024, 768); });
    game_.PollFor(200);
    Vec3 aim{};
    bool hit = false;
    game_.Run([&] { hit = UiWalkGroundAt(0.3f, -0.4f, &aim); });
    ASSERT_TRUE(hit);
    // Screen fractions from the bottom-left corner: the same point.
    const auto Press = [&](uint32_t button) {
        game_.Run([&] {
            FrPointer at{button, 0, 0.65f, 0.3f, 0, 0};
            FrMouseOnMove(at);
            at.held = 1u << button;
            FrMouseOnButtonDown(at);
            at.held = 0;
            FrMouseOnButtonUp(at);
        });
    };
    Press(1);
    game_.PollFor(500);
    EXPECT_TRUE(server_->Game().Movements().empty());
    Press(0);
    ASSERT_TRUE(game_.PollUntil([&] {
        const PathPosition at = Where();
        return std::hypot(at.x - aim.x, at.y - aim.y) <= 1.0f;
    }, 10000)) << "stopped at (" << Where().x << ", " << Where().y << ")";
    const std::vector<GameMove> moves = MovesOnceHeard(&AnyMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front().id, 66u);
}

// The local server's dropped item, as tools/run shows it: beside the spawn point with its
// model and glow (the map brings their files, and views that start after the item's agent
// still get it), and Tab reaches it.
class WorldItemEndToEnd : public WalkEndToEnd {
protected:
    void SetUp() override {
        gameRole_.dropItem = 7001;
        gameRole_.dropModelFileId = MdlBoxArmFileId;
        gameRole_.dropOffsetX = 260.0f;
        gameRole_.dropOffsetY = 90.0f;
        WalkEndToEnd::SetUp();
    }
};

TEST_F(WorldItemEndToEnd, TheDroppedItemShowsAndIsSelected) {
    LogLines logs(2);
    ASSERT_NO_FATAL_FAILURE(Enter());
    bool shown = false;
    ASSERT_TRUE(game_.PollUntil([&] {
        game_.Run([&] {
            const AvItemView* v = AvGetItemViewOf(1001);
            shown = v && v->model && v->glow;
        });
        return shown;
    }, 20000)) << [&] {
        std::string said;
        game_.Run([&] {
            const AvItemView* v = AvGetItemViewOf(1001);
            said = "kind " + std::to_string(AvGetViewKind(1001)) + " view " + std::to_string(v != nullptr) +
                   " model " + std::to_string(v && v->model) + " glow " + std::to_string(v && v->glow) +
                   " agent " + std::to_string(AgIsIdValid(1001));
        });
        for (const std::string& line : logs.Take()) said += "\n  " + line;
        return said;
    }();
    // It lies on the ground (z grows downwards), in front of the camera.
    Vec3 at{};
    float ground = 0, sx = 0, sy = 0, depth = 0;
    game_.Run([&] {
        at = AvGetItemViewOf(1001)->pos;
        ground = MapQueryAltitudeAt({at.x, at.y, 0, 0}, 1.0f);
        float cx = 0, cy = 0;
        UiPregameGetPosition(&cx, &cy);
        // A frame as the game view draws it (no device draws here): the map's view update
        // lays the visibility grid the views cull with, then the views render from the
        // camera. What a click picks among is what the last frame showed.
        Vec3 eye{}, target{};
        EXPECT_TRUE(UiEnvViewUpdate(cx, cy, 0.0f, &eye, &target));
        const uint32_t* end = nullptr;
        EXPECT_NE(MapVisGetBits(0, 0, &end), nullptr);
        UiAgentViewsCamera(cx, cy);
        TArray<HGrModel> drawn;
        uint32_t first = 0, added = 0;
        AvRender(&drawn, &first, 0.0f, &added);
        EXPECT_TRUE(AvViewInView(AvGetView(1001))) << "the item is culled";
        EXPECT_TRUE(AvViewInView(AvGetView(agent_))) << "the character is culled";
        // A little above its foot: where the player sees it.
        Vec3 p{at.x, at.y, at.z - 8.0f};
        GrTransTransformPoints(GrTransView, 0, 1, &p);
        GrTransTransformPoints(GrTransProjection, 0, 1, &p);
        depth = p.z;
        sx = p.x / p.z, sy = p.y / p.z;
    });
    // The views stand a unit above the ground sampled over a quarter of their radius.
    EXPECT_NEAR(at.z, ground - 1.0f, 4.0f);
    ASSERT_GT(depth, 0.0f);
    EXPECT_LT(std::fabs(sx), 1.0f);
    EXPECT_LT(std::fabs(sy), 1.0f);
    // A click at its screen point selects it, and its ring is made.
    AgentId picked = 0;
    game_.Run([&] { picked = UiAgentViewsClick(sx, sy); });
    EXPECT_EQ(picked, 1001u) << "clicked at (" << sx << ", " << sy << ")";
    game_.PollFor(200);
    game_.Run([&] {
        EXPECT_EQ(AvGetSelectedAgent(), 1001u);
        const AvItemView* v = AvGetItemViewOf(1001);
        EXPECT_TRUE(v && v->ring) << "no selection ring";
    });
    game_.Run([] { AvSelect(0, 0); });
    // Tab reaches the item among the targets around the character, and passes over the
    // character itself.
    std::vector<AgentId> cycled;
    game_.Run([&] {
        for (int k = 0; k < 3; ++k) cycled.push_back(UiAgentViewsCycle());
    });
    EXPECT_EQ(cycled, (std::vector<AgentId>{1001, 1001, 1001}));
    game_.Run([] { AvSelect(0, 0); });
}

// A hostile server's own name in plain words, no encoded text: logged and dropped on
// arrival, so the name plates built when the character is hovered over or selected
// show the name its player record gives instead of ending the client.
class HostileNameEndToEnd : public WalkEndToEnd {
protected:
    void SetUp() override {
        gameRole_.ownNameSent = u"Ada Velmora";
        WalkEndToEnd::SetUp();
    }
};

TEST_F(HostileNameEndToEnd, APlainOwnNameIsDroppedAndThePlatesStillShow) {
    LogLines logs(2);
    ASSERT_NO_FATAL_FAILURE(Enter());
    size_t dropped = 0;
    for (const std::string& line : logs.Take()) dropped += line.find("message 176") != std::string::npos;
    EXPECT_EQ(dropped, 1u);
    game_.Run([&] {
        const char16_t* own = ChCliGetOwnName();
        EXPECT_TRUE(!own || !*own);
        const char16_t* shown = ChCliGetAgentDisplayName(agent_);
        EXPECT_EQ(TextIsEncoded(shown), 1);
        AvSetHovered(agent_);
        AvSelect(agent_, 0);
    });
    game_.PollFor(200);
    game_.Run([&] {
        EXPECT_EQ(AvGetSelectedAgent(), agent_);
        AvSetHovered(0);
        AvSelect(0, 0);
    });
}

}  // namespace

namespace {

// The combat demo's foe leaves and comes back, as tools/run -democombat has it: with
// the foe targeted by Tab, the client goes on while it is gone, the target goes with it,
// and the foe is targeted again when it is back, its name plate showing.
class FoeRespawnEndToEnd : public WalkEndToEnd {
protected:
    void SetUp() override {
        gameRole_.instanceType = 1;
        gameRole_.healthUnits = 480;
        gameRole_.foeAgentId = 1100;
        gameRole_.foeModelFileId = MdlBoxArmFileId;
        gameRole_.foeOffsetX = 200.0f, gameRole_.foeOffsetY = -100.0f;
        gameRole_.foeRespawnMs = 1500;
        gameRole_.foeAbsentMs = 600;
        WalkEndToEnd::SetUp();
        // Every view operation as the program installs them (allegiance from the
        // character client, the selection members).
        GameViewOps views = GameViews();
        AvFillViewOps(&views);
        GameSetViewOps(&views);
    }
    bool FoeShown() {
        bool shown = false;
        game_.Run([&] { shown = AvGetCharView(1100) != nullptr; });
        return shown;
    }
};

TEST_F(FoeRespawnEndToEnd, TheTargetedFoeLeavesAndComesBackAndTheClientGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(game_.PollUntil([&] { return FoeShown(); }, 20000));
    AgentId target = 0;
    game_.Run([&] {
        for (int k = 0; k < 3 && target != 1100; ++k) target = UiAgentViewsCycle();
    });
    ASSERT_EQ(target, 1100u) << "Tab reaches the foe";
    // Gone: nothing stays selected, and the client goes on.
    ASSERT_TRUE(game_.PollUntil([&] { return !FoeShown(); }, 10000));
    game_.Run([] {
        EXPECT_EQ(AvGetSelectedAgent(), 0u);
        EXPECT_EQ(AvGetTarget(), 0u);
    });
    // Back: the selected character that left is selected again, its plate named.
    ASSERT_TRUE(game_.PollUntil([&] { return FoeShown(); }, 10000));
    EXPECT_GE(server_->Game().FoeLeaves(), 1u);
    game_.PollFor(200);
    game_.Run([] {
        EXPECT_EQ(AvGetSelectedAgent(), 1100u);
        AgentView* foe = AvGetCharView(1100);
        ASSERT_NE(foe, nullptr);
        AvNamePlate plate{};
        AvNameDetail detail{};
        foe->GetNamePlate(&plate, &detail);
        EXPECT_NE(plate.name, nullptr);
    });
}

}  // namespace
