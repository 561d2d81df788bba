// A guard's shots in the 50 Hz program.
#include "chr_gunfire_test.cpp"
