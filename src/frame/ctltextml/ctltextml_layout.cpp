// The markup layout: one walk over the decoded text that keeps the current style, the
// stack of open tags, the floating images and the pen, and hands text runs and images
// to the pass's callbacks.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctltextml/ctltextml_internal.h"
#include "frame/font/frfont.h"
#include "frame/model/frmodel.h"
#include "frame/rect/frrect.h"
#include "graphics/material/grmaterial.h"
#include "platform/file/file.h"

namespace {

// An open tag together with the parameters it was written with. They are kept until the closing
// tag, because ApplyStack rebuilds the style from whatever is still open.
struct StackEntry {
    uint32_t tag;
    CtlTextMlParams params;
};
// An image that text runs beside. The rect is left, bottom, right, top, with y growing upwards.
// Its bottom decides when ReleaseFloats lets the image go, and flow decides whether the text then
// gets its column edge back.
struct Float {
    uint32_t flow;
    float rect[4];
    bool left;
};

// The count for a quote tag without a number. TextRun does not count it down, so the rest of the
// text is shown as it stands.
constexpr uint32_t kQuoteAll = std::numeric_limits<uint32_t>::max();
// Starting edges of an extent: left and bottom at plus, right and top at minus infinity. Left >
// right marks the box as empty, and the first min and max in Union replace the edges with real
// ones.
constexpr float kEmpty = std::numeric_limits<float>::infinity();

// Adds 30 to each colour channel, capped at 255 so that no carry spills into the next channel, and
// keeps alpha: 0xFFF01020 gives 0xFFFF2E3E.
uint32_t Lighter(uint32_t argb) {
    uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) out |= std::min<uint32_t>(((argb >> shift) & 0xFF) + 30, 255) << shift;
    return out;
}

// The state of one pass. y grows upwards, so moving down the page subtracts from top_. pen_ is
// handed to the text callback to read and move, and is added to top_ when a line ends. b_ is the
// column open to text: indentation and floats narrow it, while given_ keeps the caller's bounds to
// restore it from. Paired tags only change the stack and set dirty_; the style is rebuilt at the
// next step of Run.
class Layout {
public:
    Layout(const CtlTextMlStyle& initial, const float bounds[4], float baseFontHeight, const HGrMaterial* images,
           uint32_t imageCount, CtlTextMlImageFn image, CtlTextMlTextFn textFn, void* user)
        : initial_(initial), base_(baseFontHeight), images_(images), imageCount_(imageCount), imageFn_(image),
          textFn_(textFn), user_(user) {
        std::copy(bounds, bounds + 4, given_);
        std::copy(bounds, bounds + 4, b_);
        style_ = initial;
        top_ = bounds[3];
    }

    void Run(const char16_t* text, float* outExtent) {
        const char16_t* p = text;
        bool stop = false;
        while (*p && !stop) {
            // Must come before ApplyStack and Tag. lh_ starts at 0, and ApplyStack takes any
            // differing height for a font change that ends the line.
            lh_ = LineHeight(style_.font);
            if (dirty_) ApplyStack();
            const float pitch = lh_ + 2;
            if (*p == u'<' && quote_ == 0) {
                p = Tag(p, pitch);
                continue;
            }
            stop = TextRun(p, pitch);
        }
        // If nothing was laid out, this is still the inverted infinite box, so a caller has to
        // compare left with right before using it.
        if (outExtent) std::copy(extent_, extent_ + 4, outExtent);
    }

private:
    float LineHeight(int32_t font) const { return font < 0 ? base_ : FrFontGetHeight(font); }

    // Moves top_ below the current line: what the pen has already moved, then one line height and
    // the gap. With top_ 100, pen_[1] -28, lh_ 12 and gap 2, the next line starts at 58.
    void EndLine(float gap) {
        top_ += pen_[1] - lh_ - gap;
        pen_[0] = pen_[1] = 0;
        lineHasText_ = false;
    }
    void LowerExtent(float amount) {
        // An empty extent is first set to a point at the column's left edge and the current top;
        // lowering an infinite bottom would have no effect.
        if (extent_[0] > extent_[2]) {
            extent_[0] = extent_[2] = b_[0];
            extent_[1] = extent_[3] = top_;
        }
        extent_[1] -= amount;
    }
    void Union(const float r[4]) {
        // Written as negated comparisons so that NaN edges are dropped along with inverted boxes,
        // such as the extent of a run that drew nothing.
        if (!(r[0] <= r[2]) || !(r[1] <= r[3])) return;
        extent_[0] = std::min(extent_[0], r[0]);
        extent_[1] = std::min(extent_[1], r[1]);
        extent_[2] = std::max(extent_[2], r[2]);
        extent_[3] = std::max(extent_[3], r[3]);
    }

