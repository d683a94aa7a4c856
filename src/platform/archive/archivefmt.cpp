/*
 * Decides whether header, table head and trailer bytes read from an archive are fit to use, and
 * computes the CRCs that seal the header and cover the file table. The functions share no state.
 */
#include "platform/archive/archivefmt.h"

#include <cstring>

#include "base/geom/crc.h"

bool ArchiveHeaderValid(const ArchiveHeader& header, uint64_t fileSize) {
    if (fileSize < kArchiveHeaderSize) return false;
    if (header.magic != kArchiveMagic || header.headerSize < kArchiveHeaderSize) return false;
    const uint32_t block = header.blockSize;
    // Zero needs its own test, as 0 & (0 - 1) is 0 too; 768 & 767 leaves 512 and is refused.
    if (block == 0 || (block & (block - 1)) != 0 || block > kArchiveMaxBlockSize) return false;
    // Only bytes 0 to 11 count, so rewriting the header's tail keeps this CRC valid.
    return CrcCalc(0, &header, 12) == header.headerCrc;
}

void ArchiveHeaderSeal(ArchiveHeader* header) { header->headerCrc = CrcCalc(0, header, 12); }

uint32_t ArchiveMftCrc(const MftEntry* entries, uint32_t count) {
    const uint32_t crc = CrcCalc(0, entries, kMftEntryTable * kMftEntrySize);
    // Nothing follows entry 3 here, and a smaller count would wrap the subtraction below. With 20
    // entries the second part covers bytes 96 to 479.
    if (count <= kMftEntryTable + 1) return crc;
    return CrcCalc(crc, entries + kMftEntryTable + 1, (count - kMftEntryTable - 1) * kMftEntrySize);
}

bool ArchiveLooksLikeMft(const uint8_t* bytes, uint32_t available, uint64_t* tableSize) {
    if (available < kMftEntrySize) return false;
    MftHead head;
    // Copied because the bytes may not be aligned for MftHead.
    std::memcpy(&head, bytes, sizeof head);
    if (head.magic != kMftMagic || head.zero != 0 || head.count < kMftReservedEntries) return false;
    *tableSize = uint64_t{head.count} * kMftEntrySize;
    return true;
}

bool ArchiveTrailerParse(const uint8_t* data, uint32_t size, uint32_t trailerLength,
                         uint32_t* uncompressedSize) {
    *uncompressedSize = 0;
    if (trailerLength > size) return false;
    const uint8_t* at = data + (size - trailerLength);
    uint32_t left = trailerLength;
    uint32_t uncompressed = 0;
    while (left) {
        if (left < kTrailerRecordHeader) return false;
        uint16_t length, tag;
        std::memcpy(&length, at, 2);
        std::memcpy(&tag, at + 2, 2);
        // A length below the record header would never advance the walk.
        if (length < kTrailerRecordHeader || length > left) return false;
        // Unknown tags below 0x8000 are stepped over by their length; from 0x8000 up they are
        // refused.
        if (tag == kTrailerTagUncompressed) {
            if (length != kTrailerLengthUncompressed) return false;
            std::memcpy(&uncompressed, at + 4, 4);
        } else if (tag >= 0x8000) {
            return false;
        }
        at += length;
        left -= length;
    }
    // Expanded data never shrinks below what is stored; a smaller size is damage.
    if (uncompressed && uncompressed < size - trailerLength) return false;
    *uncompressedSize = uncompressed;
    return true;
}
