// The pregame flow while the pregame screens do not exist: from the start-up record's
// e-mail, password and character (or a password typed on the terminal) it logs in,
// chooses the character, enters the game, follows the connection events and the game
// notifications of map loading and connection loss, and flushes the game connection
// every frame. Each step is logged at level 1. Game thread only.
#pragma once
#include <cstdint>

struct StartupConfig;

enum class UiPregameStep : uint32_t {
    Idle,
    WaitingHello,
    LoggingIn,
    ChoosingCharacter,
    EnteringGame,
    LoadingMap,
    InGame,
    Failed,
    Left,
};

// Starts the flow; the password is copied and wiped once the login is queued.
void UiPregameStart(const StartupConfig* config);
void UiPregameStop();
UiPregameStep UiPregameGetStep();
// The map id and spawn of the last map load; zero before one.
struct UiPregameMap {
    uint32_t mapId;
    float x, y;
    uint32_t plane;
};
UiPregameMap UiPregameGetMap();
// Where the controlled character stands in game, else the last map's spawn point.
void UiPregameGetPosition(float* x, float* y);
// While the map file downloads and expands: true, and its download progress 0..100.
bool UiPregameGetMapProgress(uint32_t* percent);
// Called just before a map file is asked for and its download tracked (null: nothing):
// the window's own downloads step aside, so the progress reads the map's file alone.
void UiPregameSetBeforeMapDownload(void (*hook)());
// The game notifications the flow follows; the interface registers a frame for these codes.
inline constexpr uint32_t UiPregameNotifyMapLoad = 0x10000095;
inline constexpr uint32_t UiPregameNotifyConnectionClosed = 0x1000010D;
void UiPregameNotify(uint32_t code, const void* payload);

// What the flow does besides the connection layer's commands; tests may replace it.
struct UiPregameOps {
    // Reads a password from the terminal without echo; false when there is none.
    bool (*readPassword)(char16_t* out, uint32_t units);
    // Asks the program to end (the flow failed or the player left).
    void (*quit)();
};
void UiPregameSetOps(const UiPregameOps* ops);  // null: terminal and EvtQuit
// The player leaves: the run ends as Ctrl+C ends it (the program is asked to end).
void UiPregameLeave();
