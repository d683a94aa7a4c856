/*
 * Stores form layouts and works out the size and place of child frames from them. Forms come from
 * a profile or from FrameRegisterForm and land in two shared vectors: the forms, sorted by hash,
 * and the controls, where each form has one unbroken run. FrameGetForm ties a form to a frame by
 * writing a control index into each child it finds and queueing that child for positioning; the
 * size and place functions read the index back. A form must therefore be stored before it can be
 * applied.
 */
#include "frame/form/frform.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/time/handle.h"
#include "frame/api/frame_internal.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

struct Form {
    uint32_t hash;
    uint16_t designWidth, designHeight;
    // The form's run in the control list. Both numbers fit 16 bits because loading and registering
    // stop at kMaxControls.
    uint16_t first, count;
};

struct Control {
    // The hash of the child's name, or the child id itself when FrFormByChildId is set.
    uint32_t key;
    uint32_t form;
    uint32_t flags;
    int16_t x, y;
    uint16_t width, height;
    uint16_t minWidth, minHeight;
};

// Control indexes are u16: past this the file is refused rather than wrapped.
constexpr size_t kMaxControls = 0xFFFF;

struct FormGlobals {
    std::vector<Form> forms;   // by hash
    std::vector<Control> controls;
};

FormGlobals& F() {
    static FormGlobals globals;
    return globals;
}

uint32_t Hash(const char16_t* s) { return StrHashI(s, 0xFFFFFFFFu); }

// The pointer goes into the sorted vector, so it is good only until another form is inserted.
Form* Find(uint32_t hash) {
    auto& forms = F().forms;
    auto it = std::lower_bound(forms.begin(), forms.end(), hash,
                               [](const Form& f, uint32_t h) { return f.hash < h; });
    return it != forms.end() && it->hash == hash ? &*it : nullptr;
}

// Call this before appending the form's controls: the start of the run is the length of the
// control list at this moment. The count starts at 0 and is left to the caller.
Form* Insert(uint32_t hash, uint32_t w, uint32_t h) {
    auto& forms = F().forms;
    auto it = std::lower_bound(forms.begin(), forms.end(), hash,
                               [](const Form& f, uint32_t v) { return f.hash < v; });
    it = forms.insert(it, {hash, uint16_t(w), uint16_t(h), uint16_t(F().controls.size()), 0});
    return &*it;
}

// No letters gives 0, which FrFormControlPos takes as centred on both axes; "LR" gives 6, which
// stretches the width.
uint32_t Letters(const char16_t* text) {
    uint32_t flags = 0;
    for (const char16_t* p = text; p && *p; ++p) {
        switch (*p) {
        case u'B': case u'b': flags |= FrFormBottom; break;
        case u'L': case u'l': flags |= FrFormLeft; break;
        case u'R': case u'r': flags |= FrFormRight; break;
        case u'T': case u't': flags |= FrFormTop; break;
        case u'S': case u's': flags |= FrFormScreen; break;
        default: break;
        }
    }
    return flags;
}

// Children the frame does not have are skipped, so they must be created before the form is
// applied. An index is stored rather than a pointer because the control list may move when more
// forms are added.
void Apply(Frame* frame, const Form& form) {
    frame->formHash = form.hash;
    for (uint32_t i = form.first; i < uint32_t(form.first) + form.count; ++i) {
        const Control& c = F().controls[i];
        FrameId child = 0;
        if (c.flags & FrFormByChildId) {
            child = FrameGetChild(frame->id, c.key);
        } else {
            child = FrameFindChildByName(frame->id, c.key);
        }
        if (!child) continue;
        Frame* k = FrameFromId(child);
        k->formControl = int32_t(i);
        FrameQueuePosition(k, false);
    }
}

// A negative index means that no form control applies; the upper test catches an index left over
// after FrFormClear has emptied the list.
const Control* ControlOf(const Frame* frame) {
    if (frame->formControl < 0 || size_t(frame->formControl) >= F().controls.size()) return nullptr;
    return &F().controls[size_t(frame->formControl)];
}

void ScreenOrParent(const Control& c, float* pw, float* ph) {
    if (!(c.flags & FrFormScreen)) return;
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    *pw = std::round(sw);
    *ph = std::round(sh);
}

}  // namespace

void FrFormClear() {
    F().forms.clear();
    F().controls.clear();
}

