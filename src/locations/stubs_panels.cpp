// TEMPORARY stubs until the canvas lands.
#include "locations/unitkvrmain.h"
void TFormKVR::DrawDisplay(int) {}
void TFormKVR::DeleteDisplay(int slot) {
    if (slot < 0 || slot >= MaxDisplays) return;
    // Only the icon pointer is cleared; other fields and HighestDisplay stay unchanged.
    Displays[size_t(slot)].Icon = nullptr;
}
void TFormKVR::ToggleDisplayLock(int slot) { Displays[size_t(slot)].Locked = !Displays[size_t(slot)].Locked; }
