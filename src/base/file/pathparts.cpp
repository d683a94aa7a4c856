/*
 * Cuts path text into pieces and joins pieces again by scanning for separators, colons and dots.
 * The split and the file-name lookup first step over a \\server\share prefix, which takes the
 * place of a drive. Joining goes through PathWriter, which bounds the text and unifies the
 * separators. OsPathMakeRelative builds on the other functions: it finds the common root, climbs
 * out of the first path with ".." steps and appends what is left of the second.
 */
#include "base/file/pathparts.h"

#include "base/core/edassert.h"
#include "base/file/path.h"
#include "base/core/str.h"

namespace {

// p[1] is read only when p[0] is a separator, so an empty string is not read past its terminator.
bool IsUnc(const char16_t* p) { return PathIsSeparator(p[0]) && PathIsSeparator(p[1]); }

// Copies [begin, end) into a part buffer, cut to the part size.
void CopyPart(char16_t* out, const char16_t* begin, const char16_t* end) {
    if (!out) return;
    uint32_t n = 0;
    while (begin < end && n < PathPartChars - 1) out[n++] = *begin++;
    out[n] = 0;
}

// A bounded writer that writes '/' as '\' and always leaves room for the terminator.
struct PathWriter {
    char16_t* out;
    // With size 1 this is 0, and only the terminator fits.
    uint32_t limit;  // size - 1
    uint32_t n = 0;
    bool Put(char16_t c) {
        if (n >= limit) return false;
        out[n++] = c == u'/' ? u'\\' : c;
        return true;
    }
    void PutText(const char16_t* s) {
        while (*s && Put(*s)) ++s;
    }
    char16_t Last() const { return n ? out[n - 1] : 0; }
    void Finish() { out[n] = 0; }
};

const char16_t* ComponentEnd(const char16_t* p) {
    while (*p && !PathIsSeparator(*p)) ++p;
    return p;
}

// Appends src to out at *n within size - 1 characters.
void Append(char16_t* out, uint32_t size, uint32_t* n, const char16_t* src) {
    while (*src && *n + 1 < size) out[(*n)++] = *src++;
    out[*n] = 0;
}

}  // namespace

// For \\srv\share\x the result points at \x. Without a share it stops at the terminator, which the
// test before p + 1 keeps from being passed.
const char16_t* OsPathSkipUncPrefix(const char16_t* path) {
    const char16_t* p = ComponentEnd(path + 2);  // server
    if (*p) p = ComponentEnd(p + 1);             // share
    return p;
}

// C:\a.b\c.txt splits into C:, \a.b\, c and .txt. The directory keeps its last separator and the
// extension its dot, so the parts, if none was cut, add up to the whole path.
void OsPathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext) {
    ED_ASSERT(path != nullptr);
    // The drive is written before the rest is scanned, so writing over the input would destroy
    // text still to be read.
    ED_ASSERT(drive != path && dir != path && name != path && ext != path);
    const char16_t* rest = path;
    if (IsUnc(path)) rest = OsPathSkipUncPrefix(path);
    else if (path[0] && path[1] == u':') rest = path + 2;
    CopyPart(drive, path, rest);

    const char16_t* lastSep = nullptr;
    const char16_t* lastDot = nullptr;
    const char16_t* p = rest;
    for (; *p; ++p) {
        if (PathIsSeparator(*p)) lastSep = p;
        else if (*p == u'.') lastDot = p;
    }
    const char16_t* nameStart = lastSep ? lastSep + 1 : rest;
    // A dot inside the directory part is no extension.
    const char16_t* extStart = (lastDot && lastDot >= nameStart) ? lastDot : p;
    CopyPart(dir, rest, nameStart);
    CopyPart(name, nameStart, extStart);
    CopyPart(ext, extStart, p);
}

void OsPathMake(char16_t* out, uint32_t size, const char16_t* drive, const char16_t* dir,
                const char16_t* name, const char16_t* ext) {
    ED_ASSERT(out != nullptr && size != 0);
    ED_ASSERT(out != drive && out != dir && out != name && out != ext);
    PathWriter w{out, size - 1};
    if (drive && *drive) {
        ED_ASSERT_MSG(!PathIsSeparator(drive[StrLen(drive) - 1]), "Drive ends with a separator");
        w.PutText(drive);
    }
    if (dir && *dir) {
        w.PutText(dir);
        // PutText has already turned '/' into '\', so one comparison is enough.
        if (w.Last() != u'\\') w.Put(u'\\');
    }
    // One leading separator is dropped because the directory already ends in one: a with \b gives
    // a\b.
    if (name && *name) w.PutText(PathIsSeparator(*name) ? name + 1 : name);
    if (ext && *ext) {
        if (*ext != u'.') w.Put(u'.');
        w.PutText(ext);
    }
    w.Finish();
}

