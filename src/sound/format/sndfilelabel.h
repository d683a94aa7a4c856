// How sound logs name a file: an archive file id as "%#08x", a path as written
// (characters outside ASCII as '?').
#pragma once
#include <cstdint>
#include <string>

std::string SndFileLabel(const char16_t* name);
