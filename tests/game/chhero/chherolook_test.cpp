// A hero given the player's look: the look and dye words come from the character
// inventory's equipment as the game server described it (through the item client's
// real routes), the costume set and head replace theirs when the local flag word
// shows them, and the hero takes the local player's name.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "game/chhero/chhero.h"
#include "game/chmorale/chmorale.h"
#include "game/chprogress/chprogress.h"
#include "game/chstate/chstatetest.h"
#include "game/item/item.h"

using namespace chstatetest;

namespace {

constexpr uint32_t kOwner = 7;
constexpr uint32_t kEquipBag = 50;
constexpr AgentId kCharacter = 30;
constexpr uint32_t kHero = 2;

// Costume set 5 is found by its column-0 part 3 (60001 + 4 x 40 + 3); with the
// wearer's profession 3 (column 2) its parts 0..3 are 60169..60172. Head 10 is
// found by its column-0 entry 62091 and gives 62093 in column 2.
constexpr uint32_t kSetModel = 60164;
constexpr uint32_t kHeadModel = 62091;

constexpr uint32_t kShowSet = 0x10, kShowHead = 0x40;

const ItCliDownloadOps kNoDownloads{
    [](uint32_t, const uint32_t*, uint32_t) {},
    [](void (*)(), bool) {},
    [](void (*)()) {},
};

class ChHeroLook : public ChStateTest {
protected:
    void SetUp() override {
        ChStateTest::SetUp();
        GcGameTablesRegister();
        ItCliSetDownloadOps(&kNoDownloads);
        feed_ = std::make_unique<CatFeed>();
        ItCliSetConnection(feed_->Conn());
        ChCliHeroOnMessage(ChCliHeroes(), Msg({115, kHero, 20, 0, 0, 0, 0, 0, 0}).data());
        SetControlled(kCharacter);
        ChCliTextSet(&ChCliPlayerGrow(ChCliGetContext(), 1, "test")->name, u"A name of twentyfour u");
    }
    void TearDown() override {
        ItCliSetConnection(nullptr);
        feed_.reset();
        ItCliSetDownloadOps(nullptr);
        ChStateTest::TearDown();
        GcGameTablesRelease();
    }

    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    // The player's inventory with its equipment bag.
    void Inventory() {
        Send(CatWire(325).U16(kOwner).U8(0));
        Send(CatWire(320).U16(kOwner).U8(2).U8(0).U16(kEquipBag).U8(9).U32(0));
    }
    // Item `item` with model `model`, second type byte and 16-bit word, in equipment slot `slot`.
    void Equip(uint32_t slot, uint32_t item, uint32_t model, uint32_t byte2, uint32_t word16) {
        Describe(item, model, byte2, word16);
        Send(CatWire(319).U16(kOwner).U32(item).U16(kEquipBag).U8(uint8_t(slot)));
    }
    // General information (again) for an item.
    void Describe(uint32_t item, uint32_t model, uint32_t byte2, uint32_t word16) {
        CatWire w(352);
        Send(w.U32(item).U32(model).U8(2).U8(uint8_t(byte2)).U16(uint16_t(word16)).U16(0).U8(0).U32(0).U32(0));
    }
    void Profession(uint32_t primary) { ChCliOnProfession(ChCliMoraleTopic(), kCharacter, primary, 0, 0); }
    void Flags(uint32_t bits) { ChCliOnPlayerFlags(ChCliProgressTopic(), bits, 0xFF); }

    struct Look {
        std::vector<uint32_t> look, dye;
        bool operator==(const Look&) const = default;
        friend void PrintTo(const Look& l, std::ostream* os) {
            *os << std::hex << "look";
            for (uint32_t w : l.look) *os << " " << w;
            *os << " dye";
            for (uint32_t w : l.dye) *os << " " << w;
        }
    };
    Look Given() {
        ChCliHeroSetAppearance(ChCliHeroes(), kHero, 1);
        const ChCliHeroData* d = ChCliFindHeroData(kHero);
        return {{d->look, d->look + 5}, {d->dye, d->dye + 5}};
    }
    // Slots 2, 3, 5 and 6 plain, slot 4 empty; a costume set in 7 and a head in 8.
    void DressedCharacter() {
        Inventory();
        Equip(2, 12, 5002, 0x21, 0x1234);
        Equip(3, 13, 5003, 0x22, 0x2222);
        Equip(5, 15, 5005, 0x00, 0x0505);
        Equip(6, 16, 5006, 0x26, 0xFFFF);
        Equip(7, 17, kSetModel, 0x07, 0x0707);
        Equip(8, 18, kHeadModel, 0x08, 0x0808);
    }

