/*
 * Serves the file layer's operations from a map of names to bytes, so tests need no disk. The
 * constructor installs the table of functions, which reach the living MemFiles through one global
 * pointer, so only one may exist at a time. Opening yields a handle holding a name and flags, and
 * loads and writes look the content up by that name. Handles and loaded buffers are counted, and
 * the destructor expects both counts to be back at 0.
 */
#include "base/file/memfiles.h"

#include <gtest/gtest.h>

#include "base/file/fileseam.h"
#include "base/core/mem.h"

namespace {

MemFiles* g_files = nullptr;

class MemFile : public RefObject {
public:
    MemFile(std::u16string name, uint32_t flags) : name(std::move(name)), flags(flags) { ++g_files->liveHandles; }
    std::u16string name;
    uint32_t flags;

protected:
    // Uses the global pointer, so handles must be closed before the MemFiles object is gone.
    ~MemFile() override { --g_files->liveHandles; }
};

MemFile* FileOf(Handle h) { return HandleGetAs<MemFile>(h, HandleKey("file")); }

Handle Open(const char16_t* name, uint32_t flags, uint32_t* error) {
    ++g_files->opens;
    // Opening for writing accepts an unknown name but adds no entry; that happens at the first
    // write.
    if (!(flags & FileSeamFlagsWrite) && !g_files->files_.count(name)) {
        *error = 2;
        return nullptr;
    }
    return HandleCreate(new MemFile(name, flags), "HFile", HandleKey("file"), nullptr, nullptr);
}

const char16_t* LoadText(Handle h, uint32_t* bytes) {
    const FileBytes& data = g_files->files_.at(FileOf(h)->name);
    std::u16string text;
    const size_t n = data.size();
    // Either byte order mark is kept as the first character, and a plain file gets one added:
    // bytes 41 42 become FEFF 0041 0042 with a size of 6, terminator not counted. An odd last byte
    // after a mark is dropped.
    if (n >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        for (size_t i = 0; i + 1 < n; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
    } else if (n >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        for (size_t i = 0; i + 1 < n; i += 2) text.push_back(char16_t(data[i] << 8 | data[i + 1]));
    } else {
        text.push_back(0xFEFF);
        for (uint8_t b : data) text.push_back(b);
    }
    auto* out = static_cast<char16_t*>(MEM_ALLOC(uint32_t(text.size() + 1) * 2, 0));
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    *bytes = uint32_t(text.size() * 2);
    ++g_files->liveBuffers;
    return out;
}

const void* ReadAll(Handle h, uint32_t* bytes) {
    const FileBytes& data = g_files->files_.at(FileOf(h)->name);
    *bytes = uint32_t(data.size());
    ++g_files->liveBuffers;
    // Exactly the content and the file layer's two zero bytes, so overreads show.
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(data.size() + 2), 0));
    std::copy(data.begin(), data.end(), out);
    out[data.size()] = out[data.size() + 1] = 0;
    return out;
}

void FreeBuffer(Handle, const void* data) {
    --g_files->liveBuffers;
    MemFree(const_cast<void*>(data));
}

bool Write(Handle h, const void* data, uint32_t bytes) {
    const MemFile* file = FileOf(h);
    EXPECT_TRUE(file->flags & FileSeamFlagsWrite);
    if (!(file->flags & FileSeamFlagsWrite) || g_files->refuseWrites) return false;
    ++g_files->writes;
    const auto* p = static_cast<const uint8_t*>(data);
    // Replaces the whole content, so after two writes only the second remains.
    g_files->files_[file->name].assign(p, p + bytes);
    return true;
}

const FileSeamOps kOps = {Open, ReadAll, LoadText, FreeBuffer, Write};

}  // namespace

MemFiles::MemFiles() {
    g_files = this;
    FileSeamInstall(&kOps);
}

MemFiles::~MemFiles() {
    EXPECT_EQ(liveHandles, 0);
    EXPECT_EQ(liveBuffers, 0);
    FileSeamInstall(nullptr);
    g_files = nullptr;
}

const FileBytes* MemFiles::Get(const std::u16string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

FileBytes MemFiles::Utf16Le(const std::u16string& text) {
    FileBytes out{0xFF, 0xFE};
    for (char16_t c : text) out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8)});
    return out;
}

FileBytes MemFiles::Utf16Be(const std::u16string& text) {
    FileBytes out{0xFE, 0xFF};
    for (char16_t c : text) out.insert(out.end(), {uint8_t(c >> 8), uint8_t(c)});
    return out;
}

FileBytes MemFiles::Ansi(const std::string& text) { return FileBytes(text.begin(), text.end()); }
