// The overlay's texts and readouts in the 50 Hz program: the same places, and the mission
// time still in 1/60 s.
#include "options_draw_text_test.cpp"
