#include "peer/stringcontent.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "base/file/fileid.h"
#include "text/strings/textlist.h"
#include "text/strlist/consttext.h"

std::map<uint32_t, std::vector<uint8_t>> PeerStringFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    std::ifstream in(VL_PEER_STRING_SOURCE, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    TextList list;
    std::string error;
    if (!TextListParse(data.data(), data.size(), &list, &error)) {
        // The lines before the fault are still served.
        std::fprintf(stderr, "%s: %s\n", VL_PEER_STRING_SOURCE, error.c_str());
    }
    const char16_t* const* names = ConstGetStringFileList(0);
    for (const auto& [id, text] : list) {
        const uint32_t block = id / ConstStringsPerFile;
        if (block >= ConstStringFilesPerSlot) continue;
        const uint32_t fileId = FileNameToId(names[block]);
        if (files.count(fileId)) continue;
        TArray<uint8_t> bytes;
        TextListWriteBlock(list, block * ConstStringsPerFile, ConstStringsPerFile, &bytes);
        files[fileId].assign(bytes.Data(), bytes.Data() + bytes.Count());
    }
    return files;
}
