// Driving the tank in the 50 Hz program (its filters differ).
#include "tolvtank_test.cpp"
