// A hostile game server for the whole game state, shared by the suite's seeded test
// and the libFuzzer target: every incoming message of every module's catalogue with
// fields drawn from live agent ids and hostile values (player numbers, map ids,
// positions in and out of the map, clock jumps), agent creations that pass, frame
// steps, map changes with new bounds, local moves of the player's character, and
// leaving and entering the game again. Runs on the game thread (inside the context's
// own code); numbers come from the caller's source, so a seed or a fuzz input
// replays exactly.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/conn/gcevent.h"
#include "client/msg/msgdef.h"
#include "game/agent/agent.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/item/item.h"
#include "game/mission/mscli.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msflow.h"
#include "game/party/pycli.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"

class GsHostile {
public:
    using Source = std::function<uint32_t()>;

    explicit GsHostile(Source draw) : draw_(std::move(draw)) {
        uint32_t modules = 0;
        const CatModule* const* all = CatGameModules(&modules);
        // Redirects (400) and the deferred connect (419) hand travel and connects to the
        // connection layer, which runs only after a login; the mission flow's tests play
        // them against the loopback peer. Every other incoming message takes part.
        for (uint32_t m = 0; m < modules; ++m)
            for (uint32_t k = 0; k < all[m]->inCount; ++k)
                if (all[m]->in[k].def[0] != 400 && all[m]->in[k].def[0] != 419) rows_.push_back(&all[m]->in[k]);
        for (uint32_t m = 0; m < modules; ++m)
            for (uint32_t k = 0; k < all[m]->inCount; ++k) all_.push_back(&all[m]->in[k]);
        Connect();
    }
    ~GsHostile() { Disconnect(); }
    GsHostile(const GsHostile&) = delete;
    GsHostile& operator=(const GsHostile&) = delete;

    // The game as the client enters it: in game, an instance with the local player,
    // a map with its bounds.
    void Enter() {
        MsCliAttach();
        EnterAgain();
        MapChange();
    }
    void Leave() {
        MsCliLeaveGame();
        MsCliDetach();
    }

    // One step of the hostile server or of the player.
    void Step() {
        const uint32_t op = draw_() % 32;
        last_ = 100000 + op;
        if (op < 13) Message(rows_[draw_() % rows_.size()]);
        else if (op < 15) {
            if (draw_() % 16) Send(34, {Live()});
            else Send(35, {0, 0});  // every agent goes
        }
        else if (op < 18) Create();
        else if (op < 20) Move();
        else if (op < 24) Frame();
        else if (op == 24) Send(31, {draw_() % 600});
        else if (op == 25) Send(32, {Time()});
        else if (op == 26) MapChange();
        else if (op == 27) {
            MsCliLeaveGame();
            EnterAgain();
        } else Local(op);
        if (++steps_ % 64 == 0) feed_->Sent();  // what the client sends is not kept
    }

    // Server plaintext as it comes (the fuzz target's raw bytes).
    void Raw(const uint8_t* bytes, size_t size) { Keep(feed_->Deliver(bytes, size)); }

    uint32_t Created() const { return created_; }
    // What the last step did: a message id, or 100000 + the step's kind.
    uint32_t Last() const { return last_; }
    uint32_t Refused() const { return refused_; }

private:
    struct Wire {
        std::vector<uint8_t> bytes;
        void Put(uint32_t v, uint32_t n) {
            for (uint32_t b = 0; b < n; ++b) bytes.push_back(uint8_t(v >> (8 * b)));
        }
    };

    static uint32_t Bits(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }

    void Connect() {
        feed_ = std::make_unique<CatFeed>();
        MsgConn* conn = feed_->Conn();
        AgSetConnection(conn);
        ChCliSetConnection(conn);
        ItCliSetConnection(conn);
        MsCliSetConnection(conn);
        PyCliSetConnection(conn);
    }
    void Disconnect() {
        AgSetConnection(nullptr);
        ChCliSetConnection(nullptr);
        ItCliSetConnection(nullptr);
        MsCliSetConnection(nullptr);
        PyCliSetConnection(nullptr);
        feed_.reset();
    }
    // A connection a message ended is replaced, as a reconnect would.
    void Keep(uint32_t taken) {
        if (taken) return;
        ++refused_;
        Disconnect();
        Connect();
    }

    // A message of the catalogue with the given numbers in field order (a position
    // takes two); texts go empty, blobs and counted arrays zero.
    void Send(uint32_t id, std::initializer_list<uint32_t> words) {
        const CatRow* row = nullptr;
        for (const CatRow* r : all_)
            if (r->def[0] == id && !row) row = r;
        if (!row) return;
        const uint32_t* next = words.begin();
        const auto take = [&] { return next < words.end() ? *next++ : 0u; };
        Wire w;
        w.Put(id, 2);
        for (uint32_t f = 1; f < row->words; ++f) {
            const uint32_t d = row->def[f], n = MsgDescN(d);
            switch (MsgDescCode(d)) {
                case MsgCodeVec2: w.Put(take(), 4), w.Put(take(), 4); break;
                case MsgCodeVec3: w.Put(take(), 4), w.Put(take(), 4), w.Put(take(), 4); break;
                case MsgCodeInt:
                case MsgCodeInt2: w.Put(take(), n); break;
                case MsgCodeBlob:
                case MsgCodeBlob2: w.Put(0, n); break;
                case MsgCodeWstr:
                case MsgCodeCount: w.Put(0, 2), f += MsgDescCode(d) == MsgCodeCount; break;
                case MsgCodeRepeat: w.Put(0, 1); break;
                default: w.Put(take(), 4); break;
            }
        }
        Keep(feed_->Deliver(w.bytes.data(), w.bytes.size()));
    }

