// The stage load and teardown in the 50 Hz program (its time step starts at 1.2).
#include "lv_load_test.cpp"
