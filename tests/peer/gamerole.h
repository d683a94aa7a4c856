// The loopback peer in a game server's role for a whole stay: on each connection it
// resets the agent clocks (32) and enters the instance (418, then 408); when the
// client says it is ready (149) it sends the team (243), the own name (176), the
// player records (88, 89) and the player's agent (33) (and, when configured, an item
// near the spawn point: 352 and its agent 33; a foe to fight, see GameRoleConfig),
// then a server tick (31) every tick period (unless paused). Movement requests are kept in order and answered with
// the character's move: a key direction (65) with the speed fraction of its facing
// style (44) and a move (42) to the point the direction aims at (kept inside the map),
// a point (66) with fraction 1 and a move there (around the map's boxes in the way:
// one move a leg, each sent when the one before has been walked), a stop (75) with a
// move to where the client stopped; a facing (68) is only kept. Drop ends the connection as a server
// closing it does.
// Thread-safe; its own tick thread.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/gameroute.h"
#include "peer/msgpeer.h"

struct GameRoleConfig {
    uint32_t playerNumber = 1;
    uint32_t agentId = 1000;
    uint32_t team = 1;
    uint16_t mapId = 148;
    uint32_t mapFileId = 0x2B000;
    uint32_t district = 1;
    uint32_t instanceType = 0;  // 0 outpost, 1 explorable
    float spawnX = 100.0f, spawnY = 200.0f;
    uint16_t plane = 0;
    std::u16string characterName = u"Ada Velmora";
    // What message 176 (the own name) carries when not empty, as a hostile server may
    // send it; empty: the name as an encoded text.
    std::u16string ownNameSent;
    uint32_t appearance = 0x30000001;  // the creation value: player record 1
    uint32_t characterData = 0;        // the player record's packed character data
    uint32_t tickMs = 100;
    float speed = 288.0f;              // units per second
    uint32_t address = 0x7F000001;
    // An item lying near the spawn point once the player appears (item 0: none): the
    // item's general information (352) and the agent that shows it (33, kind 4).
    uint32_t dropItem = 0;
    uint32_t dropAgentId = 1001;
    uint32_t dropModelFileId = 0;
    uint32_t dropItemType = 2;
    float dropOffsetX = 60.0f, dropOffsetY = 300.0f;
    // The player's own inventory once the player appears (no items: none): the
    // inventory (325), its equipment bag (320) and each item's general information
    // (352), placed in its equipment slot (319), then its details (354: value,
    // quantity 1, the name as a literal in string 8, no modifiers) when it has a name.
    // Each item's model file carries its interface picture (the file server serves it).
    struct Equipped {
        uint32_t item, type, slot, modelFileId, iconColour;
        std::u16string name;  // empty: no details sent
        uint32_t value = 0;
    };
    std::vector<Equipped> equipment;
    uint32_t inventoryOwner = 1;
    uint32_t equipmentBagId = 50;
    // The character's skill bar, sent once the player appears (empty: none sent): up
    // to eight skill ids, each its first copy.
    std::vector<uint32_t> barSkills;
    // The character's guild, sent once the player appears (index 0: none): its record
    // (289), the own guild with the character's rank (281), then the notice that the
    // guild's tabard changed (309).
    struct Guild {
        uint32_t index = 0;
        uint8_t key[16] = {};
        std::u16string name, tag;
        uint32_t status = 20;  // 20 and above: the guild has its cape
        uint32_t cape[7] = {};
        uint32_t rank = 0;
    };
    Guild guild;
    // The map's square the moves stay inside (the project's map: 6144 units wide).
    float mapMin = -3072.0f, mapMax = 3072.0f;
    // The player's health bar in units (160 code 42) once it appears; 0: not sent.
    uint32_t healthUnits = 0;
    // A foe beside the spawn point (agent 0: none), sent once the player appears: its
    // NPC record (86: model file, scale 100 %, its name as a reference to a served
    // text), the file to fetch for it (87), its
    // agent (33, kind 1, on a team of its own) and its level (160 code 36). Every
    // combatPeriodMs (0: only when asked) the role plays an exchange: the foe attacks
    // the player (161 code 4, 160 code 1) and deals combatDamage (164 code 16); half a
    // period later combatHeal heals the player (164 code 55).
    uint32_t foeAgentId = 0;
    uint32_t foeNpc = 1;  // the NPC record: appearance 0x20000000 + foeNpc
    uint32_t foeModelFileId = 0;
    uint32_t foeTeam = 2;
    uint32_t foeLevel = 20;
    uint32_t foeNameText = 99991;  // the served text that names it
    float foeOffsetX = 80.0f, foeOffsetY = 60.0f;
    float combatDamage = -0.1f, combatHeal = 0.1f;
    uint32_t combatPeriodMs = 0;
    // Every foeRespawnMs (0: never) the foe leaves (34) and, foeAbsentMs later, comes
    // back with its records as at the start; no exchange is played while it is gone.
    uint32_t foeRespawnMs = 0, foeAbsentMs = 2000;
    // Boxes on the map that walks go around (the local server writes them into the
    // map as walls), kept this far clear.
    std::vector<GameRoleBox> obstacles;
    float obstacleMargin = 30.0f;
};

