/*
 * Plays a small game server for one character: it greets the client, spawns the character when the
 * client is ready, answers moves and keeps a clock running. Client messages reach Reply through
 * the TestPeer, and the records it returns are the answer; unprompted records come from the ticker
 * thread and from Attack. The free GameRole functions build records from the configuration alone,
 * while position, pending legs and counters are shared between the threads under lock_. Ticks
 * start with message 149 and stop with message 8 or Drop.
 */
#include "peer/gamerole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/conn/gcgame.h"
#include "text/text/textformat.h"

namespace {

constexpr uint32_t kGameOpeningBytes = 64;

// A record too short for the word gives 0, so a cut message is read as zeros and not past its end.
uint32_t GameWordAt(const PeerBytes& record, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= record.size()) std::memcpy(&v, record.data() + at, 4);
    return v;
}

float FloatAt(const PeerBytes& record, size_t at) {
    float v = 0;
    if (at + 4 <= record.size()) std::memcpy(&v, record.data() + at, 4);
    return v;
}

}  // namespace

PeerRecord& PeerRecord::Word(uint32_t v) { return Bytes(&v, 4); }
PeerRecord& PeerRecord::Float(float v) { return Bytes(&v, 4); }
PeerRecord& PeerRecord::Text(const std::u16string& text, uint32_t units) {
    // The field has a fixed size and its last unit is always 0: in 4 units, "abcdef" becomes a, b,
    // c, 0 and "ab" becomes a, b, 0, 0. Units go out low byte first.
    for (uint32_t k = 0; k < units; ++k) {
        const char16_t c = k + 1 < units && k < text.size() ? text[k] : 0;
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    return *this;
}
PeerRecord& PeerRecord::Bytes(const void* data, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (uint32_t k = 0; k < size; ++k) bytes.push_back(b[k]);
    return *this;
}

GameRole::GameRole(GameRoleConfig config) : config_(std::move(config)), x_(config_.spawnX), y_(config_.spawnY) {
    PeerConfig peer;
    peer.channelId = GcGameChannel;
    peer.openingBytes = kGameOpeningBytes;
    peer.address = config_.address;
    peer.greeting = Entry();
    peer.reply = [this](const PeerMessage& m, bool*) { return Reply(m); };
    peer_ = std::make_unique<TestPeer>(peer);
    // Started last, because Tick sends through peer_.
    ticker_ = std::thread([this] { Tick(); });
}

GameRole::~GameRole() {
    {
        std::lock_guard hold(lock_);
        // Set under lock_, so the change cannot fall between Tick's check of stop_ and its wait,
        // where the notification would be missed.
        stop_ = true;
    }
    wake_.notify_all();
    ticker_.join();
    // The ticker has ended by now; it sends through peer_, so the peer must outlive it.
    peer_.reset();
}

void GameRole::Drop() {
    {
        std::lock_guard hold(lock_);
        // Cleared before the connection goes, so ticks and Attack stay off until a client reports
        // ready again.
        ticking_ = false;
    }
    peer_->Drop();
}

// Holds back everything Tick sends, including pending legs, the foe's comings and goings and the
// scripted fight. Answers to client messages go on.
void GameRole::PauseTicks(bool paused) {
    std::lock_guard hold(lock_);
    paused_ = paused;
}

std::vector<GameMove> GameRole::Movements() {
    std::lock_guard hold(lock_);
    return movements_;
}

// Gives the end point of the last answered move, which is set as soon as the move is answered, not
// a point along the walk.
void GameRole::Position(float* x, float* y) {
    std::lock_guard hold(lock_);
    *x = x_, *y = y_;
}

namespace {

// The speed fraction of a key direction's facing style, as the client walks it.
float GameStyleFraction(uint32_t style) {
    if (style >= 4 && style <= 6) return 0.66f;
    if (style == 7 || style == 8) return 0.75f;
    return 1.0f;
}

}  // namespace

std::vector<PeerBytes> GameRole::MoveReply(const GameMove& move) {
    // Clamping would let a NaN through, so such a move gets no answer and leaves the position
    // alone.
    if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.dx) || !std::isfinite(move.dy))
        return {};
    float x = move.x, y = move.y, fraction = 1.0f;
    uint32_t style = 0;
    if (move.id == 65) {
        // The direction aims ahead of the character; the move ends at the map's edge.
        float t = 1.0f;
        const auto Keep = [&](float from, float d) {
            // Shortens the whole step, not one axis, so the direction is kept: from 90 with d 40
            // and an edge at 100, t becomes 10 / 40 = 0.25. A start already past the edge gives 0
            // rather than a step backwards.
            if (d > 0 && from + d * t > config_.mapMax) t = std::max(0.0f, (config_.mapMax - from) / d);
            if (d < 0 && from + d * t < config_.mapMin) t = std::max(0.0f, (config_.mapMin - from) / d);
        };
        Keep(move.x, move.dx);
        // Works on the t the first call left, so the tighter of the two edges decides.
        Keep(move.y, move.dy);
        x = move.x + move.dx * t, y = move.y + move.dy * t;
        fraction = GameStyleFraction(move.style);
        style = move.style;
    }
    // Catches rounding at the edge and also bounds the targets of moves 66 and 75, which skip the
    // block above.
    x = std::clamp(x, config_.mapMin, config_.mapMax);
    y = std::clamp(y, config_.mapMin, config_.mapMax);
    std::lock_guard hold(lock_);
    ++moves_;
    // A new move cancels what is left of the last route.
    legs_.clear();
    GameRolePoint to{x, y};
    if (move.id == 66) {
        // Leg by leg round what stands in the way, each due once the one before is walked.
        const std::vector<GameRolePoint> route =
            GameRoleRoute({x_, y_}, {x, y}, config_.obstacles, config_.obstacleMargin);
        // The first point goes out in this reply and the others wait in legs_ for Tick. front()
        // needs the route to have at least one point.
        to = route.front();
        auto due = std::chrono::steady_clock::now();
        for (size_t k = 1; k < route.size(); ++k) {
            // The time is that of the leg before point k. At speed 300 from (0,0) by (300,0) and
            // (300,600), point 1 is due after 1 s and point 2 after 1 + 2 = 3 s.
            const float seconds = std::hypot(route[k - 1].x - (k == 1 ? x_ : route[k - 2].x),
                                             route[k - 1].y - (k == 1 ? y_ : route[k - 2].y)) /
                                  config_.speed;
            due += std::chrono::microseconds(int64_t(seconds * 1e6f));
            legs_.push_back({route[k], move.plane, due});
        }
    }
    // Set after routing, which needs the old position as its start. It is the final target even
    // while legs are still pending.
    x_ = x, y_ = y;
    return GameRoleMoveRecords(config_, to.x, to.y, move.plane, fraction, style);
}