    // ---- values ----
    uint32_t Live() { return ids_.empty() || draw_() % 8 == 0 ? 1 + draw_() % 200 : ids_[draw_() % ids_.size()]; }
    uint32_t Player() {
        static constexpr uint32_t kPlayers[] = {0, 1, 5, 7, 8191, 8192, 0x0FFFFFFF, 0x10000000, 0xFFFFFFFF};
        return kPlayers[draw_() % std::size(kPlayers)];
    }
    float Coordinate() {
        switch (draw_() % 8) {
            case 0: return NAN;
            case 1: return (draw_() % 2 ? 1.0f : -1.0f) * INFINITY;
            case 2: return (draw_() % 2 ? 1.0f : -1.0f) * 1e9f;
            case 3: return float(int(draw_() % 12000) - 6000);
            default: return float(int(draw_() % 1600) - 800);
        }
    }
    uint32_t Time() {
        const uint32_t now = AgGetServerTime();
        switch (draw_() % 4) {
            case 0: return now + draw_() % 5000;
            case 1: return now - draw_() % 5000;
            case 2: return draw_();
            default: return now + 0x40000000u;
        }
    }
    uint32_t Word() {
        switch (draw_() % 10) {
            case 0: return Live();
            case 1: return draw_() % 40;
            case 2: return Player();
            case 3: return 870 + draw_() % 10;
            case 4: return Bits(Coordinate());
            case 5: return Time();
            case 6: return 0xFFFFFFFFu - draw_() % 3;
            case 7: return 0x80000000u - draw_() % 2;
            case 8: return 0x30000000u + draw_() % 8;
            default: return draw_();
        }
    }

    // ---- messages ----
    // Every field of the row drawn, within what the unpacker takes.
    void Message(const CatRow* row) {
        last_ = row->def[0];
        Wire w;
        w.Put(row->def[0], 2);
        Fields(row, 1, &w);
        Keep(feed_->Deliver(w.bytes.data(), w.bytes.size()));
    }
    void Fields(const CatRow* row, uint32_t first, Wire* w) {
        for (uint32_t f = first; f < row->words; ++f) {
            const uint32_t d = row->def[f], n = MsgDescN(d);
            switch (MsgDescCode(d)) {
                case MsgCodeTag:
                case MsgCodeFloat: w->Put(Word(), 4); break;
                case MsgCodeVec2: w->Put(Bits(Coordinate()), 4), w->Put(Bits(Coordinate()), 4); break;
                case MsgCodeVec3:
                    for (int k = 0; k < 3; ++k) w->Put(Bits(Coordinate()), 4);
                    break;
                case MsgCodeInt:
                case MsgCodeInt2: w->Put(n == 4 ? Word() : draw_() % 3 ? Word() : draw_(), n); break;
                case MsgCodeBlob:
                case MsgCodeBlob2:
                    for (uint32_t b = 0; b < n; ++b) w->Put(draw_(), 1);
                    break;
                case MsgCodeWstr: {
                    const uint32_t length = n ? draw_() % n : 0;
                    w->Put(length, 2);
                    for (uint32_t k = 0; k < length; ++k) w->Put(draw_() % 4 ? 'a' + draw_() % 26 : draw_(), 2);
                    break;
                }
                case MsgCodeCount: {
                    const uint32_t count = draw_() % 2 ? draw_() % (n + 1) : n;
                    w->Put(count, 2);
                    for (uint32_t b = 0; b < (count << MsgDescS(d)); ++b) w->Put(draw_() % 2 ? Word() : draw_(), 1);
                    ++f;  // the array follows its count
                    break;
                }
                case MsgCodeRepeat: {
                    const uint32_t count = draw_() % (n + 1);
                    w->Put(count, 1);
                    for (uint32_t k = 0; k < count; ++k) Fields(row, f + 1, w);
                    return;
                }
                default: w->Put(draw_(), 4); break;
            }
        }
    }

