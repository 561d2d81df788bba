// The prop pool in the 50 Hz program (regeneration takes 1,000 ticks there).
#include "chrprop_test.cpp"