void FrFormLoadProfile(HProfile profile) {
    auto& g = F();
    // The file's forms are gathered apart and merged into the sorted table once, and keys
    // already seen are looked up by hash: a load takes time in step with the file's size.
    std::vector<Form> added;
    std::unordered_set<uint32_t> addedHashes, seen;
    const uint32_t defSize = Hash(u"DefSize");
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        uint32_t hash = Hash(section);
        // Find sees only forms merged by earlier loads, so the hashes of this load are checked
        // apart. The first form under a hash stays and the later section is skipped whole.
        if (Find(hash) || addedHashes.count(hash)) {
            LogPrintf(2, u"Frame: Form '%s' hashes to same value as an existing form.", section);
            continue;
        }
        uint32_t dw = ProfileGetUInt(profile, section, u"DefSize", 0, 0);
        uint32_t dh = ProfileGetUInt(profile, section, u"DefSize", 0, 1);
        addedHashes.insert(hash);
        added.push_back({hash, uint16_t(dw), uint16_t(dh), uint16_t(g.controls.size()), 0});
        const uint32_t formHash = hash;
        uint16_t count = 0;
        seen.clear();
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            uint32_t keyHash = Hash(key);
            if (keyHash == defSize) continue;
            if (seen.count(keyHash)) {
                LogPrintf(2, u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same section.",
                          key, section);
                continue;
            }
            if (g.controls.size() >= kMaxControls) {
                LogPrintf(2, u"Frame: Form file holds more than %u controls; '%s' in form '%s' and the rest are skipped.",
                          uint32_t(kMaxControls), key, section);
                // This leaves only the key loop: the controls read so far still count for this
                // form, and later sections are still added, but without controls.
                break;
            }
            seen.insert(keyHash);
            Control c{};
            c.key = keyHash;
            c.form = formHash;
            // The values of a key are, from index 0: x, y, width, height, anchor letters, minimum
            // width and minimum height.
            c.flags = Letters(ProfileGetString(profile, section, key, u"", 4));
            if (!(c.flags & FrFormScreen)) {
                // A control held by its left or top edge alone is placed without the design size.
                // The other anchorings subtract it, so a zero there would shift or stretch them
                // wrongly; the control is kept all the same.
                bool leftOnly = (c.flags & FrFormLeft) && !(c.flags & FrFormRight);
                bool topOnly = (c.flags & FrFormTop) && !(c.flags & FrFormBottom);
                if (!leftOnly && dw == 0)
                    LogPrintf(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key, section);
                if (!topOnly && dh == 0)
                    LogPrintf(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key, section);
            }
            c.x = int16_t(ProfileGetInt(profile, section, key, 0, 0));
            c.y = int16_t(ProfileGetInt(profile, section, key, 0, 1));
            c.width = uint16_t(ProfileGetUInt(profile, section, key, 0, 2));
            c.height = uint16_t(ProfileGetUInt(profile, section, key, 0, 3));
            c.minWidth = uint16_t(ProfileGetUInt(profile, section, key, 0, 5));
            c.minHeight = uint16_t(ProfileGetUInt(profile, section, key, 0, 6));
            g.controls.push_back(c);
            ++count;
        }
        HandleClose(keys);
        added.back().count = count;
    }
    HandleClose(sections);
    if (added.empty()) return;
    const auto byHash = [](const Form& a, const Form& b) { return a.hash < b.hash; };
    std::sort(added.begin(), added.end(), byHash);
    const size_t old = g.forms.size();
    g.forms.insert(g.forms.end(), added.begin(), added.end());
    // Both halves are sorted and share no hash, so one merge restores the order that the binary
    // search in Find depends on.
    std::inplace_merge(g.forms.begin(), g.forms.begin() + ptrdiff_t(old), g.forms.end(), byHash);
}

void FrFormLoad(const char16_t* path) {
    ED_ASSERT(path != nullptr);
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        // A stored file is named by its archive id.
        if (uint32_t id = FileNameToId(path)) LogPrintfA(2, "Frame: Failed to load form file %#08x", id);
        else LogPrintf(2, u"Frame: Failed to load form file %s", path);
        HandleClose(profile);
        return;
    }
    FrFormLoadProfile(profile);
    HandleClose(profile);
}

