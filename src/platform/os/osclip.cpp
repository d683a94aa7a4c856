/*
 * Routes clipboard text through the installed operations, or through an in-process buffer when
 * none are set. One lock covers both the choice of operations and the call, so an operation must
 * not call back into these functions.
 */
#include "platform/os/osclip.h"

#include <mutex>

#include "base/core/edassert.h"
#include "base/core/str.h"

namespace {

struct Clipboard {
    std::mutex lock;
    const OsClipboardOps* ops = nullptr;
    TArray<char16_t> text;  // the in-process clipboard, terminated when it holds text
};
Clipboard& Board() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* board = new Clipboard;
    return *board;
}

bool LocalGet(TArray<char16_t>* out) {
    const TArray<char16_t>& text = Board().text;
    if (text.Empty()) return false;
    // Stops before the stored terminator, which OsClipboardGetText adds itself.
    for (uint32_t i = 0; i + 1 < text.Count(); ++i) out->Add(text[i]);
    return true;
}

bool LocalSet(const char16_t* text) {
    TArray<char16_t>& board = Board().text;
    board.Truncate(0);
    const uint32_t n = StrLen(text) + 1;
    for (uint32_t i = 0; i < n; ++i) board.Add(text[i]);
    return true;
}

const OsClipboardOps kLocal = {&LocalGet, &LocalSet};

}  // namespace

void OsClipboardSetOps(const OsClipboardOps* ops) {
    Clipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    board.ops = ops;
}

uint32_t OsClipboardGetText(uint32_t capacity, TArray<char16_t>* text) {
    ED_ASSERT(text != nullptr && text->Empty() && capacity != 0);
    Clipboard& board = Board();
    {
        std::lock_guard<std::mutex> hold(board.lock);
        const OsClipboardOps* ops = board.ops ? board.ops : &kLocal;
        // A failed read may have left characters behind, so they are dropped. Otherwise one place
        // is kept for the terminator: capacity 5 leaves at most 4 characters and returns at most
        // 5.
        if (!ops->getText(text)) text->Truncate(0);
        else if (text->Count() > capacity - 1) text->Truncate(capacity - 1);
    }
    text->Add(0);
    return text->Count();
}

bool OsClipboardSetText(const char16_t* text) {
    ED_ASSERT(text != nullptr);
    Clipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    const OsClipboardOps* ops = board.ops ? board.ops : &kLocal;
    return ops->setText(text);
}
