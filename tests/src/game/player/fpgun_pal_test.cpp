// The first-person guns in the 50 Hz program.
#include "fpgun_cases.h"
