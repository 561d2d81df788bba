#pragma once
// The opt-in check for a newer release.

void updateCheckStart(void);
const char* updateCheckAvailable(void);