    void ApplyStack() {
        dirty_ = false;
        const uint32_t oldIndent = style_.indent;
        // Starts again from the initial style instead of undoing single tags, so tags may be
        // closed in any order. Later entries override earlier ones.
        style_ = initial_;
        for (const StackEntry& e : stack_) {
            const CtlTextMlParams& q = e.params;
            switch (e.tag & ~CtlTextMlTagOpen) {
                case CtlTextMlTagA:
                    style_.linkId = q.Has(CtlTextMlParamValue) ? int32_t(q.value) : -1;
                    style_.inLink = 1;
                    if (q.Has(CtlTextMlParamColor)) {
                        style_.linkColour = q.color;
                        style_.linkHover = Lighter(q.color);
                    }
                    // Has to follow the colour case: an explicit hover colour replaces the one
                    // derived from the link colour.
                    if (q.Has(CtlTextMlParamHoverColor)) style_.linkHover = q.hoverColor;
                    break;
                case CtlTextMlTagB: style_.textFlags |= 1; break;
                case CtlTextMlTagC: style_.textColour = q.Has(CtlTextMlParamValue) ? q.value : 0xFFFFFFFFu; break;
                case CtlTextMlTagFont:
                    // A value that is no style index (negative) means the frame's font.
                    style_.font = q.Has(CtlTextMlParamValue) && int32_t(q.value) >= 0 ? int32_t(q.value) : -1;
                    break;
                case CtlTextMlTagIndent:
                case CtlTextMlTagLi: ++style_.indent; break;
                case CtlTextMlTagU: style_.textFlags |= 0x100; break;
                case CtlTextMlTagS: style_.textFlags |= 0x80; break;
                default: break;
            }
        }
        const float height = LineHeight(style_.font);
        if (height != lh_) {
            // EndLine still needs the old lh_ to step over the line just finished, so the new
            // height is stored afterwards. Tags that leave the height alone do not break the line.
            EndLine(0);
            lh_ = height;
        }
        // Shifts the edge by the change in indentation only, which keeps the width taken by
        // floats. With base_ 12, one more level moves it 36 to the right.
        b_[0] += (float(style_.indent) - float(oldIndent)) * 3 * base_;
    }

    const char16_t* Tag(const char16_t* start, float pitch) {
        const char16_t* p;
        const uint32_t tag = CtlTextMl::MatchTag(start, &p);
        if (tag == CtlTextMlTagInvalid) {
            CtlTextMl::Report("CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%S\".",
                              CtlTextMl::ReportContext(start).text);
            while (*p && *p != u'>') ++p;
            return *p ? p + 1 : p;
        }
        CtlTextMlParams params{};
        p = CtlTextMl::ConvertParamSeries(p, &params);
        if (*p == u'>') ++p;
        // Tested before the opening case, because the closing bits include the opening bit.
        if ((tag & CtlTextMlTagClose) == CtlTextMlTagClose) {
            const uint32_t open = (tag & ~CtlTextMlTagClose) | CtlTextMlTagOpen;
            // Removes the newest matching entry and leaves tags opened after it in place. A
            // closing tag with no partner changes nothing.
            for (uint32_t i = stack_.Count(); i-- > 0;) {
                if (stack_[i].tag != open) continue;
                stack_.DeleteOrdered(i);
                break;
            }
            dirty_ = true;
            return p;
        }
        if (tag & CtlTextMlTagOpen) {
            stack_.Add({tag, params});
            // Runs before the new indentation is applied, since Bullet works from the old left
            // edge.
            if ((tag & ~CtlTextMlTagOpen) == CtlTextMlTagLi) Bullet(params, pitch);
            dirty_ = true;
            return p;
        }
        switch (tag) {
            case CtlTextMlTagBr:
                EndLine(0);
                LowerExtent(pitch);
                break;
            case CtlTextMlTagBrx:
                top_ += pen_[1] - FrSnapToPixel(1.5f * lh_);
                LowerExtent(FrSnapToPixel(1.5f * pitch));
                pen_[0] = pen_[1] = 0;
                lineHasText_ = false;
                break;
            case CtlTextMlTagP:
                top_ += pen_[1] - 2 * lh_;
                LowerExtent(2 * pitch);
                pen_[0] = pen_[1] = 0;
                lineHasText_ = false;
                break;
            // quote=4 shows the next four characters literally, even if they look like tags.
            // quote=0 leaves tag reading on.
            case CtlTextMlTagQuote: quote_ = params.Has(CtlTextMlParamValue) ? params.value : kQuoteAll; break;
            case CtlTextMlTagImg:
                if (imageFn_) Image(params, start);
                break;
            default: break;
        }
        return p;
    }

