// Plain text for the developer dialogs and option pages: ASCII to UTF-16, and an
// encoded text that shows a literal as it stands. Game thread only (the encoded text
// lives in the thread's text buffers until the frame ends).
#pragma once
#include <string>

std::u16string DlgWide(const std::string& text);
const char16_t* DlgLiteralText(const char16_t* literal);