// Frame 0 stands for the root frame. An unknown name returns 0 and leaves the frame as it was.
uint32_t FrameGetForm(FrameId frame, const char16_t* name) {
    ED_ASSERT(name != nullptr);
    Frame* f = FrameFromId(frame ? frame : FrRootId());
    Form* form = Find(Hash(name));
    if (!form) return 0;
    Apply(f, *form);
    return 1;
}

// A name already known keeps its first definition and the controls passed in are ignored, so a
// repeated call just applies the form again.
uint32_t FrameRegisterForm(FrameId frame, const char16_t* name, uint32_t designWidth, uint32_t designHeight,
                           uint32_t count, const FrFormControl* controls) {
    ED_ASSERT(name != nullptr && count != 0 && controls != nullptr);
    uint32_t hash = Hash(name);
    if (!Find(hash)) {
        ED_ASSERT(F().controls.size() + count <= kMaxControls);
        Form* form = Insert(hash, designWidth & 0xFFFF, designHeight & 0xFFFF);
        form->count = uint16_t(count);
        for (uint32_t i = 0; i < count; ++i) {
            const FrFormControl& c = controls[i];
            F().controls.push_back({c.childId, hash, (c.flags & 0xFFFF) | FrFormByChildId, int16_t(c.x),
                                    int16_t(c.y), uint16_t(c.width), uint16_t(c.height), uint16_t(c.minWidth),
                                    uint16_t(c.minHeight)});
        }
    }
    return FrameGetForm(frame, name);
}

bool FrFormDefaultSize(const Frame* frame, float* w, float* h) {
    if (frame->formHash == 0xFFFFFFFFu) return false;
    const Form* form = Find(frame->formHash);
    if (!form) return false;
    *w = form->designWidth;
    *h = form->designHeight;
    return true;
}

bool FrFormMinSize(const Frame* frame, uint32_t* w, uint32_t* h) {
    const Control* c = ControlOf(frame);
    if (!c) return false;
    *w = c->minWidth;
    *h = c->minHeight;
    return true;
}

// A side anchored at both ends grows with the parent: a 100 wide control in a 400 wide form
// becomes 200 in a parent of 500, and stops at 1 in a parent of 250. A zero width or height is
// handed back as zero, unstretched.
bool FrFormControlSize(const Frame* frame, float pw, float ph, float* w, float* h) {
    const Control* c = ControlOf(frame);
    if (!c) return false;
    const Form* form = Find(c->form);
    if (!form) return false;
    ScreenOrParent(*c, &pw, &ph);
    float width = c->width, height = c->height;
    if (width != 0 && (c->flags & FrFormLeft) && (c->flags & FrFormRight))
        width = std::max(1.0f, width + pw - form->designWidth);
    if (height != 0 && (c->flags & FrFormTop) && (c->flags & FrFormBottom))
        height = std::max(1.0f, height + ph - form->designHeight);
    *w = width;
    *h = height;
    return true;
}

// Take a design width of 400, a parent of 500 and a control 100 wide. Anchored right at x 290, it
// lands at 500 + 290 + 100 - 400 - 100 = 390, keeping its gap of 10 to the right edge. Centred at
// x 150, it lands at 50 + 150 + 250 - 200 - 50 = 200, still in the middle. Left and top are tested
// first, so a stretched control keeps its x and y.
bool FrFormControlPos(const Frame* frame, float pw, float ph, float w, float h, float parentLeft,
                      float parentTop, float* x, float* y) {
    const Control* c = ControlOf(frame);
    if (!c) return false;
    const Form* form = Find(c->form);
    if (!form) return false;
    ScreenOrParent(*c, &pw, &ph);
    // Each half is cut to a whole number on its own, 25 giving 12, so a centred control never
    // lands on a fraction of a unit.
    auto half = [](float v) { return float(int32_t(v) / 2); };
    if (c->flags & FrFormLeft) *x = c->x;
    else if (c->flags & FrFormRight) *x = pw + c->x + c->width - form->designWidth - w;
    else *x = half(c->width) + c->x + half(pw) - half(form->designWidth) - half(w);
    if (c->flags & FrFormTop) *y = c->y;
    else if (c->flags & FrFormBottom) *y = ph + c->y + c->height - form->designHeight - h;
    else *y = half(c->height) + c->y + half(ph) - half(form->designHeight) - half(h);
    // The place so far is measured from the screen's corner; taking off the parent's corner makes
    // it relative to the parent.
    if (c->flags & FrFormScreen) {
        *x -= parentLeft;
        *y -= parentTop;
    }
    return true;
}
