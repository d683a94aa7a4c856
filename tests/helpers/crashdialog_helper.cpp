// The crash dialog's helper as the tests run it: the real dialog under SDL's
// display-less driver, with a small window of ours whose idle operation plays the
// user. VL_CRASHDLG_SCRIPT is "send" (type VL_CRASHDLG_NOTES, press send, dismiss the
// message box) or "close" (close the dialog's window); what happened is written to
// the file VL_CRASHDLG_RESULT: "hash <surface hash>", "box" and "closed" lines.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oslayer/sdl/sdldraw.h"
#include "platform/crashdlg/crashdlg.h"

namespace {

// Collected in memory and written by main only after the dialog has closed, so a run that leaves
// early with an error code writes no result file.
std::string g_result;

// Hashes the visible colours only, byte by byte in row order. Going through SDL_GetRGB keeps alpha
// and the channel order of the surface out of the value, and stepping by pitch skips any padding
// at the end of a row.
uint64_t SurfaceHash(SDL_Surface* s) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            Uint32 pixel;
            memcpy(&pixel, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel, sizeof pixel);
            uint8_t rgb[3];
            SDL_GetRGB(pixel, s->format, &rgb[0], &rgb[1], &rgb[2]);
            for (uint8_t b : rgb) h = (h ^ b) * 1099511628211ull;
        }
    return h;
}

void Push(SDL_Event e) { SDL_PushEvent(&e); }

// Sends a press and a release at the centre of the rectangle. One event record can serve for both
// because SDL_PushEvent copies it into the queue.
void Click(uint32_t window, const OsRect& r) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = (r.left + r.right) / 2;
    e.button.y = (r.top + r.bottom) / 2;
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    Push(e);
}

// Plays the script as a small state machine driven by idle calls: step 0 waits for the dialog to
// be drawn, step 1 for the message box, and step 2 does nothing more. The "close" script stays at
// step 1.
class Player : public COsWindow {
public:
    Player(CCrashDialog* dialog, const char* script, const char* notes)
        : dialog_(dialog), send_(strcmp(script, "send") == 0), notes_(notes) {}
    void Idle() override {
        const uint32_t window = uint32_t(OsWindowHandle(dialog_));
        // Idle may run before the dialog has a window or a picture. Waiting for both keeps the
        // hash from being taken too early.
        if (step_ == 0 && window && OsWindowBitmap(dialog_, nullptr, nullptr)) {
            char line[64];
            snprintf(line, sizeof line, "hash %016llx\n",
                     (unsigned long long)SurfaceHash(SDL_GetWindowSurface(SDL_GetWindowFromID(window))));
            g_result += line;
            step_ = 1;
            if (!send_) {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = window;
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                Push(e);
                return;
            }
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = window;
            // The event holds a fixed array, so longer notes are cut to fit and still end in a
            // zero.
            SDL_strlcpy(e.text.text, notes_, sizeof e.text.text);
            Push(e);
            Click(window, dialog_->ControlRect(CrashIdSend));
        } else if (step_ == 1 && send_) {
            // The message box is the newest window.
            const OsWindow box = OsGetMainWindow();
            // Until the box opens, the newest window is still the dialog or the player, so this
            // returns and the next idle call looks again.
            if (!box || box == OsWindow(window) || box == OsWindowHandle(this)) return;
            g_result += "box\n";
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = uint32_t(box);
            e.key.state = SDL_PRESSED;
            e.key.keysym.scancode = SDL_SCANCODE_RETURN;
            e.key.keysym.sym = SDLK_RETURN;
            Push(e);
            step_ = 2;
        }
    }

private:
    CCrashDialog* dialog_;
    bool send_;
    const char* notes_;
    int step_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* script = getenv("VL_CRASHDLG_SCRIPT");
    const char* notes = getenv("VL_CRASHDLG_NOTES");
    const char* resultPath = getenv("VL_CRASHDLG_RESULT");
    if (!script || !resultPath) return 2;
    if (!SdlDrawStartup("dummy")) return EdHelperNoDisplay;
    EdDialogRequest request;
    if (!EdReadDialogRequest(argv[1], &request)) return 1;
    EdDialogParams params;
    EdApplyDialogRequest(request, &params);
    {
        // The inner block destroys the player and the dialog before SdlDrawShutdown takes the
        // display layer away.
        CCrashDialog dialog(&params);
        Player player(&dialog, script, notes ? notes : "");
        // The player's window must exist before RunModal, because its Idle supplies the input that
        // ends the modal loop.
        OsWindowCreate(&player, "player", 8, 8, false);
        if (!dialog.Create()) return 1;
        dialog.RunModal();
        g_result += "closed\n";
        OsWindowDestroy(&player);
    }
    SdlDrawShutdown();
    if (FILE* f = fopen(resultPath, "w")) {
        fputs(g_result.c_str(), f);
        fclose(f);
    }
    return 0;
}
