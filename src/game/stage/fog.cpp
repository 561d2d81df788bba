// The compiled fog and sky table (rows not known: all empty).
#include "game/stage/fog.h"

EnvironmentRecord fog_tables[kFogTableRows];

int fogTableRowsInUse(void) {
    int n = 0;
    while (n < kFogTableRows && fog_tables[n].Id != 0) {
        n++;
    }
    return n;
}

EnvironmentRecord* g_fogCurrentEnvironment = nullptr;

EnvironmentRecord* fogGetCurrentEnvironmentp(void) {
    return g_fogCurrentEnvironment;
}
