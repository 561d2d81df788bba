// The guns' aim in the 60 Hz program.
#include "gun_aim_cases.h"
