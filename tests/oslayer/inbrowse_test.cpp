// The install folder dialog under SDL's display-less driver: a small window of ours
// plays the user (its idle operation runs inside the dialog's pump).
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "oslayer/sdl/sdldraw.h"
#include "platform/drawwin/drawwin.h"
#include "platform/drawwin/osmsgbox.h"
#include "platform/input/osinput_test_util.h"
#include "platform/install/infolder.h"
#include "platform/install/install.h"
#include "support/tempdir.h"

namespace {

// Collects the text of each message box. It is global because the hook that fills it is a lambda
// without captures.
std::vector<std::string> g_boxes;

// Each Idle call while the dialog is up queues one line, and once the lines run out it does
// nothing more.
class Typist : public COsWindow {
public:
    explicit Typist(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    void Idle() override {
        const OsWindow dialog = OsGetMainWindow();
        // Until the dialog is the main window there may be no window, or this one, and typing then
        // would use up a line too early.
        if (!dialog || dialog == OsWindowHandle(this) || next_ >= lines_.size()) return;
        // One line per idle step: its text, then Enter.
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = uint32_t(dialog);
        // The event's text buffer has a fixed size and SDL_strlcpy cuts what does not fit, so a
        // line has to be short.
        SDL_strlcpy(e.text.text, lines_[next_++].c_str(), sizeof e.text.text);
        // SDL copies the event into its queue, so the local may go away. Pushing the text before
        // Enter keeps them in that order.
        SDL_PushEvent(&e);
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = uint32_t(dialog);
        key.key.state = SDL_PRESSED;
        key.key.keysym.scancode = SDL_SCANCODE_RETURN;
        key.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&key);
    }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

TEST(InBrowseFolder, TheTypedFolderIsValidatedAndReturned) {
    g_boxes.clear();
    OsInputResetForTest();
    ASSERT_TRUE(SdlDrawStartup("dummy"));
    TempDir temp;
    const std::string root = temp.path;
    const char* const texts[InTextCount] = {"Velmora", "&Location:", "Folders:", "Install to", "Invalid folder:",
                                            "Cannot create:", "OK", "Cancel", "", "", "", "", "", "%u %u", ""};
    InResetForTest();
    InInstallInit(texts, OsGuid{});
    OsSetMessageBoxProc([](OsWindow, const char* text, const char*) { g_boxes.push_back(text); });
    // Reports 2^40 bytes free whatever the path, so the result does not depend on the real disk.
    // The cast comes first because the shift would overflow an int.
    InSetDiskFreeProc([](const char16_t*) { return uint64_t(1) << 40; });

    // First an empty path (refused, the dialog stays), then a folder.
    Typist typist({"", root + "/games"});
    ASSERT_NE(OsWindowCreate(&typist, "typist", 8, 8, false), nullptr);
    char16_t path[260] = u"";
    // Returns after the second line; the refused empty one must leave the dialog open.
    EXPECT_TRUE(InBrowseFolder(260, path));
    ASSERT_EQ(g_boxes.size(), 1u);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(g_boxes[0].rfind("Invalid folder: ", 0), 0u);
    std::u16string expected;
    // The folder comes back with backslashes: /tmp/a/games is expected as \tmp\a\games.
    for (char c : root + "/games") expected += c == '/' ? u'\\' : char16_t(c);
    EXPECT_EQ(std::u16string(path), expected);
    struct stat st;
    EXPECT_NE(stat((root + "/games").c_str(), &st), 0);  // made for the check only

    // The window goes before its owner leaves the stack, and the hooks are cleared so that later
    // tests do not inherit them.
    OsWindowDestroy(&typist);
    OsSetMessageBoxProc(nullptr);
    InSetDiskFreeProc(nullptr);
    InResetForTest();
    SdlDrawShutdown();
    OsInputResetForTest();
}

}  // namespace
