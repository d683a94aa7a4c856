// The start-up steps told at the terminal while the start window runs: the file
// server being looked for or waited for (with the time to the next try), download
// progress at most once a second, installing, and how the step ended. Progress and
// the end count only what this download fetched: the counters as they stood at the
// first Files step are its start. Start-up thread; one teller per start window.
#pragma once
#include <cstdint>

#include "client/fcclient/fcapi.h"
#include "client/filesrv/fcsrv.h"

enum class DnSayStep : uint32_t { Server, Files, InstallWaiting, Installing, Done, Stopped };

struct DnSayInput {
    DnSayStep step;
    FcSrvWaiting waiting;  // Server and Files
    FcStats stats;         // Files and Done: the file-content client's counters
    uint32_t nowMs;
};

class DnSay {
public:
    void Update(const DnSayInput& in);

private:
    bool started_ = false;
    DnSayStep step_ = DnSayStep::Server;
    bool lookingTold_ = false;
    bool serverTold_ = false;
    uint32_t lastRetryMs_ = 0;
    bool progressTold_ = false;
    uint32_t lastProgressMs_ = 0;
    uint32_t lastBytes_ = 0;
    uint32_t lastFinished_ = 0;
    bool counting_ = false;
    FcStats start_{};
};