    std::unique_ptr<CatFeed> feed_;
};

const std::vector<uint32_t> kPlainLook = {0x210000 | 5002, 0x220000 | 5003, 0, 5005, 0x260000 | 5006};
const std::vector<uint32_t> kPlainDye = {0x1234, 0x2222, 0, 0x0505, 0xFFFF};

TEST_F(ChHeroLook, EquipmentGivesTheLookAndTheCostumesReplaceItWhereShown) {
    DressedCharacter();
    Profession(3);
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> look, dye;
    };
    const Case cases[] = {
        {0, kPlainLook, kPlainDye},
        {kShowSet,
         {0x70000 | 60172, 0x70000 | 60170, 0, 0x70000 | 60169, 0x70000 | 60171},
         {0x0707, 0x0707, 0, 0x0707, 0x0707}},
        {kShowHead,
         {0x210000 | 5002, 0x220000 | 5003, 0x80000 | 62093, 5005, 0x260000 | 5006},
         {0x1234, 0x2222, 0x0808, 0x0505, 0xFFFF}},
        {kShowSet | kShowHead,
         {0x70000 | 60172, 0x70000 | 60170, 0x80000 | 62093, 0x70000 | 60169, 0x70000 | 60171},
         {0x0707, 0x0707, 0x0808, 0x0707, 0x0707}},
        {0xFF & ~(kShowSet | kShowHead), kPlainLook, kPlainDye},
    };
    for (const Case& c : cases) {
        Flags(c.flags);
        EXPECT_EQ(Given(), (Look{c.look, c.dye})) << "flags " << c.flags;
    }
    const ChCliHeroData* d = ChCliFindHeroData(kHero);
    EXPECT_EQ(d->lookPresent, 1u);
    EXPECT_EQ(std::u16string(d->name), u"A name of twentyfou");  // 19 characters kept
}

TEST_F(ChHeroLook, CostumesNeedAProfessionAndAnItemOfTheirTables) {
    DressedCharacter();
    Flags(kShowSet | kShowHead);
    // No profession record for the character (none), then profession 0: plain look.
    EXPECT_EQ(Given(), (Look{kPlainLook, kPlainDye}));
    Profession(0);
    EXPECT_EQ(Given(), (Look{kPlainLook, kPlainDye}));
    // A set item that is no set's column-0 part 3 (here part 2), a head item of
    // column 1 only: neither is found.
    Profession(3);
    Describe(17, kSetModel - 1, 0x07, 0x0707);
    Describe(18, kHeadModel + 1, 0x08, 0x0808);
    EXPECT_EQ(Given(), (Look{kPlainLook, kPlainDye}));
    // Profession 10 reads the last column: set 5 parts 60001 + 160 + 36 + j.
    Describe(17, kSetModel, 0x07, 0x0707);
    Profession(10);
    EXPECT_EQ(Given().look, (std::vector<uint32_t>{0x70000 | 60200, 0x70000 | 60198, 0, 0x70000 | 60197,
                                                    0x70000 | 60199}));
}

TEST_F(ChHeroLook, EmptySlotsGiveZeroWordsAndClearingKeepsTheName) {
    Inventory();
    const ChCliHeroData* d = ChCliFindHeroData(kHero);
    EXPECT_EQ(Given(), (Look{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
    EXPECT_EQ(std::u16string(d->name), u"A name of twentyfou");
    Equip(4, 14, 5004, 0x24, 0x4444);
    EXPECT_EQ(Given(), (Look{{0, 0, 0x240000 | 5004, 0, 0}, {0, 0, 0x4444, 0, 0}}));
    ChCliHeroSetAppearance(ChCliHeroes(), kHero, 0);
    EXPECT_EQ(d->lookPresent, 0u);
    EXPECT_EQ(d->look[2] | d->dye[2], 0u);
    EXPECT_EQ(std::u16string(d->name), u"A name of twentyfou");
}

TEST_F(ChHeroLook, WithoutAnInventoryOnlyTheLookPresentWordIsSet) {
    EXPECT_EQ(Given(), (Look{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
    const ChCliHeroData* d = ChCliFindHeroData(kHero);
    EXPECT_EQ(d->lookPresent, 1u);
    EXPECT_EQ(d->name[0], 0);
}

}  // namespace
