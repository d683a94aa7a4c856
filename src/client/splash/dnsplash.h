// The start-up splash: the start window that connects to the file servers and fetches
// the start-up files, the install-and-patch window of install mode, the installed-copy
// dialog, and the loop that drives them. A file server naming a program other than
// this one stops the start-up with "update required": no program is downloaded or run.
// Start-up thread only (the thread that will run the game); one start-up window.
#pragma once
#include <cstdint>
#include <string>

// This program's own file id; the file server names the current one.
constexpr uint32_t DnProgramFileId = 379402;

// The switches of the start-up loop.
struct DnSplashArgs {
    bool installMode = false;
    bool image = false;            // fetch every file of the dependency list, then stop
    bool updateOrRepair = false;   // install from discs first
    bool restartWithImage = false; // an installed program starts with the image switch
};

// Nonzero to go on into the game; the start window stays until DnCloseStartupWindow.
uint32_t DnSplashRun(const DnSplashArgs& args);
void DnCloseStartupWindow();
// The installed-copy dialog: 0 run (or patch, in cafe mode), 1 reinstall, 2 uninstall,
// 3 the window was closed.
uint32_t DnShowInstallDialog(const char* installedPath, bool uninstallSwitch, bool cafe);

// The message of the update-required stop (English only: the embedded text table has
// no row for it).
extern const char* const DnUpdateRequiredText;

// ---- the platform's side (installation records, folder dialog, install step) ----
struct DnSplashOps {
    // The installation folder the pages show (UTF-16), and whether one is recorded.
    std::u16string (*installFolder)();
    bool (*folderRecorded)();
    // The folder dialog; true with the chosen folder.
    bool (*browseFolder)(std::u16string* folder);
    // Checks and makes the folder; true when it can take the program.
    bool (*checkFolder)(std::u16string* folder);
    // Installs this program into the folder and starts it there; true on success.
    bool (*install)(const std::u16string& folder, bool restartWithImage);
    // Copies the discs' archives into the local archive; false when cancelled.
    bool (*installFromDiscs)();
    void (*sleep)(uint32_t ms);  // between polls
};
// Null restores the platform's own.
void DnSplashSetOps(const DnSplashOps* ops);
