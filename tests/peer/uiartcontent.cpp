/*
 * Builds the bytes of each entry in the control art list and maps them by file id, leaving out
 * entries that fail to build.
 */
#include "peer/uiartcontent.h"

#include "ui/ctl/uictlartlist.h"

std::map<uint32_t, std::vector<uint8_t>> PeerUiArtFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    uint32_t count = 0;
    const UiCtlArtEntry* list = UiCtlArtList(&count);
    for (uint32_t i = 0; i < count; ++i) {
        TArray<uint8_t> bytes;
        if (!UiCtlArtFile(list[i], &bytes)) continue;
        files[list[i].fileId].assign(bytes.Data(), bytes.Data() + bytes.Count());
    }
    return files;
}
