// The game channel's catalogues: what registration puts on channel (0, 0), wire
// forms pinned by bytes written out by hand, the routing seam, and a mutation loop
// over server input.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgdef.h"
#include "client/msg/msgpack.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every catalogue row of one direction by id.
std::map<uint32_t, const CatRow*> Rows(bool incoming) {
    // Keyed by the first definition word, which is the message id. The values point into the
    // modules' own tables, and iteration runs in ascending id order.
    std::map<uint32_t, const CatRow*> rows;
    uint32_t count = 0;
    const CatModule* const* modules = CatGameModules(&count);
    for (uint32_t m = 0; m < count; ++m) {
        const CatRow* r = incoming ? modules[m]->in : modules[m]->out;
        const uint32_t n = incoming ? modules[m]->inCount : modules[m]->outCount;
        for (uint32_t k = 0; k < n; ++k) rows[r[k].def[0]] = &r[k];
    }
    return rows;
}

// The full record size of an incoming message. `at` throws for an id without a row, so callers
// must pass a defined one.
uint32_t InBound(uint32_t id) {
    const CatRow* row = Rows(true).at(id);
    return MsgDescSize(row->def, row->words, 4096);
}

// Handler calls as the game state's modules would see them: id and record bytes.
struct Call {
    uint32_t id;
    Bytes record;
};
std::vector<Call> g_calls;
// A handler gets a bare pointer without a size, so the id in the first word is used to look up how
// many bytes to copy. The copy lets a test inspect the record after delivery has returned.
// Returning 1 accepts the message.
uint32_t Record(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    const auto* p = static_cast<const uint8_t*>(record);
    g_calls.push_back({id, Bytes(p, p + InBound(id))});
    return 1;
}
std::vector<uint32_t> CalledIds() {
    std::vector<uint32_t> ids;
    for (const Call& c : g_calls) ids.push_back(c.id);
    return ids;
}

// Takes its ids from the rows themselves, because installing a route for an undefined id is a
// fatal error.
void RouteAll(MsgHandler handler) {
    std::vector<CatRoute> routes;
    for (const auto& [id, row] : Rows(true)) routes.push_back({id, handler});
    CatGameRoutesInstall(routes.data(), uint32_t(routes.size()));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the start of a record into a struct, which must match the record's layout without
// padding. The record may be longer than T.
template <class T>
T As(const Bytes& record) {
    T value;
    EXPECT_GE(record.size(), sizeof value);
    std::memcpy(&value, record.data(), sizeof value);
    return value;
}

// The game channel registered as the client starts it, released after each test.
class CatChannel : public ::testing::Test {
protected:
    // The tables must be registered before a test acquires the channel or feeds bytes into it. The
    // recorded calls are global and would otherwise carry over from the previous test.
    void SetUp() override {
        GcGameTablesRegister();
        g_calls.clear();
    }
    // Routes are global as well, so they are cleared here before the tables are released.
    void TearDown() override {
        CatGameRoutesReset();
        GcGameTablesRelease();
    }
};

// Collects the ids below `end` that the channel does not know in one direction, and checks on the
// way that no 16-bit id from `end` upwards is defined.
std::set<uint32_t> Undefined(uint32_t end, bool incoming) {
    uint32_t maxRecord = 0;
    MsgChannel* channel = MsgChannelAcquire(CatGameChannel, 0, &maxRecord);
    std::set<uint32_t> undefined;
    for (uint32_t id = 0; id < end; ++id) {
        const bool defined = incoming ? MsgChannelInFormat(channel, id) != nullptr
                                      : MsgChannelOutFind(channel, id) != nullptr;
        if (!defined) undefined.insert(id);
    }
    // Nothing lies beyond the catalogue's ranges.
    for (uint32_t id = end; id < 0x10000; ++id)
        EXPECT_FALSE(incoming ? MsgChannelInFormat(channel, id) != nullptr : MsgChannelOutFind(channel, id) != nullptr)
            << id;
    EXPECT_LE(maxRecord, MsgMaxRecord);
    // Gives back the reference taken by the acquire above, so the fixture can release the tables
    // with none left over.
    MsgChannelReleaseRef(channel);
    return undefined;
}

}  // namespace

