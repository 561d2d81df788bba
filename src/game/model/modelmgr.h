#pragma once
// Stand-in for the model instance pools and the model hit entries: no slots are kept.
#include "types.h"

void modelmgrSetLevelResetting(s32 on);
s32 modelmgrGetLevelResetting(void);
void modelmgrResetSlotCounts(void);
void initModelHitEntryFreeList(void);
