// The guns' aim in the 50 Hz program.
#include "gun_aim_cases.h"
