/*
 * Joins the message tables of the game channel's modules and delivers incoming messages to their
 * handlers. Registration gives each incoming row the same entry point, CatGameDispatch, which
 * looks up the handler by message id in g_routes. Handlers can therefore be installed, replaced or
 * reset without registering the tables again.
 */
#include "client/catalog/catalog.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/catalog/catalog_internal.h"

namespace {

const CatModule* const g_modules[] = {
    &CatTradeModule,     &CatAccountModule,   &CatAgentModule,      &CatCharOutModule, &CatCharInLowModule,
    &CatCharInHighModule, &CatCinematicModule, &CatCommModule,       &CatGadgetModule,  &CatGuildModule,
    &CatItemModule,      &CatMissionModule,   &CatPartyModule,
};

// The game state's handlers by incoming id; null: the neutral behaviour.
MsgHandler g_routes[CatGameInIdEnd] = {};

// The first word of a row's definition is its message id, which is what the search compares.
bool IsCatalogueIn(uint32_t id) {
    for (const CatModule* m : g_modules)
        for (uint32_t k = 0; k < m->inCount; ++k)
            if (m->in[k].def[0] == id) return true;
    return false;
}

}  // namespace

const CatModule* const* CatGameModules(uint32_t* count) {
    *count = uint32_t(std::size(g_modules));
    return g_modules;
}

void CatGameTablesRegister() {
    for (const CatModule* m : g_modules) {
        std::vector<MsgOutEntry> out;
        std::vector<MsgInEntry> in;
        // A module without outgoing messages has a null table and a count of 0, so this loop
        // leaves the list empty.
        for (uint32_t k = 0; k < m->outCount; ++k) out.push_back({m->out[k].def, m->out[k].words});
        for (uint32_t k = 0; k < m->inCount; ++k) in.push_back({m->in[k].def, m->in[k].words, &CatGameDispatch});
        MsgChannelRegister(CatGameChannel, 0, out.data(), uint32_t(out.size()), in.data(), uint32_t(in.size()));
    }
}

void CatGameRoutesInstall(const CatRoute* routes, uint32_t count) {
    ED_ASSERT(routes || !count);
    for (uint32_t k = 0; k < count; ++k) {
        ED_ASSERT_MSG(routes[k].id < CatGameInIdEnd && IsCatalogueIn(routes[k].id),
                      "Route for a message the game catalogue does not receive");
        // A later route for the same id replaces the earlier one, and a null handler returns the
        // id to being logged and dropped.
        g_routes[routes[k].id] = routes[k].handler;
    }
}

void CatGameRoutesReset() { std::memset(g_routes, 0, sizeof g_routes); }

uint32_t CatGameDispatch(const void* record, void* parameter) {
    uint32_t id;
    std::memcpy(&id, record, sizeof id);
    // The range test must come before the lookup, as the id indexes the table directly.
    if (id < CatGameInIdEnd && g_routes[id]) return g_routes[id](record, parameter);
    // No module applies this message yet: it was unpacked whole, so the stream stays in step.
    LogPrintfA(3, "CatGameDispatch: message %u dropped, no handler", id);
    return 1;
}