uint32_t GameRole::Moves() {
    std::lock_guard hold(lock_);
    return moves_;
}

// Instance info: player number; map id; instance type (0 outpost); district;
// language; onlooker flag.
std::vector<PeerBytes> GameRole::Entry() { return GameRoleEntryRecords(config_); }

std::vector<PeerBytes> GameRoleEntryRecords(const GameRoleConfig& c) {
    PeerRecord clock(32);
    clock.Word(0);
    PeerRecord entry(418);
    entry.Word(c.playerNumber).Word(c.mapId).Word(c.instanceType).Word(c.district).Word(0).Word(0);
    entry.Word(c.mapFileId).Float(c.spawnX).Float(c.spawnY).Word(c.plane).Word(0).Word(0);
    // The name field here is 20 units wide, so it keeps 19 characters; the player records below
    // use 32.
    entry.Text(c.characterName, 20);
    PeerRecord info(408);
    info.Word(c.playerNumber).Word(c.mapId).Word(c.instanceType).Word(c.district).Word(0).Word(0);
    return {clock.bytes, entry.bytes, info.bytes};
}

std::vector<PeerBytes> GameRole::Spawn() { return GameRoleSpawnRecords(config_); }

std::vector<PeerBytes> GameRoleSpawnRecords(const GameRoleConfig& c) {
    PeerRecord team(243);
    team.Word(c.team);
    // The own name is shown as it comes, so it comes as an encoded text.
    PeerRecord name(176);
    // Encoding adds three units and the field keeps 31, so a name of up to 28 characters without
    // escapes still has its end mark.
    name.Text(c.ownNameSent.empty() ? GameRoleEncodedName(c.characterName) : c.ownNameSent, 32);
    PeerRecord player(88);
    player.Word(c.playerNumber).Text(c.characterName, 32);
    PeerRecord record(89);
    record.Word(c.playerNumber).Word(c.agentId).Word(c.characterData).Word(0).Word(0).Word(0).Text(c.characterName, 32);
    PeerRecord agent(33);
    const float radius = 20.0f, inner = 10.0f;
    uint32_t radiusBits, innerBits;
    std::memcpy(&radiusBits, &radius, 4);
    std::memcpy(&innerBits, &inner, 4);
    agent.Word(c.agentId).Word(c.appearance).Word(1).Word(0);
    agent.Float(c.spawnX).Float(c.spawnY).Word(c.plane);
    agent.Float(1.0f).Float(0.0f).Word(0);       // facing (cos, sin); style
    agent.Float(c.speed).Float(1.0f);            // speed; fraction
    agent.Word(radiusBits).Word(c.team).Word(innerBits);
    agent.Word(0).Word(0).Word(0).Word(0);       // standing: no move, no turn
    agent.Float(0).Float(0);                     // velocity
    agent.Float(c.spawnX).Float(c.spawnY).Word(c.plane).Word(0);
    agent.Float(c.spawnX).Float(c.spawnY).Word(c.plane);
    return {team.bytes, name.bytes, player.bytes, record.bytes, agent.bytes};
}

