// Profile files as the sound files are stored: UTF-16LE behind a byte-order mark.
#pragma once

#include <string>

inline std::string ProfileUtf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}
