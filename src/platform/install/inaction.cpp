// The installation actions and applying or rolling back a list of them.
#include "platform/install/inaction.h"

#include <string>

#include "base/core/str.h"
#include "base/file/path.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"
#include "platform/os/osproc.h"
#include "platform/os/osstr.h"
#include "platform/update/osupdate.h"

namespace {

// A copy of a path; cleared when the action made nothing its revert may remove.
class PathText {
public:
    // A null path is stored as the empty string, so Set() is false for it from the start.
    explicit PathText(const char16_t* path) { StrCopy(text_, path ? path : u"", PathChars); }
    const char16_t* Get() const { return text_; }
    bool Set() const { return text_[0] != 0; }
    void Clear() { text_[0] = 0; }

private:
    char16_t text_[PathChars];
};

// Keeps its own copy of the bytes, so the caller's buffer may go once the action is built.
class WriteFile : public InAction {
public:
    WriteFile(uint32_t flags, const char16_t* path, const void* bytes, uint32_t size)
        : InAction(flags), path_(path), bytes_(static_cast<const char*>(bytes), size) {}
    bool Apply() override {
        const int fd = OsCreateFile(path_.Get(), OsAccessWrite, 0, OsCreateAlways);
        if (fd < 0) {
            // Nothing was created, so the path is forgotten and Revert cannot delete a file this
            // action never wrote. A failed write below keeps the path, because InRollback starts
            // with the failing action itself and its Revert then removes the partial file.
            path_.Clear();
            return false;
        }
        return OsPatchWriteOpen(fd, bytes_.data(), uint32_t(bytes_.size()));
    }
    void Revert() override {
        if (path_.Set()) OsDeleteFile(path_.Get());
    }

private:
    PathText path_;
    std::string bytes_;
};

// Unlike WriteFile this holds only a pointer to the bytes, so the image must stay valid until the
// list is committed or destroyed.
class ReplaceFile : public InAction {
public:
    ReplaceFile(uint32_t flags, const char16_t* path, const void* bytes, uint32_t size)
        : InAction(flags), path_(path), bytes_(bytes), size_(size) {}
    bool Apply() override {
        // A file that cannot be opened moves aside once, then the open is tried again.
        const int fd = OsPatchOpen(path_.Get(), true, 0);
        if (fd < 0) {
            path_.Clear();
            return false;
        }
        if (!OsPatchWriteOpen(fd, bytes_, size_, true)) return false;
        OsSetOpenAccess(path_.Get());
        return true;
    }
    // A running program's file can be removed here, so no batch file has to wait for it.
    void Revert() override {
        // The path is set by the constructor, not by Apply, so an uninstall can revert a freshly
        // built action that was never applied.
        if (path_.Set()) OsDeleteFile(path_.Get());
    }

private:
    PathText path_;
    const void* bytes_;
    uint32_t size_;
};

class CreateDir : public InAction {
public:
    CreateDir(uint32_t flags, const char16_t* path, bool keep) : InAction(flags), path_(path), keep_(keep) {}
    bool Apply() override { return PathCreateDirectory(path_.Get(), PathCreateChain) == 0; }
    void Revert() override {
        // A kept folder survives both rollback and uninstall. InBuildActions keeps the menu
        // folders and gives up only the program's own.
        if (!keep_) PathRemoveDirectory(path_.Get(), PathRemoveChain);
    }

private:
    PathText path_;
    bool keep_;
};

// Desktop-entry values: one line, the Exec field's quoting for the program.
std::string OneLine(const std::string& text) {
    std::string out;
    // A line break inside a value would start a new key in the entry file. Each break character
    // becomes one space, so "a\r\nb" ends up with two spaces between the letters.
    for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

std::string Utf8(const char16_t* text) {
    // Three bytes for each UTF-16 unit are enough: a single unit needs at most three in UTF-8, and
    // a surrogate pair needs four for its two units.
    char buffer[PathChars * 3];
    OsWideToCodePage(buffer, text ? text : u"", sizeof buffer, OsCodePageUtf8);
    return buffer;
}

std::string NativeUtf8(const char16_t* path) {
    std::string text = Utf8(path);
    // Replacing bytes after the conversion is sound because UTF-8 never uses the backslash byte
    // inside a multi-byte character.
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

std::string ExecQuoted(const std::string& program) {
    std::string out = "\"";
    for (char c : program) {
        // These four characters keep a special meaning inside double quotes, so /opt/a$b is
        // written as "/opt/a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A menu entry file ("<dir>/<name>.desktop"), written whole or not at all.
class DesktopEntry : public InAction {
public:
    DesktopEntry(uint32_t flags, const char16_t* dir, const char16_t* name, std::string body)
        : InAction(flags), path_(nullptr), body_(std::move(body)) {
        char16_t joined[PathChars];
        PathCombine(joined, PathChars, dir, name);
        char16_t withExt[PathChars];
        PathSetExt(withExt, PathChars, joined, u".desktop");
        path_ = PathText(withExt);
    }
    bool Apply() override {
        const int fd = OsCreateFile(path_.Get(), OsAccessWrite, 0, OsCreateAlways);
        if (fd < 0 || !OsPatchWriteOpen(fd, body_.data(), uint32_t(body_.size()))) {
            // The file is removed here rather than left to Revert, since an optional action may
            // fail without any rollback following. The test on fd spares an existing file that
            // could not be opened.
            if (fd >= 0) OsDeleteFile(path_.Get());
            path_.Clear();
            return false;
        }
        // Desktops watch their menu folders; there is nothing to announce.
        return true;
    }
    void Revert() override {
        if (path_.Set()) OsDeleteFile(path_.Get());
    }

private:
    PathText path_;
    std::string body_;
};

// Apply opens the key and keeps the handle until destruction, so Revert can delete the value
// through it. The derived classes supply only the write.
class RegValue : public InAction {
public:
    RegValue(uint32_t flags, OsRegKey root, const char16_t* key, const char16_t* name)
        : InAction(flags), name_(name ? name : u""), root_(root), key_(key) {}
    ~RegValue() override { OsRegCloseKey(handle_); }
    bool Apply() override {
        handle_ = OsRegCreateKey(root_, key_.Get(), OsRegAllAccess);
        if (!handle_) {
            key_.Clear();
            return false;
        }
        // An empty name asks for the key alone, as InBuildActions does for the maker key.
        if (!name_.empty()) Write();
        return true;
    }
    void Revert() override {
        // In an uninstall Apply has not run and handle_ is null, so only the key deletion below
        // takes place.
        if (handle_ && !name_.empty()) OsRegDeleteValue(handle_, name_.c_str());
        if (key_.Set()) OsRegDeleteKey(root_, key_.Get());
    }

protected:
    // Called only from Apply, with handle_ open and name_ not empty.
    virtual void Write() = 0;
    OsRegKey handle_ = nullptr;
    std::u16string name_;

private:
    OsRegKey root_;
    PathText key_;
};

class RegString : public RegValue {
public:
    RegString(uint32_t flags, OsRegKey root, const char16_t* key, const char16_t* name, const char16_t* value)
        : RegValue(flags, root, key, name), value_(value ? value : u"") {}

private:
    void Write() override { OsRegWriteString(handle_, name_.c_str(), value_.c_str()); }
    std::u16string value_;
};

class RegDword : public RegValue {
public:
    RegDword(uint32_t flags, OsRegKey root, const char16_t* key, const char16_t* name, uint32_t value)
        : RegValue(flags, root, key, name), value_(value) {}

private:
    void Write() override { OsRegWriteDword(handle_, name_.c_str(), value_); }
    uint32_t value_;
};

// Works only on the way back: Apply does nothing and Revert deletes. InBuildActions puts these
// last for the uninstaller, so the reverse walk deletes the files before CreateDir tries to remove
// their folder.
class DeleteFiles : public InAction {
public:
    DeleteFiles(uint32_t flags, const char16_t* pattern) : InAction(flags), pattern_(pattern) {}
    bool Apply() override { return true; }
    void Revert() override {
        TArray<PathFindEntry> entries;
        PathFindFiles(&entries, pattern_.Get(), PathFindFilesFlag);
        for (const PathFindEntry& entry : entries) OsDeleteFile(entry.path);
    }

private:
    PathText pattern_;
};

// Bit 2 actions are skipped once the scope is all users, bit 1 ones once it is the
// current user.
bool Skipped(uint32_t flags, uint32_t scope) {
    // With scope 1 (all users), flags 6 (current user, optional) are skipped and flags 5 are not.
    // Scope 0 skips nothing, scope 3 would skip every scoped action, and an action with neither
    // scope bit is never skipped.
    return ((flags & InActionCurrentUser) && (scope & InActionAllUsers)) ||
           ((flags & InActionAllUsers) && (scope & InActionCurrentUser));
}

// Keeps the optional and notify bits out of the scope when an action's flags are merged into it.
constexpr uint32_t kScoped = InActionAllUsers | InActionCurrentUser;

}  // namespace

InAction* InActionWriteFile(uint32_t flags, const char16_t* path, const void* bytes, uint32_t size) {
    return new WriteFile(flags, path, bytes, size);
}
InAction* InActionReplaceFile(uint32_t flags, const char16_t* path, const void* bytes, uint32_t size) {
    return new ReplaceFile(flags, path, bytes, size);
}
InAction* InActionCreateDir(uint32_t flags, const char16_t* path, bool keep) { return new CreateDir(flags, path, keep); }

InAction* InActionShellLink(uint32_t flags, const char16_t* dir, const char16_t* name, const char16_t* target,
                            const char16_t* arguments) {
    std::string exec = ExecQuoted(NativeUtf8(target));
    // The arguments follow outside the quotes, so one containing spaces must come already quoted.
    if (arguments && arguments[0]) exec += " " + Utf8(arguments);
    return new DesktopEntry(flags, dir, name,
                            "[Desktop Entry]\nType=Application\nName=" + OneLine(Utf8(name)) + "\nExec=" +
                                OneLine(exec) + "\n");
}

InAction* InActionUrlLink(uint32_t flags, const char16_t* dir, const char16_t* name, const char* address) {
    return new DesktopEntry(flags, dir, name,
                            "[Desktop Entry]\nType=Link\nName=" + OneLine(Utf8(name)) + "\nURL=" +
                                OneLine(address ? address : "") + "\n");
}

InAction* InActionRegString(uint32_t flags, OsRegKey root, const char16_t* key, const char16_t* name,
                            const char16_t* value) {
    return new RegString(flags, root, key, name, value);
}
InAction* InActionRegDword(uint32_t flags, OsRegKey root, const char16_t* key, const char16_t* name, uint32_t value) {
    return new RegDword(flags, root, key, name, value);
}
InAction* InActionDeleteFiles(uint32_t flags, const char16_t* pattern) { return new DeleteFiles(flags, pattern); }

// Frees without reverting, so whatever was applied stays. It takes the head anew each time because
// the current action is gone after Destroy.
void InDestroyActions(InActionList* list) {
    while (InAction* action = list->First()) {
        list->Unlink(action);
        action->Destroy();
    }
}

void InRollback(InActionList* list, InAction* from, uint32_t scope) {
    // Walks backwards so that contents go before the folder made for them. Actions after the
    // starting one are left alone, as they were never applied in a failed commit; a null start
    // reverts nothing and just empties the list.
    for (InAction* action = from; action; action = list->Prev(action))
        if (!Skipped(action->flags, scope)) action->Revert();
    InDestroyActions(list);
}

bool InCommit(InActionList* list) {
    uint32_t scope = 0;
    InAction* stopped = nullptr;
    for (InAction* action = list->First(); action; action = list->Next(action)) {
        if (Skipped(action->flags, scope)) continue;
        if (action->Apply()) {
            // Unscoped actions add nothing here, so the choice stays open until a scoped one
            // succeeds or fails.
            scope |= action->flags & kScoped;
            continue;
        }
        // The first scoped action decides: failing for all users means the current user.
        if ((action->flags & kScoped) && !(scope & kScoped)) {
            // If the machine-wide key fails with scope 0, scope becomes 2: its current-user twin
            // is tried next and later all-users actions are skipped. Had it succeeded, scope would
            // be 1 and the twin skipped. Once a scope is set, a failure in it no longer switches
            // sides.
            scope = (action->flags & InActionAllUsers) ? InActionCurrentUser : InActionAllUsers;
            continue;
        }
        // Tested after the scope choice, so even an optional action can decide the scope by
        // failing.
        if (action->flags & InActionOptional) continue;
        stopped = action;
        break;
    }
    // The scope goes along so that rollback does not touch entries of the other scope, which this
    // run skipped or failed to make.
    if (stopped) InRollback(list, stopped, scope);
    else InDestroyActions(list);
    // The action stopped points to has been destroyed by now, so the pointer may only be compared
    // with null.
    return !stopped;
}
