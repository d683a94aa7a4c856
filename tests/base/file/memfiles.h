// In-memory files behind the file seam, standing in for the file layer in tests of
// the text formats: text loads follow the file layer's rule (a UTF-16 mark kept, the
// swapped mark byte-swapped, anything else widened byte by byte as ANSI text).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using FileBytes = std::vector<uint8_t>;

class MemFiles {
public:
    MemFiles();   // installs the operations
    ~MemFiles();  // removes them; every file and buffer must have been given back

    void Put(const std::u16string& name, FileBytes bytes) { files_[name] = std::move(bytes); }
    const FileBytes* Get(const std::u16string& name) const;
    int opens = 0;
    int writes = 0;              // writes that reached a file
    bool refuseWrites = false;   // every write fails

    static FileBytes Utf16Le(const std::u16string& text);  // with the mark
    static FileBytes Utf16Be(const std::u16string& text);  // with the mark
    static FileBytes Ansi(const std::string& text);

    std::map<std::u16string, FileBytes> files_;
    int liveHandles = 0;
    int liveBuffers = 0;
};
