// The crash dialog as a drawn window: the explanation, the details button, the send
// and don't-send buttons, the reply-address check box, the notes and the report,
// driving the bug-mail send flow with its countdown. It runs in the helper program the
// failing process starts (CrashDialogRunFile); one dialog at a time, windows' thread.
#pragma once
#include <cstdint>

#include "base/diag/eddialog.h"
#include "platform/drawwin/drawwin.h"

// Control ids.
constexpr uint32_t CrashIdSend = 1;
constexpr uint32_t CrashIdDontSend = 2;
constexpr uint32_t CrashIdText1 = 1000;
constexpr uint32_t CrashIdText2 = 1001;
constexpr uint32_t CrashIdNotesLabel = 1002;
constexpr uint32_t CrashIdReport = 1003;
constexpr uint32_t CrashIdNotes = 1004;
constexpr uint32_t CrashIdReply = 1005;
constexpr uint32_t CrashIdDetails = 1006;

class CCrashDialog : public COsWindow {
public:
    explicit CCrashDialog(EdDialogParams* params) : params_(params) {}
    ~CCrashDialog();
    // Opens the window; false without a window system.
    bool Create();
    // Pumps until the dialog has closed, then ends any sender still running.
    void RunModal();
    // The control's rectangle in the window's pixels (empty for an unknown id).
    OsRect ControlRect(uint32_t id) const;
    bool Visible(uint32_t id) const;
    const char* Notes() const { return notes_; }

    void Idle() override;
    void Message(const OsInputRecord& record) override;
    void Draw(uint8_t* pixels, uint32_t width) override;

private:
    void Press(uint32_t id);
    void StartSend();
    void Tick();
    void Type(uint32_t unit);
    void Open(bool details);

    EdDialogParams* params_;
    bool details_ = false;
    bool growPending_ = false;
    bool closed_ = false;
    bool sendShown_ = true, dontSendShown_ = true, replyShown_ = true;
    bool notesEnabled_ = true, replyEnabled_ = true;
    bool reply_ = true;  // ticked when the dialog opens
    char sendText_[512] = "";
    char notes_[1537] = "";  // UTF-8, 512 characters at most; line breaks as line feeds
    uint32_t uiFont_ = 0, reportFont_ = 0;
};

// The helper program's work: reads the request file, shows the dialog and returns when
// it has closed. 0 when it was shown, 1 when the request could not be read.
int32_t CrashDialogRunFile(const char* path);