// The topic table below adds up to 184 outgoing rows. The two more found here are ids 8 and 10,
// which lie between trade and agent and belong to no module. Likewise 471 incoming rows and ids 10
// to 14 make 476.
TEST_F(CatChannel, RegistrationDefinesEveryIdButTheGapsInBothDirections) {
    const std::set<uint32_t> out = Undefined(CatGameOutIdEnd, false);
    EXPECT_EQ(out, (std::set<uint32_t>{9, 14, 17, 21, 26, 29, 49, 121, 146, 155}));
    EXPECT_EQ(CatGameOutIdEnd - out.size(), 186u);
    const std::set<uint32_t> in = Undefined(CatGameInIdEnd, true);
    EXPECT_EQ(in, (std::set<uint32_t>{15, 79, 85, 127, 142, 331, 340, 368, 479}));
    EXPECT_EQ(CatGameInIdEnd - in.size(), 476u);
}

// Each topic's rows: how many each way and where they lie.
struct TopicCase {
    const char* name;
    uint32_t outCount, inCount;
    // Both ends are inclusive. A topic without rows in a direction has 0 and 0 there, and its loop
    // then checks nothing.
    uint32_t outFirst, outLast, inFirst, inLast;
};

// Row counts follow from the range less the gaps: "character out" spans 13 to 101, which is 89
// ids, and six of them (14, 17, 21, 26, 29, 49) are undefined, leaving 83.
TEST(CatModules, EachTopicHoldsItsRowsInItsRange) {
    const TopicCase cases[] = {
        {"trade", 8, 10, 0, 7, 0, 9},
        {"account", 0, 15, 0, 0, 16, 30},
        {"agent", 2, 18, 11, 12, 31, 48},
        {"character out", 83, 0, 13, 101, 0, 0},
        {"character in 49-150", 0, 98, 0, 0, 49, 150},
        {"character in 151-254", 0, 104, 0, 0, 151, 254},
        {"cinematic", 1, 8, 102, 102, 255, 262},
        {"communication", 1, 1, 103, 103, 263, 263},
        {"gadget", 0, 15, 0, 0, 264, 278},
        {"guild", 13, 31, 183, 195, 279, 309},
        {"item", 34, 56, 104, 138, 310, 367},
        {"mission", 15, 63, 139, 154, 369, 431},
        {"party", 27, 52, 156, 182, 432, 484},
    };
    uint32_t count = 0;
    const CatModule* const* modules = CatGameModules(&count);
    // Has to stop the test on failure, since the loop indexes `cases` with the module number. The
    // order of the modules is pinned by this as well.
    ASSERT_EQ(count, std::size(cases));
    for (uint32_t m = 0; m < count; ++m) {
        const CatModule& module = *modules[m];
        const TopicCase& c = cases[m];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(module.name, c.name);
        EXPECT_EQ(module.outCount, c.outCount);
        EXPECT_EQ(module.inCount, c.inCount);
        for (uint32_t k = 0; k < module.outCount; ++k) {
            EXPECT_GE(module.out[k].def[0], c.outFirst);
            EXPECT_LE(module.out[k].def[0], c.outLast);
        }
        for (uint32_t k = 0; k < module.inCount; ++k) {
            EXPECT_GE(module.in[k].def[0], c.inFirst);
            EXPECT_LE(module.in[k].def[0], c.inLast);
        }
    }
}

// Record sizes (id word included) that the requests are built with.
TEST(CatModules, RecordSizesOfTheRequests) {
    // A record holds its arrays at full length. Message 16, for instance, takes 4 + 4 for id and
    // agent, then twice 4 + 16 * 4 for a count with its array, which makes 144.
    const std::pair<uint32_t, uint32_t> sizes[] = {{16, 144}, {47, 76},  {73, 264}, {78, 152}, {80, 156},
                                                    {81, 192}, {96, 44},  {101, 72}, {103, 284}, {60, 36},
                                                    {58, 84},  {65, 28},  {82, 252}, {150, 120}, {137, 36}};
    const auto out = Rows(false);
    for (const auto& [id, bytes] : sizes)
        EXPECT_EQ(MsgDescSize(out.at(id)->def, out.at(id)->words, 512), bytes) << "message " << id;
}

