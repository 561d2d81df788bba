// Stand-in for the mod registry: the configured choice and requests only, no mod area.
#include "mods/rommod.h"

#include <cstring>

#include "base/config.h"
#include "base/system.h"

// "Game.Mod": the mod to activate at the next start.
static char s_cfgMod[64];

namespace {
struct RommodConfigInit {
    RommodConfigInit() { configRegisterString("Game.Mod", s_cfgMod, sizeof s_cfgMod); }
} s_rommodConfigInit;
} // namespace

const char* rommodConfiguredName(void) {
    return s_cfgMod;
}

void rommodSetConfiguredName(const char* name) {
    if (!name) {
        name = "";
    }
    std::strncpy(s_cfgMod, name, sizeof s_cfgMod - 1);
    s_cfgMod[sizeof s_cfgMod - 1] = '\0';
}

// Mods cannot be applied yet: an empty name changes nothing, any other is refused.
int rommodRequest(const char* name) {
    if (!name || !*name) {
        return 0;
    }
    sysLogPrintf(LOG_ERROR, "rommod: mod '%s' refused: mods are not supported by this build yet", name);
    return -1;
}

const char* rommodActiveName(void) {
    return "";
}
u32 rommodCartExtent(void) {
    return 0;
}
