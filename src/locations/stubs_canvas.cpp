// TEMPORARY stubs for methods other branches implement; deleted at merge.
#include "locations/unitkvrmain.h"

// In-window panels arrive with their own branch.
void TFormKVR::CloseDialogs() {
    DialogOpen = false;
}
