#include "peer/stringcontent.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "base/file/fileid.h"
#include "game/lang/lang.h"
#include "text/strings/textlist.h"
#include "text/strlist/consttext.h"

namespace {

// A list file of ours; the lines before a fault are still used.
TextList PeerReadList(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    TextList list;
    std::string error;
    if (!TextListParse(data.data(), data.size(), &list, &error)) std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return list;
}

// The slot's files: one per block of the list that holds a text.
void PeerAddLanguage(std::map<uint32_t, std::vector<uint8_t>>& files, const TextList& list, uint32_t slot) {
    const char16_t* const* names = ConstGetStringFileList(slot);
    for (const auto& [id, text] : list) {
        const uint32_t block = id / ConstStringsPerFile;
        if (block >= ConstStringFilesPerSlot) continue;
        const uint32_t fileId = FileNameToId(names[block]);
        if (files.count(fileId)) continue;
        TArray<uint8_t> bytes;
        TextListWriteBlock(list, block * ConstStringsPerFile, ConstStringsPerFile, &bytes);
        files[fileId].assign(bytes.Data(), bytes.Data() + bytes.Count());
    }
}

}  // namespace

std::map<uint32_t, std::vector<uint8_t>> PeerStringFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    const TextList english = PeerReadList(VL_PEER_STRING_SOURCE);
    PeerAddLanguage(files, english, 0);
    // The other languages: the English texts with the language's own name.
    const TextList own = PeerReadList(VL_PEER_LANGUAGE_SOURCE);
    for (const auto& [language, name] : own) {
        if (language == 0 || language >= ConstStringFileSlots || !ConstStringFileSlotFilled(language)) continue;
        TextList list = english;
        list[LangGetNameTextId(language)] = name;
        PeerAddLanguage(files, list, language);
    }
    return files;
}
