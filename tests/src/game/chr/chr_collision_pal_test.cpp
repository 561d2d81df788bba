// A character's footing in the 50 Hz program (its smoothing factor and time step differ).
#include "chr_collision_test.cpp"