// 219: agent; skill count, 8 skills; copy count, 8 copies; create.
std::vector<PeerBytes> GameRoleSkillBarRecords(const GameRoleConfig& c) {
    if (c.barSkills.empty()) return {};
    // The record has room for 8 skills. With 3 configured, the count is 3 and five zeros fill the
    // rest; the copies behind the second count are all zero.
    const uint32_t count = uint32_t(std::min<size_t>(c.barSkills.size(), 8));
    PeerRecord bar(219);
    bar.Word(c.agentId).Word(count);
    for (uint32_t k = 0; k < 8; ++k) bar.Word(k < count ? c.barSkills[k] : 0);
    bar.Word(count);
    for (uint32_t k = 0; k < 8; ++k) bar.Word(0);
    bar.Word(1);
    return {bar.bytes};
}

// 289: index; key; name; tag; status; cape; faction (4: none); points; flag byte.
// 281: index; key; rank.
std::vector<PeerBytes> GameRoleGuildRecords(const GameRoleConfig& c) {
    const GameRoleConfig::Guild& g = c.guild;
    // Index 0 means the character has no guild, and no guild record is sent.
    if (g.index == 0) return {};
    PeerRecord record(289);
    record.Word(g.index).Bytes(g.key, sizeof g.key).Text(g.name, 32).Text(g.tag, 6).Word(g.status);
    for (const uint32_t word : g.cape) record.Word(word);
    record.Word(4).Word(0).Word(0);
    PeerRecord own(281);
    // Repeats the index and key of the record above, marking that guild as the character's own.
    own.Word(g.index).Bytes(g.key, sizeof g.key).Word(g.rank);
    return {record.bytes, own.bytes, PeerRecord(309).bytes};
}

std::vector<PeerBytes> GameRole::DropItem() {
    const GameRoleConfig& c = config_;
    // Item 0 means nothing lies on the ground.
    if (!c.dropItem) return {};
    PeerRecord info(352);
    info.Word(c.dropItem).Word(c.dropModelFileId).Word(c.dropItemType).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0);
    const float x = c.spawnX + c.dropOffsetX, y = c.spawnY + c.dropOffsetY, radius = 10.0f, inner = 5.0f;
    uint32_t radiusBits, innerBits;
    std::memcpy(&radiusBits, &radius, 4);
    std::memcpy(&innerBits, &inner, 4);
    PeerRecord agent(33);
    agent.Word(c.dropAgentId).Word(c.dropItem).Word(4).Word(0);  // kind 4: an item in the world
    agent.Float(x).Float(y).Word(c.plane);
    agent.Float(1.0f).Float(0.0f).Word(0);
    agent.Float(0.0f).Float(1.0f);
    agent.Word(radiusBits).Word(0).Word(innerBits);
    agent.Word(0).Word(0).Word(0).Word(0);
    agent.Float(0).Float(0);
    agent.Float(x).Float(y).Word(c.plane).Word(0);
    agent.Float(x).Float(y).Word(c.plane);
    // The item's description goes out before the agent that refers to it by number.
    return {info.bytes, agent.bytes};
}