// ---- the client's requests on the wire ----

#pragma pack(push, 1)
struct AgentPointRecord {  // 30
    uint32_t id, agent;
    float x, y;
    uint32_t plane;
};
struct PointRecord {  // 31, 66, 75, 76
    uint32_t id;
    float x, y;
    uint32_t plane;
};
struct DirectionRecord {  // 65
    uint32_t id;
    float x, y;
    uint32_t plane;
    float dx, dy;
    uint32_t code;
};
struct AttribSetRecord {  // 16
    uint32_t id = 16, agent;
    // The array keeps its 16 slots in the record whatever the count says; the wire carries just
    // the counted elements.
    uint32_t idCount, ids[16];
    uint32_t rankCount, ranks[16];
};
struct ChatRecord {  // 103
    uint32_t id = 103;
    // The length is not stored in the record. It comes from the first zero unit and goes out as a
    // two-byte prefix.
    char16_t text[138];
    uint32_t target;
};
struct BytesRecord {  // 73
    uint32_t id = 73;
    uint32_t count;
    uint8_t bytes[256];
};
#pragma pack(pop)
static_assert(sizeof(AttribSetRecord) == 144 && sizeof(ChatRecord) == 284 && sizeof(BytesRecord) == 264);
static_assert(sizeof(DirectionRecord) == 28 && sizeof(AgentPointRecord) == 20 && sizeof(PointRecord) == 16);

TEST_F(CatChannel, RequestsGoOutAsWrittenByHand) {
    CatFeed feed;
    // Packs one record and returns what the feed saw sent. The comparisons below expect the bytes
    // of that one message, with nothing left from the one before.
    auto send = [&](const void* record, uint32_t size) {
        MsgSendPacked(feed.Conn(), size, record);
        return feed.Sent();
    };
    for (uint32_t id : {11u, 12u, 102u}) EXPECT_EQ(send(&id, 4), (Bytes{uint8_t(id), 0})) << id;

    // Planes here are 32-bit words: a value above 16 bits comes through whole.
    const AgentPointRecord m30{30, 0x01020304, 1.0f, 2.0f, 0x0A0B0C0D};
    // The id shrinks from four bytes to two and the rest goes out little-endian, so the 20-byte
    // record becomes 18 bytes. 1.0f is 0x3F800000 and therefore reads 0, 0, 0x80, 0x3F.
    EXPECT_EQ(send(&m30, sizeof m30), (Bytes{0x1E, 0, 4, 3, 2, 1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0x0D, 0x0C, 0x0B,
                                            0x0A}));
    for (uint32_t id : {31u, 66u, 75u, 76u}) {
        const PointRecord m{id, -1.0f, 0.5f, 0x00030002};
        EXPECT_EQ(send(&m, sizeof m), (Bytes{uint8_t(id), 0, 0, 0, 0x80, 0xBF, 0, 0, 0, 0x3F, 2, 0, 3, 0})) << id;
    }
    const DirectionRecord m65{65, 1.0f, 1.0f, 7, 0.0f, -2.0f, 8};
    EXPECT_EQ(send(&m65, sizeof m65), (Bytes{0x41, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0xC0, 8, 0, 0, 0}));

    // Of the 144-byte record 26 bytes go out: 2 for the id, 4 for the agent, and twice 2 + 2 * 4
    // for a count with its two elements. The unused slots are left out.
    AttribSetRecord m16{};
    m16.id = 16;
    m16.agent = 5;
    m16.idCount = m16.rankCount = 2;
    m16.ids[0] = 3, m16.ids[1] = 4, m16.ranks[0] = 9, m16.ranks[1] = 12;
    EXPECT_EQ(send(&m16, sizeof m16), (Bytes{0x10, 0, 5, 0, 0, 0, 2, 0, 3, 0, 0, 0, 4, 0, 0, 0, 2, 0, 9, 0, 0, 0, 12,
                                            0, 0, 0}));

    // The same shortening with single-byte elements: 264 bytes of record become 2 + 2 + 3 on the
    // wire.
    BytesRecord m73{};
    m73.count = 3;
    m73.bytes[0] = 0xB1, m73.bytes[1] = 0xB2, m73.bytes[2] = 0xB3;
    EXPECT_EQ(send(&m73, sizeof m73), (Bytes{0x49, 0, 3, 0, 0xB1, 0xB2, 0xB3}));

    // The value-initialised record supplies the zero that ends the text after "hi". The target
    // follows directly after the two units on the wire, although it lies 276 bytes behind the
    // start of the text in the record.
    ChatRecord m103{};
    m103.text[0] = u'h', m103.text[1] = u'i';
    m103.target = 0x11;
    EXPECT_EQ(send(&m103, sizeof m103), (Bytes{0x67, 0, 2, 0, 'h', 0, 'i', 0, 0x11, 0, 0, 0}));
}

