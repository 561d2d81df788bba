// The overlay's panel, rows and readouts in the 50 Hz program.
#include "options_draw_test.cpp"