std::vector<PeerBytes> GameRoleMoveRecords(const GameRoleConfig& c, float x, float y, uint32_t plane, float speed,
                                           uint32_t style) {
    PeerRecord fraction(44);
    fraction.Word(c.agentId).Float(speed).Word(style);
    PeerRecord move(42);
    // Carries two planes: the target's, then the configured one of the character.
    move.Word(c.agentId).Float(x).Float(y).Word(plane).Word(c.plane);
    return {fraction.bytes, move.bytes};
}

std::vector<PeerBytes> GameRole::Equipment() {
    const GameRoleConfig& c = config_;
    if (c.equipment.empty()) return {};
    std::vector<PeerBytes> out;
    PeerRecord inventory(325);
    // Inventory, bag and items refer to each other by number, so they are sent from the outside
    // in: the owner's inventory, the bag in it, then what lies in the bag.
    out.push_back(inventory.Word(c.inventoryOwner).Word(0).bytes);
    PeerRecord bag(320);  // kind 2 at index 0: the equipment, one slot per position
    out.push_back(bag.Word(c.inventoryOwner).Word(2).Word(0).Word(c.equipmentBagId).Word(9).Word(0).bytes);
    for (const GameRoleConfig::Equipped& e : c.equipment) {
        PeerRecord info(352);
        info.Word(e.item).Word(e.modelFileId).Word(e.type).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0);
        out.push_back(info.bytes);
        PeerRecord place(319);
        // Sent after the item's own record, so the slot is filled with an item already described.
        out.push_back(place.Word(c.inventoryOwner).Word(e.item).Word(c.equipmentBagId).Word(e.slot).bytes);
        // An item without a name has no details record and ends here.
        if (e.name.empty()) continue;
        // Item; value; quantity; name parts; modifier count and its 64 slots.
        PeerRecord details(354);
        details.Word(e.item).Word(e.value).Word(1).Text(GameRoleEncodedName(e.name), 64).Word(0);
        // The slots are part of the fixed record layout and have to be filled even though the
        // modifier count is 0.
        for (int k = 0; k < 64; ++k) details.Word(0);
        out.push_back(details.bytes);
    }
    return out;
}

std::u16string GameRoleEncodedName(const std::u16string& name) {
    // The reference's single digit, the literal's marker, the escaped characters, its end.
    std::u16string text{char16_t(0x100 + 8), char16_t(0x100 + 7)};
    for (const char16_t c : name) {
        // Brackets and backslashes get a backslash in front: "A[b" becomes 0x108, 0x107, A, \, [,
        // b, 1.
        if (c == u'[' || c == u'\\' || c == u']') text += u'\\';
        // Codes below 10 turn into spaces; a 1 inside the name would otherwise read as the end
        // mark.
        text += c < 10 ? u' ' : c;
    }
    text += char16_t(1);
    return text;
}