    // A creation the agent module takes, of every owned kind, often moving.
    void Create() {
        static constexpr uint32_t kKinds[] = {1, 1, 1, 2, 3, 4, 5};
        const uint32_t id = 1 + draw_() % 200, kind = kKinds[draw_() % std::size(kKinds)];
        uint32_t value = 0;
        if (kind == 1) value = (draw_() % 2 ? 0x30000000u : 0x20000000u) + draw_() % 8;
        if (kind == 2 || kind == 4) value = draw_() % 8;
        const float x = float(int(draw_() % 1600) - 800), y = float(int(draw_() % 1600) - 800);
        const bool moving = draw_() % 2;
        const float dx = float(int(draw_() % 1600) - 800), dy = float(int(draw_() % 1600) - 800);
        const uint32_t now = AgGetServerTime();
        const float len = std::sqrt((dx - x) * (dx - x) + (dy - y) * (dy - y)) + 1.0f;
        const uint32_t vx = Bits(moving ? (dx - x) / len * 100.0f : 0.0f), vy = Bits(moving ? (dy - y) / len * 100.0f : 0.0f);
        const uint32_t tx = Bits(moving ? dx : 0.0f), ty = Bits(moving ? dy : 0.0f);
        const uint32_t arrival = moving ? now + 200 + draw_() % 4000 : 0;
        const uint32_t before = refused_;
        const bool fresh = !AgIsIdValid(id);
        Send(33, {id, value, kind, draw_() % 16, Bits(x), Bits(y), 0, Bits(1.0f), Bits(0.0f), draw_() % 9,
                  Bits(float(50 + draw_() % 400)), Bits(1.0f), Bits(20.0f), draw_() % 3, Bits(10.0f), arrival, 0, now,
                  0, vx, vy, tx, ty, 0, 0, tx, ty, 0});
        // The player records name the agents of player keys, the local player's among them.
        if (kind == 1 && value >= 0x30000000u && draw_() % 2) Send(89, {value - 0x30000000u, id, 0, 0, 0, 0});
        if (fresh && refused_ == before && AgIsIdValid(id)) {
            ++created_;
            ids_.push_back(id);
            if (ids_.size() > 64) ids_.erase(ids_.begin());
        }
    }

    // A move of a live agent to a point in or out of the map (42), after its fraction (44).
    void Move() {
        const uint32_t id = Live();
        if (draw_() % 2) Send(44, {id, Bits(0.01f + float(draw_() % 100) / 100.0f), draw_() % 16});
        Send(42, {id, Bits(Coordinate()), Bits(Coordinate()), 0, 0});
    }

    // A frame as the interface runs it: the views' step, the controlled character read.
    void Frame() {
        AgStep(draw_() % 250);
        const AgentId agent = ChCliGetControlledAgentId();
        if (agent && AgIsIdValid(agent)) {
            const PathPosition at = AgGetPosition(agent);
            (void)at;
            float c = 0, s = 0;
            AgGetDirection(agent, &c, &s);
        }
        for (AgentId id : ids_)
            if (AgIsIdValid(id)) (void)AgGetPosition(id);
    }

    // A map load: instance entry, then the bounds the loaded map gives the agents.
    void MapChange() {
        Send(418, {Player(), draw_() % 880, draw_() % 3, draw_() % 4, draw_() % 12, draw_() % 2, draw_(),
                   Bits(Coordinate()), Bits(Coordinate()), 0, 0, 0, 0});
        const float half = float(100 + draw_() % 6000);
        const float cx = float(int(draw_() % 2000) - 1000), cy = float(int(draw_() % 2000) - 1000);
        AgSetMapBounds({cx - half, cy - half, cx + half, cy + half});
    }

    void EnterAgain() {
        const uint32_t accepted[12] = {};  // event 30, result 0
        std::vector<uint8_t> payload(sizeof(EvtPostHead) + sizeof accepted);
        const EvtPostHead head{GcEvtGameConnect, 0, sizeof accepted};
        std::memcpy(payload.data(), &head, sizeof head);
        std::memcpy(payload.data() + sizeof head, accepted, sizeof accepted);
        const EvtDispatchInfo info{EvtDispatchLive, EvtTypePost, uint32_t(payload.size()), nullptr, nullptr};
        MsFlowOnConnEvent(&info, payload.data());
        const uint32_t player = draw_() % 4 ? 5 : Player();
        Send(408, {player, draw_() % 880, draw_() % 3, 1, 2, 0});
    }

    // The player at the keys.
    void Local(uint32_t op) {
        switch (op % 4) {
            case 0: {
                const float a = float(draw_() % 628) / 100.0f;
                ChCliMoveDirection(std::cos(a), std::sin(a), float(int(draw_() % 3) - 1), 1.0f,
                                   float(int(draw_() % 3) - 1), draw_() % 2);
                break;
            }
            case 1: ChCliMoveToPoint({Coordinate(), Coordinate(), 0, 0}); break;
            case 2: ChCliSyncPosition(); break;
            default: ChCliSetHeading(float(int(draw_() % 3) - 1) / 2.0f); break;
        }
    }

    Source draw_;
    std::vector<const CatRow*> rows_, all_;
    std::unique_ptr<CatFeed> feed_;
    std::vector<uint32_t> ids_;
    uint32_t steps_ = 0;
    uint32_t created_ = 0;
    uint32_t refused_ = 0;
    uint32_t last_ = 0;
};
