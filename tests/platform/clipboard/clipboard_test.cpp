/*
 * Sets text and reads it back through the clipboard module, then swaps in operations that fail.
 */
#include "platform/clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/osclip.h"

namespace {

TEST(Clipboard, ForwardsToTheOsClipboard) {
    EXPECT_TRUE(ClipboardSetText(u"template OQAA"));
    TArray<char16_t> text;
    // The limit of 9 includes the closing zero, so 8 characters of text come back: template.
    EXPECT_EQ(ClipboardGetText(9, &text), 9u);
    EXPECT_EQ(std::u16string(text.Data()), u"template");

    static const OsClipboardOps kClosed = {[](TArray<char16_t>*) { return false; },
                                           [](const char16_t*) { return false; }};
    OsClipboardSetOps(&kClosed);
    EXPECT_FALSE(ClipboardSetText(u"x"));
    OsClipboardSetOps(nullptr);
}

}  // namespace
