// The first-person guns in the 60 Hz program.
#include "fpgun_cases.h"
