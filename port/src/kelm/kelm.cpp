// Stand-in for the remastered-edition loader: no HD assets, every query answers off.
#include "kelm/kelm.h"

// The loader is not built yet: no HD assets, so every query answers off.
void kelmInit(void) {}
int kelmHdOn(void) {
    return 0;
}
int kelmLevelRouteWanted(int) {
    return 0;
}
