// The bytes of the data archive: the 32-byte header, the 24-byte file-table entries,
// the 8-byte directory slots, the compressed-stream trailer, and the checks that
// decide whether bytes read from a file may be trusted. Pure functions over caller
// memory; any thread. Every field is little-endian on disk and in memory.
#pragma once
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are stored in host order");

// Layout, 32 bytes at position 0:
//   0 u32 magic '3' 'C' 'V' 0x1A | 4 u32 header size | 8 u32 block size | 12 u32 CRC of bytes 0..11
//  16 u64 table position         | 24 u32 table size | 28 u32 flags
struct ArchiveHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t headerCrc;
    uint64_t tablePosition;
    uint32_t tableSize;
    uint32_t flags;
};
static_assert(sizeof(ArchiveHeader) == 32);

constexpr uint32_t kArchiveMagic = 0x1A564333;  // "3CV" 0x1A
constexpr uint32_t kArchiveHeaderSize = 32;
constexpr uint32_t kArchiveDefaultBlockSize = 512;
constexpr uint32_t kArchiveMaxBlockSize = 65536;
constexpr uint32_t kArchiveFlagDirty = 1u << 0;
constexpr uint32_t kArchiveFlagRepair = 1u << 1;
// Bytes 16..31 are the only part rewritten after creation, always as one write.
constexpr uint64_t kArchiveHeaderTailOffset = 16;
constexpr uint32_t kArchiveHeaderTailSize = 16;

// Layout, 24 bytes:
//   0 u64 position | 8 u32 stored size (trailer included) | 12 u16 trailer length
//  14 u8 flags     | 15 u8 stream | 16 u32 next index | 20 u32 CRC of the stored bytes
// Entry 0 is the table head instead: u32 magic, u32 generation, u32 0, u32 count, 8 zero bytes.
struct MftEntry {
    uint64_t position;
    uint32_t size;
    uint16_t trailerLength;
    uint8_t flags;
    uint8_t stream;
    uint32_t next;
    uint32_t crc;
};
static_assert(sizeof(MftEntry) == 24);

struct MftHead {
    uint32_t magic;
    uint32_t generation;
    uint32_t zero;
    uint32_t count;
    uint64_t reserved;
};
static_assert(sizeof(MftHead) == sizeof(MftEntry));

constexpr uint32_t kMftMagic = 0x1A74664D;  // "Mft" 0x1A
constexpr uint32_t kMftEntrySize = 24;
constexpr uint32_t kMftReservedEntries = 16;  // entries 0..15; streams from 16 on
constexpr uint32_t kMftHeadSize = kMftReservedEntries * kMftEntrySize;  // 384
constexpr uint32_t kMftEntryHeader = 1;
constexpr uint32_t kMftEntryDir = 2;
constexpr uint32_t kMftEntryTable = 3;
constexpr uint8_t kMftFlagInUse = 1u << 0;
constexpr uint8_t kMftFlagHead = 1u << 1;
constexpr uint8_t kMftFlagsHead = kMftFlagInUse | kMftFlagHead;

// Layout, 8 bytes: u32 file id (0 free) | u32 table index of a chain head.
struct ArchiveDirSlot {
    uint32_t id;
    uint32_t index;
};
static_assert(sizeof(ArchiveDirSlot) == 8);

// File ids with the top bit set name streams only while they are copied.
constexpr uint32_t kArchiveTempIdBit = 0x80000000u;

// Trailer record: u16 length (header included) | u16 tag | payload.
constexpr uint16_t kTrailerTagUncompressed = 0x8001;  // u32 size after decompression, 0 = raw
constexpr uint16_t kTrailerLengthUncompressed = 8;
constexpr uint32_t kTrailerRecordHeader = 4;

// Metadata items (table, directory) larger than this are refused on reading, so a
// damaged size field never asks the allocator for the impossible. 1 GiB holds
// 44 million entries; the directory's limit keeps its in-memory nodes (40 bytes
// per slot) within one allocation.
constexpr uint32_t kArchiveMaxMetaSize = 0x40000000;
constexpr uint32_t kArchiveMaxDirSize = 0x08000000;

inline uint64_t ArchiveRoundUp(uint64_t size, uint32_t blockSize) {
    return (size + blockSize - 1) & ~uint64_t{blockSize - 1};
}

// Header rules of an opener: length >= 32, magic, size >= 32, power-of-two block
// size up to 65536, CRC of bytes 0..11. `header` holds the first 32 bytes.
bool ArchiveHeaderValid(const ArchiveHeader& header, uint64_t fileSize);
void ArchiveHeaderSeal(ArchiveHeader* header);  // fills the header CRC

// CRC of table bytes 0..71 continued over 96..end: entry 3, which holds it, is excluded.
uint32_t ArchiveMftCrc(const MftEntry* entries, uint32_t count);

// Whether bytes look like a table head (at least 24 of them available); the
// candidate table size is then the entry count x 24, which may exceed 32 bits.
bool ArchiveLooksLikeMft(const uint8_t* bytes, uint32_t available, uint64_t* tableSize);

// Walks the trailer (the last trailerLength of size bytes). True when valid; the
// uncompressed size is 0 for raw data. A record of length 0, a record starting
// fewer than 4 bytes before the end, records overrunning the trailer, an unknown
// tag of 0x8000 or more and an uncompressed size below the stored payload are invalid.
bool ArchiveTrailerParse(const uint8_t* data, uint32_t size, uint32_t trailerLength,
                         uint32_t* uncompressedSize);
