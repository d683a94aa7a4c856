#include "frame/ctlsource/ctlsource.h"

void CtlSourceText::SetEncoded(FrameId frame, const char16_t* encoded, uint32_t cookie) {
    text_ = encoded;
    shown_ = -1;
    cookie_ = cookie;
    FrameDecodeText(frame, text_.c_str(), cookie);
}

void CtlSourceText::SetLiteral(const char16_t* text) {
    text_ = text;
    shown_ = 0;
    cookie_ = 0;
}

bool CtlSourceText::Accept(const FrameTextDecoded& decoded) {
    if (decoded.cookie != cookie_ || shown_ != -1 || !decoded.text) return false;
    const auto start = static_cast<int32_t>(text_.size()) + 1;
    text_.push_back(u'\0');
    text_ += decoded.text;
    shown_ = start;
    return true;
}

void CtlSourceText::Clear() {
    text_.clear();
    shown_ = -1;
    cookie_ = 0;
}
