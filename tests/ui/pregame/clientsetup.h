// The client's connection layer, start-up and interface set up against a local
// server on a loopback port, as the run tests need them, and put back afterwards.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/auth/gcauth.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn_internal.h"
#include "client/download/dnapi.h"
#include "client/filesrv/fcsrv.h"
#include "client/login/gclogin.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "peer/gamethread.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"
#include "ui/pregame/uistart.h"

namespace clientsetup {

inline uint32_t NoRead(void*, uint32_t) { return 0; }
inline void NoWrite(const void*, uint32_t) {}
inline uint32_t Seconds() { return 700000000; }
inline const GcAddrStore kNoDisk{&NoRead, &NoWrite, &Seconds};
inline int32_t StoredTerritory() { return 3; }
inline void NoTerritory(uint32_t) {}
inline const MainProcessOps kProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, &StoredTerritory, &NoTerritory, nullptr};

// The player's account on the server's port; downloads stay off (the splash has its
// own tests) and the game server is reached on the client port, the server's.
inline void Start(uint16_t port, MainHostOps* host) {
    const std::string line = "-email=player@velmora.test -password=velmora -authsrv=127.0.0.1:" + std::to_string(port);
    ParamReset();
    ParamInitFromText(std::u16string(line.begin(), line.end()).c_str());
    PrefLoad();
    GcAuthSetAddressStore(&kNoDisk);
    GcCmdSetSequenceForTest(0);
    GcLoginResetForTest();
    GcAuthResetForTest();
    DnEnable(false);
    FcSrvSetPortForTest(port);
    MainSetProcessOps(&kProcess);
    UiFillMainHostOps(host);
    MainSetHostOps(host);
}

// The game context's first task with the start-up record, as the context runs it.
inline void RunStartTask(PeerGameThread& game) {
    StartupConfig config;
    MainReadStartupConfig(&config);
    std::vector<uint8_t> payload(sizeof(EvtStartHead) + sizeof config);
    std::memcpy(payload.data() + sizeof(EvtStartHead), &config, sizeof config);
    EvtDispatchInfo info{EvtDispatchLive, EvtTypeStart, uint32_t(payload.size()), nullptr, nullptr};
    game.Run([&] { MainStartUi(&info, payload.data()); });
}

inline void Stop() {
    MainSetHostOps(nullptr);
    MainSetProcessOps(nullptr);
    MainResetForTest();
    FcSrvSetPortForTest(FcPortPrimary);
    GcConnResetForTest();
    GcAuthSetAddressStore(nullptr);
    GcAuthResetForTest();
    PrefUnload();
    ParamReset();
}

}  // namespace clientsetup
