// The compact codes of shipped model sources and their encoders: key times as
// variable-length changes of the step, rotation words as signed variable-length
// differences, directions packed into two words, Euler angle words to quaternions,
// and the checksum a failed expansion reports. Pure functions; the decoders are
// bounded by `end` and advance the cursor past what they used.
#pragma once
#include <cstdint>
#include <vector>

// a = previous time, b = the time before it (both 0 at a list's start).
bool ExpandUnsignedDeltaDeltaVLEToDword(const uint8_t** cursor, const uint8_t* end, uint32_t* out, uint32_t a,
                                        uint32_t b);
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out, uint16_t previous);

// Count times of one key list.
bool MdlDecodeKeyTimes(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint32_t* out);
// Count keys of three coded angle words each into quaternions (x, y, z, w), the sign
// of each chosen so that neighbours never point away from each other.
bool MdlDecodeRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count, float* out);

void MdlUnpackDirection(uint16_t a, uint16_t b, float out[3]);
void MdlAnglesToQuat(uint16_t x, uint16_t y, uint16_t z, float out[4]);
uint32_t MdlDecompChecksum(const uint8_t* bytes, uint32_t size);

// Encoders (source writers and tests). Times must not decrease; the step change must
// fit 32 bits of magnitude.
void MdlEncodeKeyTimes(const uint32_t* times, uint32_t count, std::vector<uint8_t>* out);
void MdlEncodeSignedDelta(uint16_t value, uint16_t previous, std::vector<uint8_t>* out);
void MdlEncodeRotationKeys(const uint16_t* angles, uint32_t count, std::vector<uint8_t>* out);
void MdlPackDirection(const float dir[3], uint16_t* a, uint16_t* b);
