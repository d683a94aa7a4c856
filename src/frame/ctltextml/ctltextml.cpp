/*
 * Shows a marked-up text by running CtlTextMl::Markup over its decoded form once per purpose, with
 * a Pass telling the callbacks what to do. Plain runs are drawn into the frame's own layer, while
 * link runs and images become child frames placed over the gaps left for them, so the passes must
 * lay the text out alike. A new text waits for FrameMsgTextDecoded, may be edited by the parent,
 * and then goes through Relayout, which sizes the frame and rebuilds the children. Clicks on link
 * children come back as FrameMsgNotifyParent and are passed up with the link id that each child
 * carries as user data.
 */
#include "frame/ctltextml/ctltextml.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlimg/ctlimg.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/ctltextml/ctltextml_internal.h"
#include "frame/font/frfont.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "text/strings/textdecode.h"

namespace {

constexpr uint32_t kTextMlLayer = 6;
constexpr uint32_t kAllLayers = 0x3FF;
// These ids tell the children apart later: the notify handler forwards only the two link kinds,
// and the link text is read back from the button kind alone.
constexpr uint32_t kImageChild = 0, kLinkImageChild = 1, kLinkButtonChild = 2;

struct LinkText {
    uint32_t id;
    std::u16string text;
};

// Per-frame state. text holds the source and its decode, while decoded is the copy that gets laid
// out and may differ from it after the parent's edit. hasDecoded is false from the request until
// the result arrives, and drawing, measuring and child building are skipped meanwhile. The image
// materials belong to this object.
struct TextMl {
    CtlSourceText text;
    std::u16string decoded;
    bool hasDecoded = false;
    uint32_t parentEdits = 0;
    FrameId frame = 0;
    CtlTextMlStyle initial = CtlTextMlDefaultStyle;
    std::vector<LinkText> links;
    std::vector<HGrMaterial> images;