// A movement request as the server read it: the message id and its words (65: point,
// plane, scaled direction, facing style; 66 and 75: point, plane; 68: angle, fraction).
struct GameMove {
    uint32_t id = 0;
    float x = 0, y = 0;
    uint32_t plane = 0;
    float dx = 0, dy = 0;
    uint32_t style = 0;
};

// A message record laid out as the unpacker fills it: the id, then every field in
// its record slot (numbers 4 bytes, pos2 and vec2 8, wstr (N) 2 N, blob (N) N).
class PeerRecord {
public:
    explicit PeerRecord(uint32_t id) { Word(id); }
    PeerRecord& Word(uint32_t v);
    PeerRecord& Float(float v);
    PeerRecord& Text(const std::u16string& text, uint32_t units);
    PeerRecord& Bytes(const void* data, uint32_t size);
    PeerBytes bytes;
};

// The records the role sends, for tests that hand them to the client's dispatch
// without a connection: the entry (32, 418, 408), the player's appearance (243, 176,
// 88, 89, 33) and the answer to a walk towards (x, y) (44, 42).
std::vector<PeerBytes> GameRoleEntryRecords(const GameRoleConfig& config);
std::vector<PeerBytes> GameRoleSpawnRecords(const GameRoleConfig& config);
// The character's skill bar (219), none without bar skills.
std::vector<PeerBytes> GameRoleSkillBarRecords(const GameRoleConfig& config);
// The character's guild (289, 281, 309), none without a guild index.
std::vector<PeerBytes> GameRoleGuildRecords(const GameRoleConfig& config);
// A name as the server's encoded text: string 8 ("%str1%") with the name as its literal.
std::u16string GameRoleEncodedName(const std::u16string& name);
std::vector<PeerBytes> GameRoleMoveRecords(const GameRoleConfig& config, float x, float y, uint32_t plane,
                                           float speed = 1.0f, uint32_t style = 0);
// The foe's records (86, 87, 33, 160) and the player's health units (160), as the role
// sends them once the player appears; the exchange's attack with its damage (161,
// 160, 164) and the heal (164).
std::vector<PeerBytes> GameRoleFoeRecords(const GameRoleConfig& config);
std::vector<PeerBytes> GameRoleAttackRecords(const GameRoleConfig& config);
std::vector<PeerBytes> GameRoleHealRecords(const GameRoleConfig& config);

class GameRole {
public:
    explicit GameRole(GameRoleConfig config);
    ~GameRole();
    GameRole(const GameRole&) = delete;
    GameRole& operator=(const GameRole&) = delete;

    uint16_t Port() const { return peer_->Port(); }
    TestPeer& Peer() { return *peer_; }
    // Closes the client's connection (the server ends the stay).
    void Drop();
    // Walk requests answered so far.
    uint32_t Moves();
    // Every movement request (65, 66, 68, 75) in the order it came.
    std::vector<GameMove> Movements();
    // Where the server has the character (the last move's target).
    void Position(float* x, float* y);
    // Holds the server ticks back (a stalled server) and lets them go again.
    void PauseTicks(bool paused);
    // Plays one exchange now (the foe's attack and damage); false before the player
    // has appeared or without a foe.
    bool Attack();
    // Exchanges played so far.
    uint32_t Attacks();
    // Times the foe has left so far (foeRespawnMs).
    uint32_t FoeLeaves();

private:
    std::vector<PeerBytes> Reply(const PeerMessage& message);
    std::vector<PeerBytes> Entry();
    std::vector<PeerBytes> Spawn();
    std::vector<PeerBytes> DropItem();
    std::vector<PeerBytes> Equipment();
    std::vector<PeerBytes> MoveReply(const GameMove& move);
    void Tick();
    void SendDueLegs();

    GameRoleConfig config_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool ticking_ = false;
    bool paused_ = false;
    bool stop_ = false;
    uint32_t moves_ = 0;
    uint32_t attacks_ = 0;
    uint32_t combatMs_ = 0;  // time into the current exchange period
    uint32_t respawnMs_ = 0;  // time into the foe's stay (or, while it is gone, its absence)
    bool foeGone_ = false;
    uint32_t foeLeaves_ = 0;
    std::vector<GameMove> movements_;
    // The legs of a routed point move still to send, each with when it is due.
    struct Leg {
        GameRolePoint to;
        uint32_t plane;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<Leg> legs_;
    float x_, y_;
    std::unique_ptr<TestPeer> peer_;
    std::thread ticker_;
};
