// The composite player: the appearance word's fields and the height scale, what an
// appearance change repaints, the fallback when assets are missing, costumes hiding
// parts, the appearance record, manifests and the components' tint flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "agentview/composite/cpshost.h"
#include "agentview/composite/cpsplayer.h"
#include "game/host/itemviewops.h"
#include "agentview/composite/cpstest.h"
#include "graphics/build/grbuild.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexcube.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "support/loglines.h"
#include "text/chardata/chardata.h"
#include "text/color/constcolor.h"

namespace {

using namespace cpstest;
using CompositePlayerTest = CpsTest;

// Follows player composites from the packed appearance word to the painted pixels. The tests
// mostly install the sample tables, create a player, change its slots or appearance, and read part
// ids and visibility at once; painted textures are read only after UpdateAll. The composite tables
// are shared state, so a test that needs different records installs an altered copy before it
// creates its player. CpspPlayer ties the player and model handles to a scope, so both are closed
// even when an ASSERT leaves the test early.
struct CpspPlayer {
    HCompositePlayer h;
    HModel model = nullptr;
    float scale = 0;
    explicit CpspPlayer(uint32_t word, uint32_t quality = 0) {
        const Vec3 at{0, 0, 0};
        h = CpsCreatePlayer(0, quality, word, &at, &model, &scale);
    }
    ~CpspPlayer() {
        HandleClose(model);
        HandleClose(h);
    }
    // The object is looked up from the handle at each use, and the unchecked cast relies on h
    // having come from CpsCreatePlayer.
    CICompositePlayer* operator->() const { return static_cast<CICompositePlayer*>(CpsFromHandle(h)); }
};

// The dye word comes before the dye parameter in the arguments but after it in the slot structure.
// Passing flags of 0 makes an item that is not a composite.
CompositeSlot CpspItem(uint32_t id, uint32_t flags = CpsSlotComposite, uint16_t dyeWord = 0, uint8_t dyeParam = 0) {
    return {id, 0, dyeParam, dyeWord, 0, flags};
}

TEST_F(CompositePlayerTest, AppearanceFieldsSitWhereTheWordPutsThem) {
    struct {
        uint32_t field, position, width;
    } fields[] = {{0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5}};
    for (const auto& f : fields) {
        const uint32_t max = (1u << f.width) - 1;
        EXPECT_EQ(CpsAppearanceField(max << f.position, f.field), max) << f.field;
        // The inverted word sets every bit outside the field, so a mask or shift that is off by
        // one lets a neighbour's bit through. Field 3 is tried with 0x00F00000, which must read
        // 15, and with 0xFF0FFFFF, which must read 0.
        EXPECT_EQ(CpsAppearanceField(~(max << f.position), f.field), 0u) << f.field;
    }
    // The four height bits are read as a signed number: 8 is binary 1000 and means -8, while 7 is
    // the largest height.
    EXPECT_EQ(CpsAppearanceHeight(8u << 1), -8);
    EXPECT_EQ(CpsAppearanceHeight(7u << 1), 7);
}

TEST_F(CompositePlayerTest, HeightScalesSpreadAroundTheProfessionsBase) {
    EXPECT_NEAR(CpsHeightScale(Word(0, 0, 3, -8), 0, 3), 0.87f, 1e-5f);
    EXPECT_NEAR(CpsHeightScale(Word(0, 0, 3, 7), 0, 3), 1.03f, 1e-5f);
    EXPECT_NEAR(CpsHeightScale(Word(0, 1, 3, -8), 1, 3), 0.81f, 1e-5f);
    EXPECT_NEAR(CpsHeightScale(Word(0, 1, 3, 7), 1, 3), 0.97f, 1e-5f);
    // Heights -8 to 7 are 15 steps across a spread of 0.16, so height 0 lies 8 steps above the
    // lowest scale: 0.97 + 8 * 0.16 / 15 is about 1.055.
    EXPECT_NEAR(CpsHeightScale(Word(0, 0, 1, 0), 0, 1), 0.97f + 8 * 0.16f / 15, 1e-5f);
}

TEST_F(CompositePlayerTest, OnlyTheHeightRescalesWithoutRepaintAndRaceSexOrProfessionAreRefused) {
    InstallSample();
    const uint32_t word = Word(0, 0, 1);
    CpspPlayer p(word);
    EXPECT_NEAR(p.scale, CpsHeightScale(word, 0, 1), 1e-6f);
    // This works off what creation left to paint, so the dirty flags and counts below show only
    // what the appearance changes cause.
    UpdateAll();
    EXPECT_EQ(CpsDirtyCount(), 0u);
    float scale = 0;
    EXPECT_EQ(CpsSetPlayerAppearance(p.h, Word(0, 0, 1, 7), &scale), 1u);
    EXPECT_NEAR(scale, CpsHeightScale(Word(0, 0, 1, 7), 0, 1), 1e-6f);
    EXPECT_NEAR(ModelGetScale(p.model), scale, 1e-6f);
    EXPECT_EQ(p->texturesDirty, 0u);
    EXPECT_EQ(p->geometryDirty, 0u);
    EXPECT_EQ(CpsDirtyCount(), 0u);
    // Each word differs from the current one in just one of race, sex and profession. A refused
    // change returns 0 and must leave the stored word as it was.
    for (uint32_t other : {Word(1, 0, 1, 7), Word(0, 1, 1, 7), Word(0, 0, 2, 7)}) {
        EXPECT_EQ(CpsSetPlayerAppearance(p.h, other, &scale), 0u);
        EXPECT_EQ(p->appearance, Word(0, 0, 1, 7));
        EXPECT_EQ(p->texturesDirty, 0u);
    }
    // A new skin colour repaints every part; a new face repaints and recombines part 0.
    EXPECT_EQ(CpsSetPlayerAppearance(p.h, Word(0, 0, 1, 7) | CharDataPack(0, 1), &scale), 1u);
    EXPECT_EQ(p->texturesDirty, 1u);
    EXPECT_EQ(p->geometryDirty, 1u);
    EXPECT_EQ(p->baseParts[0].compositeId, InstallSample().faces[1][1]);
}

TEST_F(CompositePlayerTest, MissingAssetsFallBackRaceThenSexThenProfession) {
    const Sample& s = InstallSample();
    // Take empties the log as it returns it, so each block below sees only the lines of its own
    // player.
    LogLines log(1);
    {
        CpspPlayer p(Word(2, 0, 1));  // no group 2: the next race
        EXPECT_EQ(p->race, 0u);
        EXPECT_EQ(p->profession, 1u);
        EXPECT_EQ(log.Take(), (std::vector<std::string>{"Composite: Missing skeleton [race 2, sex 0, profession 1]",
                                                        "Composite: Substituting [race 0, sex 0, profession 1]"}));
    }
    {
        CpspPlayer p(Word(0, 1, 3));  // profession 3 has nothing: on to 4, ... 10, 0, 1
        EXPECT_EQ(p->profession, 1u);
        EXPECT_EQ(p->sex, 1u);
        EXPECT_EQ(p->race, 0u);
        const std::vector<std::string> lines = log.Take();
        // Several professions are tried on the way from 3 round to 1, yet only the first miss and
        // the final choice are logged.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Composite: Missing skeleton [race 0, sex 1, profession 3]");
        EXPECT_EQ(lines[1], "Composite: Substituting [race 0, sex 1, profession 1]");
        EXPECT_EQ(p->baseParts[0].compositeId, s.faces[1][1]);  // the sex-1 face list
    }
    {
        // No sex-1 skeleton for profession 1: every race fails, then the other sex serves.
        CpsDataTables t = s.tables;
        // The field and its header bit are cleared together in a copy of the tables, which leaves
        // the sample itself intact for other tests.
        t.records[s.skeleton[1]].fields[5] = 0;
        t.records[s.skeleton[1]].header &= ~(1u << 5);
        CpsDataInstall(t);
        CpspPlayer p(Word(1, 1, 1));
        EXPECT_EQ(p->sex, 0u);
        // The requested race is kept: once no race serves for sex 1, the search for sex 0 starts
        // again at race 1, which has a skeleton.
        EXPECT_EQ(p->race, 1u);
        EXPECT_EQ(p->profession, 1u);
        EXPECT_EQ(log.Take(), (std::vector<std::string>{"Composite: Missing skeleton [race 1, sex 1, profession 1]",
                                                        "Composite: Substituting [race 1, sex 0, profession 1]"}));
    }
}

TEST_F(CompositePlayerTest, TheBodyCostumeHidesFaceHairAndComponentOneUntilRemoved) {
    const Sample& s = InstallSample();
    CpspPlayer p(Word(0, 0, 1));
    UpdateAll();
    p->SetSlotInfo(7, 900, CpspItem(2801, 0), 0);
    // Each bit stands for one part: 7 covers parts 0 to 2, which the costume hides, and 0xF8
    // covers parts 3 to 7, which must stay visible. The masks change inside SetSlotInfo, without
    // an update.
    EXPECT_EQ(p->baseVisible & 7, 0);
    EXPECT_EQ(p->itemVisible & 7, 0);
    EXPECT_EQ(p->baseVisible & 0xF8, 0xF8);
    p->SetSlotInfo(7, 0, {}, 0);
    EXPECT_EQ(p->baseVisible & 7, 7);
    EXPECT_EQ(p->itemVisible & 7, 7);
    // With a hood in slot 8 the face stays hidden once the costume goes.
    p->SetSlotInfo(8, 901, CpspItem(s.hood, CpsSlotComposite), 0);
    // The hood hides only part 0, so 7 loses bit 0 and becomes 6.
    EXPECT_EQ(p->baseVisible & 7, 6);
    p->SetSlotInfo(7, 900, CpspItem(2801, 0), 0);
    EXPECT_EQ(p->baseVisible & 7, 0);
    p->SetSlotInfo(7, 0, {}, 0);
    // Taking off the costume must not simply set all three bits again: the hood in slot 8 still
    // hides part 0.
    EXPECT_EQ(p->baseVisible & 7, 6);
    EXPECT_EQ(p->itemVisible & 7, 6);
    p->SetSlotInfo(8, 0, {}, 0);
    EXPECT_EQ(p->baseVisible & 7, 7);
    UpdateAll();
}

TEST_F(CompositePlayerTest, HairAndComponentOneItemsLeaveTogether) {
    const Sample& s = InstallSample();
    CpspPlayer p(Word(0, 0, 1));
    p->SetSlotInfo(4, 910, CpspItem(s.helmet), 0);
    p->SetSlotInfo(5, 911, CpspItem(s.veil), 0);
    // Slot and part numbers differ: slot 4 fills part 2 and slot 5 fills part 1.
    EXPECT_EQ(p->itemParts[2].compositeId, s.helmet);
    EXPECT_EQ(p->itemParts[1].compositeId, s.veil);
    p->SetSlotInfo(4, 0, {}, 0);
    EXPECT_TRUE(p->itemParts[2].Empty());
    // Slot 5 was not touched, but emptying slot 4 clears its part as well.
    EXPECT_TRUE(p->itemParts[1].Empty());
    UpdateAll();
}

TEST_F(CompositePlayerTest, TheAppearanceRecordTakesSlotsFourTwoSixThreeFive) {
    const Sample& s = InstallSample();
    CompositeAppearance a;
    // Filling the record with a non-zero pattern first shows that the failing call clears it
    // rather than leaving it alone.
    std::memset(&a, 0xAB, sizeof a);
    EXPECT_EQ(CpsGetAppearance(nullptr, &a), 0u);
    const CompositeAppearance zero{};
    EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);

