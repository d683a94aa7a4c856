// Sound scripts as text, for the maintainer's tool, the tests and the local server's
// content: one instruction per line (mnemonic and operand), "label:" lines naming
// jump targets, "name TEXT" lines filling the name table in order ("name #ID" names an
// archive file id, a bare "name" an empty entry), "byte N" for a raw byte and ';'
// comments. The disassembler prints a file back in the same text. Any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The mnemonic of an opcode; null past the last.
const char* SndScriptMnemonic(uint32_t op);

// The script file (a chunk file) of the text; false with a message naming the line.
bool SndScriptAssemble(const std::string& text, std::vector<uint8_t>* file, std::string* error);
// The text of a script file; false when the bytes are no script file.
bool SndScriptDisassemble(const void* data, uint32_t size, std::string* text);
