// The progress dialog: a drawn window of six rows and one button, fed by the worker
// through a locked queue that a 50 ms timer drains on the window's thread, and the
// modal run around it.
#include <deque>
#include <memory>
#include <mutex>

#include "base/core/product.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/diag/diag.h"
#include "client/diag/diag_internal.h"
#include "platform/drawwin/drawctl.h"
#include "platform/drawwin/drawwin.h"
#include "platform/exec/exe.h"
#include "platform/exec/exethread.h"

namespace {

// Shows a diagnostic run in a drawn window and turns the user's input into a cancel or a wish to
// view the report. The worker thread reaches the dialog only through Post, which queues messages;
// the window's thread applies them to the model in Drain, and Draw reads the model there, so the
// model itself has no lock. DiagRunDialog keeps the setup, the signals, the dialog and the report
// text alive until the worker has ended, since the worker holds plain pointers to them.
constexpr int32_t kDialogW = 190, kDialogH = 100;
// In dialog units; Px turns this into the pixels 105, 130, 180, 149, the last from 92 * 13 / 8 =
// 149.5 cut down.
constexpr OsRect kButtonDu = {70, 80, 70 + 50, 80 + 12};
constexpr uint32_t kTimerMs = 50;
constexpr uint32_t kKeyEscape = 9;

OsRect Px(const OsRect& du) { return {DiagPxX(du.left), DiagPxY(du.top), DiagPxX(du.right), DiagPxY(du.bottom)}; }

struct Posted {
    uint32_t id, a, b;
};

class CDiagDialog final : public COsWindow, public DiagSink {
public:
    explicit CDiagDialog(DiagSignals* signals) : signals_(signals) {}
    ~CDiagDialog() {
        if (row != UINT32_MAX) OsWindowDestroy(this);
    }

    bool Create() {
        char title[128];
        StrToUtf8(title, GetProductName(), sizeof title);
        if (!OsWindowCreate(this, title, DiagPxX(kDialogW), DiagPxY(kDialogH), true)) return false;
        font_ = OsWindowAddFont(this, -11, false, false);
        OsWindowSetTimer(this, kTimerMs);
        return true;
    }

    // Called on the worker's thread, so it touches the queue alone, not the model or the window.
    void Post(uint32_t message, uint32_t a, uint32_t b) override {
        std::lock_guard guard(lock_);
        queue_.push_back(Posted{message, a, b});
    }

    // Pumps until the dialog ends; a window closed by the system counts as its close
    // command.
    int32_t RunModal() {
        // A cancel does not end this loop by itself: the result stays Open until the worker's
        // DiagMsgEnd is drained, or until Command runs in the finished state.
        while (model_.result == DiagDialogModel::Open) {
            if (!OsWindowHandle(this)) {
                // With the tests finished, this sets the result to 1 and the report is opened;
                // while they run it cancels them, and the dialog ends with 0.
                Command();
                return model_.result == 1 ? 1 : 0;
            }
            OsWindowPump(true);
        }
        return model_.result;
    }

    void Message(const OsInputRecord& r) override {
        switch (r.kind) {
        case OsInputTimer: Drain(); break;
        case OsInputButtonUp:
            if (r.code == 0 && model_.ButtonEnabled() && OsRectContains(Px(kButtonDu), r.x, r.y)) Command();
            break;
        case OsInputKeyDown:
            // Escape needs no check of the button, because the model ignores the command while it
            // is canceling.
            if (r.code == kKeyEscape || (r.code == OsKeyEnter && model_.ButtonEnabled())) Command();
            break;
        default: break;
        }
    }

    void Draw(uint8_t* pixels, uint32_t width) override {
        uint32_t height = 0;
        OsWindowBitmap(this, nullptr, &height);
        const OsCanvas canvas{pixels, width, height};
        static constexpr uint8_t kBlack[3] = {0, 0, 0};
        static constexpr uint8_t kGrey[3] = {0x80, 0x80, 0x80};
        for (uint32_t i = 0; i < DiagRowCount; ++i) {
            const int32_t top = 10 + 10 * int32_t(i);
            OsWindowDrawText(this, font_, kBlack, Px({10, top, 140, top + 8}), 0, DiagRowLabel(i), nullptr);
            OsWindowDrawText(this, font_, kBlack, Px({140, top, 310, top + 8}), 0, model_.status[i], nullptr);
        }
        const OsRect button = Px(kButtonDu);
        if (model_.ButtonEnabled()) {
            OsDrawButton(this, canvas, font_, button, model_.ButtonText(), true, false);
        } else {
            OsDrawButton(this, canvas, font_, button, "", false, false);
            OsWindowDrawText(this, font_, kGrey, button, OsTextCenter | OsTextVCenter, model_.ButtonText(), nullptr);
        }
    }