namespace {

// Lets a float travel in a field written as a word, with its bits unchanged: 20.0 becomes
// 0x41A00000.
uint32_t GameFloatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Agent update values (160: code, agent, value) and pool changes (164: code, agent,
// other agent, value).
PeerBytes GameValue(uint32_t code, uint32_t agent, uint32_t value) {
    PeerRecord r(160);
    r.Word(code).Word(agent).Word(value);
    return r.bytes;
}
PeerBytes GamePool(uint32_t code, uint32_t agent, uint32_t other, uint32_t value) {
    PeerRecord r(164);
    r.Word(code).Word(agent).Word(other).Word(value);
    return r.bytes;
}

}  // namespace

std::vector<PeerBytes> GameRoleFoeRecords(const GameRoleConfig& c) {
    std::vector<PeerBytes> out;
    // Concerns the player, not the foe, so it is sent even when no foe is configured.
    if (c.healthUnits) out.push_back(GameValue(42, c.agentId, c.healthUnits));
    if (!c.foeAgentId) return out;
    // Model file, skin (none), scale word (100 %), character data, flags; two bytes; name.
    PeerRecord npc(86);
    npc.Word(c.foeNpc).Word(c.foeModelFileId).Word(0).Word(0x64000000).Word(0).Word(0).Word(0).Word(0);
    // Names are encoded texts: this one refers to a served string without parameters.
    char16_t nameWords[TEXT_NUMBER_WORDS_MAX];
    const uint32_t nameCount = TextEncodeNumber(c.foeNameText, nameWords);
    npc.Text(std::u16string(nameWords, nameCount), 8);
    const float x = c.spawnX + c.foeOffsetX, y = c.spawnY + c.foeOffsetY, radius = 20.0f, inner = 10.0f;
    PeerRecord agent(33);
    // The second word names the foe by the number that record 86 defines, so that record must go
    // out before this one.
    agent.Word(c.foeAgentId).Word(0x20000000 + c.foeNpc).Word(1).Word(0);
    agent.Float(x).Float(y).Word(c.plane);
    agent.Float(-1.0f).Float(0.0f).Word(0);  // facing the player's side
    agent.Float(c.speed).Float(1.0f);
    agent.Word(GameFloatBits(radius)).Word(c.foeTeam).Word(GameFloatBits(inner));
    agent.Word(0).Word(0).Word(0).Word(0);
    agent.Float(0).Float(0);
    agent.Float(x).Float(y).Word(c.plane).Word(0);
    agent.Float(x).Float(y).Word(c.plane);
    // Its model's files (87), so the client fetches them: after 86, which empties the list.
    PeerRecord files(87);
    // The count is 1 or 0, but the list always has 8 slots: this one and seven zeros.
    files.Word(c.foeNpc).Word(c.foeModelFileId ? 1 : 0).Word(c.foeModelFileId);
    for (int k = 1; k < 8; ++k) files.Word(0);
    out.push_back(npc.bytes);
    out.push_back(files.bytes);
    out.push_back(agent.bytes);
    // Addresses the foe's agent, so it follows the record that creates it.
    out.push_back(GameValue(36, c.foeAgentId, c.foeLevel));
    return out;
}

std::vector<PeerBytes> GameRoleAttackRecords(const GameRoleConfig& c) {
    PeerRecord attack(161);
    attack.Word(4).Word(c.foeAgentId).Word(c.agentId).Word(0);
    // The foe is the attacker, and the pool change falls on the player. combatDamage is sent with
    // the sign it is configured with.
    return {attack.bytes, GameValue(1, c.foeAgentId, 0), GamePool(16, c.agentId, c.foeAgentId, GameFloatBits(c.combatDamage))};
}

std::vector<PeerBytes> GameRoleHealRecords(const GameRoleConfig& c) {
    return {GamePool(55, c.agentId, c.foeAgentId, GameFloatBits(c.combatHeal))};
}

// Gives false, and sends nothing, before the client is ready or without a foe. Attacks made here
// and those of the scripted exchange share one counter.
bool GameRole::Attack() {
    {
        std::lock_guard hold(lock_);
        if (!ticking_ || !config_.foeAgentId) return false;
        ++attacks_;
    }
    for (const PeerBytes& b : GameRoleAttackRecords(config_)) peer_->Send(b);
    return true;
}

uint32_t GameRole::Attacks() {
    std::lock_guard hold(lock_);
    return attacks_;
}

uint32_t GameRole::FoeLeaves() {
    std::lock_guard hold(lock_);
    return foeLeaves_;
}

std::vector<PeerBytes> GameRole::Reply(const PeerMessage& m) {
    const PeerBytes& r = m.record;
    switch (m.id) {
        case 149: {  // ready: the player appears and the clock runs
            {
                std::lock_guard hold(lock_);
                ticking_ = true;
                // Each ready message puts the character back at its spawn and forgets old legs, so
                // a client that reconnects starts afresh.
                x_ = config_.spawnX, y_ = config_.spawnY;
                legs_.clear();
            }
            wake_.notify_all();
            // Spawn goes first because it creates the agent that later records, such as the skill
            // bar, refer to.
            std::vector<PeerBytes> out = Spawn();
            for (PeerBytes& b : DropItem()) out.push_back(std::move(b));
            for (PeerBytes& b : Equipment()) out.push_back(std::move(b));
            for (PeerBytes& b : GameRoleSkillBarRecords(config_)) out.push_back(std::move(b));
            for (PeerBytes& b : GameRoleGuildRecords(config_)) out.push_back(std::move(b));
            for (PeerBytes& b : GameRoleFoeRecords(config_)) out.push_back(std::move(b));
            return out;
        }
        case 65:
        case 66:
        case 68:
        case 75: {
            GameMove move;
            move.id = m.id;
            if (m.id == 68) {
                // Message 68 is read without a plane, which keeps its default.
                move.x = FloatAt(r, 4), move.y = FloatAt(r, 8);
            } else {
                move.x = FloatAt(r, 4), move.y = FloatAt(r, 8), move.plane = GameWordAt(r, 12);
            }
            if (m.id == 65) move.dx = FloatAt(r, 16), move.dy = FloatAt(r, 20), move.style = GameWordAt(r, 24);
            {
                std::lock_guard hold(lock_);
                // Recorded before any check, so Movements also lists message 68, which gets no
                // answer, and moves that MoveReply turns down.
                movements_.push_back(move);
            }
            return m.id == 68 ? std::vector<PeerBytes>{} : MoveReply(move);
        }
        case 8: {  // leaving
            std::lock_guard hold(lock_);
            ticking_ = false;
            return {};
        }
        default:
            return {};
    }
}

// The caller holds lock_. Legs are stored in the order they fall due, so the first one still in
// the future ends the search; a late tick may send several at once.
void GameRole::SendDueLegs() {
    const auto now = std::chrono::steady_clock::now();
    size_t sent = 0;
    for (; sent < legs_.size() && legs_[sent].due <= now; ++sent)
        for (const PeerBytes& b : GameRoleMoveRecords(config_, legs_[sent].to.x, legs_[sent].to.y, legs_[sent].plane))
            peer_->Send(b);
    legs_.erase(legs_.begin(), legs_.begin() + long(sent));
}

void GameRole::Tick() {
    std::unique_lock hold(lock_);
    while (!stop_) {
        // The lock is free only during this wait; the rest of the loop runs with it held. A
        // notification also ends the wait, and that pass counts as a full tick.
        wake_.wait_for(hold, std::chrono::milliseconds(config_.tickMs));
        if (stop_) break;
        if (!ticking_ || paused_) continue;
        SendDueLegs();
        PeerRecord tick(31);
        // The clock advances by the configured step, not by measured time; the foe and combat
        // timers below count the same way, while legs follow the real clock.
        tick.Word(config_.tickMs);
        peer_->Send(tick.bytes);
        // The foe leaves and comes back; while it is gone nothing is played.
        std::vector<PeerBytes> foe;
        if (config_.foeRespawnMs && config_.foeAgentId) {
            // One counter serves both phases and restarts at each change. With 100 ms ticks and a
            // respawn time of 1000, the foe leaves on the tenth tick and then stays away until
            // foeAbsentMs has been counted.
            respawnMs_ += config_.tickMs;
            if (!foeGone_ && respawnMs_ >= config_.foeRespawnMs) {
                foeGone_ = true;
                ++foeLeaves_;
                respawnMs_ = 0;
                PeerRecord leave(34);
                leave.Word(config_.foeAgentId);
                foe.push_back(leave.bytes);
            } else if (foeGone_ && respawnMs_ >= config_.foeAbsentMs) {
                foeGone_ = false;
                respawnMs_ = 0;
                // The foe's complete records are sent again, as for a new arrival.
                foe = GameRoleFoeRecords(config_);
            }
        }
        for (const PeerBytes& b : foe) peer_->Send(b);
        // The scripted exchange: the attack at the period's start, the heal halfway.
        const uint32_t period = config_.combatPeriodMs;
        // combatMs_ stands still while the foe is gone, so the exchange later resumes where it
        // stopped.
        if (!period || !config_.foeAgentId || foeGone_) continue;
        const uint32_t before = combatMs_;
        combatMs_ += config_.tickMs;
        std::vector<PeerBytes> out;
        if (combatMs_ >= period) {
            // Subtracting keeps the remainder, so the rhythm does not drift. With a period of 1000
            // and ticks of 300, the heal comes at 600, the attack at 1200, and the next round
            // starts from 200.
            combatMs_ -= period;
            ++attacks_;
            out = GameRoleAttackRecords(config_);
        } else if (before < period / 2 && combatMs_ >= period / 2) {
            out = GameRoleHealRecords(config_);
        }
        for (const PeerBytes& b : out) peer_->Send(b);
    }
}
