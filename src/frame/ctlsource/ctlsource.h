// A control's text as the controls keep it: the encoded source text with the decoded text
// appended behind it when its decode arrives, or a literal text shown as it is.
#pragma once
#include <cstdint>
#include <string>

#include "base/containers/array.h"
#include "frame/api/frapi.h"
#include "frame/text/frtext.h"

class CtlSourceText {
public:
    // Null while nothing is displayed (a decode still on its way).
    const char16_t* Shown() const { return shown_ < 0 ? nullptr : text_.c_str() + shown_; }
    std::u16string Source() const { return shown_ > 0 ? text_.substr(0, size_t(shown_ - 1)) : text_; }
    bool IsDecoded() const { return shown_ > 0; }
    bool IsLiteral() const { return shown_ == 0; }
    bool Empty() const { return text_.empty() && shown_ < 0; }
    uint32_t Cookie() const { return cookie_; }
    // Stores the encoded text and asks for its decode (options: TextDecode* options).
    void SetEncoded(FrameId frame, const char16_t* encoded, uint32_t cookie, uint32_t options = 0);
    void SetLiteral(const char16_t* text);
    // Back to no text at all.
    void Clear();
    // Appends a decode that answers the last request; false for any other.
    bool Accept(const FrameTextDecoded& decoded);
    // Message 48 of a text control: a decode answering the last request is appended, the
    // text relaid and the parent notified with `code` and the cookie. False otherwise.
    bool OnDecoded(FrameId frame, const void* decoded, uint32_t code);
    // Notification 58: an encoded text is decoded again with the notification's second
    // word as cookie, and relaid; a literal or empty text stays.
    void OnLanguage(FrameId frame, const void* languageMsg);

private:
    std::u16string text_;
    int32_t shown_ = -1;   // start of the displayed text; -1 none, 0 a literal text
    uint32_t cookie_ = 0;
};

// A text control's text layer (6) laid out again and its position recomputed.
void CtlTextRelayout(FrameId frame);
// The text (null: the empty string) into the array, terminated; nothing without an array.
void CtlCopyText(const char16_t* text, void* array);
