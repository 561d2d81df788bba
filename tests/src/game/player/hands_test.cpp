// The hands in the 60 Hz program.
#include "hands_cases.h"
