#pragma once
// The setup loader's model loads: a prop model number's file, loaded once.
#include "types.h"

// Loads the model file of prop model `modelid` once: 1 when it was loaded now, 0 when the number
// is out of the table's range (logged) or the model is already loaded.
s32 modelLoad(s32 modelid);
// Every prop model but the table's last is reloaded on first use this stage.
void setupModelsForgetLoads(void);
