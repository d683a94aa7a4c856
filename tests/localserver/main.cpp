// VelmoraServer: the local test and demo server that tools/run starts. Serves the
// authentication, game and file-server roles on one port of 127.0.0.1 until SIGINT
// or SIGTERM. With --configure-client it writes the client's test-network settings
// (its installed copy, the address every server name resolves to) and exits.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/main/main.h"
#include "map/terrain/trngenmap.h"
#include "model/write/mdlsample.h"
#include "peer/localserver.h"
#include "platform/install/install.h"
#include "platform/os/osproc.h"
#include "platform/os/osreg.h"
#include "text/skill/constskill.h"
#include "text/txtemb/consttxtemb.h"

namespace {

std::u16string Wide(const char* text) {
    std::u16string out;
    for (const char* c = text; *c; ++c) out += char16_t(static_cast<unsigned char>(*c));
    return out;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: VelmoraServer [--port=N] [--account=E-MAIL] [--password=TEXT] [--character=NAME]\n"
                 "                     [--terrain=CHUNKS] [--combat]\n"
                 "       VelmoraServer --configure-client=PROGRAM[,ADDRESS]\n"
                 "Serves one account with one character on 127.0.0.1 (default port 6112, account\n"
                 "player@velmora.test, password velmora, character \"Ada Velmora\") until Ctrl+C.\n"
                 "--configure-client records PROGRAM as the client's installed copy and points\n"
                 "every server name at ADDRESS (none: the system's resolver) in its settings.\n"
                 "--terrain gives the map a generated terrain of CHUNKS x CHUNKS chunks (default 8,\n"
                 "at most 64; 0: flat ground).\n"
                 "--combat puts a foe beside the spawn point in an explorable area; every few\n"
                 "seconds it attacks the player, and the player is healed between attacks; every\n"
                 "20 seconds it leaves and comes back 2 seconds later.\n");
}

// Writes the client's settings: the program recorded as the installed copy and the
// address every server name resolves to (empty: the system's resolver).
int ConfigureClient(const std::u16string& program, const std::u16string& hostAddress) {
    // The product's key is named by the installation texts.
    const char* texts[InTextCount];
    for (uint32_t i = 0; i < InTextCount; ++i) texts[i] = ConstGetEmbeddedText(27 + i);
    InInstallInit(texts, OsGuid{});
    OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OsRegWrite);
    if (!key) {
        std::fprintf(stderr, "VelmoraServer: cannot write the client's settings\n");
        return 1;
    }
    if (!program.empty()) OsRegWriteString(key, u"Path", program.c_str());
    OsRegWriteString(key, MainSettingHostAddress, hostAddress.c_str());
    OsRegCloseKey(key);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    LocalServerConfig config;
    config.terrainChunks = TrnGenMapChunks;
    // An item (the box arm) lies beside the spawn point for the player to pick and cycle to.
    config.game.dropItem = 7001;
    config.game.dropModelFileId = MdlBoxArmFileId;
    // Ahead of the character as it arrives (it faces along x) and a little aside, so
    // the first view shows it beside the character.
    config.game.dropOffsetX = 260.0f;
    config.game.dropOffsetY = 90.0f;
    // The character wears a sword (kind 27), a shield (24), a helm (7) and a coat (4),
    // each at its kind's equipment position, for the status window's equipment strip;
    // their names are the icons' tooltips.
    config.game.equipment = {{7101, 27, 0, 0x3F7101, 0xB0B8C8, u"Steel Sword", 120},
                             {7102, 24, 1, 0x3F7102, 0x8A5A2B, u"Oak Shield", 60},
                             {7103, 7, 2, 0x3F7103, 0xD8B040, u"Brass Helm", 45},
                             {7104, 4, 5, 0x3F7104, 0x3C8C4C, u"Green Coat", 30}};
    // The character belongs to a guild with a cape (the sample cape art: its first
    // shape, pattern and emblem), for the tabard of the district and guild window.
    GameRoleConfig::Guild& guild = config.game.guild;
    guild.index = 1;
    for (uint8_t k = 0; k < 16; ++k) guild.key[k] = uint8_t(0x40 + k);
    guild.name = u"Lantern Wardens";
    guild.tag = u"LW";
    const uint32_t cape[7] = {0x11, 0x22, 0xC8, 0, 0, 0, 0};
    std::copy(cape, cape + 7, guild.cape);
    // The character's skill bar: the first eight skills of the table that belong to an
    // attribute and cost energy.
    for (uint32_t id = 1; id < ConstSkillCount && config.game.barSkills.size() < 8; ++id) {
        const SkillRow& row = *ConstGetSkill(id);
        if (row.attribute < 51 && row.costIndex != 0) config.game.barSkills.push_back(id);
    }
    for (int k = 1; k < argc; ++k) {
        const char* a = argv[k];
        if (!std::strncmp(a, "--configure-client=", 19)) {
            // --configure-client=PROGRAM[,ADDRESS]
            std::u16string program = Wide(a + 19), address;
            const size_t comma = program.find(u',');
            if (comma != std::u16string::npos) address = program.substr(comma + 1), program.resize(comma);
            return ConfigureClient(program, address);
        }
        if (!std::strncmp(a, "--port=", 7)) {
            char* end = nullptr;
            const long port = std::strtol(a + 7, &end, 10);
            if (*end || port <= 0 || port > 65535) return Usage(), 2;
            config.port = uint16_t(port);
        } else if (!std::strncmp(a, "--account=", 10)) {
            config.account = Wide(a + 10);
        } else if (!std::strncmp(a, "--password=", 11)) {
            config.password = Wide(a + 11);
        } else if (!std::strncmp(a, "--character=", 12)) {
            config.character = Wide(a + 12);
        } else if (!std::strncmp(a, "--terrain=", 10)) {
            char* end = nullptr;
            const long chunks = std::strtol(a + 10, &end, 10);
            if (*end || chunks < 0 || chunks > 64) return Usage(), 2;
            config.terrainChunks = uint32_t(chunks);
        } else if (!std::strcmp(a, "--combat")) {
            config.game.instanceType = 1;  // battle music stays out of outposts
            config.game.healthUnits = 480;
            config.game.foeAgentId = 1100;
            config.game.foeModelFileId = MdlBoxArmFileId;
            config.game.combatPeriodMs = 4000;
            config.game.foeRespawnMs = 20000;  // the foe leaves and comes back: a target may go
            config.game.foeOffsetX = 300, config.game.foeOffsetY = -150;
        } else {
            Usage();
            return !std::strcmp(a, "--help") ? 0 : 2;
        }
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // A shell starts background programs with SIGINT ignored; sigwait needs it live.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts
    LocalServer server(config);
    if (!server.Port()) {
        std::fprintf(stderr, "VelmoraServer: port %u on 127.0.0.1 is taken\n", config.port);
        return 1;
    }
    std::fprintf(stderr, "VelmoraServer: serving on 127.0.0.1:%u\n", server.Port());
    int got = 0;
    sigwait(&stop, &got);
    std::fprintf(stderr, "VelmoraServer: stopping\n");
    return 0;
}
