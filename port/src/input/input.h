#pragma once
// PC input turned into console controller readings.

unsigned inputInit(void);
void inputRumbleStopAll(void);
