// The hands in the 50 Hz program.
#include "hands_cases.h"
