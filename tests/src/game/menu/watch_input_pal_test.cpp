// The solo watch menu's input in the PAL program (its zooms and line heights).
#include "watch_input_cases.h"
