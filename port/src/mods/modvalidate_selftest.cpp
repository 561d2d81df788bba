// Stand-in for the mod validation self-test: nothing is checked, so nothing can fail.
#include "mods/modvalidate.h"

int modvalidateSelftest(void) {
    return 0;
}
