#pragma once
// Checks of prepared mod data.

int modvalidateSelftest(void);