// ---- the server's messages on the wire ----

#pragma pack(push, 1)
struct CreateRecord {  // 33
    // Every number is a full word in the record, however narrow it is on the wire: `kind`, `flags`
    // and `style` arrive as one byte, the planes as two. That is how 99 wire bytes become 116
    // bytes of record.
    uint32_t id, agent, value, kind, flags;
    float pos[2];
    uint32_t plane;
    float facing[2];
    uint32_t style;
    float speed, fraction;
    uint32_t radius, team, inner, arrival, turnEnd, posTime, detours;
    float velocity[2], destination[2];
    uint32_t destinationPlane, target;
    float moveTarget[2];
    uint32_t moveTargetPlane;
};
struct GadgetDefRecord {  // 264
    uint32_t id, definition, file, flags, scale;
    char16_t name[32];
};
struct ViewRecord {  // 137
    uint32_t id, value;
    float vector[3], pos[2];
};
struct PlaneRecord {  // 103 in
    uint32_t id;
    float pos[2];
    uint32_t plane;
};
#pragma pack(pop)
static_assert(sizeof(CreateRecord) == 4 + 23 * 4 + 5 * 4);

// A server message in hand-written bytes: exactly that many bytes make one message,
// so a 2-byte message 282 right after it is read as such, and one byte less is not
// a message yet.
struct WireCase {
    const char* name;
    uint32_t id;
    // Must not be empty, because the test splits off the last byte.
    Bytes bytes;
};

class CatServerWire : public CatChannel, public ::testing::WithParamInterface<WireCase> {};

TEST_P(CatServerWire, IsExactlyItsBytes) {
    const WireCase& c = GetParam();
    RouteAll(&Record);
    {
        CatFeed feed;
        // Everything but the last byte. For a two-byte message this is half an id.
        const Bytes head(c.bytes.begin(), c.bytes.end() - 1);
        ASSERT_EQ(feed.Deliver(head.data(), head.size()), 1u);
        EXPECT_TRUE(g_calls.empty());
        // 0x1A, 0x01 is 282 in little-endian order. If the definition were longer than the bytes
        // given, it would swallow these two as fields and 282 would not be called.
        const Bytes rest = Concat({Bytes{c.bytes.back()}, Bytes{0x1A, 0x01}});
        ASSERT_EQ(feed.Deliver(rest.data(), rest.size()), 1u);
    }
    EXPECT_EQ(CalledIds(), (std::vector<uint32_t>{c.id, 282}));
}

