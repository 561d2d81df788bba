// Action starters in the 50 Hz program.
#include "chrlv_start_test.cpp"
