#include "ui/dialogs/dlgliteral.h"

#include "text/keys/constkey.h"
#include "text/text/text.h"

std::u16string DlgWide(const std::string& text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (unsigned char c : text) wide += char16_t(c);
    return wide;
}

// The key-name text is nothing but its literal parameter.
const char16_t* DlgLiteralText(const char16_t* literal) {
    return TextEncodeStringArgs(ConstKeyCharText, TextParamStr1, literal);
}