    CpspPlayer p(Word(1, 0, 1));
    // The slots are filled in the order 5, 3, 4, so the expected helmet, chest, glove can only
    // come from the record's own order. This item has dye values but not the dyed flag.
    p->SetSlotInfo(5, 920, CpspItem(s.glove, CpsSlotComposite, 9, 6), 0);
    p->SetSlotInfo(3, 921, CpspItem(s.chest, CpsSlotComposite | CpsSlotDyed, 7, 0), 0);
    p->SetSlotInfo(4, 922, CpspItem(s.helmet, CpsSlotComposite | CpsSlotDyed, 3, 5), 0);
    p->SetSlotInfo(1, 923, CpspItem(77, 0), 0);  // not a composite: left out
    CpsSetDefaultPlayer(p.h);
    ASSERT_EQ(CpsGetAppearance(nullptr, &a), 1u);
    EXPECT_EQ(a.appearance, Word(1, 0, 1));
    ASSERT_EQ(a.count, 3u);
    EXPECT_EQ(std::vector<uint32_t>(a.compositeIds, a.compositeIds + 3),
              (std::vector<uint32_t>{s.helmet, s.chest, s.glove}));
    EXPECT_EQ(std::vector<uint32_t>(a.dyeWords, a.dyeWords + 3), (std::vector<uint32_t>{3, 7, 9}));
    // The helmet keeps its parameter 5. The chest is dyed with parameter 0 and reads 43, while the
    // glove's 6 reads 0 because it lacks the dyed flag, though its dye word 9 is still recorded.
    EXPECT_EQ(std::vector<uint32_t>(a.dyeParameters, a.dyeParameters + 3), (std::vector<uint32_t>{5, 43, 0}));
    // Setting the same default again keeps it alive.
    CpsSetDefaultPlayer(p.h);
    EXPECT_EQ(CpsGetAppearance(nullptr, &a), 1u);
    // The default player is state that outlives this test, so it is cleared before p is destroyed.
    CpsSetDefaultPlayer(nullptr);
    UpdateAll();
}

