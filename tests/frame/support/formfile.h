// The interface's form file as the tests store it: the checked-in source
// (src/ui/pregame/data/forms.ini, UTF-16 behind its mark) written unchanged into an
// archive at the form file's id, where the interface's start-up looks for it.
#pragma once
#include <string>

#include "platform/file/file.h"

std::string FormFileSource();
// False when the archive refused the file.
bool FormFileStore(HArchive archive);
