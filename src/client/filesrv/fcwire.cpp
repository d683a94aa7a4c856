/*
 * Turns the client's packets into bytes and the server's fixed fields back into values, keeping no
 * state. Each append function adds one packet to the end of the caller's array, header first, so
 * several can be gathered for one send. The readers check no length: the caller must already have
 * held the packet against FcServerPacketMinLength.
 */
#include "client/filesrv/fcwire.h"

#include <cstring>

#include "base/core/edassert.h"

namespace {

// Copied rather than cast, because a word inside a received packet need not be aligned.
uint32_t Word(const uint8_t* p, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// The returned pointer goes into the array's own storage, so it must be used up before the array
// grows again.
uint8_t* AppendHeader(TArray<uint8_t>* out, uint8_t sequence, uint8_t type, uint32_t length) {
    uint8_t* p = out->AddSpace(length);
    const FcPacketHeader header{sequence, type, static_cast<uint16_t>(length)};
    std::memcpy(p, &header, sizeof header);
    return p + sizeof header;
}

void Put(uint8_t*& p, uint32_t v) {
    std::memcpy(p, &v, 4);
    p += 4;
}

}  // namespace

uint32_t FcServerPacketMinLength(uint8_t type) {
    switch (type) {
        case FcPktStatus: return 8;
        case FcPktServerInfo: return 32;
        case FcPktFileHeader: return 20;
        case FcPktFileData: return 5;
        case FcPktKeepAliveAnswer: return 4;
        case FcPktCancel: return 8;
        default: return 0;
    }
}

bool FcServerPacketNeedsCurrent(uint8_t type) {
    return type == FcPktFileHeader || type == FcPktFileData || type == FcPktKeepAliveAnswer || type == FcPktCancel;
}

FcServerInfo FcReadServerInfo(const uint8_t* packet) {
    // Filled in member order: executable from offset 12, dependency list from 8, third from 4.
    FcServerInfo info{Word(packet, 12), Word(packet, 8), Word(packet, 4)};
    if (const uint32_t later = Word(packet, 28)) info.exeFileId = later;
    return info;
}

FcFileHeaderInfo FcReadFileHeader(const uint8_t* packet) {
    return {Word(packet, 4), Word(packet, 8), Word(packet, 12), Word(packet, 16)};
}

void FcBuildOpening(uint8_t out[FcOpeningBytes]) {
    std::memset(out, 0, FcOpeningBytes);
    out[0] = 1;
    // The hello starts after the 5-byte prefix, and 5 + 16 gives the 21 bytes of the opening.
    const FcPacketHeader hello{FcSequenceStart, FcPktHello, 16};
    std::memcpy(out + 5, &hello, sizeof hello);
    out[9] = 1;
}

void FcAppendAck(TArray<uint8_t>* out, uint8_t sequence, uint32_t bytes) {
    uint8_t* p = AppendHeader(out, sequence, FcPktAck, 8);
    Put(p, bytes);
}

void FcAppendRequest(TArray<uint8_t>* out, uint8_t sequence, const FcRequestPair* pairs, uint32_t count) {
    ED_ASSERT(count >= 1 && count <= FcMaxRequestPairs);
    // Eight bytes a pair: 16 pairs make 132 bytes, well inside the 16-bit length.
    uint8_t* p = AppendHeader(out, sequence, FcPktRequest, 4 + 8 * count);
    for (uint32_t i = 0; i < count; ++i) {
        Put(p, pairs[i].fileId);
        Put(p, pairs[i].heldFileId);
    }
}

void FcAppendBare(TArray<uint8_t>* out, uint8_t sequence, uint8_t type) { AppendHeader(out, sequence, type, 4); }

void FcAppendWindowOption(TArray<uint8_t>* out, uint8_t sequence, uint32_t window) {
    uint8_t* p = AppendHeader(out, sequence, FcPktWindowOption, 12);
    Put(p, FcWindowOptionNumber);
    Put(p, window);
}
