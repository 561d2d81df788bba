#pragma once
// The cartridge image: discovery, header checks, region relaunch and the cartridge window.
#include "types.h"

int romdataInit(void);
const char* romdataUserError(void);
u32 romdataGetRomSize(void);
const u8* romdataGetRom(void);
