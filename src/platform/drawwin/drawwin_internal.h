// Inside the drawn windows: the window table and the installed operations, shared by
// the window and the text files.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "platform/drawwin/drawwin.h"

struct OsWindowFont {
    uintptr_t font;
    int32_t height;  // absolute
};

struct OsWindowRec {
    TArray<uint8_t>* bitmap = nullptr;  // made on the first paint
    TArray<OsWindowFont>* fonts = nullptr;
    bool painting = false;              // the drawing context, set only during a paint
    OsWindow window = 0;
    COsWindow* owner = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

const OsDrawOps& OsDrawOpsGet();
// The owner's row; fatal for an owner not in the table.
OsWindowRec& OsWindowRow(const COsWindow* owner);