    void Bullet(const CtlTextMlParams& params, float pitch) {
        // The item starts on a new line even when no bullet can be drawn.
        EndLine(0);
        LowerExtent(pitch);
        const CtlTextMlBullet& bullet = CtlTextMlGetBullet();
        if (!imageFn_ || !bullet.material) return;
        const float* asked = params.Has(CtlTextMlParamSize) ? params.size : bullet.viewSize;
        const float size[2] = {std::clamp(asked[0], -CtlMaxExtent, CtlMaxExtent),
                               std::clamp(asked[1], -CtlMaxExtent, CtlMaxExtent)};
        // The bullet's right edge ends half a base_ short of the indented text. With b_[0] 0,
        // base_ 12, width 8 and no offset, it spans 22 to 30 and the text starts at 36.
        const float pos[2] = {b_[0] + 3 * base_ - base_ / 2 - size[0] + bullet.offset[0],
                              top_ - size[1] + bullet.offset[1]};
        imageFn_(style_, bullet.material, pos, size, bullet.artSize, bullet.viewPos, bullet.viewSize, user_);
    }

    // Returns a handle that the caller must close, or null when there is nothing to draw. The
    // image index wins over a file ID.
    HGrMaterial ImageMaterial(const CtlTextMlParams& q, const char16_t* context) {
        if (q.Has(CtlTextMlParamValue)) {
            if (q.value >= imageCount_) {
                CtlTextMl::Report(
                    "CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
                    "filenames have been specified (max image index = %u). Context: \"%S\".",
                    q.value, imageCount_, imageCount_ ? imageCount_ - 1 : 0u, CtlTextMl::ReportContext(context).text);
                return nullptr;
            }
            // Duplicated so that Image can close its handle in either case without touching the
            // caller's array. An empty slot is skipped without a report.
            return images_[q.value] ? HandleDuplicate(images_[q.value]) : nullptr;
        }
        if (!q.Has(CtlTextMlParamFileId)) {
            CtlTextMl::Report(
                "CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
                "specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%S\".",
                CtlTextMl::ReportContext(context).text);
            return nullptr;
        }
        if (q.fileId == 0 || !FileArchiveHasDefault() || !FileArchiveGetInfo(nullptr, q.fileId, nullptr, nullptr)) {
            CtlTextMl::Report(
                "CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist in this "
                "client's archive. Context: \"%S\".",
                q.fileId, CtlTextMl::ReportContext(context).text);
            return nullptr;
        }
        char16_t name[3];
        FileIdToName(q.fileId, name);
        return FrModelTextureMaterial(name, 7, 0);
    }

    void Image(const CtlTextMlParams& q, const char16_t* context) {
        if (q.Has(CtlTextMlParamViewSize) && !q.Has(CtlTextMlParamArtSize))
            CtlTextMl::Report(
                "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
                "specifying the artwork size. Context: \"%S\".",
                CtlTextMl::ReportContext(context).text);
        if (q.Has(CtlTextMlParamValue) && q.Has(CtlTextMlParamFileId))
            CtlTextMl::Report(
                "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a file "
                "ID. Only one will be used. Context: \"%S\".",
                CtlTextMl::ReportContext(context).text);
        const HGrMaterial material = ImageMaterial(q, context);
        if (!material) return;
        Place(q, material, context);
        HandleClose(material);
    }

