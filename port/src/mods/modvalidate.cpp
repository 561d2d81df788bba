// Stand-in for the mod validation: no validators, so nothing can fail.
#include "mods/modvalidate.h"

// No validators yet, so nothing can fail.
int modvalidateSelftest(void) {
    return 0;
}