TEST_F(CompositePlayerTest, ManifestsNameEachRecordsFilesLowFilesInAllIdsMode) {
    CpsDataTables t = CpsDataNew(1);
    // The remaining eight fields are zero and must add nothing to the manifests.
    const uint32_t plain[11] = {100, 200, 300};
    CpsDataSetRecord(&t, 1, CpsRecordHeader(15, 1, 0), plain);
    CpsDataSetRecord(&t, 2, CpsRecordHeader(15, 1, CpsHeaderDev), plain);
    // The same files under class 3 instead of 15 make a record that is not an item.
    CpsDataSetRecord(&t, 3, CpsRecordHeader(3, 1, 0), plain);
    CpsDataInstall(t);
    TArray<uint32_t> all;
    CpsAddAllManifestIds(&all);
    // Fields 1 and 2 are textures and are listed by their low file, id + 1, so 200 becomes 201;
    // field 0 stays 100. Record 3 is left out, and files named by both records 1 and 2 appear
    // twice.
    EXPECT_EQ(std::vector<uint32_t>(all.Data(), all.Data() + all.Count()),
              (std::vector<uint32_t>{100, 201, 301, 100, 201, 301}));
    LogLines log(1);
    TArray<uint32_t> items;
    const uint32_t ids[4] = {1, 2, 3, 999};
    CpsAddManifestIds(4, ids, &items);
    // A request by id lists the full files instead. Ids 3 and 999 add nothing but a log line each,
    // and the ids before them are still served.
    EXPECT_EQ(std::vector<uint32_t>(items.Data(), items.Data() + items.Count()),
              (std::vector<uint32_t>{100, 200, 300, 100, 200, 300}));
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Non-item composite 3 requested for manifest",
                                                    "Non-item composite 999 requested for manifest"}));
    // The item client's manifests reach them through its view table.
    GameItemViewOps ops{};
    CpsFillItemViewOps(&ops);
    GameSetItemViewOps(&ops);
    TArray<uint32_t> viaTable;
    GameItemViews().addManifestIds(1, ids, &viaTable);
    // The ops table is local to this test, so it is uninstalled before it goes out of scope.
    GameSetItemViewOps(nullptr);
    EXPECT_EQ(std::vector<uint32_t>(viaTable.Data(), viaTable.Data() + viaTable.Count()),
              (std::vector<uint32_t>{100, 200, 300}));
}

