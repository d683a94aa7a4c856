// Between the chat log's files: the ring as the dump reads it, and the dump's numbering.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CtDumpNumberMax = 999;

// The number of the next dump among the existing file names ("vl???.txt"): the
// highest + 1, else the lowest free one; 0 when all of 1..999 are taken.
uint32_t CtDumpChooseNumber(const std::vector<std::u16string>& names);
// The dump file's bytes: UTF-16LE, every line feed written as CR LF, a final 0, no mark.
std::vector<uint8_t> CtDumpBytes(const char16_t* display);
// The dump's second half, with the decoded text: the folder, the number, the file.
void CtDumpWrite(const char16_t* display);
