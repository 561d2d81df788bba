#include "modvalidate.h"

// No validators yet, so nothing can fail.
int modvalidateSelftest(void) {
    return 0;
}