    ~TextMl() { ReleaseImages(); }
    void ReleaseImages() {
        for (HGrMaterial m : images) HandleCloseSafe(m);
        images.clear();
    }
};

enum class PassKind { Draw, Measure, Children, Collect };

// Travels through Markup as the user pointer. RunPass fills it by position, so the order of the
// fields matters; lastWasLink is used by the Collect pass alone.
struct Pass {
    PassKind kind;
    FrameId frame;
    uint32_t layoutFlags;
    bool noLinks;
    TextMl* object;
    bool lastWasLink = false;
};

// Lays out one run from the pen onward. On return pen, extent and *count hold where the run ended,
// what it covered and how many characters were taken.
void LayText(const Pass& pass, const CtlTextMlStyle& s, const float rect[4], float pen[2], float extent[4],
             uint32_t* count, const char16_t* text, std::vector<FrTextLine>* lines) {
    FrTextOutput out;
    out.flags = FrTextOutExtent | FrTextOutConsumed | FrTextOutFlow | (lines ? uint32_t{FrTextOutLines} : 0u);
    out.extent = extent;
    out.consumed = count;
    out.flow = pen;
    out.lines = lines;
    // Copied first, because *count is also where the number of characters taken is written.
    const int32_t budget = int32_t(*count);
    // In the drawing pass a link run is only measured: the pen still moves past it, and its button
    // child shows the text.
    if (pass.kind == PassKind::Draw && !s.inLink) {
        FrameSetLayerText(pass.frame, text, budget, rect, pass.layoutFlags, s.font, s.textFlags, s.textColour, &out,
                          nullptr, kTextMlLayer);
        return;
    }
    float size[2];
    // The size is not used; what matters comes back through out.
    FrameMeasureText(size, pass.frame, text, budget, rect, pass.layoutFlags, s.font, s.textFlags, &out);
}

// Makes one button per laid-out line, so a link that wraps over two lines becomes two buttons with
// the same link id. Colours and format are copied into the button here, so later style changes
// need new children.
void LinkButtons(const Pass& pass, const CtlTextMlStyle& s, const std::vector<FrTextLine>& lines) {
    for (const FrTextLine& line : lines) {
        if (!line.drawn) continue;
        const FrameId button = FrameCreate(pass.frame, 0, kLinkButtonChild, &CtlTextBtnProc, nullptr, nullptr);
        FrameSetUserData(button, uint32_t(s.linkId));
        if (s.font >= 0) FrameSetFont(button, s.font);
        FrameSendMsg(button, CtlMsgTextBtnSetColour, const_cast<uint32_t*>(&s.linkColour), nullptr);
        FrameSendMsg(button, CtlMsgTextBtnSetHover, const_cast<uint32_t*>(&s.linkHover), nullptr);
        CtlTextBtnSetFormat(button, s.linkFormat);
        // line.drawn caps the copy, since the text behind line.first can run on past this line.
        CtlTextBtnSetLiteral(button, line.first, line.drawn);
        // The line rectangle holds edges and the frame wants a size: {10, 20, 60, 36} becomes
        // position 10, 20 and size 50 by 16.
        FrameSetRect(button, line.rect[0], line.rect[1], line.rect[2] - line.rect[0], line.rect[3] - line.rect[1]);
    }
}

void TextRun(const CtlTextMlStyle& s, const float rect[4], float pen[2], float extent[4], uint32_t* count,
             const char16_t* text, void* user) {
    auto& pass = *static_cast<Pass*>(user);
    if (pass.kind == PassKind::Collect) {
        // Every run is taken whole; link runs are gathered per link.
        if (!s.inLink) {
            pass.lastWasLink = false;
            return;
        }
        auto& links = pass.object->links;
        // Neighbouring runs of one link are joined: "Open " and "map", both with id 4, give one
        // entry "Open map". A plain run between them, or another id, starts a new entry.
        if (!pass.lastWasLink || links.empty() || links.back().id != uint32_t(s.linkId))
            links.push_back({uint32_t(s.linkId), {}});
        links.back().text.append(text, *count);
        pass.lastWasLink = true;
        return;
    }
    // A control that reports its links shows none of them.
    if (s.inLink && pass.noLinks) return;
    if (pass.kind == PassKind::Children && s.inLink) {
        std::vector<FrTextLine> lines;
        LayText(pass, s, rect, pen, extent, count, text, &lines);
        LinkButtons(pass, s, lines);
        return;
    }
    LayText(pass, s, rect, pen, extent, count, text, nullptr);
}

// Images are shown by child frames, so drawing and measuring have nothing to do for them here.
void NoImage(const CtlTextMlStyle&, HGrMaterial, const float*, const float*, const float*, const float*, const float*,
             void*) {}

// Turns the view, given in art units, into fractions of the art: for art 64 by 32, a view of 32 by
// 16 at 16, 8 gives scale 0.5, 0.5 and offset 0.25, 0.25. Neither art size may be zero.
void ImageChild(const CtlTextMlStyle& s, HGrMaterial material, const float pos[2], const float size[2],
                const float art[2], const float viewPos[2], const float viewSize[2], void* user) {
    const auto& pass = *static_cast<Pass*>(user);
    CtlImgRecord record{material,
                        {viewSize[0] / art[0], viewSize[1] / art[1]},
                        {viewPos[0] / art[0], viewPos[1] / art[1]},
                        {size[0], size[1]}};
    const FrameId image = FrameCreate(pass.frame, 0, s.inLink ? kLinkImageChild : kImageChild, &CtlImgProc, &record,
                                      nullptr);
    FrameSetRect(image, pos[0], pos[1], size[0], size[1]);
    // Only an image inside a link takes the mouse and carries a link id.
    if (s.inLink) {
        FrameSetMouseFlags(image, FrMouseDefaultKinds, ~0u);
        FrameSetUserData(image, uint32_t(s.linkId));
    } else {
        FrameSetMouseFlags(image, 0, ~0u);
    }
}

void RunPass(TextMl& t, PassKind kind, const float bounds[4], float* extent) {
    Pass pass{kind, t.frame, FrameTestStyle(t.frame, CtlTextMlStyleSingleLine) ? uint32_t{FrTextSingleLine} : 0u,
              FrameTestStyle(t.frame, CtlTextMlStyleNoLinks) != 0, &t};
    CtlTextMlImageFn image = nullptr;
    if (kind == PassKind::Draw || kind == PassKind::Measure) image = &NoImage;
    if (kind == PassKind::Children) image = &ImageChild;
    CtlTextMl::Markup(t.initial, bounds, FrameGetFontHeight(t.frame), extent, t.decoded.c_str(), t.images.data(),
                      uint32_t(t.images.size()), image, &TextRun, &pass);
}

// Children are made anew each time rather than matched to the old ones, so a child's frame id must
// not be kept across a rebuild.
void RebuildChildren(TextMl& t, float width, float height) {
    FrameDestroyChildren(t.frame);
    if (!t.hasDecoded || !FrameIsValid(t.frame)) return;
    const float bounds[4] = {0, 0, width, height};
    RunPass(t, PassKind::Children, bounds, nullptr);
}

void Relayout(TextMl& t) {
    FrameInvalidatePosition(t.frame);
    FrameInvalidateLayers(t.frame, kAllLayers);
    // A text that arrives while the frame is being made waits for its first position.
    if (!(FrameGetState(t.frame) & FrameStateCreated)) return;
    // The position is settled before the client rectangle is read, because the children are laid
    // out in the new size. The rebuild below does not rely on the size having changed: a new text
    // needs new children even in the same rectangle.
    FrameUpdatePosition(t.frame);
    FrameInvalidateLayers(t.frame, kAllLayers);
    float client[4];
    FrameGetClientRect(client, t.frame);
    RebuildChildren(t, client[2] - client[0], client[3] - client[1]);
}

void Decode(TextMl& t, const char16_t* encoded, uint32_t cookie) {
    t.hasDecoded = false;
    t.decoded.clear();
    t.text.SetEncoded(t.frame, encoded, cookie, TextDecodeQuoteLiterals);
}

// Collects into t.links over a practically unlimited area and reports the result. The report
// points into local and object storage, so the parent must copy whatever it wants to keep.
void ReportLinks(TextMl& t) {
    t.links.clear();
    const float bounds[4] = {0, 0, 1e6f, 1e6f};
    RunPass(t, PassKind::Collect, bounds, nullptr);
    // Built only once the pass is over, since a growing t.links can move its strings and leave
    // earlier pointers stale.
    std::vector<CtlTextMlLink> pairs;
    for (const LinkText& l : t.links) pairs.push_back({l.id, l.text.c_str()});
    CtlTextMlLinkReport report{pairs.empty() ? nullptr : pairs.data(), uint32_t(pairs.size())};
    FrameNotifyParent(t.frame, CtlNotifyTextMlLinks, &report, nullptr);
}

void Decoded(TextMl& t, const FrameTextDecoded& d) {
    if (!t.text.Accept(d)) return;
    // Kept apart from t, because a parent may destroy the frame while being notified; its validity
    // is then checked through this copy before t is used again.
    const FrameId frame = t.frame;
    t.decoded = t.text.Shown();
    t.hasDecoded = true;
    if (t.parentEdits) {
        // The parent edits this copy in place. It is read back as a zero-terminated string, so the
        // terminator must survive the edit; an array left with no elements means an empty text.
        TArray<char16_t> copy;
        for (char16_t c : t.decoded) copy.Add(c);
        copy.Add(0);
        FrameNotifyParent(frame, CtlNotifyTextMlEdit, &copy, nullptr);
        if (!FrameIsValid(frame)) return;
        t.decoded = copy.Count() ? copy.Data() : u"";
    }
    Relayout(t);
    FrameNotifyParent(frame, CtlNotifyTextMlDecoded, reinterpret_cast<void*>(uintptr_t{d.cookie}), nullptr);
    if (FrameIsValid(frame) && FrameTestStyle(frame, CtlTextMlStyleNoLinks)) ReportLinks(t);
}

// The zero is added as an element, so an empty text still yields a count of 1.
void CopyOut(const std::u16string& text, void* out) {
    auto* array = static_cast<TArray<char16_t>*>(out);
    ED_ASSERT(array);
    array->Truncate(0);
    for (char16_t c : text) array->Add(c);
    array->Add(0);
}

// word points into t.initial. Colours go through a full relayout as well, because the link buttons
// received theirs when they were made.
void SetStyleWord(TextMl& t, uint32_t* word, uint32_t value) {
    if (*word == value) return;
    *word = value;
    Relayout(t);
}

// Joins the texts of one link's buttons in creation order. With length 6 and pieces "abc" and
// "defg", the first uses 3, the second is offered the remaining 3 and stores "de" with its zero,
// and the walk stops at "abcde". A zero length writes nothing.
void LinkText(FrameId frame, const uintptr_t* arg, char16_t* buffer) {
    ED_ASSERT(arg && buffer);
    const uint32_t id = uint32_t(arg[0]), length = uint32_t(arg[1]);
    if (!length) return;
    uint32_t used = 0;
    buffer[0] = 0;
    for (FrameId c = FrameGetRelative(frame, FrRelCreatedFirst, 0); c && used + 1 < length;
         c = FrameGetRelative(frame, FrRelCreatedNext, c)) {
        if (FrameGetChildId(c) != kLinkButtonChild || FrameGetUserData(c) != id) continue;
        CtlTextBtnGetText(c, buffer + used, length - used);
        while (buffer[used]) ++used;
    }
}

uint32_t ControlMsg(const FrameMsg* msg, TextMl& t, void* arg, void* out) {
    // Format, flags and the parent-edits switch travel as the value of arg itself, while colours
    // are read through it as a pointer.
    const auto argWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    const auto colour = [&] {
        ED_ASSERT(arg);
        return *static_cast<const uint32_t*>(arg);
    };
    switch (msg->msg) {
        case CtlMsgTextMlRedecode:
            // Decoding again gives the parent another chance to edit. A text still being decoded
            // is left alone, as its result will be offered to the parent anyway.
            if (t.parentEdits && !t.text.Empty() && t.hasDecoded && !t.text.IsLiteral())
                Decode(t, t.text.Source().c_str(), 0);
            return 0;
        case CtlMsgTextMlLinkText:
            LinkText(t.frame, static_cast<const uintptr_t*>(arg), static_cast<char16_t*>(out));
            return 0;
        case CtlMsgTextMlGetDecoded:
            CopyOut(t.hasDecoded ? t.decoded : std::u16string(), out);
            return 0;
        case CtlMsgTextMlGetSource:
            CopyOut(t.text.Source(), out);
            return 0;
        case CtlMsgTextMlLinkColour: SetStyleWord(t, &t.initial.linkColour, colour()); return 0;
        case CtlMsgTextMlLinkFormat: SetStyleWord(t, &t.initial.linkFormat, argWord); return 0;
        case CtlMsgTextMlHoverColour: SetStyleWord(t, &t.initial.linkHover, colour()); return 0;
        case CtlMsgTextMlTextColour: SetStyleWord(t, &t.initial.textColour, colour()); return 0;
        // Only stored: it takes effect when the next decoded text arrives, and
        // CtlMsgTextMlRedecode applies it to the present one.
        case CtlMsgTextMlParentEdits: t.parentEdits = argWord; return 0;
        case CtlMsgTextMlTextFlags: SetStyleWord(t, &t.initial.textFlags, argWord); return 0;
        case CtlMsgTextMlSetText:
            ED_ASSERT(arg);
            // Images from an earlier CtlMsgTextMlSetTextImages stay in place for the new text.
            Decode(t, static_cast<const char16_t*>(arg), 0);
            return 0;
        case CtlMsgTextMlSetTextImages: {
            const auto* it = static_cast<const CtlTextMlImageText*>(arg);
            ED_ASSERT(it && it->encoded && (it->imageFiles || !it->imageCount));
            t.ReleaseImages();
            // An image without a file keeps its place as null, so the others keep their index:
            // with files a, null, c the last is still at index 2.
            for (uint32_t i = 0; i < it->imageCount; ++i)
                t.images.push_back(it->imageFiles[i] ? FrModelTextureMaterial(it->imageFiles[i], 7, 0) : nullptr);
            Decode(t, it->encoded, 0);
            return 0;
        }
        case CtlMsgTextMlSetLiteral: {
            ED_ASSERT(arg);
            // A literal is ready at once: it is not offered to the parent for editing and sends no
            // decoded notice, but its links are still reported under the no-links style.
            t.text.SetLiteral(static_cast<const char16_t*>(arg));
            t.decoded = t.text.Shown();
            t.hasDecoded = true;
            Relayout(t);
            if (FrameIsValid(t.frame) && FrameTestStyle(t.frame, CtlTextMlStyleNoLinks)) ReportLinks(t);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlTextMlProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            auto* t = new TextMl;
            t->frame = frame;
            *msg->param = t;
            const auto* encoded = *static_cast<const char16_t* const*>(arg);
            // Decode needs the frame id, so t->frame is set before this.
            if (encoded) Decode(*t, encoded, 0);
            FrameRegisterNotify(frame, FrNotifyLanguage);
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<TextMl>(msg);
            return 0;
        default:
            break;
    }
    TextMl* t = CtlObject<TextMl>(msg);
    if (!t) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            if ((b.mask & (1u << kTextMlLayer)) && t->hasDecoded) RunPass(*t, PassKind::Draw, b.clientRect, nullptr);
            break;
        }
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            // The child id is tested together with the code because 7 from a link button is its
            // hover notice, not a click.
            const bool link = (n->childId == kLinkImageChild && n->code == 7) ||
                              (n->childId == kLinkButtonChild && n->code == CtlNotifyTextBtnClick);
            if (!link) break;
            FrameNotifyParent(frame, CtlNotifyTextMlLink, reinterpret_cast<void*>(uintptr_t{FrameGetUserData(n->frame)}),
                              nullptr);
            return 0;
        }
        case FrameMsgSized: {
            const auto* s = static_cast<const FrameSizedMsg*>(arg);
            // Line breaks depend on the width, so the link buttons and images have to be placed
            // again.
            RebuildChildren(*t, s->width, s->height);
            break;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            m.desired[0] = m.desired[1] = 0;
            if (!t->hasDecoded) return 0;
            // A side of 0 or less means no limit: width 300 and height 0 lays out 300 wide and 1e6
            // high.
            const float bounds[4] = {0, 0, m.width > 0 ? m.width : 1e6f, m.height > 0 ? m.height : 1e6f};
            float extent[4];
            RunPass(*t, PassKind::Measure, bounds, extent);
            // An empty layout returns x0 greater than x1 and leaves the wanted size at 0 by 0.
            // Otherwise {4, 2, 104, 34} gives 100 by 32.
            if (extent[0] <= extent[2]) {
                m.desired[0] = extent[2] - extent[0];
                m.desired[1] = extent[3] - extent[1];
            }
            return 0;
        }
        case FrameMsgFontChanged:
            FrameInvalidate(frame);
            FrameInvalidatePosition(frame);
            FrameUpdatePosition(frame);
            break;
        case FrameMsgTextDecoded:
            Decoded(*t, *static_cast<const FrameTextDecoded*>(arg));
            return 0;
        case FrNotifyLanguage:
            // A literal has nothing to decode in another language and stays. An encoded text
            // starts over from its source even if an earlier decode is still pending.
            if (!t->text.Empty() && !t->text.IsLiteral()) {
                const uint32_t cookie = arg ? static_cast<const uint32_t*>(arg)[1] : 0;
                Decode(*t, t->text.Source().c_str(), cookie);
            }
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *t, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlTextMlSetText(FrameId frame, const char16_t* encoded) { CtlSendText(frame, CtlMsgTextMlSetText, encoded); }

void CtlTextMlSetLiteral(FrameId frame, const char16_t* markup) {
    CtlSendText(frame, CtlMsgTextMlSetLiteral, markup);
}

// Gives just the terminator while a decode is pending, and otherwise the text with the parent's
// edits.
void CtlTextMlGetDecoded(FrameId frame, TArray<char16_t>* out) {
    ED_ASSERT(out);
    FrameSendMsg(frame, CtlMsgTextMlGetDecoded, nullptr, out);
}

// Unlike the decoded text, the source is given out whether or not its decode has arrived.
void CtlTextMlGetSource(FrameId frame, TArray<char16_t>* out) {
    ED_ASSERT(out);
    FrameSendMsg(frame, CtlMsgTextMlGetSource, nullptr, out);
}
