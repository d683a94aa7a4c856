// Installation actions: an undoable list of steps (files, folders, menu entries,
// registry values) applied as a whole or rolled back, the list the installer and the
// uninstaller build, and installing and uninstalling themselves. An action list lives
// for one call on the start-up thread. Windows Game Explorer, Media Center and the
// parental-control check have no counterpart here and are left out.
#pragma once
#include <cstdint>

#include "base/containers/list.h"
#include "platform/os/osreg.h"

// Action flags.
constexpr uint32_t InActionAllUsers = 1;
constexpr uint32_t InActionCurrentUser = 2;
constexpr uint32_t InActionOptional = 4;
constexpr uint32_t InActionNotifyShell = 8;

class InAction {
public:
    explicit InAction(uint32_t flags) : flags(flags) {}
    // Unlinks the action and frees it.
    virtual void Destroy() { delete this; }
    virtual bool Apply() = 0;
    virtual void Revert() = 0;

    uint32_t flags;
    TLink<InAction> link;

protected:
    virtual ~InAction() = default;
};
using InActionList = TListDeclare<InAction, &InAction::link>;

// Each kind, as the list builder adds them.
InAction* InActionWriteFile(uint32_t flags, const char16_t* path, const void* bytes, uint32_t size);
InAction* InActionReplaceFile(uint32_t flags, const char16_t* path, const void* bytes, uint32_t size);
InAction* InActionCreateDir(uint32_t flags, const char16_t* path, bool keep);
// A menu entry ("<dir>/<name>.desktop") starting the target with the arguments.
InAction* InActionShellLink(uint32_t flags, const char16_t* dir, const char16_t* name, const char16_t* target,
                            const char16_t* arguments);
// A menu entry opening the web address.
InAction* InActionUrlLink(uint32_t flags, const char16_t* dir, const char16_t* name, const char* address);
InAction* InActionRegString(uint32_t flags, OsRegKey root, const char16_t* key, const char16_t* name,
                            const char16_t* value);
InAction* InActionRegDword(uint32_t flags, OsRegKey root, const char16_t* key, const char16_t* name, uint32_t value);
InAction* InActionDeleteFiles(uint32_t flags, const char16_t* pattern);

// Applies the list in order, choosing the scope at the first scoped action; rolls back
// from where it stopped. True when every needed action applied. The list is emptied.
bool InCommit(InActionList* list);
// Reverts from the action back to the first, skipping the other scope's, then destroys
// every action of the list.
void InRollback(InActionList* list, InAction* from, uint32_t scope);
void InDestroyActions(InActionList* list);

// The list for the target, written at the write path; no image for the uninstaller.
void InBuildActions(InActionList* list, const char16_t* target, const char16_t* writePath, const void* image,
                    uint32_t size);
// 1 when the image was installed at the target and started.
uint32_t InInstallTo(const void* image, uint32_t size, const char16_t* target, bool imageFlag);
void InUninstall();
// Always granted: there are no parental controls to ask.
bool InCheckParentalAccess();
// The folder of the special-folder id (below), made when asked; false when there is none.
constexpr uint32_t InFolderCommonPrograms = 0x17;
constexpr uint32_t InFolderPrograms = 0x02;
constexpr uint32_t InFolderDesktop = 0x10;
constexpr uint32_t InFolderCreate = 0x8000;
bool InGetFolderPath(uint32_t folder, uint32_t size, char16_t* out);
// The user's data folder for the game: the documents folder joined with the title.
void InGetUserDataDir(char16_t* out, uint32_t size);
