// TEMPORARY: stand-ins for main-window methods another branch implements; removed at merge.
#include "locations/unitkvrmain.h"

void TFormKVR::CloseDialogs() {}
void TFormKVR::RedrawAllDisplays() {}