const char16_t* OsPathGetFileName(const char16_t* path) {
    ED_ASSERT(path != nullptr);
    const char16_t* p = IsUnc(path) ? OsPathSkipUncPrefix(path) : path;
    const char16_t* name = p;
    for (; *p; ++p) {
        // The colon counts too, so C:f.txt gives f.txt. A path ending in a separator gives the
        // empty string at its end.
        if (PathIsSeparator(*p) || *p == u':') name = p + 1;
    }
    return name;
}

const char16_t* OsGetExtension(const char16_t* path) {
    // Searching the file name alone keeps directory dots out: a.b\c has no extension.
    const char16_t* p = OsPathGetFileName(path);
    const char16_t* dot = nullptr;
    for (; *p; ++p) {
        if (*p == u'.') dot = p;
    }
    return dot ? dot : p;
}

bool OsPathIsRelative(const char16_t* path) {
    ED_ASSERT(path != nullptr);
    if (!path[0]) return true;
    if (PathIsSeparator(path[0])) return false;
    // Reading path[1] is fine here, as path[0] is not the terminator. C:x counts as not relative
    // even without a separator.
    return path[1] != u':';
}

const char16_t* OsPathNextComponent(const char16_t* position) {
    const char16_t* p = ComponentEnd(position);
    return *p ? p + 1 : p;
}

uint32_t OsPathCommonRoot(const char16_t* a, const char16_t* b) {
    ED_ASSERT(a != nullptr && b != nullptr);
    const char16_t* pa = a;
    const char16_t* pb = b;
    uint32_t common = 0;
    bool any = false;
    for (;;) {
        const char16_t* ea = ComponentEnd(pa);
        const char16_t* eb = ComponentEnd(pb);
        const uint32_t len = uint32_t(ea - pa);
        if (len != uint32_t(eb - pb) || StrCmpIN(pa, pb, len) != 0) break;
        if (!*ea && !*eb && !len && ea == a) break;  // two empty paths share nothing
        // Needed beside common, which is still 0 after a match of the empty components in front of
        // two leading separators.
        any = true;
        common = uint32_t(ea - a);
        if (!*ea || !*eb) break;
        pa = ea + 1;
        pb = eb + 1;
    }
    if (!any) return 0;
    // Two shares on different servers have nothing in common.
    if (IsUnc(a) && IsUnc(b) && common < uint32_t(OsPathSkipUncPrefix(a) - a)) return 0;
    // A drive root, or on this system the root separator itself, includes its separator.
    if (common == 2 && a[1] == u':' && PathIsSeparator(a[2])) return 3;
    // For \a and \b only the empty first components match, so the shared root is the single
    // separator.
    if (common == 0 && PathIsSeparator(a[0]) && PathIsSeparator(b[0]) && !IsUnc(a) && !IsUnc(b)) return 1;
    return common;
}

// From the file C:\a\b\f.txt to C:\a\c\g.txt the root is C:\a, of length 4. The directory of a
// leaves b, one component, which gives "..", and the rest of b is appended to make ..\c\g.txt.
bool OsPathMakeRelative(char16_t* out, uint32_t flagsA, const char16_t* a, uint32_t flagsB,
                        const char16_t* b, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0 && a != nullptr && b != nullptr);
    ED_ASSERT(out != a && out != b);
    // Cleared before the root is known, so both failure returns leave an empty string.
    out[0] = 0;
    uint32_t root = OsPathCommonRoot(a, b);
    if (!root) return false;

    char16_t dirA[PathChars];
    const char16_t* formA = a;
    if (!(flagsA & PathRelIsDir)) {
        PathGetDir(dirA, PathChars, a);
        formA = dirA;
        // The common root may reach into a's file name, past the end of its directory.
        if (root > StrLen(formA)) root = OsPathCommonRoot(formA, b);
        if (!root) return false;
    }

    uint32_t n = 0;
    const char16_t* p = formA + root;
    if (!*p) {
        Append(out, size, &n, u".");
    } else {
        if (PathIsSeparator(*p)) ++p;
        uint32_t components = 0;
        for (const char16_t* q = p; *q; q = OsPathNextComponent(q)) {
            // Doubled separators yield an empty component, which must not add a "..".
            if (!PathIsSeparator(*q)) ++components;
        }
        // The last ".." gets no separator, because the tail of b brings its own.
        for (uint32_t i = 0; i < components; ++i) Append(out, size, &n, i + 1 < components ? u"..\\" : u"..");
    }

    const char16_t* q = b + root;
    if (!*q) return true;
    if (!PathIsSeparator(*q)) --q;  // after a drive root the separator is inside the root
    Append(out, size, &n, q);
    return true;
}
