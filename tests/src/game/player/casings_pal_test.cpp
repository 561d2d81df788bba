// Spent casings in the 50 Hz program (3x3 matrices, a longer tick).
#include "casings_cases.h"
