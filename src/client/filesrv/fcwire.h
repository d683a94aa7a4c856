// The file-server wire format: packet header, packet types and their smallest
// lengths, the connection opening and the client's packets built into a caller's
// buffer. Pure functions and constants; any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// Layout, 4 bytes, every packet both ways: u8 sequence byte of the sender's side,
// u8 type, u16 length of the whole packet, header included.
#pragma pack(push, 1)
struct FcPacketHeader {
    uint8_t sequence;
    uint8_t type;
    uint16_t length;
};
#pragma pack(pop)
static_assert(sizeof(FcPacketHeader) == 4, "packet header");

enum FcPacketType : uint8_t {
    FcPktHello = 0,        // client
    FcPktStatus = 1,       // server
    FcPktServerInfo = 2,   // server
    FcPktRequest = 3,      // client
    FcPktFileHeader = 5,   // server
    FcPktFileData = 6,     // server
    FcPktAck = 7,          // client
    FcPktKeepAlive = 8,    // client
    FcPktKeepAliveAnswer = 9,  // server
    FcPktCancel = 15,      // client; the server's answer has the same type
    FcPktWindowOption = 16,    // client
};

constexpr uint8_t FcSequenceStart = 241;
constexpr uint32_t FcMaxInPlace = 1460;        // longer packets are assembled in the large buffer
constexpr uint32_t FcMaxPacket = 32772;
constexpr uint32_t FcMaxFileSize = 0x3F00000;  // 66,060,288: both sizes of a file header
constexpr uint32_t FcMaxRequestPairs = 16;
constexpr uint32_t FcOpeningBytes = 21;
constexpr uint32_t FcWindowOptionNumber = 4;

// The smallest length the client accepts for a server packet of that type; 0 for a
// type it never accepts.
uint32_t FcServerPacketMinLength(uint8_t type);
// Types only the current server may send.
bool FcServerPacketNeedsCurrent(uint8_t type);

// Server information, 32 bytes at least: offset 4 a value kept unread, 8 the
// dependency list's file id, 12 the executable's file id (replaced by the one at 28
// when that is nonzero).
struct FcServerInfo {
    uint32_t exeFileId;
    uint32_t depFileId;
    uint32_t third;
};
FcServerInfo FcReadServerInfo(const uint8_t* packet);

// File header, 20 bytes at least: offsets 4 file id, 8 decompressed size, 12 bytes that
// follow in data packets, 16 checksum.
struct FcFileHeaderInfo {
    uint32_t fileId;
    uint32_t size;
    uint32_t transmitted;
    uint32_t checksum;
};
FcFileHeaderInfo FcReadFileHeader(const uint8_t* packet);

struct FcRequestPair {
    uint32_t fileId;
    uint32_t heldFileId;  // an older version the server may send a delta against, or 0
};
static_assert(sizeof(FcRequestPair) == 8, "request pair");

// The 21 bytes sent as the connection opens: prefix {1, u32 0}, then the hello.
void FcBuildOpening(uint8_t out[FcOpeningBytes]);
// Packets appended to `out`.
void FcAppendAck(TArray<uint8_t>* out, uint8_t sequence, uint32_t bytes);
void FcAppendRequest(TArray<uint8_t>* out, uint8_t sequence, const FcRequestPair* pairs, uint32_t count);
void FcAppendBare(TArray<uint8_t>* out, uint8_t sequence, uint8_t type);  // keep-alive, cancel
void FcAppendWindowOption(TArray<uint8_t>* out, uint8_t sequence, uint32_t window);
