// Stand-in for the update check: nothing is ever started or found.
#include "boot/updatecheck.h"

// No release check yet: nothing is ever started or found.
void updateCheckStart(void) {}
const char* updateCheckAvailable(void) {
    return nullptr;
}
