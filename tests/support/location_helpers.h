// Building a location in tests the way the windows leave it.
#pragma once

#include <string>

// A display type as the type window leaves it: record, type picture and palette page.
void DefineTestType(int slot, const std::string& name, int width, int height);
// Places a display of that type from the palette; answers its slot (-1 when none is free).
int AddTestDisplay(int typeSlot);
