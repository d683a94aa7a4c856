/*
 * Holds a control's source text and its decoded form in one string, with shown_ telling which
 * state it is in. SetEncoded stores the source and requests a decode; the answer comes back
 * through OnDecoded, where Accept appends it before the control is laid out again and the parent
 * told.
 */
#include "frame/ctlsource/ctlsource.h"

#include "frame/content/frcontent.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"

void CtlSourceText::SetEncoded(FrameId frame, const char16_t* encoded, uint32_t cookie, uint32_t options) {
    // All three members are set before the request, so Accept can match an answer even if it
    // arrives during the call.
    text_ = encoded;
    shown_ = -1;
    cookie_ = cookie;
    FrameDecodeText(frame, text_.c_str(), cookie, options);
}

void CtlSourceText::SetLiteral(const char16_t* text) {
    text_ = text;
    shown_ = 0;
    cookie_ = 0;
}

bool CtlSourceText::Accept(const FrameTextDecoded& decoded) {
    if (decoded.cookie != cookie_ || shown_ != -1 || !decoded.text) return false;
    // Skips the separating zero: the source "ab" puts the zero at index 2 and the decoded text at
    // 3.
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

bool CtlSourceText::OnDecoded(FrameId frame, const void* decoded, uint32_t code) {
    const auto* d = static_cast<const FrameTextDecoded*>(decoded);
    if (!Accept(*d)) return false;
    CtlTextRelayout(frame);
    FrameNotifyParent(frame, code, reinterpret_cast<void*>(uintptr_t{d->cookie}), nullptr);
    return true;
}

void CtlSourceText::OnLanguage(FrameId frame, const void* languageMsg) {
    if (IsLiteral() || Empty()) return;
    const uint32_t cookie = languageMsg ? static_cast<const FrLanguageMsg*>(languageMsg)->flag : 0;
    // Source() returns a copy without the decoded tail, which outlives the overwriting of text_.
    SetEncoded(frame, Source().c_str(), cookie);
    CtlTextRelayout(frame);
}

void CtlTextRelayout(FrameId frame) {
    FrameInvalidateLayers(frame, 1u << 6);
    FrameInvalidatePosition(frame);
}

void CtlCopyText(const char16_t* text, void* array) {
    auto* out = static_cast<TArray<char16_t>*>(array);
    if (!out) return;
    out->Truncate(0);
    for (const char16_t* p = text ? text : u""; *p; ++p) out->Add(*p);
    out->Add(u'\0');
}