    void Place(const CtlTextMlParams& q, HGrMaterial material, const char16_t* context) {
        if (!q.Has(CtlTextMlParamSize)) {
            CtlTextMl::Report(
                "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
                "\"size=(32,32)\" Context: \"%S\".",
                CtlTextMl::ReportContext(context).text);
            return;
        }
        const uint32_t align = q.Has(CtlTextMlParamAlign) ? q.align : CtlTextMlAlignLeft;
        const float* art = q.Has(CtlTextMlParamArtSize) ? q.artSize : q.size;
        static constexpr float kOrigin[2] = {0, 0};
        const float* viewPos = q.Has(CtlTextMlParamViewPos) ? q.viewPos : kOrigin;
        const float* viewSize = q.Has(CtlTextMlParamViewSize) ? q.viewSize : q.size;
        const uint32_t consumeV = q.Has(CtlTextMlParamConsumeV) ? q.consumeV : 0;
        // The defaults are filled in by now, so this also covers an artwork or view size taken
        // from the placement size.
        if (!(q.size[0] > 0 && q.size[1] > 0 && art[0] > 0 && art[1] > 0 && viewSize[0] > 0 && viewSize[1] > 0)) {
            CtlTextMl::Report(
                "CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
                "Context: \"%S\".",
                CtlTextMl::ReportContext(context).text);
            return;
        }
        // An image does not share a line with text before it; a line without text is reused and
        // its height is not spent.
        if (lineHasText_) EndLine(2);
        pen_[0] = pen_[1] = 0;
        // The placement size is the markup's: held to what a control can lay out.
        const float placed[2] = {std::min(q.size[0], CtlMaxExtent), std::min(q.size[1], CtlMaxExtent)};
        const float w = placed[0], h = placed[1];
        const float y = top_ + pen_[1] - h;
        float x = b_[0];
        // In a column from 0 to 200, an image 50 wide lands at 75 when centred and at 150 when
        // aligned right.
        if (align == CtlTextMlAlignCenter) x = (b_[0] + b_[2]) / 2 - w / 2;
        if (align == CtlTextMlAlignRight) x = b_[2] - w;
        const float pos[2] = {x, y};
        imageFn_(style_, material, pos, placed, art, viewPos, viewSize, user_);
        const float rect[4] = {x, y, x + w, y + h};
        Union(rect);
        // Such an image takes the full width: text goes on below it and no float is recorded.
        if (align == CtlTextMlAlignCenter || consumeV) {
            top_ = y;
            return;
        }
        const bool left = align == CtlTextMlAlignLeft;
        if (left) {
            b_[0] += w;
        } else {
            b_[2] -= w;
        }
        // b_[1] holds the highest bottom among the floats, the level at which the column may widen
        // first.
        b_[1] = std::max(b_[1], y);
        floats_.Add({q.Has(CtlTextMlParamTextFlow) ? q.textFlow : 1u, {rect[0], rect[1], rect[2], rect[3]}, left});
    }

    // Drops the floats whose bottom is at or above b_[1], then sets b_[1] for those that remain.
    // It does nothing when there are no floats.
    void ReleaseFloats() {
        bool removed = false, flowed = false;
        // Counts down because DeleteOrdered shifts the later entries.
        for (uint32_t i = floats_.Count(); i-- > 0;) {
            const Float f = floats_[i];
            if (f.rect[1] < b_[1]) continue;
            floats_.DeleteOrdered(i);
            removed = true;
            // With textFlow=0 the column keeps its narrowed edge below the image.
            if (!f.flow) continue;
            flowed = true;
            pen_[0] = 0;
            if (f.left) {
                // Includes the current indentation, because ApplyStack adds only later changes to
                // it.
                b_[0] = given_[0] + (float(style_.indent) * 3 * base_);
            } else {
                b_[2] = given_[2];
            }
        }
        if (removed) b_[1] = given_[1];
        if (flowed) {
            top_ += pen_[1] - lh_ - 2;
            pen_[1] = 0;
            lineHasText_ = false;
        }
        for (const Float& f : floats_) b_[1] = std::max(b_[1], f.rect[1]);
    }