// What a character view asks the file servers for before it builds a player: the
// records the builder then takes, after the same substitution, and their files with
// each texture's low-resolution file.
TEST_F(CompositePlayerTest, APlayersManifestNamesTheRecordsItsBuilderTakes) {
    InstallSample();
    LogLines log(1);
    // The first two words are met as they stand, the third needs another race and the fourth
    // another profession, so the list is checked both with and without substitution.
    for (const uint32_t word : {Word(0, 0, 1), Word(1, 1, 1), Word(2, 0, 1), Word(0, 1, 3)}) {
        SCOPED_TRACE(word);
        TArray<uint32_t> listed;
        CpsPlayerCompositeIds(0, word, &listed);
        CpspPlayer p(word);
        uint32_t count = 0;
        // The lookup uses the player's race and profession after substitution, not those in the
        // word, since the word may name a skeleton that does not exist.
        const uint16_t* skeletons = CpsGetCompositeList(CpsListSkeleton, p->race, p->profession, &count);
        ASSERT_GT(count, 0u);
        std::vector<uint32_t> built{skeletons[0]};
        for (const uint32_t part : {0u, 2u, 3u, 4u, 5u, 6u}) built.push_back(p->baseParts[part].compositeId);
        std::vector<uint32_t> got(listed.Data(), listed.Data() + listed.Count());
        // Sorting both sides ignores the order of the ids but still catches a missing, extra or
        // repeated one.
        std::sort(got.begin(), got.end());
        std::sort(built.begin(), built.end());
        EXPECT_EQ(got, built);
    }
    // Drops the substitution messages of the loop above, which are not under test here.
    log.Take();
    TArray<uint32_t> files;
    CpsAddPlayerManifestIds(0, Word(0, 0, 1), &files);
    const std::vector<uint32_t> ids(files.Data(), files.Data() + files.Count());
    const auto has = [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    TArray<uint32_t> records;
    CpsPlayerCompositeIds(0, Word(0, 0, 1), &records);
    for (const uint32_t id : records) {
        const CompositeRecord& r = CpsGetRecord(id);
        for (uint32_t f = 0; f < CpsRecordFields; ++f) {
            if (!r.fields[f]) continue;
            SCOPED_TRACE(r.fields[f]);
            EXPECT_TRUE(has(r.fields[f]));
            if (CpsIsTextureField(f)) {
                // The low-resolution file has the id after the full one, and both must be
                // requested.
                EXPECT_TRUE(has(r.fields[f] + 1));
            }
        }
    }
    // Nothing to ask for without composite data.
    CpsDataClear();
    TArray<uint32_t> none;
    CpsAddPlayerManifestIds(0, Word(0, 0, 1), &none);
    EXPECT_TRUE(none.Empty());
}

TEST_F(CompositePlayerTest, ComponentsTintByKindAndOpenTheLowSetAtHalfQuality) {
    const Sample& s = InstallSample();
    struct {
        uint32_t id, quality, flags;
    } cases[] = {
        {s.faces[1][0], 0, CpsCompTint0 | CpsCompTint1},  // not an item: both layers
        {s.chest, 0, 0},                                  // no masks, no bit 11
        {s.glove, 0, CpsCompTint0 | CpsCompTint1},        // both masks
        {s.chest, 1, CpsCompLow},
    };
    for (const auto& c : cases) {
        CompositeComponent part;
        // It starts as true, so the check below proves that Set clears it when the files are
        // there.
        bool pending = true;
        part.Set(c.id, 0, c.quality, &pending);
        EXPECT_FALSE(pending);
        EXPECT_EQ(part.flags & (CpsCompTint0 | CpsCompTint1 | CpsCompLow), c.flags) << c.id;
        const CompositeRecord& rec = CpsGetRecord(c.id);
        ASSERT_NE(part.textures[0], nullptr);
        const GrTextureState st = GrTextureInspect(part.textures[0]);
        ImgRect b;
        // Component 8 has its bounds looked up as component 0, so both are measured by the same
        // region.
        CpsGetRegionBounds(0, 0, 1, CpsComponentOfClass(rec.Class()) == 8 ? 0 : CpsComponentOfClass(rec.Class()), &b);
        // The region's width is rounded up to a power of two and halved once per quality step: a
        // width of 100 gives 128 at quality 0 and 64 at quality 1.
        EXPECT_EQ(st.size.width, std::bit_ceil(b.right - b.left) >> c.quality) << c.id;
        // A dye on an untinted item changes nothing that is painted.
        TintRecord dye{0.5f, 1, 1, 1, 1};
        part.SetTints(dye);
        EXPECT_EQ(part.flags & (CpsCompTint0 | CpsCompTint1), c.flags & (CpsCompTint0 | CpsCompTint1));
    }
}

// Blit 4 takes the cube texture the map hands out (a new reference the player lets go
// of); without one, and without the fallback file, the player has none.
HGrTextureCube g_cpspCube = nullptr;
TEST_F(CompositePlayerTest, APlayerReflectsTheCubeTextureTheMapHandsOut) {
    InstallSample();
    const ArgbColor grey = 0xFF808080;
    g_cpspCube = GrBuildSolidCubeTexture(&grey, 0);
    // The lambda captures nothing, so it reaches the texture through the global. The hook must be
    // in place before the player is created.
    CpsSetEnvironmentCubeHook([]() -> HGrTexture { return HandleDuplicate(g_cpspCube); });
    {
        CpspPlayer p(Word(1, 0, 1));
        HGrTexture cube = nullptr;
        ModelGetTexture(p.model, 4, &cube, nullptr);
        ASSERT_NE(cube, nullptr);
        // The hook hands out a duplicate, so the test compares the faces behind the handles rather
        // than the handles themselves.
        EXPECT_EQ(GrTextureCubeInspect(cube).faces, GrTextureCubeInspect(g_cpspCube).faces);
        HandleClose(cube);
    }
    CpsSetEnvironmentCubeHook([]() -> HGrTexture { return nullptr; });
    {
        CpspPlayer p(Word(1, 0, 1));
        HGrTexture cube = nullptr;
        ModelGetTexture(p.model, 4, &cube, nullptr);
        EXPECT_EQ(cube, nullptr);
        HandleCloseSafe(cube);
    }
    // The hook goes first, so that nothing can ask it for a duplicate of a handle already closed.
    CpsSetEnvironmentCubeHook(nullptr);
    HandleClose(g_cpspCube);
    g_cpspCube = nullptr;
}

// The emblem: the cape painted with the team colour, the model's base part colour set
// to that colour (alpha 0), and the emblem part taken from the profession's list.
TEST_F(CompositePlayerTest, TheTeamColourReachesTheModelsBasePartColour) {
    const Sample& s = InstallSample();
    CpspPlayer p(Word(1, 0, 1));
    // The values are copied because the emblem calls may write to the same array.
    const float before[4] = {ModelFromHandle(p.model)->effectParams[3][0], ModelFromHandle(p.model)->effectParams[3][1],
                             ModelFromHandle(p.model)->effectParams[3][2], ModelFromHandle(p.model)->effectParams[3][3]};
    CpsSetEmblemCape(p.h, nullptr, 0);
    // A null cape with colour 0 must leave the base part colour untouched.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ModelFromHandle(p.model)->effectParams[3][k], before[k]) << k;
    for (uint32_t team : {2u, 5u}) {
        CpsSetEmblem(p.h, team);
        ArgbColor rgba = 0;
        ConstColorGetRgba(team, &rgba);
        const float* c = ModelFromHandle(p.model)->effectParams[3];
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, each divided by 255:
        // 0xFF804020 gives about 0.502, 0.251 and 0.125.
        EXPECT_FLOAT_EQ(c[0], float(rgba >> 16 & 0xFF) / 255.0f) << team;
        EXPECT_FLOAT_EQ(c[1], float(rgba >> 8 & 0xFF) / 255.0f) << team;
        EXPECT_FLOAT_EQ(c[2], float(rgba & 0xFF) / 255.0f) << team;
        EXPECT_EQ(c[3], 0.0f);
    }
    EXPECT_EQ(p->baseParts[7].compositeId, s.emblem[1]);
}

}  // namespace

