// The mission result in the JP program (60 ticks a second).
#include "mission_result_cases.h"