    // One run of text; true when the layout stops.
    bool TextRun(const char16_t*& p, float pitch) {
        uint32_t offered = 0;
        if (quote_) {
            while (p[offered] && offered < quote_) ++offered;
        } else {
            while (p[offered] && p[offered] != u'<') ++offered;
        }
        // One line more than fits above b_[1], so the last may overlap that level. With top_ 100,
        // b_[1] 50 and pitch 14 that is 3 + 1 lines, and the rect ends at 44. A negative count is
        // held to an empty rect.
        const float lines = std::floor((top_ - b_[1]) / pitch) + 1;
        const float rect[4] = {b_[0], top_ - std::max(lines, 0.0f) * pitch, b_[2], top_};
        float runExtent[4] = {kEmpty, kEmpty, -kEmpty, -kEmpty};
        uint32_t taken = offered;
        textFn_(style_, rect, pen_, runExtent, &taken, p, user_);
        // Keeps p from passing the end of the run, whatever the callback answers.
        taken = std::min(taken, offered);
        // A quote counts what was shown, so a quoted text cut by a float stays text after it.
        if (quote_ && quote_ != kQuoteAll) quote_ -= taken;
        const bool empty = !(runExtent[0] <= runExtent[2]);
        // The run's bottom plus lh_ is the top of its last line. Floats go once that line lies
        // wholly below b_[1], or when the callback ran out of room.
        if ((!empty && runExtent[1] + lh_ <= b_[1]) || taken < offered) ReleaseFloats();
        if (taken) {
            lineHasText_ = true;
            if (p[taken - 1] == 10) {
                pen_[0] = 0;
                top_ -= pitch;
                LowerExtent(pitch);
            }
        }
        p += taken;
        Union(runExtent);
        // A run cut short at a float is offered again in the widened column. Layout ends if the
        // rect already reached the caller's bottom, or if nothing was taken, since repeating that
        // could loop forever.
        return taken < offered && (rect[1] <= given_[1] || taken == 0);
    }

    const CtlTextMlStyle initial_;
    const float base_;
    const HGrMaterial* images_;
    const uint32_t imageCount_;
    const CtlTextMlImageFn imageFn_;
    const CtlTextMlTextFn textFn_;
    void* const user_;
    float given_[4];
    float b_[4];
    CtlTextMlStyle style_;
    TArray<StackEntry> stack_{3};
    TArray<Float> floats_{12};
    float top_;
    float pen_[2] = {0, 0};
    float lh_ = 0;
    float extent_[4] = {kEmpty, kEmpty, -kEmpty, -kEmpty};
    uint32_t quote_ = 0;
    bool dirty_ = false;
    bool lineHasText_ = false;
};

// Shared by all markup passes. It owns its material, which the two setters close before replacing
// it.
CtlTextMlBullet g_bullet{};

}  // namespace

namespace CtlTextMl {

// Each call has its own Layout, so passes share nothing but the bullet. outExtent and image may be
// null; without an image callback, image tags and bullets draw nothing.
void Markup(const CtlTextMlStyle& initial, const float bounds[4], float baseFontHeight, float* outExtent,
            const char16_t* text, const HGrMaterial* images, uint32_t imageCount, CtlTextMlImageFn image,
            CtlTextMlTextFn textFn, void* user) {
    ED_ASSERT(bounds && text && textFn);
    Layout(initial, bounds, baseFontHeight, images, imageCount, image, textFn, user).Run(text, outExtent);
}

}  // namespace CtlTextMl

const CtlTextMlBullet& CtlTextMlGetBullet() { return g_bullet; }

// Replaces the bullet with one made from a texture; a null texture just removes it. The other
// arguments are needed only when there is a texture.
void CtlTextMlSetBulletTexture(HGrTexture texture, const float artSize[2], const float viewPos[2],
                               const float viewSize[2], const float offset[2]) {
    HandleCloseSafe(g_bullet.material);
    g_bullet = {};
    if (!texture) return;
    ED_ASSERT(artSize && viewPos && viewSize && offset);
    const uint32_t op = 7, flags = 0x12;
    g_bullet.material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 0);
    std::copy(artSize, artSize + 2, g_bullet.artSize);
    std::copy(viewPos, viewPos + 2, g_bullet.viewPos);
    std::copy(viewSize, viewSize + 2, g_bullet.viewSize);
    std::copy(offset, offset + 2, g_bullet.offset);
}

void CtlTextMlSetBullet(const char16_t* file, const float artSize[2], const float viewPos[2], const float viewSize[2],
                        const float offset[2]) {
    // The old material is closed before the reset, which would otherwise lose its handle. A null
    // file then leaves no bullet set.
    HandleCloseSafe(g_bullet.material);
    g_bullet = {};
    if (!file) return;
    ED_ASSERT(artSize && viewPos && viewSize && offset);
    g_bullet.material = FrModelTextureMaterial(file, 7, 0);
    std::copy(artSize, artSize + 2, g_bullet.artSize);
    std::copy(viewPos, viewPos + 2, g_bullet.viewPos);
    std::copy(viewSize, viewSize + 2, g_bullet.viewSize);
    std::copy(offset, offset + 2, g_bullet.offset);
}

// Tests the material alone: if none could be made, the bullet counts as unset even though its
// sizes are stored.
bool CtlTextMlHasBullet() { return g_bullet.material != nullptr; }
