#include "romdata.h"

#include "system.h"

// No cartridge support yet: the image is never found.
static const char* s_userError = "";

int romdataInit(void) {
    s_userError = "No cartridge image could be loaded.";
    sysLogPrintf(LOG_ERROR, "romdataInit: cartridge support is not built yet");
    return -1;
}
const char* romdataUserError(void) { return s_userError; }
u32 romdataGetRomSize(void) { return 0; }
const u8* romdataGetRom(void) { return nullptr; }
