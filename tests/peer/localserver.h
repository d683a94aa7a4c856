// The local test and demo server: the loopback peer's authentication, game and file
// server roles behind one port on 127.0.0.1, with one account holding one character.
// It follows the ordering the client relies on and moves the character as the client
// asks; it keeps no world, no other players and no persistence. Thread-safe.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "peer/authpeer.h"
#include "peer/filepeer.h"
#include "peer/front.h"
#include "peer/gamerole.h"
#include "text/chardata/chardata.h"

struct LocalServerConfig {
    uint16_t port = 6112;  // 0: any free port
    std::u16string account = u"player@velmora.test";
    std::u16string password = u"velmora";
    std::u16string character = u"Ada Velmora";
    // The character's appearance word: profession 1, one of the sample set's looks.
    uint32_t characterData = CharDataPack(CharFieldProfession, 1);
    GameRoleConfig game;
    // 0: the project's map with flat ground; N: the project's map over a generated
    // terrain of N x N chunks, with its tiles, and the game role's obstacles standing
    // on it as walls.
    uint32_t terrainChunks = 0;
    // The dependency list names the tiles as the map's dependencies, so they come
    // before it; off, the map is listed alone and the client must ask for them.
    bool terrainTilesListed = true;
    // A file server holding part of the content: when not empty, only these base ids;
    // never the withheld ones. The dependency list names what is held, nothing else.
    std::set<uint32_t> servedOnly;
    std::set<uint32_t> withheld;
};

class LocalServer {
public:
    // Registers the roles' message tables; one server per process at a time.
    explicit LocalServer(LocalServerConfig config);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // 0 when the port could not be taken.
    uint16_t Port() const { return front_ ? front_->Port() : 0; }
    AuthPeer& Auth() { return *auth_; }
    GameRole& Game() { return *game_; }
    FilePeer& Files() { return *files_; }
    PeerFront& Front() { return *front_; }
    // The base ids of the files the file role serves, ascending.
    const std::vector<uint32_t>& FileIds() const { return fileIds_; }
    // The file id the file role serves a base id's present version under (the dependency
    // list's under its base id), 0 for a file it does not serve.
    uint32_t ServedId(uint32_t baseId) const;
    // The base ids of served file ids (as a session records its requests), 0 for others.
    std::vector<uint32_t> BaseIds(const std::vector<uint32_t>& fileIds) const;

private:
    std::vector<uint32_t> fileIds_;
    std::map<uint32_t, uint32_t> servedIds_;
    std::unique_ptr<AuthPeer> auth_;
    std::unique_ptr<GameRole> game_;
    std::unique_ptr<FilePeer> files_;
    std::unique_ptr<PeerFront> front_;
};
