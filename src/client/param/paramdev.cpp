/*
 * Recognises developer switches in a command line and cuts them out. ParamDevIn and ParamDevStrip
 * both walk the line with PdvWords and judge each word with PdvIsSwitchWord, so what one reports
 * is what the other removes. ParamDevGet keeps the answers for the process's own line after its
 * first call.
 */
#include "client/param/paramdev.h"

#include <string_view>

#include "base/data/cmdline.h"

namespace {

// Indexed by ParamDevSwitch. Names must be lower case, because PdvSame lowers only the word it is
// given, and only the letters A to Z.
constexpr std::u16string_view kPdvNames[ParamDevSwitchCount] = {u"fireworks"};

bool PdvSame(std::u16string_view word, std::u16string_view name) {
    if (word.size() != name.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t a = word[i], b = name[i];
        if (a >= u'A' && a <= u'Z') a = char16_t(a - u'A' + u'a');
        if (a != b) return false;
    }
    return true;
}

// A word without its quotes and its one leading - or /.
std::u16string_view PdvBare(std::u16string_view word) {
    // Quotes come off before the marker, since in "-fireworks" written with quotes the marker
    // stands inside them. The size test keeps a lone quote from counting as a pair.
    if (word.size() >= 2 && word.front() == u'"' && word.back() == u'"') word = word.substr(1, word.size() - 2);
    if (!word.empty() && (word.front() == u'-' || word.front() == u'/')) word.remove_prefix(1);
    return word;
}

// Calls f(word, start) for each word of the line (quotes keep spaces inside a word);
// stops when f returns true.
template <class F>
bool PdvWords(std::u16string_view line, F f) {
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) ++at;
        size_t end = at;
        bool quoted = false;
        // An unclosed quote makes the word run to the end of the line.
        while (end < line.size() && (quoted || (line[end] != u' ' && line[end] != u'\t'))) {
            if (line[end] == u'"') quoted = !quoted;
            ++end;
        }
        // The test fails only after trailing blanks, so f never gets an empty word and
        // PdvIsSwitchWord may call front().
        if (end > at && f(line.substr(at, end - at), at)) return true;
        at = end;
    }
    return false;
}

// Only switches count: a value such as a character named "fireworks" does not.
bool PdvIsSwitchWord(std::u16string_view word, ParamDevSwitch which) {
    return (word.front() == u'-' || word.front() == u'/' || word.front() == u'"') &&
           PdvSame(PdvBare(word), kPdvNames[which]);
}

}  // namespace

bool ParamDevIn(const char16_t* commandLine, ParamDevSwitch which) {
    if (!commandLine || which >= ParamDevSwitchCount) return false;
    return PdvWords(commandLine, [which](std::u16string_view word, size_t) { return PdvIsSwitchWord(word, which); });
}

std::u16string ParamDevStrip(const char16_t* commandLine) {
    std::u16string out;
    if (!commandLine) return out;
    const std::u16string_view line(commandLine);
    size_t kept = 0;  // the line up to here is copied
    PdvWords(line, [&](std::u16string_view word, size_t at) {
        for (unsigned i = 0; i < ParamDevSwitchCount; ++i)
            if (PdvIsSwitchWord(word, static_cast<ParamDevSwitch>(i))) {
                // For "-mute -fireworks -exit" the word starts at 6, so "-mute " is copied and
                // kept becomes 16; the tail " -exit" follows after the walk. The blanks on both
                // sides stay.
                out.append(line.substr(kept, at - kept));
                kept = at + word.size();
                break;
            }
        // Keeps the walk going, so repeated switches are removed too.
        return false;
    });
    out.append(line.substr(kept));
    return out;
}

bool ParamDevGet(ParamDevSwitch which) {
    static const struct Read {
        bool on[ParamDevSwitchCount];
        Read() : on{} {
            for (unsigned i = 0; i < ParamDevSwitchCount; ++i)
                on[i] = ParamDevIn(OsGetCommandLine(), static_cast<ParamDevSwitch>(i));
        }
    } read;
    // The range test comes first, so an unknown switch reads as off without touching the array.
    return which < ParamDevSwitchCount && read.on[which];
}

bool ParamDevIsName(const char16_t* word) {
    if (!word) return false;
    const std::u16string_view bare = PdvBare(word);
    for (std::u16string_view name : kPdvNames)
        if (PdvSame(bare, name)) return true;
    return false;
}
