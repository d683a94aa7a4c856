// The game channel's catalogues against the loopback peer playing a game server
// with the same tables, directions swapped: requests arrive as sent, empty repeat
// groups reach the game state's handlers, and an id without a definition ends the
// game connection.
#include <algorithm>
#include <string>

#include "client/catalog/catalog.h"
#include "client/conn/gctest.h"
#include "peer/gamecatalog.h"

using namespace gctest;

namespace {

const PeerBytes Opening = {0, 1, 20, 0, 0x50, 0x8F, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4, 5, 6, 7, 8};

// Ids the client does not define, in the peer's table so that it can send them.
constexpr uint32_t Rogue15[] = {15};
constexpr uint32_t Rogue79[] = {79, MsgU32};
constexpr uint32_t Rogue368[] = {368};
constexpr uint32_t Rogue479[] = {479, MsgU8};

// What the game state's handlers received, on the game thread.
std::vector<PeerBytes> g_records;
struct Shape;
Shape ShapeOf(uint32_t id);
uint32_t Keep(const void* record, void*);

// The record size of a definition and where its repeat count lies (0: none).
struct Shape {
    uint32_t bound;
    uint32_t repeatAt;
};
Shape ShapeOf(uint32_t id) {
    uint32_t count = 0;
    const CatModule* const* modules = CatGameModules(&count);
    for (uint32_t m = 0; m < count; ++m)
        for (uint32_t k = 0; k < modules[m]->inCount; ++k) {
            const CatRow& row = modules[m]->in[k];
            if (row.def[0] != id) continue;
            Shape shape{MsgDescSize(row.def, row.words, 4096), 0};
            for (uint32_t f = 1; f < row.words; ++f)
                if (MsgDescCode(row.def[f]) == MsgCodeRepeat)
                    shape.repeatAt = MsgDescSize(row.def, f, 4096);
            return shape;
        }
    return {0, 0};
}

uint32_t Keep(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    const auto* p = static_cast<const uint8_t*>(record);
    g_records.emplace_back(p, p + ShapeOf(id).bound);
    return 1;
}

class CatPeerTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        PeerTables rogue;
        rogue.toClient = {Rogue15, Rogue79, Rogue368, Rogue479};
        rogue.toClientWords = {1, 2, 1, 2};
        PeerGameCatalogRegister(rogue);
        g_records.clear();
    }
    void TearDown() override {
        GcTest::TearDown();
        CatGameRoutesReset();
        PeerGameCatalogRelease();
    }
    void Connect() { ConnectGamePeer(&peer_, Opening); }

    std::unique_ptr<TestPeer> peer_;
};

}  // namespace

TEST_F(CatPeerTest, EmptyRepeatGroupsReachTheirHandlers) {
    const uint32_t ids[] = {354, 120, 401, 411, 413, 469, 26};
    std::vector<CatRoute> routes;
    for (uint32_t id : ids) routes.push_back({id, &Keep});
    game_.Run([&] { CatGameRoutesInstall(routes.data(), uint32_t(routes.size())); });
    Connect();
    // Whole records of zeros: every count, length and repetition is 0, the marker
    // byte after the id aside where the first field is a number.
    for (uint32_t id : ids) {
        PeerBytes record(ShapeOf(id).bound, 0);
        std::memcpy(record.data(), &id, 4);
        if (id != 413 && id != 469) record[4] = 0x5A;
        peer_->Send(record);
    }
    ASSERT_TRUE(game_.PollUntil([&] { return g_records.size() == std::size(ids); }));
    for (size_t k = 0; k < std::size(ids); ++k) {
        SCOPED_TRACE(ids[k]);
        uint32_t id, marker, repeat;
        std::memcpy(&id, g_records[k].data(), 4);
        std::memcpy(&marker, g_records[k].data() + 4, 4);
        const Shape shape = ShapeOf(ids[k]);
        ASSERT_NE(shape.repeatAt, 0u);
        std::memcpy(&repeat, g_records[k].data() + shape.repeatAt, 4);
        EXPECT_EQ(id, ids[k]);
        EXPECT_EQ(marker, ids[k] == 469 || ids[k] == 413 ? 0u : 0x5Au);
        EXPECT_EQ(repeat, 0u);
    }
    EXPECT_NE(GcGetGameConn(), nullptr);
    EXPECT_EQ(game_.Count(GcEvtGameLost), 0u);
}

TEST_F(CatPeerTest, RequestsReachTheServerAsPacked) {
    Connect();
    game_.Run([] {
        const uint32_t skip = 102;
        MsgSendPacked(GcGetGameConn(), 4, &skip);
        struct {
            uint32_t id = 66;
            float x = 3.0f, y = 4.0f;
            uint32_t plane = 0x12345;
        } walk;
        MsgSendPacked(GcGetGameConn(), sizeof walk, &walk);
        MsgConnFlush(GcGetGameConn());
    });
    ASSERT_TRUE(peer_->WaitMessages(2, 5000));
    const std::vector<PeerMessage> got = peer_->Messages();
    EXPECT_EQ(got[0].id, 102u);
    ASSERT_EQ(got[1].id, 66u);
    uint32_t plane;
    std::memcpy(&plane, got[1].record.data() + 12, 4);
    EXPECT_EQ(plane, 0x12345u) << "the plane of 66 is a 32-bit word";
}

class CatPeerRogue : public CatPeerTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CatPeerRogue, UndefinedIdClosesTheGameConnection) {
    Connect();
    // A defined message first: it is read and dropped, the connection stays.
    const uint32_t ready = 285;
    peer_->Send(RecordBytes(&ready, 4));
    LogLines log;
    const uint32_t id = GetParam();
    PeerBytes rogue(id == 15 || id == 368 ? 4 : 8, 0);
    std::memcpy(rogue.data(), &id, 4);
    peer_->Send(rogue);
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtReleased) == 1; }));
    EXPECT_EQ(game_.Count(GcEvtGameLost), 1u);
    EXPECT_EQ(GcGameStatus(), GcGameStatusLost);
    EXPECT_EQ(GcGetGameConn(), nullptr);
    const std::vector<std::string> lines = log.Take();
    auto logged = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(logged("CatGameDispatch: message 285 dropped, no handler"));
    EXPECT_TRUE(logged("MsgConnUnpack: message " + std::to_string(id) + " has no definition"));
}

INSTANTIATE_TEST_SUITE_P(Ids, CatPeerRogue, ::testing::Values(15u, 79u, 368u, 479u));
