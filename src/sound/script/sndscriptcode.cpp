// Script code and contexts: loading a script file, the handles and the operations on a
// context from outside its runs.
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "base/file/path.h"
#include "base/time/rand.h"
#include "sound/script/sndscript_internal.h"

namespace {

constexpr uint32_t kPathChars = 260;
// Flags a script's sounds inherit from the scripted sound: fire and forget, the sample
// filter, the music that may not be interrupted and the interface flag.
constexpr uint32_t kInheritedFlags = 0x8001A000;
// The machine's stop instruction. It is appended to loaded code so that a program running off its
// end stops.
constexpr uint8_t kOpStop = 10;

// One generator shared by all scripts, so the order in which they run affects what each draws. It
// starts from seed 1, which makes the sequence repeatable until SndScriptSeed changes it.
LcgGen& Generator() {
    static LcgGen gen = [] {
        LcgGen g;
        LcgSeed(&g, 1);
        return g;
    }();
    return gen;
}

CSndScriptCode* CodeOf(HSndScriptCode code) {
    auto* c = HandleGetAs<CSndScriptCode>(code, kSndScriptCodeKey);
    ED_ASSERT_MSG(c != nullptr, "HSndScriptCode: null handle");
    return c;
}

// Splits the table into names of little-endian 16-bit characters, each ended by a zero. Empty
// names are kept because scripts refer to names by index: 61 00 00 00 00 00 gives "a" and an empty
// name. An odd last byte is ignored.
std::vector<std::u16string> SplitNames(const uint8_t* bytes, uint32_t size) {
    std::vector<std::u16string> names;
    std::u16string name;
    bool open = false;
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = char16_t(bytes[i] | bytes[i + 1] << 8);
        if (c == 0) {
            names.push_back(name);
            name.clear();
            open = false;
        } else {
            name += c;
            open = true;
        }
    }
    // Keeps a last name that lacks its zero. Without the flag, a properly ended table would gain
    // an extra empty entry.
    if (open) names.push_back(name);
    return names;
}

// True for an empty name, a rooted one, one with a drive letter, or one with a component that is
// exactly two dots: "a/../b" escapes, "a..b" does not.
bool Escapes(const std::u16string& name) {
    if (name.empty() || name[0] == u'/' || name[0] == u'\\') return true;
    if (name.size() > 1 && name[1] == u':') return true;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of(u"/\\", start);
        if (name.compare(start, end == std::u16string::npos ? std::u16string::npos : end - start, u"..") == 0)
            return true;
        if (end == std::u16string::npos) return false;
        start = end + 1;
    }
}

}  // namespace

// The machine, the assembler and the disassembler all step by these sizes: a register byte for 0
// and 1, a 32-bit value for 2, a 16-bit jump target for 7 to 9. A new operand form must be added
// in all of them.
uint32_t SndScriptOpLength(uint32_t op) {
    if (op >= kSndScriptOpCount) return 0;
    if (op <= 1) return 2;
    if (op == 2) return 5;
    if (op >= 7 && op <= 9) return 3;
    return 1;
}

// The size is tested before the type is read, since the type lies in the header.
bool SndScriptIsFile(const void* data, uint32_t size) {
    return data && size >= RiffHeaderSize && RiffGetType(size, data) == kSndScriptFileType;
}

// Names and code are copied out, so the handle does not depend on the caller's bytes. A missing
// chunk leaves an empty table or a program that is only the stop.
HSndScriptCode SndScriptCodeLoad(const char16_t* name, const void* data, uint32_t size) {
    ED_ASSERT_MSG(SndScriptIsFile(data, size), "SndScriptCodeLoad(): not a script file");
    auto* code = new CSndScriptCode;
    HRiff file = RiffOpen(RiffModeBorrow, size, data);
    uint32_t bytes = 0;
    if (const void* names = RiffLockChunk(file, kSndScriptNamesChunk, &bytes)) {
        code->names = SplitNames(static_cast<const uint8_t*>(names), bytes);
        RiffUnlockChunk(file, kSndScriptNamesChunk);
    }
    if (const void* ops = RiffLockChunk(file, kSndScriptCodeChunk, &bytes)) {
        const auto* first = static_cast<const uint8_t*>(ops);
        code->code.assign(first, first + bytes);
        RiffUnlockChunk(file, kSndScriptCodeChunk);
    }
    HandleClose(file);
    code->code.push_back(kOpStop);
    // A script with no name or with an archive id for a name gets no directory, and then only
    // archive ids in its table resolve.
    if (name && !FileNameToId(name)) {
        char16_t dir[kPathChars];
        PathGetDir(dir, kPathChars, name);
        code->dir = dir;
    }
    return HandleCreate(code, "HSndScriptCode", kSndScriptCodeKey, nullptr, nullptr);
}

uint32_t SndScriptNameCount(HSndScriptCode code) { return uint32_t(CodeOf(code)->names.size()); }

