/*
 * Builds the server's message tables from the caller's extra rows, the connection's own messages
 * and the client's catalogue, then registers them for the game channel until they are released.
 */
#include "peer/gamecatalog.h"

#include "client/catalog/catalog.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgdef.h"

namespace {

// The game connection's own messages, as a server speaks them.
constexpr uint32_t LeaveDef[] = {8};
constexpr uint32_t FpsDef[] = {10, MsgU32};
constexpr uint32_t DoneDef[] = {10, MsgU32, MsgU32};
constexpr uint32_t RefuseDef[] = {11, MsgU32};
constexpr uint32_t FpsQueryDef[] = {12};
constexpr uint32_t RoundTripDef[] = {13, MsgU32};
constexpr uint32_t TextsDef[] = {14, MsgU32, MsgU32, MsgWstr(256), MsgWstr(256)};

}  // namespace

void PeerGameCatalogRegister(const PeerTables& extra) {
    PeerTables t = extra;
    t.toServer.insert(t.toServer.end(), {LeaveDef, FpsDef});
    // Definitions and word counts are parallel lists: entry k of one describes entry k of the
    // other. The count includes the message id, so FpsDef with one value counts 2.
    t.toServerWords.insert(t.toServerWords.end(), {1, 2});
    t.toClient.insert(t.toClient.end(), {DoneDef, RefuseDef, FpsQueryDef, RoundTripDef, TextsDef});
    t.toClientWords.insert(t.toClientWords.end(), {3, 2, 1, 2, 5});
    uint32_t count = 0;
    const CatModule* const* modules = CatGameModules(&count);
    for (uint32_t m = 0; m < count; ++m) {
        for (uint32_t k = 0; k < modules[m]->outCount; ++k) {
            // What the client sends out is what the server receives, so out rows go to toServer
            // and in rows to toClient.
            t.toServer.push_back(modules[m]->out[k].def);
            t.toServerWords.push_back(modules[m]->out[k].words);
        }
        for (uint32_t k = 0; k < modules[m]->inCount; ++k) {
            t.toClient.push_back(modules[m]->in[k].def);
            t.toClientWords.push_back(modules[m]->in[k].words);
        }
    }
    PeerRegisterServer(GcGameChannel, t);
}

void PeerGameCatalogRelease() { PeerReleaseServer(GcGameChannel); }