namespace {

using namespace cpstest;

class CompositePaintTest : public CpsTest {};

// What a solid part texture becomes under a tint, by the engine's own adjustment.
uint32_t CpspTinted(uint32_t file, const CompositeTint* tint) {
    HGrTexture t = CpsTextureCacheGet(file, 0, nullptr);
    // The tint is applied to a duplicate, because the cached texture is shared and a change to it
    // would show up in later lookups.
    HGrTexture copy = GrTextureDuplicate(t);
    if (tint) tint->Apply(copy);
    const uint32_t c = ArgbAt(copy, 2, 2);
    HandleClose(copy);
    HandleClose(t);
    return c;
}

// Fully transparent pixels keep no colour once encoded: they match one another.
bool CpspSame(uint32_t a, uint32_t b) {
    // If only one of the two is fully transparent, the alpha comparison below decides.
    if (!(a >> 24) && !(b >> 24)) return true;
    const int da = int(a >> 24) - int(b >> 24);
    // Alpha is compared on its own and may differ by 4: 0xFC matches 0xFF, but 0xFA does not.
    return Near(a, b) && da <= 4 && da >= -4;
}

TEST_F(CompositePaintTest, EachRegionHoldsItsComponentsColourAsTinted) {
    const Sample& s = InstallSample();
    const Vec3 at{0, 0, 0};
    HModel model = nullptr;
    HCompositePlayer h = CpsCreatePlayer(0, 0, Word(0, 0, 1), &at, &model, nullptr);
    auto* p = static_cast<CICompositePlayer*>(CpsFromHandle(h));
    p->SetSlotInfo(3, 940, {s.chest, 0, 0, 0, 0, CpsSlotComposite}, 0);
    // The slot change only marks the player for painting; the pixels read below exist after this
    // update.
    UpdateAll();
    EXPECT_EQ(CpsDirtyCount(), 0u);
    HGrTexture blit0 = nullptr, blit1 = nullptr;
    ModelGetTexture(model, 0, &blit0, nullptr);
    ModelGetTexture(model, 1, &blit1, nullptr);
    ASSERT_NE(blit0, nullptr);
    ASSERT_NE(blit1, nullptr);
    const CompositeRecord& body = CpsGetRecord(s.base[1][0]);
    const CompositeRecord& legs = CpsGetRecord(s.base[1][1]);  // kind 4: component 6
    const CompositeRecord& hair = CpsGetRecord(s.hair[1]);
    const CompositeRecord& chest = CpsGetRecord(s.chest);
    // Field 3 supplies the blit 0 layer, tinted by tint2, and field 1 the blit 1 layer, tinted by
    // tint1. Each point lies where the named component is painted last: (300, 200) is outside both
    // the hair's 256 by 128 area and the legs' area. The expected colours are worked out here,
    // while the chest is still worn.
    struct {
        const char* what;
        HGrTexture target;
        uint32_t x, y, expected;
    } cases[] = {
        // The hair paints its blit-0 layer last over {0, 0, 256, 128}, untinted (no tint2).
        {"hair, blit 0", blit0, 10, 10, CpspTinted(hair.fields[3], nullptr)},
        // Component 6 (kind 4) over {0, 128, 128, 256}: skin-tinted.
        {"legs, blit 0", blit0, 20, 200, CpspTinted(legs.fields[3], p->baseParts[6].tint2.get())},
        // Component 3: the chest item (no masks, no bit 11) over the skin-tinted body.
        {"chest, blit 0", blit0, 300, 200, CpspTinted(chest.fields[3], nullptr)},
        {"chest, blit 1", blit1, 10, 10, CpspTinted(chest.fields[1], nullptr)},
        // Component 2 on blit 1 {256, 256, 512, 384}: the hair tinted by the hair colour.
        {"hair, blit 1", blit1, 300, 300, CpspTinted(hair.fields[1], p->baseParts[2].tint1.get())},
    };
    (void)body;
    for (const auto& c : cases)
        EXPECT_TRUE(CpspSame(ArgbAt(c.target, c.x, c.y), c.expected))
            << c.what << std::hex << " got " << ArgbAt(c.target, c.x, c.y) << " want " << c.expected;
    // Taking the chest off shows the tinted body again.
    p->SetSlotInfo(3, 0, {}, 0);
    UpdateAll();
    // blit0 is still the handle taken before the chest came off, so the repaint has to reach that
    // same texture.
    EXPECT_TRUE(CpspSame(ArgbAt(blit0, 300, 200), CpspTinted(body.fields[3], p->baseParts[3].tint2.get())));
    HandleClose(blit0);
    HandleClose(blit1);
    HandleClose(model);
    HandleClose(h);
}

TEST_F(CompositePaintTest, APlayerStaysOnTheDirtyListUntilItsFullFilesArrive) {
    const Sample& s = InstallSample();
    // A face record whose full file is missing: the low file stands in.
    CpsDataTables t = s.tables;
    // Two ids are taken in a row so that file + 1, the low file, belongs to this test too.
    const uint32_t file = mdltest::FreshId();
    mdltest::FreshId();
    // Only the low file is written, at 64 by 32, half the size of the full file that follows
    // later.
    mdltest::WriteStream(file + 1, 0, SolidDds(ImgFormatDxt5, 64, 32, 0xFF10E010));
    t.records[s.faces[1][0]].fields[1] = file;
    CpsDataInstall(t);
    const Vec3 at{0, 0, 0};
    // The model and scale are not needed here, so both outputs are passed as null.
    HCompositePlayer h = CpsCreatePlayer(0, 0, Word(0, 0, 1), &at, nullptr, nullptr);
    auto* p = static_cast<CICompositePlayer*>(CpsFromHandle(h));
    EXPECT_EQ(p->pendingTextures, 1u);
    UpdateAll();
    // The update paints with the low file but keeps the player listed, because it still waits for
    // the full one.
    EXPECT_EQ(CpsDirtyCount(), 1u);
    EXPECT_EQ(p->pendingTextures, 1u);
    WriteTexture(file, 128, 64, 0xFF10E010, false);
    // One pass after the full file appears is enough to pick it up, clear the pending flag and
    // take the player off the list.
    CpsUpdate();
    EXPECT_EQ(p->pendingTextures, 0u);
    EXPECT_EQ(CpsDirtyCount(), 0u);
    HandleClose(h);
}

}  // namespace