bool SndScriptResolveName(const CSndScriptCode* code, uint32_t index, std::u16string* out) {
    if (index >= code->names.size()) return false;
    const std::u16string& name = code->names[index];
    // An archive file id names a stored file wherever the script came from.
    if (FileNameToId(name.c_str())) {
        *out = name;
        return true;
    }
    // Other names are files beside a script read from a folder, never elsewhere.
    if (code->dir.empty() || Escapes(name)) return false;
    char16_t path[kPathChars];
    PathCombine(path, kPathChars, code->dir.c_str(), name.c_str());
    *out = path;
    return true;
}

CSndScriptContext* SndScriptContextOf(HSndScriptContext context) {
    auto* c = HandleGetAs<CSndScriptContext>(context, kSndScriptContextKey);
    ED_ASSERT_MSG(c != nullptr, "HSndScriptContext: null handle");
    return c;
}

// Closes the handles without asking the sounds to stop. Emptying the list and the music pointer
// lets the destructor call this again after a stop or reset.
void CSndScriptContext::CloseSounds() {
    for (HSound s : sounds) HandleClose(s);
    sounds.clear();
    HandleCloseSafe(music);
    music = nullptr;
}

CSndScriptContext::~CSndScriptContext() {
    CloseSounds();
    if (code) code->Release();
}

HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const float position[3], float distance,
                                         uint32_t flags) {
    auto* c = new CSndScriptContext;
    c->code = CodeOf(code);
    // The context's own reference, dropped by its destructor; the code outlives the caller's
    // handle.
    c->code->AddRef();
    std::copy(position, position + 3, c->record.position);
    c->record.distance = distance;
    // The low four bits hold the sound group, so a script starts in group 1.
    c->record.flags = (flags & kInheritedFlags) | 1;
    // The flags that every play instruction goes back to.
    c->initialFlags = c->record.flags;
    return HandleCreate(c, "HSndScriptContext", kSndScriptContextKey, nullptr, nullptr);
}

void SndScriptStop(HSndScriptContext context, uint32_t fadeMs) {
    CSndScriptContext* c = SndScriptContextOf(context);
    // The fade has to be requested before CloseSounds gives up the handles.
    for (HSound s : c->sounds) SndStop(s, fadeMs);
    c->CloseSounds();
    c->pointer = -1;
}

void SndScriptSetPosition(HSndScriptContext context, const float position[3]) {
    CSndScriptContext* c = SndScriptContextOf(context);
    // The template moves too, so sounds played later start at the new place.
    std::copy(position, position + 3, c->record.position);
    for (HSound s : c->sounds) SndSetPosition(s, position);
}

void SndScriptSetVolume(HSndScriptContext context, float volume) {
    CSndScriptContext* c = SndScriptContextOf(context);
    for (HSound s : c->sounds) SndSetInstanceVolume(s, volume);
    if (c->music) SndMusicSetVolume(c->music, volume);
}

// Reading clears the mark, so each change is reported once, however often the script set the
// environment in between.
bool SndScriptTakeEnvironment(HSndScriptContext context) {
    CSndScriptContext* c = SndScriptContextOf(context);
    const bool changed = c->environmentChanged;
    c->environmentChanged = false;
    return changed;
}

int32_t SndScriptGetEnvironment(HSndScriptContext context) { return SndScriptContextOf(context)->environment; }

float SndScriptGetAmplitude(HSndScriptContext context) {
    for (HSound s : SndScriptContextOf(context)->sounds)
        if (const float a = SndGetAmplitude(s)) return a;
    return 0.0f;
}

// A key already present can still be overwritten when the table is full.
void SndScriptSetVar(HSndScriptContext context, uint32_t key, uint32_t value) {
    CSndScriptContext* c = SndScriptContextOf(context);
    // The game's own keys are few; a flood of new ones is refused.
    if (c->vars.size() >= kSndScriptMaxVars && !c->vars.count(key)) return;
    c->vars[key] = value;
}

// Rewinds the program, even a stopped one. Keyed variables, the environment and the sound template
// keep their values.
void SndScriptReset(HSndScriptContext context) {
    CSndScriptContext* c = SndScriptContextOf(context);
    c->CloseSounds();
    c->pointer = 0;
    c->depth = 0;
    std::memset(c->stack, 0, sizeof c->stack);
    std::memset(c->registers, 0, sizeof c->registers);
}

void SndScriptSeed(uint32_t seed) { LcgSeed(&Generator(), seed); }

int32_t SndScriptRandom(int32_t lo, int32_t hi) { return LcgRange(&Generator(), lo, hi); }

// The view points into the context, so it is good only until the next run, stop or reset, or the
// context's end.
SndScriptView SndScriptInspect(HSndScriptContext context) {
    const CSndScriptContext* c = SndScriptContextOf(context);
    return {c->pointer, c->depth, c->stack, c->registers, &c->record, uint32_t(c->sounds.size()),
            c->sounds.data(), c->music != nullptr, c->mode3d};
}
