// The end of a multiplayer match in the JP program.
#include "mpwatch_awards_cases.h"
