// The multiplayer overlay's input and flags in the JP program.
#include "mpwatch_cases.h"
