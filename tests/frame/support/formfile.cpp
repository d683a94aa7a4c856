/*
 * Reads the interface's form source as raw bytes and writes them to an archive under the form
 * file's id.
 */
#include "frame/support/formfile.h"

#include <fstream>
#include <iterator>

#include "frame/form/frform.h"

std::string FormFileSource() {
    std::ifstream in(VL_FORM_SOURCE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FormFileStore(HArchive archive) {
    const std::string bytes = FormFileSource();
    // A source that can't be opened also reads as empty and ends here.
    if (bytes.empty()) return false;
    uint32_t error = 0;
    HFile file = FileOpenInArchive(archive, FrFormFileId, 0, FileFlagWrite, &error);
    if (!file) return false;
    const bool written = FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    return written;
}