    void Drain() {
        std::deque<Posted> taken;
        {
            std::lock_guard guard(lock_);
            // Swapping keeps the lock short, so the worker is not held up while the messages are
            // applied in the order they were posted.
            taken.swap(queue_);
        }
        if (taken.empty()) return;
        for (const Posted& m : taken) model_.Apply(m.id, m.a, m.b);
        OsWindowRedraw(this);
    }

private:
    void Command() {
        // The model returns true only on the step from running to canceling, so repeated commands
        // do not signal again.
        if (model_.Command()) signals_->Cancel();
        OsWindowRedraw(this);
    }

    DiagSignals* signals_;
    DiagDialogModel model_;
    uint32_t font_ = 0;
    std::mutex lock_;
    std::deque<Posted> queue_;
};

// Progress goes nowhere when there is no window.
class CNullSink final : public DiagSink {
public:
    void Post(uint32_t, uint32_t, uint32_t) override {}
};

// Lives on the stack of DiagRunDialog and owns the report text; the worker must have ended before
// it goes.
struct WorkerArgs {
    DiagSetup* setup;
    DiagSignals* signals;
    DiagText report;
};

uint32_t WorkerProc(ExeThreadRec* rec) {
    auto* args = reinterpret_cast<WorkerArgs*>(rec->user);
    DiagRunTests(args->setup, args->signals, &args->report);
    return 0;
}

// The worker thread "Diag" runs every test with the dialog's signals and its own copy
// of the report path (held in the setup).
ExeThread* DiagStartTests(WorkerArgs* args) {
    return ExeThreadCreate(&WorkerProc, reinterpret_cast<uintptr_t>(args), u"Diag");
}

}  // namespace

bool DiagDialogModel::Command() {
    switch (state) {
    case DiagStateRunning: state = DiagStateCanceling; return true;
    case DiagStateFinished: result = 1; return false;
    default: return false;
    }
}

void DiagDialogModel::Apply(uint32_t message, uint32_t a, uint32_t b) {
    switch (message) {
    case DiagMsgStatus:
        // A row number outside the table is ignored, which keeps the write inside the six status
        // slots.
        if (a < DiagRowCount) status[a] = b ? "Complete" : "Testing...";
        break;
    case DiagMsgButton:
        // The upper bound keeps ButtonText inside its three texts. If the user cancels after the
        // worker has already found the run complete, this message still moves the state from
        // canceling to finished, and the results can be viewed.
        if (a <= DiagStateFinished) state = a;
        break;
    case DiagMsgEnd: result = 0; break;
    default: break;
    }
}

const char* DiagDialogModel::ButtonText() const {
    static constexpr const char* kTexts[] = {"&Cancel", "Canceling", "&View results"};
    return kTexts[state];
}

bool DiagDialogModel::ButtonEnabled() const { return state != DiagStateCanceling; }

void DiagRunDialog(const char16_t* reportPath) {
    auto setup = std::make_unique<DiagSetup>();
    DiagDefaultSetup(setup.get());
    StrCopy(setup->reportPath, reportPath, 260);
    DiagSignals signals;
    CNullSink nullSink;
    CDiagDialog dialog(&signals);

    const OsWindow previous = OsGetMainWindow();
    if (previous) OsWindowMinimize(previous);
    const bool shown = dialog.Create();
    if (!shown) LogPrintfA(2, "DiagRunDialog: no window; the tests run without one");
    setup->sink = shown ? static_cast<DiagSink*>(&dialog) : &nullSink;

    WorkerArgs args{setup.get(), &signals, {}};
    ExeThread* worker = DiagStartTests(&args);
    int32_t result = 0;
    if (shown) {
        result = dialog.RunModal();
        // The dialog's end: a worker still running is cancelled and waited for.
        if (result != 1) signals.Cancel();
    }
    // The worker uses the setup, the signals, the args and the sink, all locals here, so this wait
    // must come before the return on every path. Without a window it is also what lets the tests
    // run to their end.
    ExeThreadWait(worker, ExeWaitForever);
    ExeThreadClose(worker);
    if (previous) {
        // A result of 1 leaves the main window minimized while the report is opened; a run without
        // a window keeps result 0 and so restores it and opens nothing.
        if (result < 1) OsWindowRestore(previous);
        else OsWindowMinimize(previous);
    }
    if (result >= 1) DiagOpenReport(reportPath);
}