// Copies the float as the host stores it, which matches the wire on a little-endian machine. `W`
// does not depend on the host, as it shifts the bytes out itself.
Bytes F(float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return Bytes(b, b + 4);
}
Bytes W(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// 33: 12 four-byte words and floats, 3 bytes, 3 two-byte planes, 5 vectors and points.
Bytes Create33() {
    return Concat({{0x21, 0x00}, W(0x101), W(77), {1, 0x40}, F(10), F(20), {5, 0}, F(1), F(0), {3}, F(300), F(1),
                   F(40), W(9), F(35), W(0), W(0), W(1234), W(0), F(0), F(0), F(50), F(60), {6, 0}, W(0x202), F(55),
                   F(58), {7, 0}});
}

// The lambda names each test after its case, so the names must be unique and made of letters,
// digits or underscores. The empty cases end in a two-byte length of 0: 264 after its scale byte
// of 100, 261 directly after its id.
INSTANTIATE_TEST_SUITE_P(
    Messages, CatServerWire,
    ::testing::Values(WireCase{"Guild282", 282, {0x1A, 0x01}}, WireCase{"Guild285", 285, {0x1D, 0x01}},
                      WireCase{"Guild306", 306, {0x32, 0x01}}, WireCase{"Guild309", 309, {0x35, 0x01}},
                      WireCase{"Account28", 28, {0x1C, 0x00}}, WireCase{"Agent33", 33, Create33()},
                      WireCase{"Gadget264EmptyName", 264, Concat({{0x08, 0x01}, W(7), W(0x5000), W(3), {100, 0, 0}})},
                      WireCase{"Script261Empty", 261, {0x05, 0x01, 0x00, 0x00}},
                      WireCase{"View137NoPlane", 137, Concat({{0x89, 0x00, 2}, F(1), F(2), F(3), F(4), F(5)})},
                      WireCase{"Marker103ShortPlane", 103, Concat({{0x67, 0x00}, F(1), F(2), {9, 0}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatChannel, ServerRecordsLandInTheirFields) {
    RouteAll(&Record);
    CatFeed feed;
    // Four messages in one delivery, so a wrong length in one definition would shift the fields of
    // those behind it.
    const Bytes wire = Concat({Create33(), Concat({{0x08, 0x01}, W(7), W(0x5000), W(3), {100, 2, 0, 'a', 0, 'b', 0}}),
                               Concat({{0x89, 0x00, 2}, F(1), F(2), F(3), F(4), F(5)}),
                               Concat({{0x67, 0x00}, F(1), F(2), {9, 0x80}})});
    ASSERT_EQ(feed.Deliver(wire.data(), wire.size()), 1u);
    ASSERT_EQ(CalledIds(), (std::vector<uint32_t>{33, 264, 137, 103}));
    EXPECT_EQ(Create33().size(), 99u);

    const CreateRecord create = As<CreateRecord>(g_calls[0].record);
    EXPECT_EQ(create.agent, 0x101u);
    EXPECT_EQ(create.kind, 1u);
    EXPECT_EQ(create.flags, 0x40u);
    EXPECT_EQ(create.plane, 5u);
    EXPECT_EQ(create.style, 3u);
    EXPECT_EQ(create.speed, 300.0f);
    EXPECT_EQ(create.posTime, 1234u);
    EXPECT_EQ(create.destination[1], 60.0f);
    EXPECT_EQ(create.destinationPlane, 6u);
    EXPECT_EQ(create.target, 0x202u);
    EXPECT_EQ(create.moveTarget[1], 58.0f);
    EXPECT_EQ(create.moveTargetPlane, 7u);

    const GadgetDefRecord gadget = As<GadgetDefRecord>(g_calls[1].record);
    EXPECT_EQ(gadget.definition, 7u);
    EXPECT_EQ(gadget.scale, 100u);
    // The wire gives a length of 2 and no terminator, so reading the name as a string relies on
    // the zero that unpacking leaves behind it.
    EXPECT_EQ(std::u16string(gadget.name), u"ab");

    const ViewRecord view = As<ViewRecord>(g_calls[2].record);
    EXPECT_EQ(view.value, 2u);
    EXPECT_EQ(view.vector[2], 3.0f);
    EXPECT_EQ(view.pos[1], 5.0f);

    // The top bit of the two-byte plane is set on purpose: widening must fill with zeros and give
    // 0x8009, where a sign extension would give 0xFFFF8009.
    EXPECT_EQ(As<PlaneRecord>(g_calls[3].record).plane, 0x8009u);
}

// ---- routing ----

uint32_t Refuse(const void*, void*) { return 0; }

TEST_F(CatChannel, UnroutedMessagesAreDroppedAtLevelThreeAndRoutesReachTheirModule) {
    CatFeed feed;
    LogLines log(3);
    const Bytes unrouted = {0x1A, 0x01, 0x23, 0x00, 5, 0, 0, 0, 9, 0, 0, 0};  // 282, then 35 {5, 9}
    ASSERT_EQ(feed.Deliver(unrouted.data(), unrouted.size()), 1u);
    // Taking the lines also empties the log, on which the count further down relies. Dropping a
    // message is no failure: the delivery above still returned 1.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"CatGameDispatch: message 282 dropped, no handler",
                                                     "CatGameDispatch: message 35 dropped, no handler"}));

    const CatRoute routes[] = {{35, &Record}};
    CatGameRoutesInstall(routes, 1);
    ASSERT_EQ(feed.Deliver(unrouted.data(), unrouted.size()), 1u);
    ASSERT_EQ(CalledIds(), std::vector<uint32_t>{35});
    using Words3 = std::array<uint32_t, 3>;
    // Message 35 unpacks to three words, the id first and then the two values from the wire.
    EXPECT_EQ(As<Words3>(g_calls[0].record), (Words3{35, 5, 9}));
    // One line from the second delivery. The line of the first was taken out above, otherwise this
    // would be 2.
    EXPECT_EQ(log.Count("message 282 dropped"), 1);

    // A module's refusal fails the connection as any handler's does.
    const CatRoute refuse[] = {{282, &Refuse}};
    CatGameRoutesInstall(refuse, 1);
    // Two bytes are enough, as 282 consists of its id alone. The refusing handler returns 0, and
    // delivery reports that as 0 instead of 1.
    EXPECT_EQ(feed.Deliver(unrouted.data(), 2), 0u);
}

TEST_F(CatChannel, RoutesClearAndRefuseIdsOutsideTheIncomingCatalogue) {
    const CatRoute set[] = {{264, &Record}}, cleared[] = {{264, nullptr}};
    CatGameRoutesInstall(set, 1);
    CatGameRoutesInstall(cleared, 1);
    CatFeed feed;
    const Bytes m265 = {0x09, 0x01, 1, 0, 0, 0};
    ASSERT_EQ(feed.Deliver(m265.data(), m265.size()), 1u);
    EXPECT_TRUE(g_calls.empty());
    // The connection's own messages, undefined ids and requests are no routes.
    for (uint32_t id : {12u, 15u, 479u, 485u, 9999u}) {
        // 12 lies between the trade and account rows and is in no module, 15 and 479 are gaps
        // within the range, 485 is the first id past its end, and 9999 is far beyond.
        const CatRoute bad[] = {{id, &Record}};
        EXPECT_FATAL(CatGameRoutesInstall(bad, 1), "Route for a message the game catalogue does not receive");
    }
}

// ---- hostile input ----

// The wire form of a random message of the definition, within every maximum.
void AppendRandomMessage(const CatRow& row, std::mt19937& random, Bytes* out) {
    // Walks the definition words behind the id and writes for each field what the unpacker expects
    // to read. Values are random; counts, lengths and repetitions stay within the limits of the
    // field.
    const uint32_t id = row.def[0];
    out->push_back(uint8_t(id));
    out->push_back(uint8_t(id >> 8));
    auto bytes = [&](uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) out->push_back(uint8_t(random()));
    };
    // Carries the size from a count field to the array that follows it, since the array's own word
    // does not tell how many elements were sent.
    uint32_t arrayBytes = 0;
    uint32_t groupStart = 0, copies = 1;
    // `copies` is raised inside the loop when a repeat field turns up. With 3 copies, pass 0
    // writes the leading fields and the first group, and passes 1 and 2 write the group again. The
    // group reaches to the end of the definition.
    for (uint32_t pass = 0; pass < copies; ++pass) {
        for (uint32_t f = pass ? groupStart : 1; f < row.words; ++f) {
            const uint32_t d = row.def[f], code = MsgDescCode(d), n = MsgDescN(d), s = MsgDescS(d);
            switch (code) {
                case MsgCodeTag: case MsgCodeFloat: bytes(4); break;
                case MsgCodeVec2: bytes(8); break;
                case MsgCodeVec3: bytes(12); break;
                case MsgCodeInt: case MsgCodeInt2: bytes(n); break;
                case MsgCodeBlob: case MsgCodeBlob2: bytes(n); break;
                case MsgCodeCount: {
                    // Runs from 0 to n inclusive, so full and empty arrays both occur.
                    const uint32_t k = random() % (n + 1);
                    out->push_back(uint8_t(k));
                    out->push_back(uint8_t(k >> 8));
                    // The shift turns elements into bytes: 3 elements with s = 2 take 12 bytes,
                    // with s = 0 they take 3.
                    arrayBytes = k << s;
                    break;
                }
                case MsgCodeArray: case MsgCodeArray2: bytes(arrayBytes); break;
                case MsgCodeWstr: {
                    // Runs from 0 to n - 1, one less than a count may reach. The length is in
                    // 16-bit units, hence twice as many bytes below.
                    const uint32_t length = random() % n;
                    out->push_back(uint8_t(length));
                    out->push_back(uint8_t(length >> 8));
                    bytes(2 * length);
                    break;
                }
                case MsgCodeRepeat: {
                    copies = random() % (n + 1);
                    out->push_back(uint8_t(copies));
                    // Later passes start behind the repeat field, so its byte is written once and
                    // `copies` is not drawn again.
                    groupStart = f + 1;
                    // With no repetition the message ends at this byte. Going on would write one
                    // group that the receiver does not expect and would read as the next message.
                    if (copies == 0) return;
                    break;
                }
            }
        }
    }
}

// Counts through the pointer handed to the delivery, so a round keeps its own total and the
// records need not be stored.
uint32_t Count(const void*, void* parameter) {
    ++*static_cast<uint32_t*>(parameter);
    return 1;
}

// Seeded mutation loop: random messages of every incoming definition, then edited
// (bytes changed, dropped or inserted, ids replaced by any 16-bit value) and split
// anywhere. Intact streams are read whole; no stream reaches a fatal check, and a
// failed connection takes nothing more.
TEST_F(CatChannel, MutatedServerStreamsAreReadOrFailTheConnection) {
    RouteAll(&Count);
    // Copied from the map into a vector, because a row is picked by a random index.
    std::vector<const CatRow*> rows;
    for (const auto& [id, row] : Rows(true)) rows.push_back(row);
    std::mt19937 random(36);
    for (int round = 0; round < 600; ++round) {
        Bytes stream;
        const uint32_t messages = 1 + random() % 12;
        for (uint32_t k = 0; k < messages; ++k) AppendRandomMessage(*rows[random() % rows.size()], random, &stream);
        // One round in four stays unedited, 150 of the 600, and proves that the generator and the
        // definitions agree.
        const bool intact = round % 4 == 0;
        if (!intact) {
            // One to four edits, each at a position drawn from the current length, as erasing and
            // inserting change it.
            for (uint32_t e = 1 + random() % 4; e; --e) {
                const size_t at = random() % stream.size();
                switch (random() % 4) {
                    case 0: stream[at] = uint8_t(random()); break;
                    case 1: stream.erase(stream.begin() + long(at)); break;
                    case 2: stream.insert(stream.begin() + long(at), uint8_t(random())); break;
                    case 3:
                        // Overwrites two neighbouring bytes with a value from 0 to 0x2FF. This
                        // hits defined ids, gaps and ids past the end of the catalogue when it
                        // lands on the start of a message. The last byte has no neighbour and is
                        // left alone.
                        if (at + 1 < stream.size()) stream[at] = uint8_t(random()), stream[at + 1] = uint8_t(random() % 3);
                        break;
                }
                // Erasing can empty a stream, and the next edit would then take a remainder by
                // zero.
                if (stream.empty()) stream.push_back(0);
            }
        }
        // A new feed per round, so a connection that failed in one round does not affect the next.
        CatFeed feed;
        uint32_t handled = 0;
        // The random argument varies how the stream is split, and `handled` reaches `Count` as its
        // parameter.
        const CatFeed::Outcome outcome = feed.DeliverSplit(stream.data(), stream.size(), random(), &handled);
        ASSERT_TRUE(outcome.sound) << "round " << round;
        // An edited stream may leave the connection alive or failed, so just the soundness above
        // is checked for it. An intact one must survive with one handler call per message.
        if (intact) {
            ASSERT_TRUE(outcome.alive) << "round " << round;
            ASSERT_EQ(handled, messages) << "round " << round;
        }
    }
}
