// The solo watch menu's input in the JP program.
#include "watch_input_cases.h"
