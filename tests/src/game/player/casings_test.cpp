// Spent casings in the 60 Hz program.
#include "casings_cases.h"
