// The guards' paces over the synthetic twin in the 50 Hz program.
#include "chrlv_speeds_synth_test.cpp"
