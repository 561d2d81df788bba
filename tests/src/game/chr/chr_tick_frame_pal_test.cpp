// Whole character ticks in the 50 Hz program.
#include "chr_tick_frame_test.cpp"
