// Hit-scan shots in the 50 Hz program.
#include "hitscan_test.cpp"
